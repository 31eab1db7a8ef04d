/*
 * Tests for TSDatabase and TSRecordset, each run against a fresh three-row SQLite catalogue in a
 * temporary folder. A TSRecordset holds a pointer to its TSDatabase. Query compiles a statement,
 * binds any values in order and steps it. It then exposes the row count, the column names and
 * field readers positioned on the first row, and Next moves down the rows. The tests cover reading
 * NULL and unselected columns, the reset after a failed query, close and reopen in either order, a
 * statement length limit counted in UTF-16 units, and how a lock held by a second raw sqlite3
 * connection ends a statement and is logged under "mirvex.db".
 */
#include "store/Tsdatabase.h"

#include "CatalogueBuilder.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <thread>

using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;

namespace {

// Counts the open descriptors listed in /proc/self/fd, so it needs Linux. Tests compare counts
// taken before and after to show that no file handle was left open.
int OpenFileCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The first row leaves two optional columns as nullopt, which the NULL-reading test relies on. T1
// takes two distinct values across the rows, so SELECT DISTINCT T1 yields 2.
std::vector<CatalogueRow> ThreeRows()
{
    return {
        {1, "风景", "山水", "", "第一张", "http://h/p/1.jpg", std::nullopt, "http://h/m/1.mp3", std::nullopt},
        {2, "风景", "花卉", "", "第二张", "http://h/p/2.jpg", "", "http://h/m/2.mp3", std::nullopt},
        {3, "人物", "明星", "", "第三张", "http://h/p/3.jpg", std::nullopt, "", "/cache/3.mp3"},
    };
}

// Members are built in declaration order, so file needs dir before it and rs needs db. They are
// destroyed in reverse, so the recordset goes before its store.
class TsdatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::BuildCatalogue(file, ThreeRows());
        ASSERT_TRUE(db.Open(file));
    }

    testsupport::TempDir dir;
    const std::string file = dir / "ndata.sqb";
    TSDatabase db;
    TSRecordset rs{&db};
};

} // namespace

// Query already stands on the first row, so ID 1 is read with no Next. The third Next returns
// false because the rows are used up.
TEST_F(TsdatabaseTest, ThreeRowsAreCountedAndReadFromTheFirst)
{
    ASSERT_TRUE(rs.Query("SELECT ID, T1, T2, KT FROM pic_new ORDER BY ID"));
    EXPECT_EQ(rs.RowCount(), 3);
    EXPECT_EQ(rs.ColumnNames(), (std::vector<std::string>{"ID", "T1", "T2", "KT"}));
    EXPECT_EQ(rs.FieldInt("ID"), 1);
    EXPECT_EQ(rs.FieldText("KT"), "第一张");
    EXPECT_TRUE(rs.Next());
    EXPECT_EQ(rs.FieldText("T2"), "花卉");
    EXPECT_TRUE(rs.Next());
    EXPECT_EQ(rs.FieldInt("ID"), 3);
    EXPECT_FALSE(rs.Next());
    rs.Close();
    // Close clears the column names but keeps the count.
    EXPECT_EQ(rs.RowCount(), 3) << "kept until the next Query";
    EXPECT_TRUE(rs.ColumnNames().empty());
}

// An unselected column reads as "" and -1. The NULL test below reads "" and 0 instead, so
// FieldInt's -1 tells a missing column apart from a NULL.
TEST_F(TsdatabaseTest, ColumnsMatchIgnoringAsciiCase)
{
    ASSERT_TRUE(rs.Query("SELECT t1, id FROM pic_new WHERE ID = 3"));
    EXPECT_EQ(rs.ColumnIndex("T1"), 0);
    EXPECT_EQ(rs.ColumnIndex("Id"), 1);
    EXPECT_EQ(rs.ColumnIndex("T2"), -1);
    EXPECT_EQ(rs.FieldText("T1"), "人物");
    EXPECT_EQ(rs.FieldInt("ID"), 3);
    EXPECT_EQ(rs.FieldText("KT"), "") << "not selected";
    EXPECT_EQ(rs.FieldInt("KT"), -1) << "not selected";
}

TEST_F(TsdatabaseTest, NullValuesReadAsEmptyTextAndZero)
{
    ASSERT_TRUE(rs.Query("SELECT LCLT, LMP3 FROM pic_new WHERE ID = 1"));
    ASSERT_EQ(rs.RowCount(), 1);
    EXPECT_EQ(rs.FieldText("LCLT"), "");
    EXPECT_EQ(rs.FieldInt("LCLT"), 0);
    EXPECT_EQ(rs.FieldText("lmp3"), "");
}

