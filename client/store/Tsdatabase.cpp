#include "store/Tsdatabase.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Text.h"

#include <sqlite3.h>


namespace text = platform::text;

// ---- TSDatabase ------------------------------------------------------------

void TSDatabase::Closer::operator()(sqlite3* db) const noexcept
{
    // The _v2 close lets a connection that still has live statements go away
    // once the last of them is finalised, instead of staying open (and
    // holding its file locks) until the process ends.
    sqlite3_close_v2(db);
}

bool TSDatabase::Open(const std::string& fileName)
{
    Close();
    // Narrow text is UTF-8 here, which is what SQLite takes. The name follows
    // the program's rule that file names do not depend on ASCII case.
    const std::string name = platform::files::Resolve(fileName);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(name.c_str(), &db);
    // SQLite may hand back a connection even when the open failed; the store
    // keeps it (queries on it fail) so that Close releases it.
    handle_.reset(db);
    if (rc != SQLITE_OK) {
        qCWarning(platform::log::Db) << "cannot open" << name.c_str() << ":"
                                     << platform::log::Escaped(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        return false;
    }
    return true;
}

void TSDatabase::Close()
{
    handle_.reset();
}

bool TSDatabase::SetBusyTimeout(std::chrono::milliseconds timeout)
{
    if (!handle_) return false;
    return sqlite3_busy_timeout(handle_.get(), static_cast<int>(timeout.count())) == SQLITE_OK;
}

std::int64_t TSDatabase::Changes() const
{
    return handle_ ? sqlite3_changes64(handle_.get()) : 0;
}

bool TSDatabase::InTransaction() const
{
    return handle_ && sqlite3_get_autocommit(handle_.get()) == 0;
}

std::string TSDatabase::CheckQuickly(std::string_view table) const
{
    sqlite3* db = handle_.get();
    if (!db) return "no database is open";
    const auto run = [db](const char* sql, std::string_view value, std::string& row) -> std::string {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        if (!value.empty())
            sqlite3_bind_text(raw, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(raw, 0);
            row = text ? reinterpret_cast<const char*>(text) : "";
        } else if (rc != SQLITE_DONE) {
            return sqlite3_errmsg(db);
        }
        return {};
    };
    std::string row;
    if (std::string error = run("PRAGMA quick_check(1)", {}, row); !error.empty()) return error;
    if (row != "ok") return "integrity check: " + row;
    row.clear();
    const char* const findTable = "SELECT 'found' FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
    if (std::string error = run(findTable, table, row); !error.empty()) return error;
    if (row.empty()) return "no table " + std::string(table);
    return {};
}

// ---- TSRecordset -----------------------------------------------------------

void TSRecordset::Finalizer::operator()(sqlite3_stmt* stmt) const noexcept
{
    sqlite3_finalize(stmt);
}

TSRecordset::TSRecordset(TSDatabase* db) : db_(db) {}

bool TSRecordset::Query(std::string_view sql, const std::vector<SqlValue>& values)
{
    Close();
    columnNames_.clear();
    rowCount_ = 0;
    rowsEnded_ = false;
    lastResult_ = SQLITE_OK;
    lastError_.clear();
    if (!Compile(sql)) return false;
    if (!stmt_) return true; // an empty text: no statement, no rows
    if (!Bind(values)) {
        stmt_.reset();
        return false;
    }
    ReadColumnNames();
    if (columnNames_.empty()) {
        // A statement without result columns (an update) runs once; it has
        // no rows to count.
        Next();
        return true;
    }
    // Counting runs the whole result once, so that the row count is known
    // before the caller reads the first row; then the statement starts over.
    while (Next()) ++rowCount_;
    sqlite3_reset(stmt_.get());
    rowsEnded_ = false;
    Next();
    return true;
}

void TSRecordset::Refused(int result, const char* what, std::string_view sql)
{
    lastResult_ = result;
    lastError_ = what;
    if (logRefusals_)
        qCWarning(platform::log::Db) << platform::log::Escaped(what) << "in" << platform::log::Escaped(sql);
}

bool TSRecordset::Compile(std::string_view sql)
{
    if (db_ == nullptr || db_->Handle() == nullptr) {
        Refused(SQLITE_MISUSE, "no open catalogue", sql);
        return false;
    }
    const std::u16string wide = text::ToUtf16(sql);
    // A longer statement is refused whole rather than compiled cut short.
    if (wide.size() > MaxStatementUnits) {
        Refused(SQLITE_TOOBIG, "statement longer than 499 UTF-16 units refused", sql);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    // The _v2 form: a failed step answers SQLite's own reason (a lock, an
    // I/O error) at once, where the older form answers only "SQL logic
    // error" and keeps the reason until the statement is reset.
    const int rc = sqlite3_prepare16_v2(db_->Handle(), wide.c_str(), -1, &stmt, nullptr);
    stmt_.reset(stmt);
    if (rc != SQLITE_OK) {
        Refused(sqlite3_extended_errcode(db_->Handle()),
                ("statement refused: " + std::string(sqlite3_errmsg(db_->Handle()))).c_str(), sql);
        stmt_.reset();
        return false;
    }
    return true;
}

bool TSRecordset::Bind(const std::vector<SqlValue>& values)
{
    // A placeholder left without a value would silently compare with NULL;
    // a count that does not match is a mistake of the caller.
    const int placeholders = sqlite3_bind_parameter_count(stmt_.get());
    if (static_cast<std::size_t>(placeholders) != values.size()) {
        const std::string what = std::to_string(values.size()) + " values for " +
                                 std::to_string(placeholders) + " placeholders";
        Refused(SQLITE_RANGE, what.c_str(), sqlite3_sql(stmt_.get()));
        return false;
    }
    int index = 1;
    for (const SqlValue& value : values) {
        int rc = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt_.get(), index, *number);
        } else {
            const std::u16string wide = text::ToUtf16(std::get<std::string>(value));
            rc = sqlite3_bind_text16(stmt_.get(), index, wide.data(),
                                     static_cast<int>(wide.size() * sizeof(char16_t)),
                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            const std::string what = "cannot bind value " + std::to_string(index) + ": " +
                                     sqlite3_errmsg(db_->Handle());
            Refused(rc, what.c_str(), sqlite3_sql(stmt_.get()));
            return false;
        }
        ++index;
    }
    return true;
}

void TSRecordset::ReadColumnNames()
{
    const int count = sqlite3_column_count(stmt_.get());
    columnNames_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt_.get(), i);
        columnNames_.emplace_back(name ? name : "");
    }
}

