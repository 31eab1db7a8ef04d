// The built program as a process: a second copy ends at once.
#include "OwnNetwork.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <filesystem>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The program copied into a folder of its own, so that its settings and
// cache stay there, with a private runtime folder for the single-copy lock.
class Installed {
public:
    Installed()
    {
        std::filesystem::copy_file(MIRVEX_EXE, folder / "Mirvex");
        std::filesystem::create_directory(folder / "rt");
        std::filesystem::permissions(folder / "rt", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        WriteFile(folder / "mirvex.xn", testsupport::SettingsWithoutServers(folder.path(), closed));
    }

    // In a network of its own: the program reaches no server of this machine.
    bool Start(QProcess& process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder / "rt"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(folder.path()));
        return testsupport::StartInOwnNetwork(process, QString::fromStdString(folder / "Mirvex"), {});
    }

    bool Locked() const { return !QDir(QString::fromStdString(folder / "rt")).isEmpty(); }

    TempDir folder;
    testsupport::ClosedPort closed;
};

} // namespace

TEST(Main, ASecondCopyEndsAtOnceWithZeroAndWritesNothing)
{
    Installed program;
    QProcess first;
    ASSERT_TRUE(program.Start(first)) << "this system allows no network namespace";
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return program.Locked(); }));
    // Give the first copy time to read its settings before taking a snapshot.
    EXPECT_FALSE(first.waitForFinished(1000));
    const std::string before = ReadFile(program.folder / "mirvex.xn");

    QProcess second;
    ASSERT_TRUE(program.Start(second));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().isEmpty());
    EXPECT_EQ(ReadFile(program.folder / "mirvex.xn"), before);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
}
