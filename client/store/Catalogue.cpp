/*
 * Runs every statement the program uses on a catalogue through one database connection and one
 * statement object. Use switches the connection to the file a call names and leaves it open across
 * calls. The scheduler and song reads close their statement through ClosedAtEnd on every way out.
 * Updates are built as statement text with bound values and run as one batch by CatalogueWriter on
 * the same connection.
 */
#include "store/Catalogue.h"

namespace {

// Statements are built where they run, never held in static objects: workers
// may still run statements while the process exits, after such objects are
// gone.
std::string CategorySql()
{
    // Only the fixed table name is joined into the text; any category value is bound through "?".
    return std::string("Select distinct t1 From  ") + Catalogue::Table + "  order by id desc";
}

std::string SubCategorySql()
{
    return std::string("Select distinct T2 From  ") + Catalogue::Table + " where t1=? order by id desc";
}

// Closes a statement on every way out of a read.
class ClosedAtEnd {
public:
    // Holds a reference to the statement, so it must not outlive it.
    explicit ClosedAtEnd(TSRecordset& rs) : rs_(rs) {}
    ~ClosedAtEnd() { rs_.Close(); }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    TSRecordset& rs_;
};

} // namespace

std::string Catalogue::CheckFile(const std::string& file)
{
    TSDatabase db;
    if (!db.Open(file)) return "it cannot be opened";
    return db.CheckQuickly(Table);
}

std::optional<std::vector<Catalogue::Category>> Catalogue::ReadCategories(const std::string& dbFile)
{
    // File is cleared because the connection is closed again at the end, so a later Use on the
    // same file must reopen it.
    Rs.Close();
    File.clear();
    Db.Open(dbFile);
    TSRecordset subCategories(&Db);
    const std::string subCategorySql = SubCategorySql();
    std::optional<std::vector<Category>> categories;
    // The row count is checked first so that the first row exists when the loop body reads it
    // before any Next.
    if (Rs.Query(CategorySql()) && Rs.RowCount() > 0) {
        categories.emplace();
        for (bool more = true; more; more = Rs.Next()) {
            Category category{Rs.FieldText("T1"), {}};
            // The break ends the list but keeps the categories already read; a break on the first
            // category gives an empty list.
            if (!subCategories.Query(subCategorySql, {category.T1}) || subCategories.RowCount() == 0) break;
            const int n = subCategories.RowCount();
            // Exactly RowCount rows are read, with a step to the next row after each.
            for (int i = 0; i < n; ++i, subCategories.Next())
                category.T2s.push_back(subCategories.FieldText("T2"));
            // Closed before the next category's query reuses the statement.
            subCategories.Close();
            categories->push_back(std::move(category));
        }
    }
    subCategories.Close();
    Rs.Close();
    Db.Close();
    return categories;
}

std::vector<Catalogue::PictureRow> Catalogue::PictureRows(const std::string& dbFile, const std::string& table,
                                                          const std::string& t1, const std::string& t2,
                                                          const std::string& t3)
{
    // The table name is joined into the text while the filters are bound; with t2 given and t3
    // empty, the text ends "where T1=? and T2=? " with values {t1, t2}.
    std::string sql = "select ID,URLT,KT,LCLT from " + table + " where T1=? ";
    std::vector<SqlValue> values{t1};
    if (!t2.empty()) {
        sql += "and T2=? ";
        values.emplace_back(t2);
    }
    if (!t3.empty()) {
        sql += "and T3=? ";
        values.emplace_back(t3);
    }
    Use(dbFile);
    const ClosedAtEnd closed(Rs);
    std::vector<PictureRow> rows;
    if (Rs.Query(sql, values)) {
        // The loop ends early when Next reports no further row.
        for (std::int32_t i = 0; i < Rs.RowCount(); ++i) {
            rows.push_back({Rs.FieldInt64("ID"), Rs.FieldText("URLT"), Rs.FieldText("KT"), Rs.FieldText("LCLT")});
            if (!Rs.Next()) break;
        }
    }
    return rows;
}

std::vector<std::string> Catalogue::CategorySongs(const std::string& dbFile, const std::string& t1,
                                                  const std::string& t2)
{
    Use(dbFile);
    const ClosedAtEnd closed(Rs);
    // The query's result is not checked: a failed query gives a row count of 0 below and so no
    // songs.
    Rs.Query(std::string("select LMP3 from ") + Table + " where LMP3<>'' and T1=? and T2=?", {t1, t2});
    std::vector<std::string> songs;
    for (bool more = Rs.RowCount() > 0; more; more = Rs.Next()) songs.push_back(Rs.FieldText("LMP3"));
    return songs;
}

std::optional<std::vector<Catalogue::SongRow>> Catalogue::SongRows(const std::string& dbFile,
                                                                    const std::string& table)
{
    Use(dbFile);
    const ClosedAtEnd closed(Rs);
    if (!Rs.Query("select ID,T1,T2,UMP3,LMP3 from " + table + " where UMP3<>''")) return std::nullopt;
    std::vector<SongRow> rows;
    for (std::int32_t i = 0; i < Rs.RowCount(); ++i) {
        // The first row is current after the query; Next is called only before each later row.
        if (i > 0 && !Rs.Next()) break;
        rows.push_back({Rs.FieldInt64("ID"), Rs.FieldText("ID"), Rs.FieldText("UMP3"), Rs.FieldText("LMP3")});
    }
    return rows;
}

std::vector<CatalogueUpdate> Catalogue::PictureUpdates(const std::string& table,
                                                       const std::vector<RowFile>& pictures)
{
    return FileUpdates("LCLT", table, pictures);
}

std::vector<CatalogueUpdate> Catalogue::SongUpdates(const std::string& table, const std::vector<RowFile>& songs)
{
    return FileUpdates("LMP3", table, songs);
}

std::vector<CatalogueUpdate> Catalogue::FileUpdates(const char* column, const std::string& table,
                                                    const std::vector<RowFile>& files)
{
    std::vector<CatalogueUpdate> updates;
    updates.reserve(files.size());
    for (const RowFile& file : files)
        updates.push_back({"update " + table + " set " + column + "=? where ID=?", {file.File, file.Id}});
    return updates;
}

CatalogueWriter::Outcome Catalogue::Write(const std::string& dbFile, const std::vector<CatalogueUpdate>& updates)
{
    Use(dbFile);
    // The writer runs on this connection and statement, so the batch sees the file that Use just
    // chose.
    return CatalogueWriter(Db, Rs).Write(updates);
}

void Catalogue::Use(const std::string& dbFile)
{
    // The same name keeps the connection as it is, even when its earlier open failed.
    if (dbFile == File) return;
    Rs.Close();
    Db.Close();
    Db.Open(dbFile);
    // Statements then wait up to BusyTimeout for another connection's lock instead of failing at
    // once.
    Db.SetBusyTimeout(BusyTimeout);
    File = dbFile;
}
