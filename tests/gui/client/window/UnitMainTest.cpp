// The main window's life cycle on the real widgets: layout, the pending
// update, the first idle, the timer, the title-bar buttons and the quit.
#include "FormFixture.h"
#include "PictureFiles.h"
#include "ViewerFixture.h"

#include "LogCapture.h"
#include "platform/Files.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/ListBox.h"
#include "platform/vg/Panel.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/Text.h"
#include "shared/Globals.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

using guitest::FormTest;
using guitest::MessageBoxAnswerer;
using guitest::RunLoopUntil;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The widget's rectangle in form coordinates.
QRect InForm(const QWidget* w, const QWidget* form)
{
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

// The description panel is the bottom 80 of Panel1, 2 in from the left and 10 narrower. The scroll
// arrows are 30-wide strips at both ends of the viewer.
void ExpectOverlaysPlaced(const TFormMain& f)
{
    EXPECT_EQ(f.PanelText->geometry(),
              QRect(2, f.Panel1->height() - 80, f.Panel1->width() - 10, 80));
    EXPECT_EQ(f.ScrollArrowRight1->geometry(),
              QRect(f.ImageViewer1->width() - 30, 0, 30, f.ImageViewer1->height()));
    EXPECT_EQ(f.ScrollArrowLeft1->geometry(), QRect(0, 0, 30, f.ImageViewer1->height()));
}

} // namespace

// Checks the layout at two sizes, so the bars must follow a resize and not just the first layout.
TEST_F(FormTest, LaysOutTheBarsAndFollowsAResize)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[WIN]\nwidth=1263\nheight=666\n");
    auto f = MakeForm();
    f->show(); // a window that was never shown is laid out when it shows
    for (QSize size : {QSize(1263, 666), QSize(900, 500)}) {
        f->resize(size);
        SCOPED_TRACE(size.width());
        EXPECT_EQ(InForm(f->ToolTop, f.get()), QRect(0, 0, size.width(), 62));
        EXPECT_EQ(InForm(f->ToolBottom, f.get()), QRect(0, size.height() - 35, size.width(), 35));
        // The left bar fills the gap between the bars: at 900 x 500 its height is 500 - 62 - 35 =
        // 403.
        EXPECT_EQ(InForm(f->ToolLeft, f.get()), QRect(10, 62, 203, size.height() - 62 - 35));
        EXPECT_EQ(InForm(f->HorzImageListBox1, f.get()).height(), 74);
        EXPECT_EQ(f->ImageViewer1->width(), f->Panel1->width() - 10);
        // Title-bar buttons keep their distance from the right edge.
        EXPECT_EQ(InForm(f->BtnExit, f.get()), QRect(size.width() - 23, 5, 18, 20));
        EXPECT_EQ(InForm(f->BtnSkn, f.get()), QRect(size.width() - 113, 5, 21, 20));
        // The about button and the status text keep a fixed x of 80 whatever the width.
        EXPECT_EQ(InForm(f->BtnAbout, f.get()), QRect(80, 7, 24, 16));
        EXPECT_EQ(f->StatusText->x(), 80);
        ExpectOverlaysPlaced(*f);
    }
}

TEST_F(FormTest, ResizeGivesARolledUpDescriptionPanelItsHeightBack)
{
    auto f = MakeForm();
    f->show();
    // A height of 0 is the rolled-up state; the resize must give the panel back its full 80.
    f->PanelText->resize(f->PanelText->width(), 0);
    f->resize(1000, 600);
    ExpectOverlaysPlaced(*f);
}

TEST_F(FormTest, TitleBarCarriesItsTextsAndHints)
{
    auto f = MakeForm();
    // Each button's hint must match its tooltip.
    const std::pair<vg::Button*, const char*> buttons[] = {
        {f->BtnExit, "退出"}, {f->BtnMaxMin, "最大化"}, {f->BtnAddLocalPic, "添加本地图片"},
        {f->BtnSkn, "皮肤"}, {f->BtnMin, "最小化"}};
    for (const auto& [button, hint] : buttons) {
        EXPECT_EQ(button->Hint(), QString::fromUtf8(hint));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint));
    }
    EXPECT_EQ(f->BtnAbout->Hint(), QStringLiteral("关于"));
    // The about button keeps a hint, but no tooltip shows it.
    EXPECT_TRUE(f->BtnAbout->toolTip().isEmpty()); // hints not shown
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Qorim"));
    EXPECT_TRUE(f->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(f->StatusText->GetText().isEmpty());
    EXPECT_TRUE(f->tmr1->isActive());
    EXPECT_EQ(f->tmr1->interval(), 500);
    EXPECT_TRUE(f->acceptDrops());
    // A database is open once the start has finished.
    EXPECT_TRUE(f->Database);
    EXPECT_EQ(f->TableName, "pic_new");
    EXPECT_FALSE(f->Muted.load());
}