// An empty statement compiles to no statement, yet Query reports success. Every reader then
// behaves as if no column were selected.
TEST_F(TsdatabaseTest, EmptyStatementCompilesToNothing)
{
    ASSERT_TRUE(rs.Query(""));
    EXPECT_EQ(rs.RowCount(), 0);
    EXPECT_TRUE(rs.ColumnNames().empty());
    EXPECT_FALSE(rs.Next());
    EXPECT_EQ(rs.FieldText("T1"), "");
    EXPECT_EQ(rs.FieldInt("ID"), -1);
}

// A prior successful query is set up first, so each failure must visibly clear its rows, its
// column names and its statement handle.
TEST_F(TsdatabaseTest, FailedQueryLeavesNoRowsBehind)
{
    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new"));
    ASSERT_EQ(rs.RowCount(), 3);
    const char* failing[] = {"SELECT * FROM missing_table", "SELEC oops", "SELECT NOPE FROM pic_new"};
    for (const char* sql : failing) {
        EXPECT_FALSE(rs.Query(sql)) << sql;
        EXPECT_EQ(rs.RowCount(), 0) << sql;
        EXPECT_TRUE(rs.ColumnNames().empty()) << sql;
        EXPECT_EQ(rs.Stmt(), nullptr) << sql;
        EXPECT_EQ(rs.FieldText("T1"), "") << sql;
        EXPECT_FALSE(rs.Next()) << sql;
    }
}

// Three ways to have no usable connection: a store never opened, a null store pointer, and a store
// closed after use.
TEST_F(TsdatabaseTest, ClosedOrNeverOpenedStoreFailsEveryQuery)
{
    TSDatabase never;
    TSRecordset onNever(&never);
    EXPECT_FALSE(onNever.Query("SELECT 1"));
    EXPECT_EQ(onNever.RowCount(), 0);

    TSRecordset noStore(nullptr);
    EXPECT_FALSE(noStore.Query("SELECT 1"));

    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new"));
    rs.Close();
    db.Close();
    EXPECT_EQ(db.Handle(), nullptr);
    EXPECT_FALSE(rs.Query("SELECT * FROM pic_new"));
    EXPECT_EQ(rs.RowCount(), 0);
}

TEST_F(TsdatabaseTest, SecondCloseDoesNothing)
{
    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new"));
    rs.Close();
    rs.Close();
    db.Close();
    db.Close();
    EXPECT_EQ(db.Handle(), nullptr);
    EXPECT_EQ(rs.Stmt(), nullptr);
}

// The values bind to the placeholders in order. A statement with no result columns counts 0 rows.
TEST_F(TsdatabaseTest, UpdateWithBoundValuesChangesTheRow)
{
    ASSERT_TRUE(rs.Query("UPDATE pic_new SET LCLT = ? WHERE ID = ?", {std::string("/cache/风景/2.jpg"), 2}));
    EXPECT_EQ(rs.RowCount(), 0);
    EXPECT_TRUE(rs.ColumnNames().empty());
    rs.Close();
    db.Close();
    EXPECT_EQ(ReadCatalogue(file)[1].LCLT, "/cache/风景/2.jpg");
}

TEST_F(TsdatabaseTest, AStatementWithoutResultColumnsRunsOnce)
{
    // Neither statement gives the same table when it runs twice; a Next after
    // it must not start it over either.
    ASSERT_TRUE(rs.Query("INSERT INTO pic_new (T1, KT) VALUES (?, ?)", {std::string("新"), std::string("x")}));
    // Next must not step the INSERT again; a second step would add a fifth row.
    EXPECT_EQ(rs.RowCount(), 0);
    EXPECT_FALSE(rs.Next());
    rs.Close();
    ASSERT_TRUE(rs.Query("UPDATE pic_new SET KT = KT || '+' WHERE ID = 1"));
    EXPECT_FALSE(rs.Next());
    rs.Close();
    db.Close();
    const auto rows = ReadCatalogue(file);
    ASSERT_EQ(rows.size(), 4u);
    // A single '+' shows the UPDATE ran exactly once.
    EXPECT_EQ(rows[0].KT, "第一张+");
    EXPECT_EQ(rows[3].KT, "x");
}

