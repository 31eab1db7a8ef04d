// The catalogue's statements against real catalogue files: what each read
// gives back, what each update records, and which connection state a read
// leaves behind.
#include "store/Catalogue.h"

#include "CatalogueBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;

namespace {

CatalogueRow Row(std::int64_t id, std::optional<std::string> t1, std::optional<std::string> t2)
{
    CatalogueRow row;
    row.ID = id;
    row.T1 = std::move(t1);
    row.T2 = std::move(t2);
    return row;
}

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
         {Row(1, "风景", "山水"), Row(2, "人物", "明星"), Row(3, "风景", "花草"), Row(4, "风景", "山水")},
         {{"风景", {"山水", "花草"}}, {"人物", {"明星"}}}},
        {"quotes are values; an empty T1 and a NULL T2 read as empty",
         {Row(1, "O'Brien's", "it's"), Row(2, "", "空"), Row(3, "人物", std::nullopt), Row(4, "人物", "x")},
         {{"人物", {"x", ""}}, {"", {"空"}}, {"O'Brien's", {"it's"}}}},
        // A NULL T1 finds no rows with t1 = '': the list ends there.
        {"the list ends at a category without sub-categories",
         {Row(1, "late", "x"), Row(2, std::nullopt, "y"), Row(3, "early", "z")},
         {{"early", {"z"}}}},
        {"the newest category without sub-categories gives an empty list",
         {Row(1, "old", "x"), Row(2, std::nullopt, "y")},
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
    testsupport::BuildCatalogue(file, {Row(1, "风景", "山水")});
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