// ---- Pending update ---------------------------------------------------------

struct PendingNames {
    // The gtest name of the case.
    const char* what;
    // The spelling of the new program file written into the program folder.
    const char* newProgram;
    // The spelling of the updater script's file.
    const char* updater;
    bool startedElsewhere; // the current folder is not the program folder
};

class PendingUpdate : public FormTest, public ::testing::WithParamInterface<PendingNames> {};

TEST_P(PendingUpdate, StartsTheUpdaterInTheProgramFolderAndQuitsKeepingTheStoredSettings)
{
    const auto [what, newProgram, updater, startedElsewhere] = GetParam();
    WriteFile(app / newProgram, "new program");
    // The script writes its working directory and then each argument in brackets into started.txt,
    // relative to the folder it runs in.
    WriteFile(app / updater,
              "#!/bin/sh\npwd > started.txt\nfor a in \"$@\"; do echo \"[$a]\" >> started.txt; done\n");
    ASSERT_TRUE(platform::files::MakeExecutable(app / updater));
    // Holds no PATH section: the handoff must keep these values and only append its own section.
    const std::string stored = "[WIN]\nwidth=777\nheight=555\nstate=1\n[SOUND]\nvol=12\nmute=1\n[SKN]\nn=3\n";
    WriteSettings(stored);
    testsupport::TempDir elsewhere;
    if (startedElsewhere) {
        ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    }

    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastCaption(), QStringLiteral("Qorim升级提示"));
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Qorim需要升级才能运行"));
    EXPECT_TRUE(f->QuitRequested);
    // StartedUp stays false even while the message box runs its own event loop.
    EXPECT_FALSE(f->StartedUp()); // not even inside the message box's own loop
    EXPECT_FALSE(f->tmr1->isActive());
    EXPECT_FALSE(f->SettingsLoaded());
    // A start that hands over skips the settings, so no swatches are listed and the size stays the
    // starting one.
    EXPECT_EQ(f->ListBoxSkn->Count(), 0);
    EXPECT_FALSE(f->acceptDrops());
    EXPECT_EQ(f->size(), QSize(1263, 666)); // the starting size

    // Showing the form brings the first idle, which closes it because a quit was requested.
    QSignalSpy closed(f.get(), &TFormMain::Closed);
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return closed.count() == 1; }));
    EXPECT_FALSE(f->StartedUp()); // a window that quits on its first idle starts nothing
    // None of the start-up work runs: no scheduler, no UDP client, no downloads and no update
    // check.
    EXPECT_EQ(f->Scheduler, nullptr);
    EXPECT_EQ(f->UdpClient, nullptr);
    EXPECT_TRUE(downloadsStarted.empty());
    EXPECT_EQ(updateChecksStarted, 0);
    // Waits until at least one bracketed argument has been written, since the script runs apart
    // from the test.
    ASSERT_TRUE(RunLoopUntil([&] { return ReadFile(app / "started.txt").find(']') != std::string::npos; }));
    // pwd prints the folder without a trailing separator. The single argument is "mirvex.new" even
    // when the file is spelled "Mirvex.new".
    const std::string folder = app.path().substr(0, app.path().size() - 1);
    EXPECT_EQ(ReadFile(app / "started.txt"), folder + "\n[mirvex.new]\n");
    // The stored values stay; the stamp of the file handed over joins them.
    EXPECT_EQ(ReadSettings(),
              stored + "\n[update]\nhandoff=" + platform::files::FileStamp(app / newProgram) + "\n");
    // Nothing landed in the working directory, so the updater ran in the program folder.
    EXPECT_FALSE(platform::files::FileExists(elsewhere / "started.txt"));
}

// The exact spelling, other letter cases, and a start from another working directory.
INSTANTIATE_TEST_SUITE_P(Names, PendingUpdate,
                         ::testing::Values(PendingNames{"Spelled", "mirvex.new", "update", false},
                                           PendingNames{"OtherCase", "Mirvex.new", "UPDATE", false},
                                           PendingNames{"FromElsewhere", "mirvex.new", "update", true}),
                         [](const auto& info) { return std::string(info.param.what); });

