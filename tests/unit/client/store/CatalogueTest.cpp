// The catalogue's statements against real catalogue files: what each read
// gives back, what each update records, and which connection state a read
// leaves behind.
#include "store/Catalogue.h"

#include "CatalogueBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

using testsupport::CatalogueRow;
using testsupport::CategoryRow;
using testsupport::ReadCatalogue;

namespace {

// Whether another connection can take the file's write lock at once: no
// connection of ours holds a statement or a transaction on it.
bool FreeForWriting(const std::string& file)
{
    sqlite3* other = nullptr;
    const bool opened = sqlite3_open(file.c_str(), &other) == SQLITE_OK;
    const bool locked = opened && sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (locked) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    return locked;
}

class CatalogueTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    const std::string file = dir / "ndata.sqb";
    Catalogue catalogue;
};

} // namespace

TEST_F(CatalogueTest, CategoriesAreListedOnceNewestFirst)
{
    using Categories = std::vector<Catalogue::Category>;
    struct Case {
        const char* name;
        std::vector<CatalogueRow> rows;
        Categories expected;
    };
    const Case cases[] = {
        {"distinct values, each where its newest row stands",
         {CategoryRow(1, "风景", "山水"), CategoryRow(2, "人物", "明星"), CategoryRow(3, "风景", "花草"),
          CategoryRow(4, "风景", "山水")},
         {{"风景", {"山水", "花草"}}, {"人物", {"明星"}}}},
        {"quotes are values; an empty T1 and a NULL T2 read as empty",
         {CategoryRow(1, "O'Brien's", "it's"), CategoryRow(2, "", "空"), CategoryRow(3, "人物", std::nullopt),
          CategoryRow(4, "人物", "x")},
         {{"人物", {"x", ""}}, {"", {"空"}}, {"O'Brien's", {"it's"}}}},
        // A NULL T1 finds no rows with t1 = '': the list ends there.
        {"the list ends at a category without sub-categories",
         {CategoryRow(1, "late", "x"), CategoryRow(2, std::nullopt, "y"), CategoryRow(3, "early", "z")},
         {{"early", {"z"}}}},
        {"the newest category without sub-categories gives an empty list",
         {CategoryRow(1, "old", "x"), CategoryRow(2, std::nullopt, "y")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::BuildCatalogue(file, c.rows);
        const auto categories = catalogue.ReadCategories(file);
        ASSERT_TRUE(categories.has_value());
        ASSERT_EQ(categories->size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ((*categories)[i].T1, c.expected[i].T1);
            EXPECT_EQ((*categories)[i].T2s, c.expected[i].T2s);
        }
        EXPECT_TRUE(FreeForWriting(file)) << "the read leaves no statement behind";
    }
}

TEST_F(CatalogueTest, AFileWithoutCategoriesGivesNone)
{
    testsupport::WriteFile(dir / "garbage.sqb", "not a database at all, just text");
    testsupport::BuildCatalogue(dir / "empty.sqb", {});
    testsupport::BuildCatalogue(file, {CategoryRow(1, "风景", "山水")});
    const std::pair<const char*, std::string> cases[] = {
        {"missing file", dir / "missing.sqb"},
        {"not a database", dir / "garbage.sqb"},
        {"no rows", dir / "empty.sqb"},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_FALSE(catalogue.ReadCategories(path).has_value()) << name;
        // The same connection reads the next file as if it were new.
        EXPECT_TRUE(catalogue.ReadCategories(file).has_value()) << name;
    }
}

TEST_F(CatalogueTest, FilePathsAreRecordedInTheirOwnRowsAndColumn)
{
    using Column = std::optional<std::string> CatalogueRow::*;
    struct Case {
        const char* name;
        std::vector<CatalogueUpdate> (*updates)(const std::string&, const std::vector<Catalogue::RowFile>&);
        Column written;
        Column untouched;
    };
    const Case cases[] = {
        {"pictures", &Catalogue::PictureUpdates, &CatalogueRow::LCLT, &CatalogueRow::LMP3},
        {"songs", &Catalogue::SongUpdates, &CatalogueRow::LMP3, &CatalogueRow::LCLT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own: the connection stays on a file it has open.
        const std::string path = dir / (std::string(c.name) + ".sqb");
        testsupport::BuildCatalogue(path, {CategoryRow(1, "风景", "山水"), CategoryRow(2, "风景", "山水"),
                                           CategoryRow(4294967297, "风景", "山水")});
        const auto outcome = catalogue.Write(
            path, c.updates(Catalogue::Table, {{2, "/c/O'Brien 2"}, {3, "/c/3"}, {4294967297, "/c/big"}}));
        ASSERT_TRUE(outcome.Committed);
        EXPECT_EQ(outcome.Refused, (std::vector<std::string>{"", "no row with this ID", ""}));
        const auto rows = ReadCatalogue(path);
        EXPECT_EQ(rows[0].*c.written, std::nullopt);
        EXPECT_EQ(rows[1].*c.written, "/c/O'Brien 2");
        EXPECT_EQ(rows[2].*c.written, "/c/big");
        for (const CatalogueRow& row : rows) EXPECT_EQ(row.*c.untouched, std::nullopt) << row.ID;
    }
}

TEST_F(CatalogueTest, EachWriteGoesToTheCatalogueItNames)
{
    const std::string other = dir / "adata.sqb";
    testsupport::BuildCatalogue(file, {CategoryRow(1, "风景", "山水")});
    testsupport::BuildCatalogue(other, {CategoryRow(1, "风景", "山水")});
    const auto write = [&](const std::string& dbFile, const std::string& picture) {
        return catalogue.Write(dbFile, Catalogue::PictureUpdates(Catalogue::Table, {{1, picture}})).Committed;
    };
    EXPECT_TRUE(write(file, "/c/n1.jpg"));
    EXPECT_TRUE(write(other, "/c/a1.jpg"));
    EXPECT_FALSE(write(dir / "no/such/folder.sqb", "/c/x.jpg")) << "a file that cannot be opened";
    EXPECT_TRUE(write(file, "/c/n2.jpg"));
    EXPECT_EQ(ReadCatalogue(file)[0].LCLT, "/c/n2.jpg");
    EXPECT_EQ(ReadCatalogue(other)[0].LCLT, "/c/a1.jpg");
}

TEST_F(CatalogueTest, PictureRowsOfASelection)
{
    std::vector<CatalogueRow> rows;
    const auto add = [&](std::int64_t id, const char* t1, const char* t2, const char* t3,
                         std::optional<std::string> lclt) {
        CatalogueRow r = CategoryRow(id, t1, t2);
        r.T3 = t3;
        r.KT = "第" + std::to_string(id) + "张";
        r.URLT = "http://h/" + std::to_string(id) + ".jpg";
        r.LCLT = std::move(lclt);
        rows.push_back(r);
    };
    add(1, "风景", "山水", "", std::nullopt);
    add(2, "风景", "山水", "x", "/c/2.jpg");
    add(3, "风景", "花草", "", "");
    add(4, "人物", "山水", "", std::nullopt);
    add(5, "O'Brien's", "it's", "", std::nullopt);
    add(4294967297, "风景", "", "", std::nullopt);
    testsupport::BuildCatalogue(file, rows);

    struct Case {
        const char* t1;
        const char* t2;
        const char* t3;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"风景", "山水", "", {1, 2}},
        {"风景", "山水", "x", {2}},
        {"风景", "", "", {1, 2, 3, 4294967297}}, // no T2 condition
        {"O'Brien's", "it's", "", {5}},
        {"x' OR '1'='1", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.t1) + "/" + c.t2 + "/" + c.t3);
        std::vector<std::int64_t> ids;
        for (const auto& row : catalogue.PictureRows(file, Catalogue::Table, c.t1, c.t2, c.t3))
            ids.push_back(row.Id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
    }
    const auto read = catalogue.PictureRows(file, Catalogue::Table, "风景", "花草", "");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Url, "http://h/3.jpg");
    EXPECT_EQ(read[0].Description, "第3张");
    EXPECT_EQ(read[0].LocalFile, "");
    EXPECT_TRUE(catalogue.PictureRows(file, "missing_table", "风景", "", "").empty());
}

TEST_F(CatalogueTest, SongsRecordedForACategory)
{
    std::vector<CatalogueRow> rows;
    const auto add = [&](std::int64_t id, const char* t1, const char* t2, std::optional<std::string> lmp3) {
        CatalogueRow r = CategoryRow(id, t1, t2);
        r.LMP3 = std::move(lmp3);
        rows.push_back(r);
    };
    add(1, "风景", "山水", std::nullopt);
    add(2, "风景", "山水", "");
    add(3, "风景", "山水", "/c/3.mp3");
    add(4, "风景", "花草", "/c/4.mp3");
    add(5, "风景", "", "/c/5.mp3");
    testsupport::BuildCatalogue(file, rows);
    struct Case {
        const char* t1;
        const char* t2;
        std::vector<std::string> songs;
    };
    const Case cases[] = {
        {"风景", "山水", {"/c/3.mp3"}},
        {"风景", "", {"/c/5.mp3"}}, // an empty T2 is a value like any other
        {"人物", "山水", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.t1) + "/" + c.t2);
        EXPECT_EQ(catalogue.CategorySongs(file, c.t1, c.t2), c.songs);
    }
}

