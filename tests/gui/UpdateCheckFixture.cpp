/*
 * Gives the update-check tests their helpers and fixture. The constructor writes settings that
 * point the description URL at the content server. Publish and Fill put a description there, with
 * "@" replaced by the server's base. RunPass installs a startUpdateCheck hook so the window's
 * first idle starts an observed update thread. RunSecondStart drops the window, runs another pass,
 * then downloads each catalogue that pass asked for with threads that count their ends.
 */
#include "UpdateCheckFixture.h"

#include "ObservedUpdateAppThread.h"
#include "platform/Files.h"
#include "workers/UnitGetDBThread.h"

#include <atomic>
#include <sys/stat.h>

namespace guitest {

namespace {

// A catalogue download that counts its end.
class ObservedGetDBThread : public GetDBThread {
public:
    ObservedGetDBThread(std::atomic<int>& ended, WorkerWindow* window, std::string url, std::string file,
                        bool multiPart)
        : GetDBThread(window, std::move(url), std::move(file), multiPart), ended_(ended)
    {
    }
    // The end is counted in the destructor, so a wait on the counter sees the thread only once it
    // has freed itself.
    ~ObservedGetDBThread() override { ++ended_; }

private:
    std::atomic<int>& ended_;
};

} // namespace

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    // Only the owner's execute bit is tested; a path that stat cannot read counts as not
    // executable.
    return ::stat(platform::files::Resolve(path).c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

std::string Program(unsigned seed)
{
    // The shell header makes the file a runnable script that exits 0; the 20000 seeded random
    // bytes after it give it size and make files of different seeds differ.
    return "#!/bin/sh\nexit 0\n" + testsupport::RandomBytes(20000, seed);
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "contents differ: " << actual.size() << " bytes, expected "
                                         << expected.size();
}

UpdateCheckTest::UpdateCheckTest()
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[main]\nurl=" + server.Url("corvale/dt.rar") + "\n");
}

void UpdateCheckTest::Publish(const std::string& description) const
{
    // rfind from position 0 tests only for a prefix: text starting "[main]" is published
    // unchanged, anything else gets "[main]\n" put in front.
    PublishAsIs(description.rfind("[main]", 0) == 0 ? description : "[main]\n" + description);
}

void UpdateCheckTest::PublishAsIs(const std::string& reply) const
{
    server.AddFile("corvale/dt.rar", Fill(reply));
}

std::string UpdateCheckTest::Fill(const std::string& text) const
{
    const std::string with = Base();
    std::string filled = text;
    // The search resumes after the inserted base, so an "@" inside the base is never replaced
    // again; with a 10-character base and "@/a @/b", the second search starts at 10 and finds the
    // "@" that was at 4, now at 13.
    for (auto at = filled.find('@'); at != std::string::npos; at = filled.find('@', at + with.size()))
        filled.replace(at, 1, with);
    return filled;
}

std::string UpdateCheckTest::Base() const
{
    // The URL of the empty path with its last character dropped.
    return server.Url("").substr(0, server.Url("").size() - 1);
}

std::string UpdateCheckTest::Signature(const std::string& bytes,
                                       const platform::signature::KeyPair& by,
                                       platform::signature::ProgramRole role, int version)
{
    // The signed message is the role-and-version header followed by the bytes, so the signature
    // matches only that role and version.
    return *platform::signature::Sign(platform::signature::MessageHeader(role, version) + bytes,
                                      by.SecretKey);
}

void UpdateCheckTest::RunPass()
{
    std::atomic<bool> ended{false};
    // Replaces how the window starts the check: the hook counts the start and creates the observed
    // thread with the test's trusted key and the flag it reports its end through.
    startUpdateCheck = [&](TFormMain* window) {
        ++updateChecksStarted;
        platform::Thread::Create<ObservedUpdateAppThread>(window, ended, trustedKey);
    };
    // The window is made only after the hook is set, since its first idle calls the hook; a window
    // the test made already is kept.
    if (!form) form = MakeForm();
    ASSERT_TRUE(RunLoopUntil([&] { return ended.load(); }, std::chrono::seconds(60)));
    // Exactly one start is expected for one window.
    ASSERT_EQ(updateChecksStarted, 1);
}

void UpdateCheckTest::RunSecondStart()
{
    // The old window goes first, and the first start's records are cleared so the second start's
    // counts stand alone.
    form.reset();
    downloadsStarted.clear();
    updateChecksStarted = 0;
    RunPass();
    // A failed ASSERT inside RunPass returns only from RunPass, so the failure is checked here
    // before going on.
    if (HasFatalFailure()) return;
    ASSERT_EQ(downloadsStarted.size(), 2u);
    std::atomic<int> ended{0};
    for (const Download& d : downloadsStarted)
        platform::Thread::Create<ObservedGetDBThread>(ended, form.get(), d.url, d.file, d.multiPart);
    ASSERT_TRUE(RunLoopUntil([&] { return ended.load() == 2; }, std::chrono::seconds(60)));
}

std::vector<std::string> UpdateCheckTest::Targets(std::size_t atLeast) const
{
    std::vector<std::string> out;
    for (const auto& r : server.Requests(atLeast)) out.push_back(r.Target);
    return out;
}

bool UpdateCheckTest::Logged(const std::vector<std::string>& fragments) const
{
    return log.Has("mirvex.update", fragments);
}

} // namespace guitest
