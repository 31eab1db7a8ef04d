#include "Tsdatabase.h"

#include "platform/Files.h"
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
    return rc == SQLITE_OK;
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
    if (!Compile(sql)) return false;
    if (!stmt_) return true; // an empty text: no statement, no rows
    if (!Bind(values)) {
        stmt_.reset();
        return false;
    }
    ReadColumnNames();
    // Counting runs the whole result once, so that the row count is known
    // before the caller reads the first row; then the statement starts over.
    while (Next()) ++rowCount_;
    sqlite3_reset(stmt_.get());
    Next();
    return true;
}

bool TSRecordset::Compile(std::string_view sql)
{
    if (db_ == nullptr || db_->Handle() == nullptr) return false;
    const std::u16string wide = text::ToUtf16(sql);
    // A longer statement is refused whole rather than compiled cut short.
    if (wide.size() > MaxStatementUnits) return false;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare16(db_->Handle(), wide.c_str(), -1, &stmt, nullptr);
    stmt_.reset(stmt);
    if (rc != SQLITE_OK) {
        stmt_.reset();
        return false;
    }
    return true;
}

bool TSRecordset::Bind(const std::vector<SqlValue>& values)
{
    // A placeholder left without a value would silently compare with NULL;
    // a count that does not match is a mistake of the caller.
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_.get())) != values.size())
        return false;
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
        if (rc != SQLITE_OK) return false;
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
    if (!stmt_) return false;
    return sqlite3_step(stmt_.get()) == SQLITE_ROW;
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
