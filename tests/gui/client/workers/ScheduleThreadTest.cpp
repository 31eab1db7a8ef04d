// The picture scheduler on the real window, with real picture workers, nginx
// as the content server and real catalogues: what a category click brings
// into the strip, in which order, how many downloads run at once, what the
// catalogue records, and what a second click does to a running pass.
#include "LogCapture.h"
#include "PassGate.h"
#include "PictureRoadFixture.h"

#include "PictureFiles.h"
#include "SongMaker.h"
#include "SongOpenGate.h"
#include "ViewerFixture.h"

#include "platform/MusicPlayer.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/Button.h"
#include "platform/vg/Expander.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/Image.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Text.h"
#include "shared/Globals.h"
#include "workers/ThreadBase.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::BuildCatalogue;
using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;

namespace {

using Point = ScheduleThread::PassPoint;
using guitest::PassGate;

class ScheduleThreadTest : public PictureRoadTest {
protected:
    // The scheduler may still hold the gate: it is opened, and the scheduler
    // stopped, before the gate goes.
    ~ScheduleThreadTest() override
    {
        gate.Open();
        StopScheduler();
    }

    PassGate gate;
};

std::string Target(const std::string& url)
{
    return url.substr(url.find('/', std::string("http://").size()));
}

} // namespace

TEST_F(ScheduleThreadTest, AClickShowsTheCachedPicturesFirstAndFetchesTheRestThreeAtATime)
{
    std::vector<CatalogueRow> rows;
    std::vector<std::string> cached;
    for (int id = 1; id <= 8; ++id) {
        cached.push_back(Cached("old" + std::to_string(id) + ".jpg", id));
        rows.push_back(PictureRow(id, "风景", "山水", server.Url("never/" + std::to_string(id) + ".jpg"),
                           cached.back()));
    }
    std::vector<std::string> fetchedUrls;
    for (int id = 9; id <= 26; ++id) {
        // Every other picture comes slowly, so that downloads overlap.
        const std::string name = "p" + std::to_string(id) + ".jpg";
        fetchedUrls.push_back(id % 2 ? Serve("slow/" + name, SlowJpeg(id)) : Serve("pics/" + name, Jpeg(id)));
        rows.push_back(PictureRow(id, "风景", "山水", fetchedUrls.back()));
    }
    rows.push_back(PictureRow(27, "风景", "花卉", Serve("pics/other.jpg", Jpeg(27))));
    rows.push_back(PictureRow(28, "人物", "山水", Serve("pics/other2.jpg", Jpeg(28))));
    BuildCatalogue(ndata, rows);

    OpenWindow();
    EXPECT_EQ(scheduler->PictureWorkers(), 3);
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 26; }, std::chrono::seconds(60)))
        << form->HorzImageListBox1->Count();
    ASSERT_TRUE(WaitUntilQuiet());

    const std::vector<std::string> strip = StripFiles();
    EXPECT_EQ(std::vector<std::string>(strip.begin(), strip.begin() + 8), cached) << "cached pictures first";
    std::set<std::string> expectedFetched;
    for (int id = 9; id <= 26; ++id)
        expectedFetched.insert(CacheName("ndata", id, "p" + std::to_string(id) + ".jpg"));
    EXPECT_EQ(std::set<std::string>(strip.begin() + 8, strip.end()), expectedFetched);
    EXPECT_EQ(StripTexts()[0], "第1张");

    // Every fetched picture is on disk under its name and in the catalogue.
    for (const CatalogueRow& r : ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        if (r.ID <= 8) {
            EXPECT_EQ(r.LCLT, cached[static_cast<std::size_t>(r.ID - 1)]);
        } else if (r.ID <= 26) {
            const std::string file = CacheName("ndata", r.ID, "p" + std::to_string(r.ID) + ".jpg");
            EXPECT_EQ(r.LCLT, file);
            EXPECT_TRUE(testsupport::FileHolds(file, testsupport::ReadFile(server.Root() + Target(*r.URLT).substr(1))));
        } else {
            EXPECT_EQ(r.LCLT, std::nullopt) << "another category";
        }
    }
    for (const std::string& name : CacheListing()) EXPECT_EQ(name.find(".jmf"), std::string::npos) << name;

    // Each missing picture was asked for once, nothing else was, and never
    // more than three at a time.
    const auto requests = server.Requests(fetchedUrls.size());
    std::vector<std::string> targets;
    for (const auto& r : requests) targets.push_back(r.Target);
    std::vector<std::string> expectedTargets;
    for (const auto& url : fetchedUrls) expectedTargets.push_back(Target(url));
    std::sort(targets.begin(), targets.end());
    std::sort(expectedTargets.begin(), expectedTargets.end());
    EXPECT_EQ(targets, expectedTargets);
    EXPECT_EQ(testsupport::MaxConcurrent(requests), 3u);
    EXPECT_EQ(ActiveDownloads, 0);
}

