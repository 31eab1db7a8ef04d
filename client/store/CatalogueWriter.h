// Updates of catalogue rows, written so that nothing downloaded goes
// unrecorded: the updates of one batch run as one transaction, and a
// transaction that meets a busy or locked catalogue (after the connection's
// busy time-out) or fails to commit is rolled back and run again, a bounded
// number of times.
//
// The updates set fixed values in rows that already exist, so running a
// batch again, after a failure whose effect is not known, is harmless.
// Callers hold DbLock around Write, which keeps the program's own writers
// apart; the retries are for other connections and other programs.
#pragma once

#include "store/Tsdatabase.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// One update: a statement with its `?` values.
struct CatalogueUpdate {
    std::string Sql;
    std::vector<SqlValue> Values;
};

class CatalogueWriter {
public:
    // Tries of a batch before it is given up, and the pause before a retry
    // (on top of the connection's own wait for a lock).
    static constexpr int Attempts = 5;
    static constexpr std::chrono::milliseconds RetryPause{200};

    struct Outcome {
        bool Committed = false;
        int Attempts = 0;   // tries made
        std::string Reason; // why the last try failed; "" once committed
        // For each update, "" when it changed its row, else why it did not;
        // meaningful once committed.
        std::vector<std::string> Refused;
    };

    // Writes through `rs`, a recordset on `db`; `db` is open (with a busy
    // time-out). Both must outlive the writer.
    CatalogueWriter(TSDatabase& db, TSRecordset& rs);

    // Runs `updates` as one transaction (BEGIN IMMEDIATE ... COMMIT). An
    // update that fails on its own (it names no row, or SQLite refuses it
    // for a reason of its own) is reported in Refused and the others still
    // go in; a busy or locked catalogue, an I/O failure or a failed commit
    // rolls the transaction back and runs it again. Logs nothing: callers
    // report what they give up.
    Outcome Write(const std::vector<CatalogueUpdate>& updates);

    // Test seam: runs before each retry, with the number of the try to come
    // and the reason the last one failed.
    std::function<void(int attempt, const std::string& reason)> BeforeRetry;

private:
    // One try; true once committed. On failure `retry` tells whether
    // another try may go better.
    bool TryOnce(const std::vector<CatalogueUpdate>& updates, Outcome& outcome, bool& retry);
    bool Failed(Outcome& outcome, bool& retry);
    bool Run(std::string_view sql, const std::vector<SqlValue>& values = {});
    void RollBack();

    TSDatabase& db_;
    TSRecordset& rs_;
};
