#include "store/CatalogueWriter.h"

#include "CatalogueBuilder.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;

namespace {

constexpr int RowCount = 2000;

class CatalogueWriterTest : public ::testing::Test {
protected:
    void SetUp() override { FreshCatalogue(); }

    void FreshCatalogue()
    {
        db.Close();
        std::vector<CatalogueRow> rows(RowCount);
        for (int i = 0; i < RowCount; ++i) rows[static_cast<std::size_t>(i)].ID = i + 1;
        testsupport::BuildCatalogue(file, rows);
        ASSERT_TRUE(db.Open(file));
        // Short, so that a catalogue that stays busy is given up soon.
        ASSERT_TRUE(db.SetBusyTimeout(std::chrono::milliseconds(20)));
    }

    static CatalogueUpdate SongUpdate(std::int64_t id)
    {
        return {"update pic_new set LMP3=? where ID=?", {"/c/ndata" + std::to_string(id) + ".mp3", id}};
    }

    std::vector<CatalogueUpdate> SongUpdates(int count) const
    {
        std::vector<CatalogueUpdate> updates;
        for (int id = 1; id <= count; ++id) updates.push_back(SongUpdate(id));
        return updates;
    }

    int Recorded()
    {
        db.Close();
        int n = 0;
        for (const CatalogueRow& r : ReadCatalogue(file))
            if (r.LMP3 && *r.LMP3 == "/c/ndata" + std::to_string(r.ID) + ".mp3") ++n;
        return n;
    }

    testsupport::TempDir dir;
    const std::string file = dir / "ndata.sqb";
    TSDatabase db;
    TSRecordset rs{&db};
};

TEST_F(CatalogueWriterTest, AWholeBatchIsOneTransaction)
{
    db.Close();
    const std::uint32_t before = testsupport::ChangeCounter(file);
    ASSERT_TRUE(db.Open(file));
    testsupport::LogCapture log;

    const CatalogueWriter::Outcome outcome = CatalogueWriter(db, rs).Write(SongUpdates(RowCount));

    EXPECT_TRUE(outcome.Committed);
    EXPECT_EQ(outcome.Attempts, 1);
    EXPECT_EQ(outcome.Reason, "");
    EXPECT_EQ(outcome.Refused, std::vector<std::string>(RowCount));
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(Recorded(), RowCount);
    EXPECT_EQ(testsupport::ChangeCounter(file), before + 1) << "one commit";
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CatalogueWriterTest, AnUpdateRefusedOnItsOwnLeavesTheOthersRecorded)
{
    std::vector<CatalogueUpdate> updates = SongUpdates(3);
    updates.insert(updates.begin() + 1, SongUpdate(RowCount + 7)); // no such row
    updates.insert(updates.begin() + 2, {"update pic_new set NOSUCH=? where ID=?", {"x", std::int64_t{3}}});

    const CatalogueWriter::Outcome outcome = CatalogueWriter(db, rs).Write(updates);

    EXPECT_TRUE(outcome.Committed);
    EXPECT_EQ(outcome.Attempts, 1);
    ASSERT_EQ(outcome.Refused.size(), 5u);
    EXPECT_EQ(outcome.Refused[0], "");
    EXPECT_EQ(outcome.Refused[1], "no row with this ID");
    EXPECT_NE(outcome.Refused[2].find("no such column"), std::string::npos) << outcome.Refused[2];
    EXPECT_EQ(outcome.Refused[3], "");
    EXPECT_EQ(outcome.Refused[4], "");
    EXPECT_EQ(Recorded(), 3);
}

// Another connection keeps the catalogue from the batch longer than the busy
// time-out: at its start (it writes itself) or at the batch's commit (it is
// in the middle of a read). The batch is rolled back and run again once the
// other connection has let go, with nothing in the log.
TEST_F(CatalogueWriterTest, ABatchThatMeetsABusyCatalogueIsRunAgain)
{
    struct Case {
        const char* what;
        bool reading;
    };
    for (const Case c : {Case{"another write", false}, Case{"a read in progress", true}}) {
        SCOPED_TRACE(c.what);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        sqlite3_stmt* reading = nullptr;
        if (c.reading) {
            ASSERT_EQ(sqlite3_prepare_v2(other, "select ID from pic_new", -1, &reading, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        } else {
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const auto letGo = [&] {
            if (reading) sqlite3_finalize(reading);
            else sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            reading = nullptr;
        };
        testsupport::LogCapture log;
        CatalogueWriter writer(db, rs);
        std::vector<std::string> reasons;
        writer.BeforeRetry = [&](int attempt, const std::string& reason) {
            reasons.push_back(reason);
            if (attempt == 2) letGo();
        };

        const CatalogueWriter::Outcome outcome = writer.Write(SongUpdates(10));

        EXPECT_TRUE(outcome.Committed) << outcome.Reason;
        EXPECT_EQ(outcome.Attempts, 2);
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_NE(reasons[0].find("locked"), std::string::npos) << reasons[0];
        EXPECT_FALSE(db.InTransaction());
        EXPECT_TRUE(log.Lines().empty());
        sqlite3_close(other);
        EXPECT_EQ(Recorded(), 10);
        FreshCatalogue();
    }
}

// The tries are paced: each retry comes a pause after the try before it,
// beyond the connection's own wait for the lock, so the give-up takes at
// least the pauses (a bound from below only: a loaded machine takes longer).
TEST_F(CatalogueWriterTest, ACatalogueThatStaysBusyIsGivenUpAfterTheLastTry)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const auto start = std::chrono::steady_clock::now();
    const CatalogueWriter::Outcome outcome = CatalogueWriter(db, rs).Write(SongUpdates(10));
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_GE(took, (CatalogueWriter::Attempts - 1) * CatalogueWriter::RetryPause);
    EXPECT_FALSE(outcome.Committed);
    EXPECT_EQ(outcome.Attempts, CatalogueWriter::Attempts);
    EXPECT_NE(outcome.Reason.find("locked"), std::string::npos) << outcome.Reason;
    EXPECT_FALSE(db.InTransaction());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(Recorded(), 0);
}

TEST_F(CatalogueWriterTest, AFailureThatAnotherTryCannotMendEndsAtOnce)
{
    // A connection that may not write: every try would fail alike.
    ASSERT_TRUE(rs.Query("PRAGMA query_only = 1"));

    const CatalogueWriter::Outcome outcome = CatalogueWriter(db, rs).Write(SongUpdates(3));

    EXPECT_FALSE(outcome.Committed);
    EXPECT_EQ(outcome.Attempts, 1);
    EXPECT_FALSE(outcome.Reason.empty());
    EXPECT_FALSE(db.InTransaction());
}

} // namespace