struct UnstartableCase {
    const char* what;
    // The text written as the updater file.
    const char* content;
    // Whether the updater file is made executable.
    bool executable;
};

class UnstartableUpdater : public FormTest, public ::testing::WithParamInterface<UnstartableCase> {};

// The updater cannot be started. The box is still shown, the cause is logged, and a normal start
// follows.
TEST_P(UnstartableUpdater, LeavesANormalStartAndSaysWhy)
{
    WriteFile(app / "mirvex.new", "new program");
    WriteFile(app / "update", GetParam().content);
    if (GetParam().executable) {
        ASSERT_TRUE(platform::files::MakeExecutable(app / "update"));
    }
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
    testsupport::LogCapture log;
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    EXPECT_EQ(answerer.Count(), 1); // the user is still told first
    EXPECT_TRUE(log.Has("mirvex.app", {"cannot start the updater", "starting without the update"}));
    EXPECT_FALSE(f->QuitRequested);
    EXPECT_TRUE(f->SettingsLoaded());
    EXPECT_TRUE(f->tmr1->isActive());
    EXPECT_EQ(f->ListBoxSkn->Count(), 4);
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == 1; }));
    EXPECT_TRUE(f->StartedUp());
    EXPECT_TRUE(f->isVisible());
    // No updater saw the new program, so the next start offers it again.
    f.reset();
    auto next = MakeForm();
    // The second start shows the upgrade box again, raising the count to 2.
    EXPECT_EQ(answerer.Count(), 2);
}

