// The whole update hand-off with real processes: the update check downloads
// the built updater, signed as the updater, and puts it in place as "update",
// and a main program signed as the main program, which waits as "Mirvex.new";
// the built main program, started from that folder on a private X server,
// shows its upgrade message (answered with a key press), starts the
// downloaded updater by its full path and quits; the updater waits for the
// main program's guard, puts the new program in place and starts it.
//
// The built main program trusts only the key it was built with, so the
// download runs in this process on the real update check with a key made
// here; everything after it runs as built.
#include "FormFixture.h"
#include "ObservedUpdateAppThread.h"

#include "BuildConfig.h"
#include "ContentServer.h"
#include "OwnNetwork.h"
#include "TestSupport.h"
#include "platform/Files.h"
#include "platform/Signature.h"
#include "shared/Globals.h"
#include "workers/UpdateAppThread.h"

#include <QProcess>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using guitest::FormTest;
using guitest::RunLoopUntil;
using testsupport::PumpUntil;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace fs = std::filesystem;
namespace sig = platform::signature;
using namespace std::chrono_literals;

namespace {

// The new program: it leaves a marker in its current folder with the number
// of arguments it was started with. The padding makes it a file of some size.
const std::string NewProgram =
    "#!/bin/sh\necho \"$#\" > started\nexit 0\n#" + std::string(30000, 'x') + "\n";

// An X server of its own on a free display, no TCP.
class XServer {
public:
    XServer()
    {
        process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24")});
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        PumpUntil(
            [&] {
                process_.waitForReadyRead(20);
                out += process_.readAllStandardOutput();
                return out.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            20s);
        if (out.contains('\n')) display_ = ":" + out.trimmed().toStdString();
    }
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // ":N", or "" when the server did not start.
    const std::string& Display() const { return display_; }

    // Runs xdotool on this display; its output without the line end, "" when
    // it fails.
    std::string Xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
        return tool.readAllStandardOutput().trimmed().toStdString();
    }

private:
    QProcess process_;
    std::string display_;
};

// True when some process holds a lock on `path` (read from /proc/locks, so
// looking does not take the lock itself).
bool GuardHeld(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(inode) != std::string::npos) return true;
    return false;
}

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

class UpdateHandOffTest : public FormTest {
protected:
    testsupport::ContentServer server;
    sig::KeyPair key = sig::MakeKeyPair();
};

} // namespace

TEST_F(UpdateHandOffTest, SignedProgramsOfBothRolesArePutInPlaceAndRun)
{
    // 1. The update check fetches both signed programs into the program folder.
    const int appVer = ClientVersion + 1;
    const int updaterVer = buildconfig::UpdaterVersion + 1;
    const std::string updater = ReadFile(MIRVEX_UPDATE_EXE);
    server.AddFile("corvale/Mirvex", NewProgram);
    server.AddFile("corvale/update", updater);
    server.AddFile(
        "corvale/dt.rar",
        "[main]\n[app]\nver=" + std::to_string(appVer) + "\nurl=" + server.Url("corvale/Mirvex") + "\nsig=" +
            *sig::Sign(sig::MessageHeader(sig::ProgramRole::App, appVer) + NewProgram, key.SecretKey) +
            "\n[update]\nver=" + std::to_string(updaterVer) + "\nname=update\nurl=" + server.Url("corvale/update") +
            "\nsig=" + *sig::Sign(sig::MessageHeader(sig::ProgramRole::Update, updaterVer) + updater, key.SecretKey) +
            "\n");
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[main]\nurl=" + server.Url("corvale/dt.rar") + "\n");
    {
        std::atomic<bool> ended{false};
        startUpdateCheck = [&](TFormMain* window) {
            platform::Thread::Create<ObservedUpdateAppThread>(window, ended, key.PublicKey);
        };
        const auto form = MakeForm();
        ASSERT_TRUE(RunLoopUntil([&] { return ended.load(); }, 60s));
    }
    ASSERT_EQ(ReadFile(app / "Mirvex.new"), NewProgram);
    ASSERT_TRUE(ReadFile(app / "update") == updater) << "the updater was not put in place";
    ASSERT_TRUE(IsExecutable(app / "update"));

    // 2. The built main program beside them. It reaches no server: those of
    // its settings are a closed port, and it runs in a network of its own
    // (the updater it starts too).
    fs::copy_file(MIRVEX_EXE, app / "Mirvex");
    const std::string oldProgram = ReadFile(app / "Mirvex");
    const testsupport::ClosedPort closed;
    WriteFile(app / "mirvex.xn", testsupport::SettingsWithoutServers(app.path(), closed));
    const fs::path runtime = app / "rt";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";

    // 3. The next start of the main program, from the program folder (but with
    // another current folder: the updater must still be found).
    testsupport::TempDir elsewhere;
    QProcess mainProgram;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(x.Display()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mirvex.updater.info=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
    mainProgram.setProcessEnvironment(env);
    mainProgram.setProcessChannelMode(QProcess::MergedChannels);
    mainProgram.setWorkingDirectory(QString::fromStdString(elsewhere.path()));
    ASSERT_TRUE(testsupport::StartInOwnNetwork(mainProgram, QString::fromStdString(app / "Mirvex"), {}))
        << "this system allows no network namespace";
    ASSERT_TRUE(mainProgram.waitForStarted(10000));

    // The upgrade message is on the screen; nothing has been replaced yet.
    std::string box;
    ASSERT_TRUE(PumpUntil(
        [&] {
            box = x.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("Qorim升级提示")});
            return !box.empty() || mainProgram.state() == QProcess::NotRunning;
        },
        30s));
    ASSERT_FALSE(box.empty()) << mainProgram.readAll().toStdString();
    box = box.substr(0, box.find('\n'));
    ASSERT_EQ(ReadFile(app / "Mirvex"), oldProgram);

    // Answered with Return: the main program starts the updater and quits.
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Sent to the box itself, so that no other window gets the key.
            x.Xdotool({QStringLiteral("key"), QStringLiteral("--window"), QString::fromStdString(box),
                       QStringLiteral("Return")});
            return mainProgram.state() == QProcess::NotRunning || mainProgram.waitForFinished(200);
        },
        30s));
    EXPECT_EQ(mainProgram.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mainProgram.exitCode(), 0);

    // 4. The updater replaces the program and starts the new one with no
    // arguments, in the program folder.
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(app / "started") == "0\n"; }, 60s))
        << "the new program was not started";
    EXPECT_EQ(ReadFile(app / "Mirvex"), NewProgram);
    EXPECT_TRUE(IsExecutable(app / "Mirvex"));
    EXPECT_FALSE(platform::files::FileExists(app / "mirvex.new"));
    EXPECT_FALSE(fs::exists(elsewhere / "started"));
    // The updater ends once the new program runs: its guard is free again.
    ASSERT_TRUE(PumpUntil([&] { return !GuardHeld(runtime / "_mir_vex_update_.lock"); }, 30s));
}