TEST_F(TsdatabaseTest, BoundValuesHoldingQuotesAreValuesOnly)
{
    // Spliced between quotes, the first value would end the text early; the
    // second would select every row.
    const std::string quoted = "O'Brien's \"山\"";
    const std::string injection = "x' OR '1'='1";
    ASSERT_TRUE(rs.Query("UPDATE pic_new SET T1 = ? WHERE ID = 3", {quoted}));
    rs.Close();
    // Selecting by the bound value finds exactly the row written with it, quotes intact.
    ASSERT_TRUE(rs.Query("SELECT ID, T1 FROM pic_new WHERE T1 = ?", {quoted}));
    EXPECT_EQ(rs.RowCount(), 1);
    EXPECT_EQ(rs.FieldText("T1"), quoted);
    rs.Close();
    ASSERT_TRUE(rs.Query("SELECT ID FROM pic_new WHERE T1 = ?", {injection}));
    // As a bound value the injected text only compares as text, so no row matches.
    EXPECT_EQ(rs.RowCount(), 0);
}

TEST_F(TsdatabaseTest, ValuesMustMatchThePlaceholders)
{
    // Too few values for the placeholders, or any value for a statement with none, makes Query
    // fail.
    EXPECT_FALSE(rs.Query("SELECT * FROM pic_new WHERE T1 = ? AND T2 = ?", {std::string("风景")}));
    EXPECT_FALSE(rs.Query("SELECT * FROM pic_new", {1}));
    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new WHERE T1 = ? AND T2 = ?", {std::string("风景"), std::string("花卉")}));
    EXPECT_EQ(rs.RowCount(), 1);
    EXPECT_EQ(rs.FieldInt("ID"), 2);
}

TEST_F(TsdatabaseTest, ChineseTextComesBackAsAStatementWroteIt)
{
    const std::string text = "美丽的风景 · 山水画（第4张）";
    // The text is spliced straight into the SQL, not bound, to check that the UTF-8 bytes pass
    // through compilation unchanged.
    ASSERT_TRUE(rs.Query("UPDATE pic_new SET KT = '" + text + "' WHERE ID = 1"));
    rs.Close();
    ASSERT_TRUE(rs.Query("SELECT KT FROM pic_new WHERE ID = 1"));
    EXPECT_EQ(rs.FieldText("KT"), text);
}

TEST_F(TsdatabaseTest, StatementLimitIs499Utf16Units)
{
    // Each Chinese character takes three bytes but one UTF-16 unit; the
    // statement is refused whole at 500 units, never compiled cut short.
    const auto statement = [](std::size_t units) {
        const std::string head = "SELECT '";
        const std::string tail = "' AS V";
        std::string body;
        // The loop starts at the 14 ASCII units of head and tail, and each 字 adds one unit. For
        // units = 20 that gives six characters: 20 units but 32 bytes.
        for (std::size_t i = head.size() + tail.size(); i < units; ++i) body += "字";
        return std::pair{head + body + tail, body};
    };
    const auto [accepted, body] = statement(TSRecordset::MaxStatementUnits);
    ASSERT_TRUE(rs.Query(accepted));
    EXPECT_EQ(rs.FieldText("V"), body);
    rs.Close();
    // One unit over the limit is refused and leaves no rows.
    EXPECT_FALSE(rs.Query(statement(TSRecordset::MaxStatementUnits + 1).first));
    EXPECT_EQ(rs.RowCount(), 0);
    // A surrogate pair counts as two units.
    EXPECT_FALSE(rs.Query(statement(TSRecordset::MaxStatementUnits - 1).first + "--😀"));
}

TEST(Tsdatabase, OpensAFileInAFolderWithAChineseName)
{
    testsupport::TempDir dir;
    const std::string folder = dir / "图片目录";
    std::filesystem::create_directory(folder);
    testsupport::BuildCatalogue(folder + "/ndata.sqb", ThreeRows());
    TSDatabase db;
    ASSERT_TRUE(db.Open(folder + "/ndata.sqb"));
    TSRecordset rs(&db);
    ASSERT_TRUE(rs.Query("SELECT DISTINCT T1 FROM pic_new"));
    // The non-ASCII folder name must reach SQLite intact. DISTINCT T1 over the three rows gives 2.
    EXPECT_EQ(rs.RowCount(), 2);
}

TEST(Tsdatabase, OpeningAMissingFileCreatesAnEmptyDatabase)
{
    testsupport::TempDir dir;
    TSDatabase db;
    ASSERT_TRUE(db.Open(dir / "new.sqb"));
    TSRecordset rs(&db);
    // Open created an empty file, so the table is missing and the query fails.
    EXPECT_FALSE(rs.Query("SELECT * FROM pic_new"));
    EXPECT_EQ(rs.RowCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "new.sqb"));
}

TEST(Tsdatabase, AFailedOpenStillNeedsAClose)
{
    testsupport::TempDir dir;
    TSDatabase db;
    // The open fails because the folder does not exist. Close must still be called, and it leaves
    // no handle behind.
    EXPECT_FALSE(db.Open(dir / "no-such-folder/x.sqb"));
    TSRecordset rs(&db);
    EXPECT_FALSE(rs.Query("SELECT 1"));
    db.Close();
    EXPECT_EQ(db.Handle(), nullptr);
}