// A script without the execute bit, and an executable file that holds no runnable program.
INSTANTIATE_TEST_SUITE_P(Updaters, UnstartableUpdater,
                         ::testing::Values(UnstartableCase{"NotExecutable", "#!/bin/sh\nexit 0\n", false},
                                           UnstartableCase{"NoProgram", "\x7f" "ELF broken", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A new program the updater could neither put in place nor remove (an
// administrator's in a shared program folder) is not handed over: the
// updater would start the program again, which would hand it over again.
struct UntakeableCase {
    const char* what;
    // When true the file is given to another user, which needs root; when false the program folder
    // is made read-only.
    bool anotherUsersFile; // needs root; else the program folder is locked
    // Part of the expected log line naming why the file is refused.
    const char* refusal;
};

// Prints the case's name in gtest messages.
void PrintTo(const UntakeableCase& c, std::ostream* out) { *out << c.what; }

class UntakeableNewProgram : public FormTest, public ::testing::WithParamInterface<UntakeableCase> {};

TEST_P(UntakeableNewProgram, IsNotHandedOverAndTheWindowStarts)
{
    const UntakeableCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    // Each case runs only under the matching identity. Root is needed to chown, and root ignores
    // the folder's write bits, so each case skips under the other identity.
    if (c.anotherUsersFile != root) GTEST_SKIP() << (root ? "root may write every folder" : "needs root");
    WriteFile(app / "Mirvex.new", "new program");
    WriteFile(app / "update", "#!/bin/sh\necho started > started.txt\n");
    ASSERT_TRUE(platform::files::MakeExecutable(app / "update"));
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n"); // the start writes nothing
    if (c.anotherUsersFile) {
        // Gives the file to another user and group id.
        ASSERT_EQ(::chown((app / "Mirvex.new").c_str(), 65534, 65534), 0);
    } else {
        // Read and execute only, so the user cannot rename or remove entries in the folder.
        ASSERT_EQ(::chmod(app.path().c_str(), 0555), 0);
    }
    testsupport::LogCapture log;
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    ::chmod(app.path().c_str(), 0700);
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_FALSE(f->QuitRequested);
    EXPECT_TRUE(f->SettingsLoaded());
    // Exactly one log line names the new program, the refusal and the normal start.
    EXPECT_EQ(log.Count("mirvex.app", {"new program", c.refusal, "starting without the update"}), 1);
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == 1; }));
    EXPECT_TRUE(f->isVisible());
    // The updater never ran and the new program is untouched.
    EXPECT_FALSE(platform::files::FileExists(app / "started.txt"));
    EXPECT_EQ(ReadFile(app / "Mirvex.new"), "new program");
}

INSTANTIATE_TEST_SUITE_P(
    Owners, UntakeableNewProgram,
    ::testing::Values(UntakeableCase{"AnotherUsersFile", true, "is not the user's own file"},
                      UntakeableCase{"AFolderTheUserCannotWrite", false, "lies in a folder the user cannot write"}),
    [](const auto& info) { return std::string(info.param.what); });

// The start judges the entry the updater takes for its argument "mirvex.new"
// (the exact spelling first, else the first case variant), never another
// spelling beside it: what it hands over is what the updater acts on, and
// what it refuses the updater would have refused and could not remove.
struct SpellingCase {
    // The gtest name of the case.
    const char* what;
    // Whether the case needs root.
    bool needsRoot;
    std::vector<std::string> entries; // "name" a file, "name/" a non-empty folder, "name*" another user's
    bool sharedFolder;                // the program folder is everyone's, with the sticky bit
    const char* refusal;              // why "mirvex.new" is not handed over; "" when it is
};

void PrintTo(const SpellingCase& c, std::ostream* out) { *out << c.what; }

class NewProgramSpellings : public FormTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(NewProgramSpellings, TheStartJudgesTheEntryTheUpdaterTakes)
{
    const SpellingCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root";
    // Each entry is made by its suffix. "name/" becomes a folder holding a file, so it is not
    // empty. "name*" becomes a file given to another user.
    for (std::string name : c.entries) {
        if (name.ends_with('/')) {
            ASSERT_TRUE(platform::files::CreateFolders(app / name));
            WriteFile(app / name + "kept", "a file in the folder");
            continue;
        }
        const bool anotherUsers = name.ends_with('*');
        if (anotherUsers) name.pop_back();
        WriteFile(app / name, "new program " + name);
        if (anotherUsers) {
            ASSERT_EQ(::chown((app / name).c_str(), 65534, 65534), 0);
        }
    }
    // Appends each argument in brackets, so started.txt shows what the updater was handed.
    WriteFile(app / "update", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> started.txt; done\n");
    ASSERT_TRUE(platform::files::MakeExecutable(app / "update"));
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
    if (c.sharedFolder) {
        // World-writable with the sticky bit, so only an entry's owner may remove it.
        ASSERT_EQ(::chmod(app.path().c_str(), 01777), 0);
    }
    testsupport::LogCapture log;
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    // An empty refusal means the case expects a handoff.
    const bool handedOver = std::string(c.refusal).empty();
    EXPECT_EQ(answerer.Count(), handedOver ? 1 : 0);
    EXPECT_EQ(f->QuitRequested, handedOver);
    if (handedOver) {
        ASSERT_TRUE(RunLoopUntil([&] { return ReadFile(app / "started.txt") == "[mirvex.new]\n"; }));
        // The stored stamp is that of the exactly spelled "mirvex.new", the entry that was handed
        // over.
        EXPECT_EQ(Setting("update", "handoff"), platform::files::FileStamp(app / "mirvex.new"));
        return;
    }
    // The log names the path "mirvex.new" even when another spelling sits beside it.
    EXPECT_EQ(log.Count("mirvex.app", {"new program", app / "mirvex.new", c.refusal, "starting without the update"}),
              1u);
    EXPECT_TRUE(f->SettingsLoaded());
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == 1; }));
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(platform::files::FileExists(app / "started.txt"));
    // The other spelling stays as written.
    EXPECT_EQ(ReadFile(app / "Mirvex.new"), "new program Mirvex.new");
}

// First, a folder spelled exactly is refused although "Mirvex.new" is a regular file. Second,
// another user's exact spelling is refused although the user's own "Mirvex.new" exists. Third, the
// user's own exact spelling is handed over beside another user's file.
INSTANTIATE_TEST_SUITE_P(
    Entries, NewProgramSpellings,
    ::testing::Values(
        SpellingCase{"AFolderBesideTheUsersNewProgram", false, {"Mirvex.new", "mirvex.new/"}, false,
                     "is not a regular file"},
        SpellingCase{"AnotherUsersFileBesideTheUsersOwnInASharedFolder", true, {"Mirvex.new", "mirvex.new*"}, true,
                     "is not the user's own file"},
        SpellingCase{"TheUsersOwnBesideAnotherUsersFile", true, {"Mirvex.new*", "mirvex.new"}, true, ""}),
    [](const auto& info) { return std::string(info.param.what); });