bool TSRecordset::Next()
{
    // Once the rows have ended the statement is not stepped again: SQLite
    // would start it over, and an update would run a second time.
    if (!stmt_ || rowsEnded_) return false;
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    rowsEnded_ = true;
    // A refused step ends the rows like their end; it leaves its reason.
    if (rc == SQLITE_DONE) {
        lastResult_ = rc;
        return false;
    }
    sqlite3* db = sqlite3_db_handle(stmt_.get());
    Refused(sqlite3_extended_errcode(db), ("step refused: " + std::string(sqlite3_errmsg(db))).c_str(),
            sqlite3_sql(stmt_.get()));
    return false;
}

std::int32_t TSRecordset::ColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < columnNames_.size(); ++i) {
        if (text::EqualsIgnoringAsciiCase(columnNames_[i], name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::string TSRecordset::FieldText(std::string_view name) const
{
    if (!stmt_) return {};
    const std::int32_t column = ColumnIndex(name);
    if (column < 0) return {};
    const auto* wide = static_cast<const char16_t*>(sqlite3_column_text16(stmt_.get(), column));
    if (wide == nullptr) return {};
    const int bytes = sqlite3_column_bytes16(stmt_.get(), column);
    return text::FromUtf16(std::u16string_view(wide, static_cast<std::size_t>(bytes) / sizeof(char16_t)));
}

std::int32_t TSRecordset::FieldInt(std::string_view name) const
{
    if (!stmt_) return -1;
    const std::int32_t column = ColumnIndex(name);
    if (column < 0) return -1;
    return sqlite3_column_int(stmt_.get(), column);
}

std::int64_t TSRecordset::FieldInt64(std::string_view name) const
{
    if (!stmt_) return -1;
    const std::int32_t column = ColumnIndex(name);
    if (column < 0) return -1;
    return sqlite3_column_int64(stmt_.get(), column);
}

void TSRecordset::Close()
{
    if (db_ == nullptr || !stmt_) return;
    columnNames_.clear();
    stmt_.reset();
}