TEST_F(ScheduleThreadTest, ASecondClickEndsTheHandOutAndServesTheNewCategory)
{
    std::vector<CatalogueRow> rows;
    for (int id = 1; id <= 15; ++id)
        rows.push_back(PictureRow(id, "风景", "山水", Serve("slow/a" + std::to_string(id) + ".jpg", SlowJpeg(id))));
    const std::string cachedB = Cached("b.jpg", 20);
    rows.push_back(PictureRow(20, "人物", "明星", server.Url("never/b.jpg"), cachedB));
    for (int id = 21; id <= 23; ++id)
        rows.push_back(PictureRow(id, "人物", "明星", Serve("pics/b" + std::to_string(id) + ".jpg", Jpeg(id))));
    BuildCatalogue(ndata, rows);

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return ActiveDownloads == 3; }));
    Click(ndata, "人物", "明星");
    const std::vector<std::string> expectedB{cachedB, CacheName("ndata", 21, "b21.jpg"),
                                             CacheName("ndata", 22, "b22.jpg"),
                                             CacheName("ndata", 23, "b23.jpg")};
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() >= 4; }, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntilQuiet());

    // Only the new category's pictures joined the strip, its cached one first.
    const std::vector<std::string> strip = StripFiles();
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_EQ(strip[0], cachedB);
    EXPECT_EQ(std::set<std::string>(strip.begin(), strip.end()),
              std::set<std::string>(expectedB.begin(), expectedB.end()));

    // The first category's hand-out stopped; what it had handed out was
    // fetched and recorded all the same.
    int fetchedA = 0;
    for (const CatalogueRow& r : ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        if (r.ID > 15) {
            EXPECT_TRUE(r.LCLT.has_value());
            continue;
        }
        const std::string file = CacheName("ndata", r.ID, "a" + std::to_string(r.ID) + ".jpg");
        if (r.LCLT) {
            ++fetchedA;
            EXPECT_EQ(*r.LCLT, file);
            EXPECT_TRUE(std::filesystem::exists(file));
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
    EXPECT_GE(fetchedA, 3);
    EXPECT_LT(fetchedA, 9);
    EXPECT_EQ(server.Requests(fetchedA + 3).size(), static_cast<std::size_t>(fetchedA + 3));
}

TEST_F(ScheduleThreadTest, TheStripIsClearedOnlyWhenT2Changes)
{
    const std::string a = Cached("a.jpg", 1);
    const std::string b = Cached("b.jpg", 2);
    const std::string c = Cached("c.jpg", 3);
    BuildCatalogue(ndata, {PictureRow(1, "风景", "山水", "", a), PictureRow(2, "人物", "山水", "", b),
                           PictureRow(3, "人物", "明星", "", c)});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return StripFiles() == std::vector<std::string>{a}; }));
    ASSERT_TRUE(WaitUntilQuiet());
    Click(ndata, "人物", "山水"); // same T2 under another T1: added behind
    ASSERT_TRUE(RunLoopUntil([&] { return StripFiles() == std::vector<std::string>{a, b}; }));
    ASSERT_TRUE(WaitUntilQuiet());
    Click(ndata, "人物", "明星");
    ASSERT_TRUE(RunLoopUntil([&] { return StripFiles() == std::vector<std::string>{c}; }));
}

TEST_F(ScheduleThreadTest, AValueWithAQuoteSelectsAndRecordsItsRows)
{
    const std::string cached = Cached("q1.jpg", 1);
    BuildCatalogue(ndata, {PictureRow(1, "Tom's", "it's", "", cached),
                           PictureRow(2, "Tom's", "it's", Serve("pics/q2.jpg", Jpeg(2))),
                           PictureRow(3, "Tom", "it", Serve("pics/q3.jpg", Jpeg(3)))});
    OpenWindow();
    Click(ndata, "Tom's", "it's");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(StripFiles(), (std::vector<std::string>{cached, CacheName("ndata", 2, "q2.jpg")}));
    EXPECT_EQ(ReadCatalogue(ndata)[1].LCLT, CacheName("ndata", 2, "q2.jpg"));
    EXPECT_EQ(ReadCatalogue(ndata)[2].LCLT, std::nullopt);
}