namespace {

// Makes a file immutable while it lives (nobody may then rename, remove or
// change it), where the file system and the user's rights allow that.
class ImmutableFile {
public:
    // Tries to set the flag at once and records whether that worked.
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { set_ = SetFlag(true); }
    // Clears the flag when the object ends, unless Release already did.
    ~ImmutableFile() { Release(); }
    // Not copyable, since each copy would clear the flag on its own.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool IsSet() const { return set_; }
    // Clears the flag only when this object set it. Then it drops set_, so the destructor does
    // nothing more.
    void Release()
    {
        if (set_) SetFlag(false);
        set_ = false;
    }

private:
    // Opens the file read-only, reads its inode flags, sets or clears FS_IMMUTABLE_FL and writes
    // them back. It returns false if the open or either ioctl fails, for example on a file system
    // without the flag or without CAP_LINUX_IMMUTABLE. The descriptor is closed on every path
    // after a successful open.
    bool SetFlag(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    // True only while this object holds the flag set.
    bool set_ = false;
};

} // namespace

// An updater that could neither put the new program in place nor remove it
// (an immutable file) starts the old program again, which must not hand the
// same file over again: that was the loop of upgrade boxes. The updater here
// is a stand-in that leaves the file as it is, as the real one must then.
TEST_F(FormTest, ANewProgramAnEarlierHandOffLeftUnchangedIsNotHandedOverAgain)
{
    // Three starts. The first hands over. The second finds the same file already handed over and
    // refuses it. The third hands over again once the file's content changes.
    WriteFile(app / "Mirvex.new", "new program");
    WriteFile(app / "update", "#!/bin/sh\necho started >> started.txt\n");
    ASSERT_TRUE(platform::files::MakeExecutable(app / "update"));
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
    ImmutableFile immutable(app / "Mirvex.new");
    // Without the flag the test still runs, because the script leaves the file as it is anyway.
    if (!immutable.IsSet()) std::cout << "[ NOTE     ] the new program could not be made immutable here\n";

    {
        MessageBoxAnswerer answerer;
        auto f = MakeForm();
        EXPECT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(f->QuitRequested);
        // The updater ran once and left one line.
        ASSERT_TRUE(RunLoopUntil([&] { return ReadFile(app / "started.txt") == "started\n"; }));
    }
    {
        testsupport::LogCapture log;
        MessageBoxAnswerer answerer;
        auto f = MakeForm();
        EXPECT_EQ(answerer.Count(), 0);
        EXPECT_FALSE(f->QuitRequested);
        EXPECT_TRUE(f->SettingsLoaded());
        // The refusal names the stamp stored by the first handoff, found again on an unchanged
        // file.
        EXPECT_EQ(log.Count("mirvex.app", {"new program", app / "Mirvex.new",
                                           "was handed to the updater before and is still there unchanged",
                                           "starting without the update"}),
                  1u);
        f->show();
        ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == 1; }));
        EXPECT_TRUE(f->isVisible());
        // Still one line: the second start did not run the updater.
        EXPECT_EQ(ReadFile(app / "started.txt"), "started\n");
    }
    // A new program that the update check brought meanwhile is handed over.
    immutable.Release();
    WriteFile(app / "mirvex.etd", "newer program");
    // Replacing the file with new content changes its stamp, so it no longer matches the stored
    // handoff.
    ASSERT_TRUE(platform::files::ReplaceFile(app / "mirvex.etd", app / "Mirvex.new"));
    {
        MessageBoxAnswerer answerer;
        auto f = MakeForm();
        EXPECT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(f->QuitRequested);
        // A second line shows that the updater ran again.
        ASSERT_TRUE(RunLoopUntil([&] { return ReadFile(app / "started.txt") == "started\nstarted\n"; }));
    }
}

TEST_F(FormTest, NewProgramWithoutUpdaterStartsNormally)
{
    // With no updater file beside it, the new program is ignored and no box is shown.
    WriteFile(app / "mirvex.new", "new program");
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    EXPECT_EQ(answerer.Count(), 0);
    EXPECT_FALSE(f->QuitRequested);
    EXPECT_TRUE(f->SettingsLoaded());
    EXPECT_EQ(f->ListBoxSkn->Count(), 4);
}

// ---- First idle ------------------------------------------------------------