TEST_F(CatalogueTest, RowsWithASong)
{
    std::vector<CatalogueRow> rows;
    const auto add = [&](std::int64_t id, std::optional<std::string> ump3, std::optional<std::string> lmp3) {
        CatalogueRow r = CategoryRow(id, "风景", "山水");
        r.UMP3 = std::move(ump3);
        r.LMP3 = std::move(lmp3);
        rows.push_back(r);
    };
    add(1, "http://h/1.mp3", std::nullopt);
    add(2, "", std::nullopt);
    add(3, std::nullopt, std::nullopt);
    add(4, "http://h/4.mp3", "/c/4.mp3");
    add(4294967297, "http://h/big.mp3", "");
    testsupport::BuildCatalogue(file, rows);

    const auto songs = catalogue.SongRows(file, Catalogue::Table);
    ASSERT_TRUE(songs.has_value());
    ASSERT_EQ(songs->size(), 3u);
    const std::tuple<std::int64_t, std::string, std::string, std::string> expected[] = {
        {1, "1", "http://h/1.mp3", ""},
        {4, "4", "http://h/4.mp3", "/c/4.mp3"},
        {4294967297, "4294967297", "http://h/big.mp3", ""},
    };
    for (std::size_t i = 0; i < songs->size(); ++i) {
        const Catalogue::SongRow& song = (*songs)[i];
        EXPECT_EQ(std::tie(song.Id, song.IdText, song.Url, song.LocalFile), expected[i]);
    }
    EXPECT_TRUE(FreeForWriting(file)) << "the read leaves no statement behind";

    EXPECT_FALSE(catalogue.SongRows(file, "missing_table").has_value());
    EXPECT_NE(catalogue.LastError().find("missing_table"), std::string::npos) << catalogue.LastError();
}

TEST_F(CatalogueTest, OnlyADatabaseWithTheTableIsACatalogue)
{
    testsupport::BuildCatalogue(file, {CategoryRow(1, "风景", "山水")});
    testsupport::WriteFile(dir / "garbage.sqb", std::string(4096, 'x'));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "other.sqb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE PIC_NEW_OLD (ID INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const std::pair<std::string, const char*> cases[] = {
        {file, ""},
        {dir / "garbage.sqb", "not a database"},
        {dir / "other.sqb", "no table pic_new"},
        {dir / "no/such/folder.sqb", "cannot be opened"},
    };
    for (const auto& [path, reason] : cases) {
        const std::string fault = Catalogue::CheckFile(path);
        if (*reason == '\0') {
            EXPECT_EQ(fault, "") << path;
        } else {
            EXPECT_NE(fault.find(reason), std::string::npos) << path << ": " << fault;
        }
    }
}