TEST_F(ScheduleThreadTest, TheSongOfTheSelectionReachesTheWindowMutedOrNot)
{
    std::vector<CatalogueRow> rows{PictureRow(1, "风景", "山水", ""), PictureRow(2, "风景", "山水", ""),
                                   PictureRow(3, "人物", "明星", ""), PictureRow(4, "风景", "花卉", "")};
    // Recorded places outside the cache folder are no song of ours.
    rows[0].LMP3 = "/elsewhere/song1.mp3";
    rows[1].LMP3 = cache + "song2.mp3";
    rows[3].LMP3 = cache + "../song4.mp3";
    BuildCatalogue(ndata, rows);
    OpenWindow();

    Click(ndata, "风景", "山水");
    // The window's next idle takes the change (and clears MusicChanged).
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic; }));
    EXPECT_EQ(form->MusicFile, cache + "song2.mp3");
    EXPECT_TRUE(form->ImageMusic->isVisibleTo(form.get()));
    EXPECT_TRUE(form->FloatAnimation1->Enabled());
    ASSERT_TRUE(WaitUntilQuiet());

    // Muted: the lookup still runs, so a window started muted shows the
    // icon that leads to the mute switch; the idle step plays nothing and
    // keeps the change for the moment the sound is switched on.
    form->Muted = true;
    Click(ndata, "人物", "明星");
    ASSERT_TRUE(RunLoopUntil([&] { return !form->HasMusic; }));
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_TRUE(form->ImageMusic->isVisibleTo(form.get()));
    EXPECT_TRUE(form->MusicChanged);
    EXPECT_EQ(form->MusicWnd, nullptr);

    // A category without a song of its own (only one recorded outside the
    // cache): no music, the file name stays.
    testsupport::LogCapture log;
    form->Muted = false;
    Click(ndata, "风景", "花卉");
    ASSERT_TRUE(RunLoopUntil([&] { return !form->HasMusic; }));
    EXPECT_EQ(form->MusicFile, cache + "song2.mp3");
    EXPECT_FALSE(form->ImageMusic->isVisibleTo(form.get()));
    EXPECT_FALSE(form->FloatAnimation1->Enabled());
    EXPECT_TRUE(log.Has("mirvex.music", {"outside the cache folder", "song4.mp3"}));
}

TEST_F(ScheduleThreadTest, RowsWithoutAUrlLeaveTheBusyIndicatorOn)
{
    BuildCatalogue(ndata, {PictureRow(1, "风景", "山水", ""), PictureRow(2, "风景", "山水", "")});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->AniIndicator1->AnimationEnabled(); }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_TRUE(form->AniIndicator1->isVisibleTo(form.get()));
    EXPECT_EQ(form->HorzImageListBox1->Count(), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ScheduleThreadTest, ARecordedPathOutsideTheCacheFolderIsNoPictureAndTheRowIsFetched)
{
    // A real picture elsewhere on the disk: the catalogue names it, but it
    // must never reach the strip (whose "save as" and wallpaper copy it).
    testsupport::TempDir elsewhere;
    const std::string outside = elsewhere / "path.jpg";
    testsupport::WriteFile(outside, Jpeg(9));
    const std::string cached = Cached("in.jpg", 1);
    BuildCatalogue(ndata, {PictureRow(1, "风景", "山水", "", cached),
                           PictureRow(2, "风景", "山水", Serve("pics/out.jpg", Jpeg(2)), outside),
                           PictureRow(3, "风景", "山水", Serve("pics/up.jpg", Jpeg(3)), cache + "../up.jpg")});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 3; }));
    ASSERT_TRUE(WaitUntilQuiet());

    const std::vector<std::string> strip = StripFiles();
    EXPECT_EQ(strip[0], cached);
    EXPECT_EQ(std::set<std::string>(strip.begin() + 1, strip.end()),
              (std::set<std::string>{CacheName("ndata", 2, "out.jpg"), CacheName("ndata", 3, "up.jpg")}));
    const auto rows = ReadCatalogue(ndata);
    EXPECT_EQ(rows[1].LCLT, CacheName("ndata", 2, "out.jpg"));
    EXPECT_EQ(rows[2].LCLT, CacheName("ndata", 3, "up.jpg"));
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 2, "out.jpg"), Jpeg(2)));
    EXPECT_EQ(server.Requests(2).size(), 2u);
}

