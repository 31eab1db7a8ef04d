#include "FileIconsByName.h"

#include <QFileInfo>
#include <QIcon>

namespace vg {

FileIconsByName& FileIconsByName::Shared()
{
    // Never destroyed: a dialog may still ask while the process ends.
    static auto& provider = *new FileIconsByName;
    return provider;
}

QIcon FileIconsByName::icon(const QFileInfo& info) const
{
    // Folders and drives are told apart by the file system's own data; only
    // a file's content would need a read.
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QMimeType mime = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(mime.iconName(),
                            QIcon::fromTheme(mime.genericIconName(), QFileIconProvider::icon(File)));
}

QString FileIconsByName::type(const QFileInfo& info) const
{
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = mimes_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

} // namespace vg
