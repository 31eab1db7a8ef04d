/*
 * Writes and reads SQLite catalogue files for tests through the SQLite C API. Each connection and
 * statement is held in a unique_ptr whose deleter closes or finalizes it, so an exception from
 * Throw still releases them. BuildCatalogue replaces the file, creates pic_new and inserts the
 * rows through one prepared statement reused for each row. ReadCatalogue maps the same nine
 * columns back, NULL to nullopt, while ChangeCounter skips SQLite and reads the header bytes
 * directly.
 */
#include "CatalogueBuilder.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

[[noreturn]] void Throw(sqlite3* db, const std::string& what)
{
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

Db OpenDb(const std::string& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is owned before rc is checked: sqlite3_open_v2 usually returns a connection even
    // on failure, Throw reads its error message, and the Db then closes it during unwinding.
    Db db(raw);
    if (rc != SQLITE_OK) Throw(raw, "cannot open " + path);
    return db;
}

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Throw(db, sql);
}

Stmt Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) Throw(db, sql);
    return Stmt(raw);
}

void BindText(sqlite3_stmt* stmt, int index, const std::optional<std::string>& value)
{
    if (value)
        sqlite3_bind_text(stmt, index, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(stmt, index);
}

std::optional<std::string> ColumnText(sqlite3_stmt* stmt, int column)
{
    // Checking the type first keeps NULL apart from an empty string; the text is fetched before
    // its byte count so that the count matches it.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

} // namespace

CatalogueRow CategoryRow(std::int64_t id, std::optional<std::string> t1, std::optional<std::string> t2)
{
    CatalogueRow row;
    row.ID = id;
    row.T1 = std::move(t1);
    row.T2 = std::move(t2);
    return row;
}

void BuildCatalogue(const std::string& path, const std::vector<CatalogueRow>& rows)
{
    std::error_code ec;
    // Any old file is removed so CREATE TABLE never meets an existing pic_new; the error_code
    // overload keeps a missing file from throwing.
    std::filesystem::remove(path, ec);
    const Db db = OpenDb(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Exec(db.get(),
         "CREATE TABLE pic_new (ID INTEGER PRIMARY KEY, T1 TEXT, T2 TEXT, T3 TEXT, KT TEXT,"
         " URLT TEXT, LCLT TEXT, UMP3 TEXT, LMP3 TEXT)");
    // All inserts share one transaction and commit together; if one throws, COMMIT is skipped and
    // closing the connection rolls the rows back, leaving the empty table.
    Exec(db.get(), "BEGIN");
    const Stmt insert = Prepare(db.get(),
        "INSERT INTO pic_new (ID, T1, T2, T3, KT, URLT, LCLT, UMP3, LMP3) VALUES (?,?,?,?,?,?,?,?,?)");
    for (const CatalogueRow& row : rows) {
        sqlite3_bind_int64(insert.get(), 1, row.ID);
        // Parameter 1 is ID; the texts bind to 2 to 9 in the order of the INSERT's column list,
        // which the list below must follow.
        int i = 2;
        for (const auto* text : {&row.T1, &row.T2, &row.T3, &row.KT, &row.URLT, &row.LCLT, &row.UMP3, &row.LMP3})
            BindText(insert.get(), i++, *text);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) Throw(db.get(), "insert");
        // Reset lets the statement run again; all nine parameters are rebound on each pass, so no
        // value carries over from the previous row.
        sqlite3_reset(insert.get());
    }
    Exec(db.get(), "COMMIT");
}

std::vector<CatalogueRow> ReadCatalogue(const std::string& path)
{
    const Db db = OpenDb(path, SQLITE_OPEN_READONLY);
    // A worker may be committing while a test reads: wait for it.
    sqlite3_busy_timeout(db.get(), 10000);
    const Stmt select = Prepare(db.get(),
        "SELECT ID, T1, T2, T3, KT, URLT, LCLT, UMP3, LMP3 FROM pic_new ORDER BY ID");
    std::vector<CatalogueRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        CatalogueRow row;
        row.ID = sqlite3_column_int64(select.get(), 0);
        int i = 1;
        for (auto* text : {&row.T1, &row.T2, &row.T3, &row.KT, &row.URLT, &row.LCLT, &row.UMP3, &row.LMP3})
            *text = ColumnText(select.get(), i++);
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Throw(db.get(), "select");
    return rows;
}

std::uint32_t ChangeCounter(const std::string& path)
{
    // Bytes 24 to 27 of the header, big-endian.
    std::ifstream in(path, std::ios::binary);
    unsigned char header[28] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        throw std::runtime_error("cannot read the header of " + path);
    // Example: header bytes 00 00 01 02 give 258.
    return std::uint32_t{header[24]} << 24 | std::uint32_t{header[25]} << 16 |
           std::uint32_t{header[26]} << 8 | std::uint32_t{header[27]};
}

} // namespace testsupport
