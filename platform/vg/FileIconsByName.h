// Icons and type names for the files that Qt's own file dialogs list, found
// from the file names alone.
//
// A dialog describes every file of the folder it shows, and again after each
// change in that folder, also while it is hidden. Qt's own provider opens
// each file to look at its first bytes. Closing that descriptor drops every
// lock the process holds on the file (the system keeps such locks per
// process and file, not per descriptor), and the program folder holds the
// catalogues, whose SQLite locks keep other programs out of a write in
// progress. This provider never opens a file.
#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

namespace vg {

class FileIconsByName : public QFileIconProvider {
public:
    // The provider for every dialog of the process: a dialog does not own
    // its provider, and may use it until the dialog itself is gone.
    static FileIconsByName& Shared();

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QMimeDatabase mimes_;
};

} // namespace vg