TEST_F(ScheduleThreadTest, AnIdAbove32BitsRecordsIntoItsOwnRow)
{
    const std::int64_t big = 4294967297; // 2^32 + 1: cut to 32 bits it is 1
    BuildCatalogue(ndata, {PictureRow(1, "人物", "明星", Serve("pics/one.jpg", Jpeg(1))),
                           PictureRow(big, "风景", "山水", Serve("pics/big.jpg", Jpeg(2)))});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());

    const std::string file = CacheName("ndata", big, "big.jpg");
    EXPECT_NE(file.find("pic_new4294967297big.jpg"), std::string::npos) << file;
    EXPECT_EQ(StripFiles(), std::vector<std::string>{file});
    EXPECT_TRUE(testsupport::FileHolds(file, Jpeg(2)));
    const auto rows = ReadCatalogue(ndata);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].LCLT, std::nullopt) << "the other category's row is untouched";
    EXPECT_EQ(rows[1].ID, big);
    EXPECT_EQ(rows[1].LCLT, file);
}

// Clicks that land at one moment of a pass: in either settle pause, inside
// the first copy's clearing of the strip, just after the first copy, between
// the copies and after the second one; with a click back to the first
// category at the next moment the pass reaches on its own thread, or
// without. Whatever the moment, the strip ends holding the cached pictures
// of the category clicked last, and nothing else. One test per moment, each
// twice over on one window.
namespace {

struct ClickMoment {
    Point moment;
    const char* name;
    bool back;
};

void PrintTo(const ClickMoment& m, std::ostream* out) { *out << m.name; }

class AClickAtAnyMomentOfAPass : public ScheduleThreadTest,
                                 public ::testing::WithParamInterface<ClickMoment> {};

} // namespace

TEST_P(AClickAtAnyMomentOfAPass, EndsWithTheCachedPicturesOfTheLastCategory)
{
    const Point moment = GetParam().moment;
    const bool back = GetParam().back;
    const std::string x = Cached("x.jpg", 1);
    const std::vector<std::string> a{Cached("a1.jpg", 2), Cached("a2.jpg", 3)};
    const std::vector<std::string> b{Cached("b1.jpg", 4), Cached("b2.jpg", 5)};
    BuildCatalogue(ndata, {PictureRow(1, "其他", "杂项", "", x), PictureRow(2, "风景", "山水", "", a[0]),
                           PictureRow(3, "风景", "山水", "", a[1]), PictureRow(4, "人物", "明星", "", b[0]),
                           PictureRow(5, "人物", "明星", "", b[1])});
    OpenWindow();
    scheduler->SetPassHook(&gate);

    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Click(ndata, "其他", "杂项");
        ASSERT_TRUE(RunLoopUntil([&] { return StripFiles() == std::vector<std::string>{x}; }));
        ASSERT_TRUE(WaitUntilQuiet());

        bool clicked = false;
        const auto clickB = [&] {
            clicked = true;
            Click(ndata, "人物", "明星");
            // The click back waits for the next moment the pass reaches.
            if (back) gate.HoldAt(std::nullopt);
        };
        if (moment == Point::FirstClear)
            gate.InClear = clickB;
        else
            gate.HoldAt(moment);
        Click(ndata, "风景", "山水");
        if (moment == Point::FirstClear) {
            ASSERT_TRUE(RunLoopUntil([&] { return clicked; }));
        } else {
            ASSERT_TRUE(gate.WaitUntilHeld());
            clickB();
            gate.Release();
        }
        if (back) {
            ASSERT_TRUE(gate.WaitUntilHeld());
            Click(ndata, "风景", "山水");
            gate.Release();
        }
        ASSERT_TRUE(WaitUntilQuiet());
        if (back) {
            // A pass that started before the click on the other category
            // may offer the first one's pictures again: the strip is not
            // cleared when T2 comes back unchanged.
            const std::vector<std::string> strip = StripFiles();
            EXPECT_EQ(std::set<std::string>(strip.begin(), strip.end()),
                      std::set<std::string>(a.begin(), a.end()));
        } else {
            EXPECT_EQ(sorted(StripFiles()), b);
        }
    }
}

