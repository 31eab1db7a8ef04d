#include "FormFixture.h"

#include "CatalogueBuilder.h"
#include "ContentServer.h"
#include "LzariPacker.h"
#include "platform/Paths.h"
#include "platform/vg/Button.h"
#include "platform/vg/Expander.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/Panel.h"
#include "workers/UnitGetDBThread.h"

#include <QApplication>

using guitest::FormTest;
using testsupport::CatalogueRow;
using testsupport::CategoryRow;

namespace {

// One category per entry of `counts`, with that many sub-categories; the
// categories are listed newest first, so the first entry gets the highest IDs.
std::vector<CatalogueRow> Categories(const std::string& prefix, const std::vector<int>& counts)
{
    std::vector<CatalogueRow> rows;
    std::int64_t id = 10000;
    for (std::size_t c = 0; c < counts.size(); ++c)
        for (int s = 0; s < counts[c]; ++s)
            rows.push_back(CategoryRow(id--, prefix + std::to_string(c), "sub" + std::to_string(s)));
    return rows;
}

class CategoryTreeTest : public FormTest {
protected:
    CategoryTreeTest() : form(MakeForm())
    {
        form->show();
        QApplication::processEvents();
    }

    std::string Catalogue(const std::string& name, const std::vector<CatalogueRow>& rows)
    {
        testsupport::BuildCatalogue(app / name, rows);
        return app / name;
    }

    // The bar's expanders from top to bottom.
    std::vector<vg::Expander*> Expanders() const
    {
        auto list = form->ToolLeft->Content()->findChildren<vg::Expander*>(QString(), Qt::FindDirectChildrenOnly);
        std::vector<vg::Expander*> out(list.begin(), list.end());
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return out;
    }

    static std::vector<vg::Button*> ButtonsOf(const vg::Expander* e)
    {
        auto list = e->Content()->findChildren<vg::Button*>();
        return {list.begin(), list.end()};
    }

    std::vector<std::string> Captions() const
    {
        std::vector<std::string> out;
        for (auto* e : Expanders()) out.push_back(e->Text().toStdString());
        return out;
    }

    // Installs the catalogue `name` of the program folder, made of `rows`,
    // through a real download for the window, and waits until the download
    // has freed itself.
    void InstallThroughDownload(const std::string& name, const std::vector<CatalogueRow>& rows)
    {
        testsupport::ContentServer server;
        testsupport::TempDir source;
        testsupport::BuildCatalogue(source / name, rows);
        const std::string packed = "corvale/" + platform::paths::ChangeExtension(name, ".rar");
        server.AddFile(packed, testsupport::PackLzari(testsupport::ReadFile(source / name)));
        std::atomic<bool> done{false};
        struct Watched : GetDBThread {
            Watched(std::atomic<bool>& d, WorkerWindow* w, std::string u, std::string f)
                : GetDBThread(w, std::move(u), std::move(f), false), done(d)
            {
            }
            ~Watched() override { done = true; }
            std::atomic<bool>& done;
        };
        platform::Thread::Create<Watched>(done, form.get(), server.Url(packed), app / name);
        ASSERT_TRUE(guitest::RunLoopUntil([&] { return done.load(); }));
    }

    std::unique_ptr<TFormMain> form;
};

} // namespace

