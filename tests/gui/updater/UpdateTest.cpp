// The built updater as a process, in a program folder of its own: the
// argument it takes, its single copy, the wait before it touches anything,
// the wait for the main program to end, the replacement and the start of the
// new program, and the new programs it refuses.
#include "OwnNetwork.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testsupport::PumpUntil;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The new program: it leaves a marker in its current folder with the number
// of arguments it was started with.
const std::string NewProgram = "#!/bin/sh\necho \"$#\" > started\n";
const std::string OldProgram = "#!/bin/sh\nexit 0\n";

struct Entry {
    bool folder = false;
    std::string content;
    bool executable = false;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// What the fixture reports when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot)
{
    for (const auto& [name, e] : snapshot)
        out << name << (e.folder ? "/" : "") << (e.executable ? "*" : "") << " ";
    return out;
}

// True when some process holds an exclusive lock on `path` (read from
// /proc/locks, so looking does not take the lock itself).
bool LockHeld(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        fields >> number >> kind >> mode >> access >> pid >> device;
        if (kind == "FLOCK" && access == "WRITE" && device.size() > inode.size() &&
            device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

// A program folder (also the processes' current folder) with a private
// runtime folder for the single-copy guards.
class ProgramFolder {
public:
    ProgramFolder()
    {
        fs::create_directory(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    }

    void Put(const std::string& name, const std::string& content, bool executable = false)
    {
        fs::create_directories(fs::path(dir / name).parent_path());
        WriteFile(dir / name, content);
        fs::permissions(dir / name, executable ? fs::perms(0755) : fs::perms(0644));
    }

    // `ownNetwork`: in a network of its own, for the main program, which
    // then reaches no server of this machine.
    std::unique_ptr<QProcess> Start(const std::string& program, const QStringList& arguments,
                                    bool ownNetwork = false) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(Runtime()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("mirvex.updater.info=true"));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(QString::fromStdString(dir.path()));
        if (!ownNetwork)
            process->start(QString::fromStdString(program), arguments);
        else if (!testsupport::StartInOwnNetwork(*process, QString::fromStdString(program), arguments))
            ADD_FAILURE() << "this system allows no network namespace";
        EXPECT_TRUE(process->waitForStarted(10000)) << program;
        return process;
    }

    std::unique_ptr<QProcess> StartUpdater(const QStringList& arguments) const
    {
        return Start(MIRVEX_UPDATE_EXE, arguments);
    }

    bool GuardHeld(const std::string& guard) const
    {
        return LockHeld(Runtime() + "/" + guard + ".lock");
    }

    // Every file and folder of the program folder but the runtime folder.
    Snapshot Take() const
    {
        Snapshot snapshot;
        for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
            // Not fs::relative, which would follow a link to where it points.
            const std::string name = item.path().string().substr(dir.path().size());
            if (name == "rt" || name.starts_with("rt/")) continue;
            Entry e;
            e.folder = item.is_directory();
            if (!e.folder) {
                e.content = ReadFile(item.path().string());
                e.executable = (item.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
            }
            snapshot[name] = e;
        }
        return snapshot;
    }

    std::string Runtime() const { return dir / "rt"; }

    TempDir dir;
};

bool Finished(QProcess& process, std::chrono::milliseconds timeout = 30s)
{
    return process.state() == QProcess::NotRunning ||
           process.waitForFinished(static_cast<int>(timeout.count()));
}

void ExpectEndedWithZero(QProcess& process)
{
    ASSERT_TRUE(Finished(process));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace

TEST(Update, NoArgumentOrOnlyBlanksEndsAtOnceWithZeroAndChangesNothing)
{
    const QStringList cases[] = {{}, {QString()}, {QStringLiteral(" ")},
                                 {QStringLiteral("\t"), QStringLiteral("  ")}};
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char('|')).toStdString());
        ProgramFolder program;
        program.Put("Mirvex", OldProgram, true);
        program.Put("Mirvex.new", NewProgram);
        const Snapshot before = program.Take();
        QElapsedTimer timer;
        timer.start();
        const auto updater = program.StartUpdater(arguments);
        ExpectEndedWithZero(*updater);
        // It never reaches the five-second wait of a real update.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_TRUE(updater->readAllStandardError().isEmpty());
        EXPECT_EQ(program.Take(), before);
    }
}

TEST(Update, ReplacesTheProgramAfterFiveSecondsAndStartsTheNewOneWithoutArguments)
{
    ProgramFolder program;
    program.Put("Mirvex", OldProgram, true);
    program.Put("Mirvex.new", NewProgram); // the name the update check gives it
    const Snapshot before = program.Take();

    QElapsedTimer timer;
    timer.start();
    const auto updater = program.StartUpdater({QStringLiteral("mirvex.new")});
    qint64 firstChange = -1;
    while (updater->state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        updater->waitForFinished(20);
        if (firstChange < 0 && program.Take() != before) firstChange = timer.elapsed();
    }
    ExpectEndedWithZero(*updater);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(program.dir / "started"); }));
    if (firstChange < 0) firstChange = timer.elapsed();
    EXPECT_GE(firstChange, 5000);

    // The old program's name and spelling, the new content, runnable.
    const Snapshot after = program.Take();
    ASSERT_EQ(after.size(), 2u) << after;
    EXPECT_EQ(after.at("Mirvex"), (Entry{false, NewProgram, true}));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(program.dir / "started") == "0\n"; }))
        << ReadFile(program.dir / "started");
}