namespace {

const ClickMoment ClickMoments[] = {
    {Point::FirstSettle, "InTheFirstSettlePause", false},
    {Point::FirstSettle, "InTheFirstSettlePauseThenBack", true},
    {Point::FirstClear, "AsTheFirstCopyClearsTheStrip", false},
    {Point::FirstClear, "AsTheFirstCopyClearsTheStripThenBack", true},
    {Point::FirstCopied, "JustAfterTheFirstCopy", false},
    {Point::FirstCopied, "JustAfterTheFirstCopyThenBack", true},
    {Point::BetweenCopies, "BetweenTheCopies", false},
    {Point::BetweenCopies, "BetweenTheCopiesThenBack", true},
    {Point::SecondSettle, "InTheSecondSettlePause", false},
    {Point::SecondSettle, "InTheSecondSettlePauseThenBack", true},
    {Point::SecondCopied, "AfterTheSecondCopy", false},
    {Point::SecondCopied, "AfterTheSecondCopyThenBack", true},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Moments, AClickAtAnyMomentOfAPass, ::testing::ValuesIn(ClickMoments),
                         [](const ::testing::TestParamInfo<ClickMoment>& info) { return info.param.name; });

// A click on another category inside the first copy's clearing of the strip,
// and a click back on the first category at the event loop's next turn,
// before the pass offers that category's cached pictures: they are offered,
// and stay. The strip was cleared for the first category's T2, so the second
// copy of that same selection clears nothing.
TEST_F(ScheduleThreadTest, ClicksOnAnotherCategoryInsideTheClearAndBackAtTheNextTurnOfTheLoopKeepThePictures)
{
    const std::string x = Cached("x.jpg", 1);
    const std::vector<std::string> a{Cached("a1.jpg", 2), Cached("a2.jpg", 3)};
    BuildCatalogue(ndata, {PictureRow(1, "其他", "杂项", "", x), PictureRow(2, "风景", "山水", "", a[0]),
                           PictureRow(3, "风景", "山水", "", a[1]),
                           PictureRow(4, "人物", "明星", "", Cached("b.jpg", 4))});
    OpenWindow();
    Click(ndata, "其他", "杂项");
    ASSERT_TRUE(RunLoopUntil([&] { return StripFiles() == std::vector<std::string>{x}; }));
    ASSERT_TRUE(WaitUntilQuiet());
    scheduler->SetPassHook(&gate);

    bool clickedBack = false;
    gate.InClear = [&] {
        Click(ndata, "人物", "明星");
        QTimer::singleShot(0, form.get(), [&] {
            Click(ndata, "风景", "山水");
            clickedBack = true;
        });
        // The pass waits just after this copy until the click back is in.
        gate.HoldAt(Point::FirstCopied);
    };
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(gate.WaitUntilHeld());
    ASSERT_TRUE(RunLoopUntil([&] { return clickedBack; }));
    gate.Release();
    ASSERT_TRUE(WaitUntilQuiet());
    const std::vector<std::string> strip = StripFiles();
    EXPECT_EQ(std::set<std::string>(strip.begin(), strip.end()), std::set<std::string>(a.begin(), a.end()));
}

// The real click on a category button: the first click of the run empties
// the strip and the viewer, and the button's database file, T1 and T2 (as
// they stand, "&" included; "" for an empty caption) reach the scheduler,
// whose pass shows that selection's cached pictures.
TEST_F(ScheduleThreadTest, ACategoryButtonHandsItsOwnSelectionToTheScheduler)
{
    const std::string a = Cached("a.jpg", 1);
    const std::string b = Cached("b.jpg", 2);
    const std::string c = Cached("c.jpg", 3);
    BuildCatalogue(ndata, {PictureRow(1, "风景", "Q&A", "", a)});
    BuildCatalogue(adata, {PictureRow(2, "S&P", "Q&A", "", b), PictureRow(3, "S&P", "", "", c)});
    OpenWindow();
    ASSERT_TRUE(form->BuildCategoryTree(ndata, true));
    ASSERT_TRUE(form->BuildCategoryTree(adata, false));
    auto expanders = form->ToolLeft->Content()->findChildren<vg::Expander*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(expanders.begin(), expanders.end(), [](auto* l, auto* r) { return l->y() < r->y(); });
    ASSERT_EQ(expanders.size(), 2);
    EXPECT_EQ(expanders[1]->Text(), QStringLiteral("S&P"));
    const auto buttons = expanders[1]->Content()->findChildren<vg::Button*>();
    ASSERT_EQ(buttons.size(), 2); // newest first: "" then "Q&A"

    const std::string local = Cached("local.jpg", 9);
    form->AddThumbnail("", local);
    ASSERT_TRUE(RunLoopUntil([&] { return !form->ImageViewer1->IsEmpty(); }));

    struct Step {
        vg::Button* button;
        std::string t2;
        std::vector<std::string> strip;
    };
    const Step steps[] = {{buttons[1], "Q&A", {b}}, {buttons[0], "", {b, c}}};
    for (const Step& step : steps) {
        SCOPED_TRACE("T2 \"" + step.t2 + "\"");
        ASSERT_TRUE(step.button->isVisible());
        QTest::mouseClick(step.button, Qt::LeftButton);
        if (&step == &steps[0]) {
            EXPECT_EQ(form->HorzImageListBox1->Count(), 0);
            EXPECT_TRUE(form->ImageViewer1->IsEmpty());
        }
        EXPECT_EQ(form->CurCategoryButton, step.button);
        EXPECT_EQ(form->CurT2, step.t2);
        const ThreadBase::Job job = scheduler->CurrentJob();
        EXPECT_EQ(job.DbFile, adata);
        EXPECT_EQ(job.TableName, "pic_new");
        EXPECT_EQ(job.T1, "S&P");
        EXPECT_EQ(job.T2, step.t2);
        EXPECT_EQ(job.T3, "");
        ASSERT_TRUE(WaitUntilQuiet());
        std::vector<std::string> strip = StripFiles();
        std::sort(strip.begin(), strip.end());
        EXPECT_EQ(strip, step.strip);
    }

    // A caption's "&" is no keyboard mnemonic: no caption answers a key.
    for (const QAbstractButton* caption : form->ToolLeft->Content()->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(caption->text().toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(caption->text()).isEmpty());
    }
}

// A row recorded as downloaded whose file has gone from the cache is offered
// to the strip as it stands and never fetched again.
TEST_F(ScheduleThreadTest, ARecordedRowWhoseFileHasGoneIsOfferedAndNotFetched)
{
    const std::string gone = cache + "gone.jpg";
    BuildCatalogue(ndata, {PictureRow(1, "风景", "山水", Serve("pics/gone.jpg", Jpeg(1)), gone)});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(StripFiles(), std::vector<std::string>{gone});
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, gone);
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(server.Requests().empty());
}