TEST_F(CategoryTreeTest, ButtonGridAndExpanderHeight)
{
    struct Case {
        int n;
        int height;
        std::vector<QPoint> positions;
    };
    const Case cases[] = {
        {1, 63, {{8, 8}}},
        {2, 63, {{8, 8}, {100, 8}}},
        {3, 93, {{8, 8}, {8, 38}, {100, 8}}},
        {5, 123, {{8, 8}, {8, 38}, {8, 68}, {100, 8}, {100, 38}}},
    };
    std::vector<int> counts;
    for (const auto& c : cases) counts.push_back(c.n);
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", Categories("c", counts)), true));

    const auto expanders = Expanders();
    ASSERT_EQ(expanders.size(), 4u);
    for (std::size_t i = 0; i < expanders.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(expanders[i]->Text().toStdString(), "c" + std::to_string(i));
        EXPECT_EQ(expanders[i]->ExpandedHeight(), c.height) << c.n;
        const auto buttons = ButtonsOf(expanders[i]);
        ASSERT_EQ(buttons.size(), c.positions.size());
        for (std::size_t b = 0; b < buttons.size(); ++b) {
            EXPECT_EQ(buttons[b]->pos(), c.positions[b]) << "n=" << c.n << " button " << b;
            EXPECT_EQ(buttons[b]->size(), QSize(90, 22));
            EXPECT_EQ(buttons[b]->text().toStdString(), "sub" + std::to_string(b));
        }
        // Stacked without gaps, the content 25 below the top.
        if (i > 0) {
            EXPECT_EQ(expanders[i]->y(), expanders[i - 1]->y() + expanders[i - 1]->height());
        }
        EXPECT_EQ(expanders[i]->Content()->y(), 25);
    }
}

TEST_F(CategoryTreeTest, DistinctValuesNewestFirstAndQuotesWork)
{
    const std::vector<CatalogueRow> rows = {
        CategoryRow(1, "风景", "山水"), CategoryRow(2, "人物", "明星"), CategoryRow(3, "风景", "花草"),
        CategoryRow(4, "O'Brien's", "it's"), CategoryRow(5, "风景", "山水"), CategoryRow(6, "", "空"),
        CategoryRow(7, "人物", std::nullopt),
    };
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", rows), true));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"人物", "", "风景", "O'Brien's"}));
    std::vector<std::string> scenery;
    for (auto* b : ButtonsOf(Expanders()[2])) scenery.push_back(b->text().toStdString());
    EXPECT_EQ(scenery, (std::vector<std::string>{"山水", "花草"}));
    EXPECT_EQ(ButtonsOf(Expanders()[0]).size(), 2u); // NULL T2 gives an empty caption
    EXPECT_EQ(ButtonsOf(Expanders()[3])[0]->text().toStdString(), "it's");
}

TEST_F(CategoryTreeTest, ABuildEndsAtACategoryWithoutSubCategories)
{
    // A NULL T1 finds no rows with t1 = '': that category and the later ones
    // get no expander, the earlier ones stay.
    const std::vector<CatalogueRow> rows = {CategoryRow(1, "late", "x"), CategoryRow(2, std::nullopt, "y"),
                                            CategoryRow(3, "early", "z")};
    EXPECT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", rows), true));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"early"}));
}

TEST_F(CategoryTreeTest, UnreadableDatabasesAddNothing)
{
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("adata.sqb", Categories("a", {1})), false));
    testsupport::WriteFile(app / "garbage.sqb", "not a database at all, just text");
    const std::pair<const char*, std::string> cases[] = {
        {"missing file", app / "missing.sqb"},
        {"not a database", app / "garbage.sqb"},
        {"no rows", Catalogue("empty.sqb", {})},
    };
    for (const auto& [name, file] : cases) EXPECT_FALSE(form->BuildCategoryTree(file, true)) << name;
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a0"}));
}

TEST_F(CategoryTreeTest, FirstCatalogueStacksAboveTheSecondWhicheverComesFirst)
{
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("adata.sqb", Categories("a", {1, 1})), false));
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", Categories("n", {2, 2})), true));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"n0", "n1", "a0", "a1"}));
    for (auto* e : Expanders()) EXPECT_TRUE(e->IsExpanded());
}

