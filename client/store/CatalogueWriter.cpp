#include "store/CatalogueWriter.h"

#include <sqlite3.h>

#include <thread>

namespace {

// Failures that another try may not meet: a lock held elsewhere, or an I/O
// failure such as a journal that another program removed.
bool WorthRetrying(int result)
{
    switch (result & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_PROTOCOL:
        return true;
    default:
        return false;
    }
}

} // namespace

CatalogueWriter::CatalogueWriter(TSDatabase& db, TSRecordset& rs) : db_(db), rs_(rs) {}

bool CatalogueWriter::Run(std::string_view sql, const std::vector<SqlValue>& values)
{
    const bool compiled = rs_.Query(sql, values);
    const int result = rs_.LastResult();
    rs_.Close();
    return compiled && (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW);
}

void CatalogueWriter::RollBack()
{
    // SQLite ends the transaction by itself after some failures.
    if (db_.InTransaction()) Run("ROLLBACK");
}

CatalogueWriter::Outcome CatalogueWriter::Write(const std::vector<CatalogueUpdate>& updates)
{
    Outcome outcome;
    // A refusal that a retry mends is no failure; what is given up, the
    // caller reports.
    rs_.LogRefusals(false);
    struct LogAgain {
        TSRecordset& rs;
        ~LogAgain() { rs.LogRefusals(true); }
    } logAgain{rs_};
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        outcome.Attempts = attempt;
        if (attempt > 1) {
            std::this_thread::sleep_for(RetryPause);
            if (BeforeRetry) BeforeRetry(attempt, outcome.Reason);
        }
        bool retry = false;
        if (TryOnce(updates, outcome, retry)) {
            outcome.Committed = true;
            return outcome;
        }
        if (!retry) break;
    }
    return outcome;
}

bool CatalogueWriter::TryOnce(const std::vector<CatalogueUpdate>& updates, Outcome& outcome, bool& retry)
{
    outcome.Refused.assign(updates.size(), std::string());
    // IMMEDIATE takes the write lock at once, waiting for it with the busy
    // time-out, rather than failing half-way when another connection reads.
    if (!Run("BEGIN IMMEDIATE")) return Failed(outcome, retry);
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (Run(updates[i].Sql, updates[i].Values)) {
            if (db_.Changes() == 0) outcome.Refused[i] = "no row with this ID";
            continue;
        }
        // A failure that ended the transaction, or one that another try may
        // not meet, ends this try; any other is the update's own.
        if (WorthRetrying(rs_.LastResult()) || !db_.InTransaction()) return Failed(outcome, retry);
        outcome.Refused[i] = rs_.LastError();
    }
    if (!Run("COMMIT")) return Failed(outcome, retry);
    outcome.Reason.clear();
    return true;
}

bool CatalogueWriter::Failed(Outcome& outcome, bool& retry)
{
    outcome.Reason = rs_.LastError();
    retry = WorthRetrying(rs_.LastResult());
    RollBack();
    return false;
}
