// scripts/run while Mirvex or the demo's content server already runs: it
// says so and changes nothing. The real script runs in a copy of the
// project's layout whose install step only records that it was reached.
#include "ChildProcess.h"
#include "TestSupport.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string errors; // stderr
};

class RunScript : public ::testing::Test {
protected:
    RunScript()
    {
        fs::create_directories(top / "scripts");
        fs::copy_file(MIRVEX_RUN_SCRIPT, top / "scripts/run");
        WriteFile(top / "scripts/install-deps",
                  "#!/bin/sh\necho reached >\"$(dirname \"$0\")/../installed\"\nexit 3\n");
        fs::permissions(top / "scripts/install-deps", fs::perms::owner_all);
        // What a running demo has written: content, settings, its URLs.
        fs::create_directories(Demo("app"));
        fs::create_directories(Demo("root/corvale"));
        WriteFile(Demo("app/mirvex.xn"), "[DB]\nURL=http://127.0.0.1:8080/corvale/ndata.rar\n");
        WriteFile(Demo("root.url"), "http://127.0.0.1:8080\n");
        WriteFile(Demo("root/corvale/dt.rar"), "[main]\nver=1\n");
    }

    Outcome Run() const
    {
        QProcess run;
        run.start(QStringLiteral("/bin/bash"), {QString::fromStdString(top / "scripts/run")});
        EXPECT_TRUE(run.waitForFinished(60000));
        return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1,
                run.readAllStandardError().toStdString()};
    }

    // Every file under the project folder with its content.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(top.path()))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
        return files;
    }

    // A real nginx started as the demo starts it: its configuration and pid
    // file in the demo folder. It needs no listener to stand for the demo's
    // content server.
    std::unique_ptr<testsupport::ChildProcess> StartDemoServer() const
    {
        WriteFile(Demo("nginx.conf"), "daemon off;\nmaster_process off;\n" +
                                          std::string(::geteuid() == 0 ? "user root;\n" : "") + "pid \"" +
                                          Demo("nginx.pid") + "\";\nerror_log \"" + Demo("error.log") +
                                          "\" warn;\nevents {}\n");
        auto nginx = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/sbin/nginx", "-p", Demo(""), "-c", Demo("nginx.conf"), "-e",
                                     Demo("error.log")},
            scratch / "nginx.out", false);
        const std::string pid = std::to_string(nginx->Pid()) + "\n";
        EXPECT_TRUE(testsupport::PumpUntil([&] {
            return fs::exists(Demo("nginx.pid")) && ReadFile(Demo("nginx.pid")) == pid;
        })) << ReadFile(scratch / "nginx.out");
        return nginx;
    }

    // Runs the script and expects it to say that Mirvex runs, to reach no
    // install step and to leave every file as it was.
    void ExpectItSaysSoAndChangesNothing() const
    {
        const auto before = Files();
        const Outcome outcome = Run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(outcome.errors.find("Mirvex already runs"), std::string::npos) << outcome.errors;
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(fs::exists(top / "installed"));
    }

    // A file of the demo folder, build/demo.
    std::string Demo(const std::string& name) const { return top / ("build/demo/" + name); }

    TempDir top;     // the project folder
    TempDir scratch; // outside it
};

} // namespace

TEST_F(RunScript, WhileMirvexRunsItSaysSoAndChangesNothing)
{
    const platform::SingleInstance running("_mir_vex_pro_");
    ASSERT_TRUE(running);
    ExpectItSaysSoAndChangesNothing();
}

TEST_F(RunScript, WhileTheDemosContentServerRunsItSaysSoAndChangesNothing)
{
    const auto nginx = StartDemoServer();
    ExpectItSaysSoAndChangesNothing();
}

TEST_F(RunScript, ALockNobodyHoldsAndAStalePidFileDoNotStopIt)
{
    // Left behind by a Mirvex and a server that have ended; the pid is now
    // another process's (this test's).
    { const platform::SingleInstance ended("_mir_vex_pro_"); }
    WriteFile(Demo("nginx.pid"), std::to_string(::getpid()) + "\n");
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.exitCode, 3); // the install step was reached
    EXPECT_EQ(outcome.errors.find("already runs"), std::string::npos) << outcome.errors;
    EXPECT_TRUE(fs::exists(top / "installed"));
}
