// The window beside a catalogue that a worker is writing. SQLite keeps other
// programs out of a database through the process's file locks, and the
// system drops all of a process's locks on a file as soon as any descriptor
// of that file is closed: so nothing in the window may open a catalogue
// behind SQLite's back, or another program using the catalogue walks into
// the middle of a write (takes its journal for a crashed one and rolls it
// back, and the write fails with "disk I/O error").
#include "FormFixture.h"

#include "CatalogueBuilder.h"
#include "CatalogueReader.h"
#include "store/Tsdatabase.h"

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

#include <chrono>
#include <filesystem>

namespace {

using guitest::RunLoopUntil;
using testsupport::CatalogueReader;

class UnitMainCatalogueLocksTest : public guitest::FormTest {};

TEST_F(UnitMainCatalogueLocksTest, TheFileDialogsLeaveACatalogueUnderWriteLockedToOtherPrograms)
{
    const std::string ndata = app / "ndata.sqb";
    std::vector<testsupport::CatalogueRow> rows(3);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].ID = static_cast<std::int64_t>(i + 1);
    testsupport::BuildCatalogue(ndata, rows);
    // The dialogs are made with the window and show the current folder,
    // which is the program folder, where the catalogues are.
    auto form = MakeForm();

    // A worker's write in progress: the connection holds the write lock
    // until it commits.
    TSDatabase db;
    ASSERT_TRUE(db.Open(ndata));
    TSRecordset rs(&db);
    ASSERT_TRUE(rs.Query("BEGIN IMMEDIATE"));
    ASSERT_TRUE(rs.Query("update pic_new set LCLT='x' where ID=1"));
    ASSERT_FALSE(CatalogueReader::CanStartWriting(ndata));

    // Each write changes the catalogue and makes its journal come and go
    // beside it; each time, the dialogs take the folder in again and
    // describe its files anew.
    const auto changed = std::filesystem::last_write_time(ndata) + std::chrono::seconds(10);
    std::filesystem::last_write_time(ndata, changed);
    const QDateTime shown = QFileInfo(QString::fromStdString(ndata)).lastModified();
    for (QFileDialog* dialog : {form->dlgOpen1, form->dlgSave1}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(RunLoopUntil([&] {
            return model->lastModified(model->index(QString::fromStdString(ndata))) == shown;
        }));
    }

    EXPECT_FALSE(CatalogueReader::CanStartWriting(ndata))
        << "a descriptor of the catalogue was closed behind SQLite: the write has lost its lock";
    EXPECT_TRUE(rs.Query("ROLLBACK"));
}

} // namespace