TEST(Update, ASecondCopyEndsAtOnceWhileTheFirstCarriesOn)
{
    ProgramFolder program;
    program.Put("Mirvex", OldProgram, true);
    program.Put("Mirvex.new", NewProgram);
    const auto first = program.StartUpdater({QStringLiteral("mirvex.new")});
    ASSERT_TRUE(PumpUntil([&] { return program.GuardHeld("_mir_vex_update_"); }));
    const Snapshot before = program.Take();

    const auto second = program.StartUpdater({QStringLiteral("mirvex.new")});
    ExpectEndedWithZero(*second);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(program.Take(), before);

    ExpectEndedWithZero(*first);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(program.dir / "started"); }));
    EXPECT_EQ(ReadFile(program.dir / "Mirvex"), NewProgram);
}

TEST(Update, WaitsUntilTheMainProgramHasEnded)
{
    ProgramFolder program;
    // The built main program as the old one, still running from the folder.
    fs::copy_file(MIRVEX_EXE, program.dir / "Mirvex");
    // It reaches no server: those of its settings are a closed port, and it
    // runs in a network of its own.
    const testsupport::ClosedPort closed;
    program.Put("mirvex.xn", testsupport::SettingsWithoutServers(program.dir.path(), closed));
    program.Put("Mirvex.new", NewProgram);
    const std::string oldProgram = ReadFile(program.dir / "Mirvex");
    const auto mainProgram = program.Start(program.dir / "Mirvex", {}, true);
    ASSERT_TRUE(PumpUntil([&] { return program.GuardHeld("_mir_vex_pro_"); }));

    const auto updater = program.StartUpdater({QStringLiteral("mirvex.new")});
    QByteArray log;
    ASSERT_TRUE(PumpUntil(
        [&] {
            updater->waitForReadyRead(10);
            log += updater->readAllStandardError();
            return log.contains("waiting for the main program to end");
        },
        20s))
        << log.toStdString();
    EXPECT_EQ(ReadFile(program.dir / "Mirvex"), oldProgram);
    EXPECT_TRUE(fs::exists(program.dir / "Mirvex.new"));
    EXPECT_FALSE(fs::exists(program.dir / "started"));

    mainProgram->kill();
    ASSERT_TRUE(mainProgram->waitForFinished(10000));
    ExpectEndedWithZero(*updater);
    EXPECT_EQ(ReadFile(program.dir / "Mirvex"), NewProgram);
    EXPECT_FALSE(fs::exists(program.dir / "Mirvex.new"));
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(program.dir / "started"); }));
}

// The program that was there before: it says so when it is started.
const std::string ProgramThere = "#!/bin/sh\necho there > started\n";

