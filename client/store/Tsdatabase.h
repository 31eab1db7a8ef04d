// The catalogue store: the program's only access to the catalogue databases.
//
// `TSDatabase` is one SQLite connection; `TSRecordset` is one compiled
// statement on a store, with its result column names, its row count and its
// current row. Texts (statements, file names, column values) are narrow text;
// statements and column values pass to SQLite as UTF-16.
//
// Values taken from the catalogue, the settings or the user never become part
// of a statement's text: the statement holds a `?` for each, and the values
// are handed to `Query` beside it, in order.
//
// Neither class takes a lock: a store and the recordsets on it are used by one
// thread at a time. Unless a busy time-out is set on the connection, a
// statement that meets another connection's lock is refused at once (see
// `Query` and `Next`).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A value bound to one `?` of a statement: an integer or a text.
using SqlValue = std::variant<std::int64_t, std::string>;

class TSDatabase {
public:
    TSDatabase() = default;
    ~TSDatabase() = default; // closes
    TSDatabase(const TSDatabase&) = delete;
    TSDatabase& operator=(const TSDatabase&) = delete;

    // Closes an open connection, then opens the file (created empty when it
    // does not exist). True when SQLite opened it. After a failed open the
    // store still counts as open: its queries fail until `Close`.
    bool Open(const std::string& fileName);
    // Closes the connection; nothing when there is none. A connection whose
    // statements are still alive goes away when the last of them is closed.
    void Close();
    // Lets statements on the open connection wait up to `timeout` for another
    // connection's lock on the file before they are refused. Each Open starts
    // without a time-out. False when the store is closed.
    bool SetBusyTimeout(std::chrono::milliseconds timeout);
    // Rows changed by the connection's last finished update; 0 when closed.
    std::int64_t Changes() const;
    // True while the connection is inside a transaction that it began and
    // has not yet ended (SQLite ends one by itself after some failures).
    bool InTransaction() const;
    // Runs SQLite's quick integrity check on the open database and looks for
    // the table `table` (ASCII case ignored). "" when both pass, else the
    // reason why not; nothing is logged.
    std::string CheckQuickly(std::string_view table) const;

    // The connection, or nullptr when the store is closed.
    sqlite3* Handle() const { return handle_.get(); }

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    std::unique_ptr<sqlite3, Closer> handle_;
};

class TSRecordset {
public:
    // Longest statement text, in UTF-16 code units, that `Query` accepts.
    static constexpr std::size_t MaxStatementUnits = 499;

    // `db` is not owned and must outlive the recordset's use of it; the
    // recordset uses whatever connection the store holds at each `Query`.
    explicit TSRecordset(TSDatabase* db);
    ~TSRecordset() = default; // closes
    TSRecordset(const TSRecordset&) = delete;
    TSRecordset& operator=(const TSRecordset&) = delete;

    // Compiles the first statement of `sql` with `values` bound to its `?`
    // placeholders in order, reads the result column names, counts the rows,
    // rewinds and stands on the first row (when there is one). A statement
    // without result columns (an update) runs once, with RowCount 0.
    // False, with no columns and RowCount 0, when there is no store, the store
    // is closed, the text is longer than MaxStatementUnits, the statement does
    // not compile (syntax, missing table or column, a lock of another
    // connection), or the number of values differs from the placeholders.
    // An empty text compiles to nothing: true with no columns and no rows.
    // A step refused during the count ends the rows there; it is not an error.
    // A statement still held from an earlier Query is closed first.
    // Every refusal by SQLite leaves one line with its reason in the log
    // (mirvex.db), unless the caller turned that off to report refusals
    // itself; LastResult and LastError tell it what happened.
    bool Query(std::string_view sql, const std::vector<SqlValue>& values = {});

    // Steps to the next row; false at the end of the rows (and after it:
    // the statement does not start over), without a statement, and when
    // SQLite refuses the step.
    bool Next();

    // Index of the first result column whose name equals `name` ignoring ASCII
    // case; -1 when there is none.
    std::int32_t ColumnIndex(std::string_view name) const;
    // The current row's value of the column as text: "" for NULL, for a
    // column the result lacks and without a statement.
    std::string FieldText(std::string_view name) const;
    // The current row's value as a 32-bit integer as SQLite reads it (NULL is
    // 0); -1 for a column the result lacks and without a statement.
    std::int32_t FieldInt(std::string_view name) const;
    // The same as a 64-bit integer (row IDs).
    std::int64_t FieldInt64(std::string_view name) const;

    // Finalises the statement and forgets the column names; nothing when
    // there is no statement. RowCount keeps its value until the next Query.
    void Close();

    // SQLite's (extended) result of the last compile or step that Query or
    // Next made: SQLITE_OK, SQLITE_ROW or SQLITE_DONE when all went well.
    int LastResult() const { return lastResult_; }
    // SQLite's reason for the last refusal; "" after a Query that went well.
    const std::string& LastError() const { return lastError_; }
    // Whether refusals go to the log (they do, unless turned off here).
    void LogRefusals(bool on) { logRefusals_ = on; }

    std::int32_t RowCount() const { return rowCount_; }
    const std::vector<std::string>& ColumnNames() const { return columnNames_; }
    // The statement compiled by the last Query, or nullptr.
    sqlite3_stmt* Stmt() const { return stmt_.get(); }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };
    bool Compile(std::string_view sql);
    bool Bind(const std::vector<SqlValue>& values);
    void ReadColumnNames();
    void Refused(int result, const char* what, std::string_view sql);

    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    TSDatabase* const db_;
    std::vector<std::string> columnNames_;
    std::int32_t rowCount_ = 0;
    bool rowsEnded_ = false; // the last step gave no row
    int lastResult_ = 0;     // SQLITE_OK
    std::string lastError_;
    bool logRefusals_ = true;
};