TEST_F(TsdatabaseTest, ReopeningMovesTheRecordsetToTheNewFile)
{
    CatalogueRow row;
    row.ID = 7;
    row.T1 = "动物";
    testsupport::BuildCatalogue(dir / "adata.sqb", {row});
    // Open on a store that is already open switches it to the new file. The recordset follows
    // because it holds only the store pointer.
    ASSERT_TRUE(db.Open(dir / "adata.sqb"));
    ASSERT_TRUE(rs.Query("SELECT ID FROM pic_new"));
    EXPECT_EQ(rs.RowCount(), 1);
    EXPECT_EQ(rs.FieldInt("ID"), 7);
}

TEST_F(TsdatabaseTest, ClosingAStoreWithALiveStatementLeaksNothing)
{
    rs.Close();
    db.Close();
    const int files = OpenFileCount();
    ASSERT_TRUE(db.Open(file));
    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new"));
    // A second Query on a recordset still holding a statement replaces that statement rather than
    // failing.
    ASSERT_TRUE(rs.Query("SELECT ID FROM pic_new")) << "a statement still held is replaced";
    db.Close(); // the statement is still alive
    rs.Close();
    // The descriptor count goes back to the baseline only once rs.Close has released the statement
    // that outlived db.Close.
    EXPECT_EQ(OpenFileCount(), files) << "the connection went with its last statement";
}

TEST_F(TsdatabaseTest, AnotherConnectionsLockEndsTheRowsAtOnce)
{
    // Reading the schema while the file is free lets later statements compile under the lock, so
    // only their step is refused.
    ASSERT_TRUE(rs.Query("SELECT * FROM pic_new")); // schema read while the file is free
    rs.Close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Under the other connection's exclusive lock the SELECT still succeeds but yields no rows.
    EXPECT_TRUE(rs.Query("SELECT * FROM pic_new")) << "the refused step is not an error";
    EXPECT_EQ(rs.RowCount(), 0);
    rs.Close();
    {
        testsupport::LogCapture log;
        EXPECT_TRUE(rs.Query("UPDATE pic_new SET LCLT = 'x' WHERE ID = 1"));
        // The refused step is logged with SQLite's reason and the statement text, while Query
        // itself still returns true.
        EXPECT_TRUE(log.Has("mirvex.db", {"step refused", "locked", "UPDATE pic_new"}));
    }
    rs.Close();

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    db.Close();
    // The refused update changed nothing, even though Query reported success.
    EXPECT_EQ(ReadCatalogue(file)[0].LCLT, std::nullopt) << "the refused update went unreported";
}

TEST_F(TsdatabaseTest, ABusyTimeOutWaitsForAnotherConnectionsLock)
{
    // A store that was never opened refuses a busy time-out.
    EXPECT_FALSE(TSDatabase().SetBusyTimeout(std::chrono::milliseconds(100))) << "closed store";
    // The 5000 ms wait exceeds the 200 ms hold, so the update waits for the lock instead of being
    // refused.
    ASSERT_TRUE(db.SetBusyTimeout(std::chrono::milliseconds(5000)));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other connection lets go of its lock while the update waits.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_TRUE(rs.Query("UPDATE pic_new SET LCLT = ? WHERE ID = ?", {std::string("/c/1.jpg"), std::int64_t{1}}));
    rs.Close();
    release.join();
    sqlite3_close(other);
    db.Close();
    EXPECT_EQ(ReadCatalogue(file)[0].LCLT, "/c/1.jpg");
}

TEST_F(TsdatabaseTest, ARefusedStepLeavesSQLitesOwnReason)
{
    // A refusal for a reason of the statement's own, here a connection that
    // may not write: the log and the result name it rather than a generic
    // "SQL logic error".
    ASSERT_TRUE(rs.Query("PRAGMA query_only = 1"));
    testsupport::LogCapture log;
    EXPECT_TRUE(rs.Query("UPDATE pic_new SET LCLT = 'x' WHERE ID = 1"));
    // The low byte of an extended result code is its primary code, so this matches every read-only
    // variant.
    EXPECT_EQ(rs.LastResult() & 0xFF, SQLITE_READONLY);
    EXPECT_TRUE(log.Has("mirvex.db", {"step refused", "readonly database", "UPDATE pic_new"}));
    EXPECT_FALSE(log.Has("mirvex.db", {"SQL logic error"}));
}