// Local pictures opened through the dialog while the rows are handed out:
// the hand-out goes on to the last row and every picture is fetched and
// recorded, but none joins the strip, which shows the local folder.
TEST_F(ScheduleThreadTest, LocalPicturesOpenedDuringAHandOutKeepTheStrip)
{
    std::vector<CatalogueRow> rows;
    for (int id = 1; id <= 5; ++id)
        rows.push_back(PictureRow(id, "风景", "山水", Serve("slow/l" + std::to_string(id) + ".jpg", SlowJpeg(id))));
    BuildCatalogue(ndata, rows);
    testsupport::TempDir local;
    guitest::WritePicture(local / "mine.png", Qt::blue);
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return ActiveDownloads == 3; }));
    guitest::AnswerDialog(form->dlgOpen1, local / "mine.png");
    form->BtnAddLocalPicClick();
    EXPECT_EQ(form->CurT2, "");
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(StripFiles(), std::vector<std::string>{local / "mine.png"});
    for (const CatalogueRow& r : ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        const std::string file = CacheName("ndata", r.ID, "l" + std::to_string(r.ID) + ".jpg");
        EXPECT_EQ(r.LCLT, file);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_EQ(server.Requests(5).size(), 5u);
}

// ---- A category switch inside a slide ---------------------------------------------

namespace {

enum class FirstShow { DownloadedIntoTheEmptyStrip, SelectedByTheUser };
enum class Slide { Out, In };

struct SwitchCase {
    FirstShow show;
    Slide slide;
};

std::string Describe(const SwitchCase& c)
{
    return std::string(c.show == FirstShow::DownloadedIntoTheEmptyStrip ? "Downloaded" : "Selected") +
           (c.slide == Slide::Out ? "SlideOut" : "SlideIn");
}

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << Describe(c);
}