TEST_F(FormTest, FirstIdleMaximisesAndSlidesTheFirstPictureInWithItsText)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(app / "first.png")));
    // state=1 makes the first idle maximise. Only the first catalogue's URL is stored, so the
    // second keeps its default.
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[WIN]\nstate=1\n[FIRST_PIC]\nFILE=first.png\ntext=欢迎光临\n"
                  "[DB]\nURL=http://h/n.rar\n");
    // The update check comes last: after the downloads and the first picture.
    bool pictureShownBeforeCheck = false;
    std::size_t downloadsBeforeCheck = 0;
    // Replaces the update-check hook to record, at the moment of the check, whether the picture is
    // shown and how many downloads have started.
    startUpdateCheck = [&](TFormMain* window) {
        ++updateChecksStarted;
        pictureShownBeforeCheck = !window->ImageViewer1->IsEmpty();
        downloadsBeforeCheck = downloadsStarted.size();
    };
    auto f = MakeForm();
    f->show();
    // Waits until the description panel appears, then waits again for the update check.
    ASSERT_TRUE(RunLoopUntil([&] { return !f->PanelText->isHidden(); }));
    ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == 1; }));
    EXPECT_TRUE(pictureShownBeforeCheck);
    EXPECT_EQ(downloadsBeforeCheck, 2u);
    EXPECT_TRUE(f->isMaximized());
    // Both catalogues are fetched, the first in one piece, the second in parts.
    ASSERT_EQ(downloadsStarted.size(), 2u);
    EXPECT_EQ(downloadsStarted[0].url, "http://h/n.rar");
    EXPECT_EQ(downloadsStarted[0].file, app / "ndata.sqb");
    EXPECT_FALSE(downloadsStarted[0].multiPart);
    EXPECT_EQ(downloadsStarted[1].url, DefaultADataUrl());
    EXPECT_EQ(downloadsStarted[1].file, app / "adata.sqb");
    EXPECT_TRUE(downloadsStarted[1].multiPart);
    EXPECT_FALSE(f->ImageViewer1->IsEmpty());
    EXPECT_EQ(f->ImageViewer1->x(), 0);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("欢迎光临"));
    // The pending text is consumed once it is shown.
    EXPECT_TRUE(f->FirstPicText.empty());
    // The description is set to roll up 100000 ms after the fixture clock's current value.
    EXPECT_EQ(f->TextHideTick, now + 100000);
    // Fitted without cropping: a 1000 x 600 viewer gives min(25, 20) = 20.
    EXPECT_DOUBLE_EQ(f->ImageViewer1->Scale(),
                     std::min(f->ImageViewer1->width() / 40.0, f->ImageViewer1->height() / 30.0));
}

// A category's first picture that arrives while the start-up picture slides
// out (or back in) stays on show with its own description.
TEST_F(FormTest, APictureOfTheStripShownDuringTheFirstPicturesSlideKeepsItsOwnDescription)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(app / "first.png")));
    guitest::WritePicture(app / "bird.png", Qt::green);
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=first.png\ntext=欢迎光临\n");
    // Runs once while the start-up picture slides out and once while it slides back in.
    for (const bool slidingIn : {false, true}) {
        SCOPED_TRACE(slidingIn ? "sliding in" : "sliding out");
        auto f = MakeForm();
        // The start-up picture is in the viewer once it slides back in.
        guitest::WhenReady add(
            [&] { return f->ImageViewer1->x() > 0 && f->ImageViewer1->IsEmpty() != slidingIn; },
            [&] { f->AddThumbnail("枝头的小鸟", app / "bird.png"); });
        // The counter may have grown in the earlier pass, so the wait compares against its value
        // now.
        const int checks = updateChecksStarted;
        f->show();
        // The update check starts once the start-up picture's show has ended.
        ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == checks + 1; }));
        ASSERT_TRUE(add.Done());
        // The corner pixel is green, so the bird picture and not the red start-up picture ends on
        // show.
        EXPECT_EQ(f->ImageViewer1->Bitmap().pixelColor(2, 2), QColor(Qt::green));
        EXPECT_EQ(f->ImageText->GetText().toStdString(), "枝头的小鸟");
        EXPECT_EQ(f->ImageViewer1->x(), 0);
    }
}

TEST_F(FormTest, FirstPictureWithoutTextShowsNoPanel)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(app / "first.png")));
    // FILE is spelled in capitals, yet the picture is still shown, so the name is matched in any
    // case.
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=FIRST.PNG\n");
    auto f = MakeForm();
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return !f->ImageViewer1->IsEmpty(); }));
    ASSERT_TRUE(RunLoopUntil([&] { return f->ImageViewer1->x() == 0; }));
    // With no stored text the description panel stays hidden.
    EXPECT_TRUE(f->PanelText->isHidden());
}

