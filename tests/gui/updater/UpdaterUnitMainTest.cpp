// The updater's waiting window on the offscreen platform, with the worker it
// starts: the window's layout, and the worker closing it once it is done.
#include "LogCapture.h"
#include "TestSupport.h"
#include "UnitMain.h"
#include "platform/SingleInstance.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <filesystem>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

TEST(UpdaterWindow, ShowsItsLayoutUntilTheWorkerClosesIt)
{
    // Keeps the application running when the form hides at the end, so the event loop that
    // PumpUntil and the next test pump does not quit.
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::TempDir folder;
    testsupport::WriteFile(folder / "Mirvex", "old");
    NewProgramPath = folder / "mirvex.new"; // missing: the worker changes nothing
    testsupport::LogCapture log;

    // The worker reaches the window only through the event loop, so nothing
    // below can race with its closing.
    auto form = std::make_unique<TFormMain>(UpdateTiming{200ms, {10ms, 5}});
    // The worker reaches the window only through this global, so it is set before show() and
    // cleared before the form is destroyed at the end of scope.
    FormMain = form.get();
    form->show();

    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->size(), QSize(430, 214));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("程序升级"));
    // The offset between the form's centre and the primary screen's centre may be at most one
    // pixel in sum, which leaves room for rounding.
    const QPointF offCentre = QRectF(form->geometry()).center() -
                              QRectF(QGuiApplication::primaryScreen()->geometry()).center();
    EXPECT_LE(offCentre.manhattanLength(), 1.0);
    EXPECT_EQ(form->HudWindow1->geometry(), QRect(0, 0, 430, 214));
    EXPECT_EQ(form->HudWindow1->GetText(), QStringLiteral("Qorim程序升级"));
    EXPECT_FALSE(form->HudWindow1->findChild<QWidget*>(QStringLiteral("HudCloseButton"))->isVisible());
    EXPECT_TRUE(form->HudWindow1->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(form->AniIndicator1->geometry(), QRect(45, 82, 50, 50));
    EXPECT_TRUE(form->AniIndicator1->AnimationEnabled());
    EXPECT_EQ(form->Text1->geometry(), QRect(130, 85, 265, 50));
    EXPECT_EQ(form->Text1->GetText(), QStringLiteral("正在升级程序，很快就完成，请稍等..."));
    EXPECT_TRUE(form->Text1->font().bold());

    // Pumping the event loop is what lets the worker run and hide the form; only after that can
    // its log line and the untouched program file be checked.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(log.Has("mirvex.updater", {"mirvex.new", "is missing"}));
    EXPECT_EQ(testsupport::ReadFile(folder / "Mirvex"), "old");
    FormMain = nullptr;
}

TEST(UpdaterWindow, TheWorkerReplacesTheProgramOnlyOnceTheMainProgramHasEnded)
{
    QApplication::setQuitOnLastWindowClosed(false);
    // Both outcomes use the same folder layout, so the only difference between the two passes is
    // whether the main program's guard is held.
    for (const bool mainProgramRuns : {true, false}) {
        SCOPED_TRACE(mainProgramRuns ? "main program runs" : "main program ended");
        testsupport::TempDir folder;
        testsupport::WriteFile(folder / "Mirvex", "old");
        // The new program leaves a marker with the number of its arguments.
        const std::string newProgram = "#!/bin/sh\necho \"$#\" > '" + (folder / "started") + "'\n";
        // The marker path is written into the script as an absolute path, so the marker lands in
        // the temporary folder whatever folder the new program starts in.
        testsupport::WriteFile(folder / "Mirvex.new", newProgram);
        NewProgramPath = folder / "mirvex.new";
        std::optional<platform::SingleInstance> mainProgram;
        // Holding the guard under the main program's name stands in for a running main program;
        // the optional releases it when the pass ends.
        if (mainProgramRuns) mainProgram.emplace("_mir_vex_pro_");
        testsupport::LogCapture log;

        auto form = std::make_unique<TFormMain>(UpdateTiming{10ms, {10ms, 20}});
        FormMain = form.get();
        form->show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !form->isVisible(); }));
        FormMain = nullptr;

        if (mainProgramRuns) {
            EXPECT_TRUE(log.Has("mirvex.updater", {"still runs"}));
            EXPECT_EQ(testsupport::ReadFile(folder / "Mirvex"), "old");
            EXPECT_TRUE(std::filesystem::exists(folder / "Mirvex.new"));
        } else {
            // The new content under the old name, with Mirvex.new gone, shows the file was moved
            // into place; a marker of "0" shows it was started without arguments.
            EXPECT_EQ(testsupport::ReadFile(folder / "Mirvex"), newProgram);
            EXPECT_FALSE(std::filesystem::exists(folder / "Mirvex.new"));
            EXPECT_TRUE(testsupport::PumpUntil(
                [&] { return testsupport::ReadFile(folder / "started") == "0\n"; }));
        }
    }
}