class CategorySwitchInsideTheSlide : public ScheduleThreadTest,
                                     public ::testing::WithParamInterface<SwitchCase> {
protected:
    // The file among `files` whose picture the viewer holds; "" for none.
    std::string ShownFile(const std::vector<std::string>& files) const
    {
        const QImage& shown = form->ImageViewer1->Bitmap();
        if (shown.isNull()) return {};
        for (const std::string& file : files) {
            const QImage picture = guitest::ReadPicture(file); // null until downloaded
            if (!picture.isNull() && picture.pixelColor(2, 2) == shown.pixelColor(2, 2)) return file;
        }
        return "another picture";
    }
};

} // namespace

// A picture of 鸟 slides in: the first one a worker downloads into the empty
// strip, or one the user selects. While the viewer slides out (or back in),
// the user clicks 夜景; inside that slide the scheduler clears the strip and
// shows 夜景's first cached picture with its description, and the slide waits
// until then. When the slide of 鸟's picture ends, the viewer shows 夜景's
// picture with its own description.
TEST_P(CategorySwitchInsideTheSlide, ShowsThePictureWithItsOwnDescription)
{
    const SwitchCase c = GetParam();
    SCOPED_TRACE(Describe(c));
    const bool downloaded = c.show == FirstShow::DownloadedIntoTheEmptyStrip;
    std::vector<CatalogueRow> rows;
    std::vector<std::string> files; // every picture the viewer may show
    if (downloaded) {
        rows.push_back(PictureRow(1, "动物", "鸟", Serve("pics/b1.jpg", Jpeg(1))));
        files.push_back(CacheName("ndata", 1, "b1.jpg"));
    } else {
        files = {Cached("b1.jpg", 1), Cached("b2.jpg", 2)};
        rows.push_back(PictureRow(1, "动物", "鸟", "", files[0]));
        rows.push_back(PictureRow(2, "动物", "鸟", "", files[1]));
    }
    const std::string night1 = Cached("n1.jpg", 3);
    const std::string night1Text = "第3张";
    files.push_back(night1);
    files.push_back(Cached("n2.jpg", 4));
    rows.push_back(PictureRow(3, "城市", "夜景", "", night1));
    rows.push_back(PictureRow(4, "城市", "夜景", "", files.back()));
    BuildCatalogue(ndata, rows);

    OpenWindow();
    ASSERT_TRUE(form->BuildCategoryTree(ndata, true));
    vg::Button* birds = CategoryButton("鸟");
    vg::Button* night = CategoryButton("夜景");
    ASSERT_TRUE(birds && night);
    QTest::mouseClick(birds, Qt::LeftButton);
    if (!downloaded) {
        ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
        ASSERT_TRUE(WaitUntilQuiet());
        ASSERT_EQ(form->ImageText->GetText().toStdString(), "第1张");
    }

    // Inside the slide: the viewer is away from its place and holds another
    // picture than the selected thumbnail's (out), or already that one (in).
    const auto selectedFile = [&] { return form->HorzImageListBox1->SelectedFileName().toStdString(); };
    bool nightShown = false;
    guitest::WhenReady switchCategory(
        [&] {
            return form->ImageViewer1->x() > 0 && !selectedFile().empty() &&
                   (ShownFile(files) == selectedFile()) == (c.slide == Slide::In);
        },
        [&] {
            QTest::mouseClick(night, Qt::LeftButton);
            nightShown = RunLoopUntil(
                [&] {
                    return ShownFile(files) == night1 && form->ImageViewer1->x() == 0 &&
                           form->ImageText->GetText().toStdString() == night1Text;
                },
                std::chrono::seconds(60));
        });
    if (!downloaded) form->HorzImageListBox1->Item(1)->SetIsSelected(true);
    ASSERT_TRUE(RunLoopUntil([&] { return switchCategory.Done(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(nightShown);
    ASSERT_TRUE(WaitUntilQuiet());

    EXPECT_EQ(selectedFile(), night1);
    EXPECT_EQ(ShownFile(files), night1);
    EXPECT_EQ(form->ImageText->GetText().toStdString(), night1Text);
    EXPECT_EQ(form->ImageViewer1->x(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CategorySwitchInsideTheSlide,
                         ::testing::Values(SwitchCase{FirstShow::DownloadedIntoTheEmptyStrip, Slide::Out},
                                           SwitchCase{FirstShow::DownloadedIntoTheEmptyStrip, Slide::In},
                                           SwitchCase{FirstShow::SelectedByTheUser, Slide::Out},
                                           SwitchCase{FirstShow::SelectedByTheUser, Slide::In}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return Describe(info.param); });

// ---- The song of a category left inside its first slide ------------------------------

namespace {

// Whether 街道, the category clicked inside 夜景's first slide, has a song.
enum class NextSong { OfItsOwn, None };

void PrintTo(NextSong s, std::ostream* os)
{
    *os << (s == NextSong::OfItsOwn ? "OfItsOwn" : "None");
}

class ASongOfACategoryLeftInsideItsSlide : public ScheduleThreadTest,
                                           public ::testing::WithParamInterface<NextSong> {
protected:
    ASongOfACategoryLeftInsideItsSlide() : songs(guitest::SongOpenGate::Installed()) { songs.Reset(); }
    // The window's player goes with the window; the back end is at rest
    // before the next test.
    ~ASongOfACategoryLeftInsideItsSlide() override
    {
        gate.Open();
        StopScheduler();
        form.reset();
        songs.Reset();
        EXPECT_TRUE(RunLoopUntil(platform::MusicPlayer::Quiet));
    }

    std::vector<std::string> Opened() const
    {
        std::vector<std::string> files;
        for (const auto& o : songs.Openings()) files.push_back(o.File);
        return files;
    }

    guitest::SongOpenGate& songs;
};

} // namespace

// 夜景's first cached picture slides into the empty strip inside the
// scheduler's synchronised call; inside that slide the user clicks 街道. The
// pass then looks up 夜景's song: the player is never asked for it, neither
// before 街道's own song (or its lack of one) reaches the window nor after.
TEST_P(ASongOfACategoryLeftInsideItsSlide, IsNeverOpened)
{
    const bool nextHasSong = GetParam() == NextSong::OfItsOwn;
    const std::string nightSong = cache + "yejing.mp3";
    const std::string streetSong = cache + "jiedao.mp3";
    testsupport::MakeSong(nightSong, 2.0, 500);
    testsupport::MakeSong(streetSong, 2.0, 700);
    std::vector<CatalogueRow> rows{PictureRow(1, "城市", "夜景", "", Cached("n1.jpg", 1)),
                                   PictureRow(2, "城市", "夜景", "", Cached("n2.jpg", 2)),
                                   PictureRow(3, "城市", "街道", "", Cached("s1.jpg", 3))};
    rows[0].LMP3 = nightSong;
    if (nextHasSong) rows[2].LMP3 = streetSong;
    BuildCatalogue(ndata, rows);
    OpenWindow();
    ASSERT_TRUE(form->BuildCategoryTree(ndata, true));
    vg::Button* night = CategoryButton("夜景");
    vg::Button* street = CategoryButton("街道");
    ASSERT_TRUE(night && street);

    // The only slide is that of 夜景's first picture, which the pass offers.
    guitest::WhenReady switchCategory(
        [&] { return form->ImageViewer1->x() > 0 && form->HorzImageListBox1->Count() > 0; },
        [&] {
            ASSERT_EQ(form->CurT2, "夜景");
            QTest::mouseClick(street, Qt::LeftButton);
        });
    QTest::mouseClick(night, Qt::LeftButton);
    ASSERT_TRUE(RunLoopUntil([&] { return switchCategory.Done(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntilQuiet());
    ASSERT_EQ(form->CurT2, "街道");
    ASSERT_TRUE(RunLoopUntil([&] { return !form->MusicChanged; }));

    EXPECT_EQ(form->HasMusic, nextHasSong);
    if (nextHasSong) {
        ASSERT_TRUE(form->MusicWnd);
        EXPECT_TRUE(RunLoopUntil([&] { return form->MusicWnd->Answered() && form->MusicWnd->Started(); }));
        EXPECT_EQ(Opened(), std::vector<std::string>{streetSong});
    } else {
        EXPECT_FALSE(form->MusicWnd);
        EXPECT_TRUE(RunLoopUntil(platform::MusicPlayer::Quiet));
        EXPECT_EQ(Opened(), std::vector<std::string>{});
    }
    EXPECT_EQ(form->ImageMusic->isVisibleTo(form.get()), nextHasSong);
}

INSTANTIATE_TEST_SUITE_P(Table, ASongOfACategoryLeftInsideItsSlide,
                         ::testing::Values(NextSong::OfItsOwn, NextSong::None),
                         [](const ::testing::TestParamInfo<NextSong>& info) {
                             return info.param == NextSong::OfItsOwn ? "NextHasItsOwnSong" : "NextHasNoSong";
                         });