TEST_F(FormTest, WithoutFirstPictureTheViewerStaysEmptyAndInPlace)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[WIN]\nstate=1\n[FIRST_PIC]\nFILE=gone.png\ntext=x\n");
    auto f = MakeForm();
    f->show();
    ASSERT_TRUE(RunLoopUntil([&] { return f->isMaximized(); }));
    // Lets events run for 100 ms so a late slide would have had time to show.
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(f->ImageViewer1->IsEmpty());
    EXPECT_EQ(f->ImageViewer1->x(), 0);
    EXPECT_TRUE(f->PanelText->isHidden());
}

// ---- Timer -----------------------------------------------------------------

struct RotationCase {
    std::vector<std::string> lines;
    // The status text after each rotation.
    std::vector<std::string> shown; // StatusText after each rotation
};

class StatusRotation : public FormTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(StatusRotation, ShowsOneLinePerPeriodAndHoldsTheLastOneForTwo)
{
    auto f = MakeForm();
    // The real timer is stopped and ticks are called by hand with the fixture clock moved 500 ms
    // each time.
    f->tmr1->stop();
    f->StatusLines = GetParam().lines;
    f->tmr1Timer(); // the first tick starts the period
    std::vector<std::string> shown;
    // 8 periods of 19 ticks; each period is 19 x 500 = 9500 ms, just past the 9000 needed.
    for (int tick = 0; tick < 8 * 19; ++tick) {
        now += 500;
        f->tmr1Timer();
        // A rotation falls on every 19th tick: 9500 ms after the previous one.
        const std::string text = f->StatusText->GetText().toStdString();
        if ((tick + 1) % 19 == 0) {
            shown.push_back(text);
        } else if (!shown.empty()) {
            EXPECT_EQ(text, shown.back()); // nothing changes between rotations
        }
    }
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusRotation,
    ::testing::Values(RotationCase{{}, {"", "", "", "", "", "", "", ""}},
                      RotationCase{{"一"}, {"一", "一", "一", "一", "一", "一", "一", "一"}},
                      RotationCase{{"l0", "l1", "l2"}, {"l0", "l1", "l2", "l2", "l0", "l1", "l2", "l2"}}));

TEST_F(FormTest, StatusRotationNeedsMoreThan9000MsAndSurvivesTheTickWrap)
{
    // Starts the clock 4000 below the 32-bit maximum, so the +9000 below wraps past zero.
    now = 0xFFFFFFFFu - 4000;
    auto f = MakeForm();
    f->tmr1->stop();
    f->StatusLines = {"a", "b"};
    f->tmr1Timer();
    // A gap of exactly 9000 shows nothing; the elapsed time is counted across the wrap.
    now += 9000; // wraps past zero
    f->tmr1Timer();
    EXPECT_TRUE(f->StatusText->GetText().isEmpty());
    // At 9001 the first line shows.
    now += 1;
    f->tmr1Timer();
    EXPECT_EQ(f->StatusText->GetText(), QStringLiteral("a"));
    f->StatusLines.push_back("c"); // lines added later join the cycle
    // "c" joins after "b" and is held for an extra period as the new last line, before "a" comes
    // round again.
    for (const char* expected : {"b", "c", "c", "a"}) {
        now += 9001;
        f->tmr1Timer();
        EXPECT_EQ(f->StatusText->GetText(), QString::fromLatin1(expected));
    }
}

TEST_F(FormTest, DescriptionRollsUpOnTheFirstTickPastItsDeadline)
{
    auto f = MakeForm();
    f->tmr1->stop();
    f->PanelText->show();
    f->ImageText->SetText(QStringLiteral("说明"));
    // A deadline equal to the current tick does not roll up; the tick must be past it.
    f->TextHideTick = now + 1000;
    now += 1000;
    f->tmr1Timer();
    EXPECT_FALSE(f->PanelText->isHidden());
    now += 1;
    f->tmr1Timer();
    EXPECT_TRUE(f->PanelText->isHidden());
    EXPECT_TRUE(f->ImageText->isHidden());
    // Rolling up hides both the panel and its text and leaves the panel 0 high.
    EXPECT_EQ(f->PanelText->height(), 0);
}