TEST(Update, ARefusedNewProgramIsRemovedAndTheProgramThereStarts)
{
    struct Case {
        const char* name;
        // A name ending in "/" is a folder; content "->X" makes a link to X,
        // where "OUTSIDE" is a file outside the program folder.
        std::vector<std::pair<std::string, std::string>> files;
        QString argument;
        std::string logged;
        std::vector<std::string> removed; // entries the updater removes
        bool replaced = false;            // Mirvex.new is put in place as Mirvex
        bool programStarts = true;        // Mirvex runs afterwards
    };
    const std::vector<Case> cases = {
        {"missing", {{"Mirvex", ProgramThere}}, "mirvex.new", "is missing - nothing replaced", {}},
        {"empty", {{"Mirvex", ProgramThere}, {"Mirvex.new", ""}}, "mirvex.new", "is empty - removed",
         {"Mirvex.new"}},
        {"a folder", {{"Mirvex", ProgramThere}, {"Mirvex.new/", ""}}, "mirvex.new",
         "not a regular file - removed", {"Mirvex.new"}},
        {"a link to an outside file", {{"Mirvex", ProgramThere}, {"Mirvex.new", "->OUTSIDE"}}, "mirvex.new",
         "is a link - removed", {"Mirvex.new"}},
        {"a link to the program", {{"Mirvex", ProgramThere}, {"Mirvex.new", "->Mirvex"}}, "mirvex.new",
         "is a link - removed", {"Mirvex.new"}},
        {"the program a link", {{"Mirvex", "->OUTSIDE"}, {"Mirvex.new", NewProgram}}, "mirvex.new",
         "would replace a link - removed", {"Mirvex.new"}, false, false},
        {"quoted", {{"Mirvex", ProgramThere}, {"Mirvex.new", NewProgram}}, "\"mirvex.new\"", "is missing", {},
         false, false},
        {"no extension", {{"Mirvex", ProgramThere}, {"newprog", NewProgram}}, "newprog",
         "is the program file itself - nothing replaced", {}, false, false},
        {"dot in a folder name", {{"a.b/new", NewProgram}}, "a.b/new", "is the program file itself", {}, false,
         false},
        {"only an extension", {{"Mirvex", ProgramThere}, {".new", NewProgram}}, ".new",
         "names no program file", {".new"}, false, false},
        {"target is a folder", {{"mirvex/", ""}, {"Mirvex.new", NewProgram}}, "mirvex.new",
         "would replace a folder - removed", {"Mirvex.new"}, false, false},
        {"not runnable", {{"Mirvex", ProgramThere}, {"Mirvex.new", "not a program\n"}}, "mirvex.new",
         "cannot start the new program", {}, true, false},
    };

    TempDir outside;
    const std::string outsideFile = outside / "file";
    WriteFile(outsideFile, "#!/bin/sh\necho outside > started\n");
    fs::permissions(outsideFile, fs::perms(0644));

    // All at once, each in its own folder: every one of them waits five seconds.
    struct Run {
        std::unique_ptr<ProgramFolder> program;
        Snapshot expected;
        std::unique_ptr<QProcess> updater;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        Run run;
        run.program = std::make_unique<ProgramFolder>();
        for (const auto& [name, content] : c.files) {
            const fs::path path = run.program->dir / name;
            if (name.ends_with('/'))
                fs::create_directories(path);
            else if (content.starts_with("->"))
                fs::create_symlink(content == "->OUTSIDE" ? outsideFile : content.substr(2), path);
            else
                run.program->Put(name, content, name == "Mirvex");
        }
        run.expected = run.program->Take();
        if (c.replaced) {
            run.expected["Mirvex"] = run.expected.at("Mirvex.new");
            run.expected["Mirvex"].executable = true;
            run.expected.erase("Mirvex.new");
        }
        for (const std::string& name : c.removed) run.expected.erase(name);
        if (c.programStarts) run.expected["started"] = Entry{false, "there\n", false};
        run.updater = run.program->StartUpdater({c.argument});
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ExpectEndedWithZero(*runs[i].updater);
        if (cases[i].programStarts) {
            EXPECT_TRUE(PumpUntil([&] { return ReadFile(runs[i].program->dir / "started") == "there\n"; }));
        }
        EXPECT_EQ(runs[i].program->Take(), runs[i].expected);
        const QByteArray log = runs[i].updater->readAllStandardError();
        EXPECT_TRUE(log.contains("mirvex.updater:") && log.contains(cases[i].logged.c_str()))
            << log.toStdString();
        if (!cases[i].programStarts && !cases[i].replaced) {
            EXPECT_TRUE(log.contains("cannot start the program")) << log.toStdString();
        }
    }
    // The file a link pointed to was neither changed nor made executable.
    EXPECT_EQ(fs::status(outsideFile).permissions(), fs::perms(0644));
    EXPECT_EQ(ReadFile(outsideFile), "#!/bin/sh\necho outside > started\n");
    EXPECT_FALSE(fs::exists(outside / "started"));
}