TEST_F(CategoryTreeTest, OverflowCollapsesAndTheTailStandsInReverseOrder)
{
    // Expanders of 9 sub-categories are 183 high. Once the group reaches the
    // line H - 10 (H the bar's height), each further expander is put above
    // those below the line: the tail stands in reverse result order, and
    // every expander that ends below the bar starts collapsed.
    const int H = form->ToolLeft->height();
    const int count = H / 183 + 6;
    ASSERT_TRUE(form->BuildCategoryTree(
        Catalogue("ndata.sqb", Categories("c", std::vector<int>(static_cast<std::size_t>(count), 9))), true));

    const auto captions = Captions();
    ASSERT_EQ(captions.size(), static_cast<std::size_t>(count));
    std::size_t head = 0;
    while (head < captions.size() && captions[head] == "c" + std::to_string(head)) ++head;
    ASSERT_LT(head + 3, captions.size()) << "no tail";
    for (std::size_t i = head; i < captions.size(); ++i)
        EXPECT_EQ(captions[i], "c" + std::to_string(count - 1 - static_cast<int>(i - head)));
    for (const auto* e : Expanders()) {
        if (e->y() + e->ExpandedHeight() > H) {
            EXPECT_FALSE(e->IsExpanded()) << e->Text().toStdString();
        } else {
            EXPECT_TRUE(e->IsExpanded()) << e->Text().toStdString();
        }
    }
}

TEST_F(CategoryTreeTest, AShorterExpanderThatStillFitsStartsExpanded)
{
    const int H = form->ToolLeft->height();
    // A tall one that does not fit below a first one, then a short one that does.
    const int firstRows = (H - 120) / 30;     // leaves about 90 pixels
    const int tallRows = 10;                   // 333 high: does not fit
    ASSERT_TRUE(form->BuildCategoryTree(
        Catalogue("ndata.sqb", Categories("c", {2 * firstRows, 2 * tallRows, 1})), true));
    const auto expanders = Expanders();
    ASSERT_EQ(expanders.size(), 3u);
    EXPECT_TRUE(expanders[0]->IsExpanded());
    EXPECT_FALSE(expanders[1]->IsExpanded());
    EXPECT_TRUE(expanders[2]->IsExpanded());
    EXPECT_LE(expanders[2]->y() + expanders[2]->height(), H);
}

TEST_F(CategoryTreeTest, InstalledCatalogueBuildsItsTreeThroughTheDownload)
{
    InstallThroughDownload("ndata.sqb", Categories("下载", {2}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"下载0"}));
}

TEST_F(CategoryTreeTest, AClickSelectsTheSubCategoryOfItsOwnDatabase)
{
    // Equal captions in both catalogues; the panel tells them apart.
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", {CategoryRow(1, "风景", "山水")}), true));
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("adata.sqb", {CategoryRow(1, "风景", "山水")}), false));
    const auto expanders = Expanders();
    ASSERT_EQ(expanders.size(), 2u);
    vg::Button* first = ButtonsOf(expanders[0])[0];
    vg::Button* second = ButtonsOf(expanders[1])[0];

    form->PanelMusic->show();
    form->SubCategoryButtonClick(second);
    EXPECT_EQ(form->CurCategoryButton, second);
    EXPECT_EQ(form->CurDbFile, app / "adata.sqb");
    EXPECT_EQ(form->CurT1, "风景");
    EXPECT_EQ(form->CurT2, "山水");
    EXPECT_EQ(form->CurT3, "");
    EXPECT_FALSE(form->PanelMusic->isVisible());

    form->SubCategoryButtonClick(first);
    EXPECT_EQ(form->CurDbFile, app / "ndata.sqb");

    // A click on the current button changes nothing.
    form->CurDbFile = "unchanged";
    form->PanelMusic->show();
    form->SubCategoryButtonClick(first);
    EXPECT_EQ(form->CurDbFile, "unchanged");
    EXPECT_TRUE(form->PanelMusic->isVisible());
}

// "adata.sqb" installed through a real download goes below the first
// catalogue's categories, also when those are already in the bar.
TEST_F(CategoryTreeTest, TheSecondCatalogueFromADownloadStandsBelowTheFirst)
{
    ASSERT_TRUE(form->BuildCategoryTree(Catalogue("ndata.sqb", Categories("一", {1})), true));
    InstallThroughDownload("adata.sqb", Categories("二", {2}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"一0", "二0"}));
}