TEST_F(FormTest, AnEmptyDescriptionIsNotRolledUp)
{
    auto f = MakeForm();
    f->tmr1->stop();
    f->PanelText->show();
    // Past its deadline but with no text, the panel keeps its 80 height and stays shown.
    f->TextHideTick = now - 1;
    f->tmr1Timer();
    EXPECT_FALSE(f->PanelText->isHidden());
    EXPECT_EQ(f->PanelText->height(), 80);
}

// ---- Title-bar buttons and quitting -----------------------------------------

TEST_F(FormTest, MaxMinButtonTogglesStateHintAndTheStoredState)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[WIN]\nwidth=800\nheight=500\n");
    auto f = MakeForm();
    f->show();
    // The first click maximises, and the quit then stores state 1 with the "restore" hint.
    QTest::mouseClick(f->BtnMaxMin, Qt::LeftButton);
    EXPECT_TRUE(f->isMaximized());
    EXPECT_TRUE(f->Maximized);
    EXPECT_EQ(f->BtnMaxMin->Hint(), QStringLiteral("还原"));
    f->WriteQuitSettings();
    EXPECT_EQ(Setting("WIN", "state"), "1");
    QTest::mouseClick(f->BtnMaxMin, Qt::LeftButton);
    EXPECT_FALSE(f->isMaximized());
    EXPECT_FALSE(f->Maximized);
    EXPECT_EQ(f->BtnMaxMin->Hint(), QStringLiteral("最大化"));
    f->WriteQuitSettings();
    EXPECT_EQ(Setting("WIN", "state"), "0");
    // The restored width is still the stored 800, so maximising never overwrote it.
    EXPECT_EQ(Setting("WIN", "width"), "800");
}

TEST_F(FormTest, MinButtonMinimisesAndMaxMinThenDoesNothing)
{
    auto f = MakeForm();
    f->show();
    QTest::mouseClick(f->BtnMin, Qt::LeftButton);
    EXPECT_TRUE(f->isMinimized());
    // While minimised the button changes neither the window, the flag nor the hint.
    f->BtnMaxMinClick();
    EXPECT_TRUE(f->isMinimized());
    EXPECT_FALSE(f->Maximized);
    EXPECT_EQ(f->BtnMaxMin->Hint(), QStringLiteral("最大化"));
}

TEST_F(FormTest, ExitHidesStopsTheAnimationsAndTheNextIdleSavesAndCloses)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[WIN]\nwidth=800\nheight=500\n[SOUND]\nvol=44\nmute=1\n");
    auto f = MakeForm();
    QSignalSpy closed(f.get(), &TFormMain::Closed);
    f->show();
    f->resize(900, 600);
    f->AniIndicator1->SetAnimationEnabled(true);
    f->FloatAnimation1->SetEnabled(true);
    // The click only hides the window, stops both animations and requests the quit.
    f->BtnExitClick();
    EXPECT_TRUE(f->isHidden());
    EXPECT_TRUE(f->QuitRequested);
    EXPECT_FALSE(f->AniIndicator1->AnimationEnabled());
    EXPECT_FALSE(f->FloatAnimation1->Enabled());
    // The settings still hold the old width until the idle runs.
    EXPECT_EQ(Setting("WIN", "width"), "800"); // written by the idle, not the click
    ASSERT_TRUE(RunLoopUntil([&] { return closed.count() == 1; }));
    // The idle stores the 900 x 600 the window had when it was hidden.
    EXPECT_EQ(Setting("WIN", "width"), "900");
    EXPECT_EQ(Setting("WIN", "height"), "600");
    EXPECT_EQ(Setting("WIN", "state"), "0");
    EXPECT_EQ(Setting("SOUND", "vol"), "44");
    EXPECT_EQ(Setting("SOUND", "mute"), "1");
    // Lets events run for 50 ms to show that later idles raise no second Closed.
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(closed.count(), 1); // later idles close nothing more
}

TEST_F(FormTest, ACloseWithoutTheExitButtonWritesNothing)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
    auto f = MakeForm();
    QSignalSpy closed(f.get(), &TFormMain::Closed);
    f->show();
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    // Closing without the exit button emits Closed once but stores no window or sound values.
    f->close();
    EXPECT_EQ(closed.count(), 1);
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    // The file still holds exactly the text written before the start.
    EXPECT_EQ(ReadSettings(), "[PATH]\nPIC=" + app.path() + "\n");
}
