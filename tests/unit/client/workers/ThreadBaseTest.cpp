#include "workers/ThreadBase.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(Globals, FixedValuesAndDefaultUrls)
{
    EXPECT_EQ(ClientVersion, 1005);
    EXPECT_EQ(MessageServerPort, 7539);
    EXPECT_FALSE(MessageServerHost.empty());
    for (const auto& [url, path] : {std::pair{DefaultNDataUrl(), "/corvale/ndata.rar"},
                                    std::pair{DefaultADataUrl(), "/corvale/adata.rar"},
                                    std::pair{DefaultUpdateUrl(), "/corvale/dt.rar"}}) {
        EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
        EXPECT_EQ(url.substr(url.size() - std::string(path).size()), path) << url;
        EXPECT_EQ(url.find("//corvale"), std::string::npos) << url;
    }
}

TEST(Globals, AppFolderIsTheExecutablesFolder)
{
    EXPECT_TRUE(InitAppFolder());
    ASSERT_FALSE(AppFolder.empty());
    EXPECT_EQ(AppFolder.back(), '/');
    EXPECT_TRUE(testsupport::ReadFile(AppFolder + "ThreadBaseTest").size() > 0);
}

TEST(Globals, LastUrlSegment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/corvale/pics/a.jpg", "a.jpg"},
        {"plain.jpg", "plain.jpg"},
        {"http://h/dir/", ""},
        {"", ""},
        {"http://h//x//y.png", "y.png"},
    };
    for (const auto& [url, segment] : cases) EXPECT_EQ(LastUrlSegment(url), segment) << url;
}

TEST(Globals, IsInCacheFolderTakesOnlyEntriesDirectlyInsideIt)
{
    const std::string saved = CacheFolder;
    struct Case { const char* folder; const char* path; bool inside; };
    const Case cases[] = {
        {"/c/cache/", "/c/cache/ndatapic_new1sea.jpg", true},
        {"/c/cache", "/c/cache/ndatapic_new1sea.jpg", true}, // a setting without the separator
        {"/c/cache", "/c/cachendata12b.mp3", true},          // a song beside it, as the song workers name it
        {"/c/cache/", "/c/cachendata12b.mp3", false},
        {"/c/cache", "/c/cachex/y.jpg", false},
        {"/c/cache", "/c/cache", false},
        {"/c/cache/", "/c/cache/sub/x.jpg", false},
        {"/c/cache/", "/c/cache/../etc/passwd", false},
        {"/c/cache/", "/c/cache/..", false},
        {"/c/cache/", "/c/cache/", false},
        {"/c/cache/", "/c/cachex/y.jpg", false},
        {"/c/cache/", "/any/path.jpg", false},
        {"/c/cache/", "", false},
        {"", "/any/path.jpg", false},
    };
    for (const Case& c : cases) {
        CacheFolder = c.folder;
        EXPECT_EQ(IsInCacheFolder(c.path), c.inside) << c.folder << " " << c.path;
    }
    CacheFolder = saved;
}

TEST(Globals, FindDataDriveTakesTheFixedNonSystemDriveWithMostWholeGiB)
{
    using platform::drives::Drive;
    using platform::drives::Kind;
    constexpr std::uint64_t GiB = 1ull << 30;
    const auto fixed = [](const char* root, double gib, bool system = false) {
        return Drive{root, Kind::Fixed, system, true, static_cast<std::uint64_t>(gib * GiB), true};
    };
    struct Case { const char* name; std::vector<Drive> drives; const char* expected; };
    const Case cases[] = {
        {"only the system drive", {fixed("/", 500, true)}, ""},
        {"tie on whole GiB: the earlier root", {fixed("/", 9, true), fixed("/data/", 40.9), fixed("/srv/", 40.2)}, "/data/"},
        {"more whole GiB wins", {fixed("/a/", 40.9), fixed("/b/", 41.0)}, "/b/"},
        {"under one GiB is never taken", {fixed("/small/", 0.9)}, ""},
        {"removable and network never count",
         {Drive{"/media/usb/", Kind::Removable, false, true, 900 * GiB, true},
          Drive{"/mnt/nfs/", Kind::Network, false, true, 900 * GiB, true}, fixed("/data/", 2)},
         "/data/"},
        {"memory and pseudo file systems never count", {Drive{"/dev/shm/", Kind::Other, false, true, 9 * GiB, true}}, ""},
        {"free space unknown", {Drive{"/x/", Kind::Fixed, false, false, 0, true}}, ""},
        {"not writable by the user", {Drive{"/ro/", Kind::Fixed, false, true, 90 * GiB, false}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FindDataDrive(c.drives), c.expected) << c.name;
}

TEST(Globals, WallpaperWithoutADesktopIsQuiet)
{
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_NO_THROW(SetDesktopWallpaper(u"/tmp/spdesktop.jpg"));
}

namespace {

// A worker that takes jobs: wait, reset the event, copy the job (so a job
// handed over meanwhile wakes it again), record it, clear Busy.
class RecordingWorker : public ThreadBase {
public:
    std::vector<Job> taken;
    std::mutex takenLock;
    std::atomic<int> wakes{0};
    std::atomic<bool> holdBeforeWait{false};

protected:
    void Execute() override
    {
        while (holdBeforeWait) std::this_thread::sleep_for(1ms);
        while (!Terminated()) {
            if (!JobEvent.Wait(20ms)) continue;
            ++wakes;
            Busy = true;
            JobEvent.ResetEvent();
            const Job job = CurrentJob();
            {
                std::lock_guard lock(takenLock);
                taken.push_back(job);
            }
            Busy = false;
        }
    }
};

} // namespace

TEST(ThreadBase, StartJobPutsBareNamesInTheProgramFolder)
{
    AppFolder = "/opt/mirvex/";
    RecordingWorker w; // never started: StartJob only stores
    struct Case { const char* given; const char* stored; };
    const Case cases[] = {
        {"adata.sqb", "/opt/mirvex/adata.sqb"},
        {"/var/lib/ndata.sqb", "/var/lib/ndata.sqb"},
        {"sub/ndata.sqb", "sub/ndata.sqb"},
        {"C:ndata.sqb", "/opt/mirvex/C:ndata.sqb"}, // no drive letters on this platform
        {"a\\b.sqb", "/opt/mirvex/a\\b.sqb"},       // nor backslash separators
    };
    for (const auto& c : cases) {
        w.StartJob(c.given, "pic_new", "t1", "t2", "");
        EXPECT_EQ(w.CurrentJob().DbFile, c.stored) << c.given;
    }
    EXPECT_TRUE(w.JobPending);
    EXPECT_TRUE(w.Busy);
    EXPECT_TRUE(w.JobEvent.IsSet());
}

TEST(ThreadBase, TwoJobsBeforeTheWorkerWakesGiveOneWakeAndTheSecondJob)
{
    AppFolder = "/opt/mirvex/";
    RecordingWorker w;
    w.holdBeforeWait = true;
    w.Start();
    w.StartJob("ndata.sqb", "pic_new", "风景", "山水", "");
    w.StartJob("adata.sqb", "pic_new", "人物", "明星", "");
    EXPECT_TRUE(w.JobEvent.IsSet()); // a signalled event stays signalled: one wake
    w.holdBeforeWait = false;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w.wakes == 1 && !w.Busy; }, 5s));
    std::this_thread::sleep_for(60ms);
    w.Terminate();
    w.WaitFor();
    EXPECT_EQ(w.wakes, 1);
    ASSERT_EQ(w.taken.size(), 1u);
    EXPECT_EQ(w.taken[0].DbFile, "/opt/mirvex/adata.sqb");
    EXPECT_EQ(w.taken[0].T1, "人物");
    EXPECT_EQ(w.taken[0].T2, "明星");
}

TEST(ThreadBase, JobHandedOverRightAfterCreationIsFoundEitherWay)
{
    for (bool bodyFirst : {true, false}) {
        RecordingWorker w;
        w.holdBeforeWait = !bodyFirst;
        w.Start();
        if (bodyFirst) std::this_thread::sleep_for(20ms); // the body is already waiting
        w.StartJob("/x/ndata.sqb", "pic_new", "", "", "");
        w.holdBeforeWait = false;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return w.wakes == 1; }, 5s)) << bodyFirst;
        w.Terminate();
        w.WaitFor();
        std::lock_guard lock(w.takenLock);
        ASSERT_EQ(w.taken.size(), 1u);
        EXPECT_EQ(w.taken[0].DbFile, "/x/ndata.sqb");
    }
}

TEST(ThreadBase, NoTornJobUnderStress)
{
    // Each job's five fields carry the same number; a job read half old, half
    // new would show two numbers.
    RecordingWorker w;
    w.Start();
    constexpr int Jobs = 3000;
    std::thread handing([&] {
        for (int i = 0; i < Jobs; ++i) {
            const std::string n = std::to_string(i);
            w.StartJob("/db/" + n, "table" + n, "a" + n, "b" + n, "c" + n);
        }
    });
    handing.join();
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        std::lock_guard lock(w.takenLock);
        return !w.taken.empty() && w.taken.back().DbFile == "/db/" + std::to_string(Jobs - 1);
    }, 10s));
    w.Terminate();
    w.WaitFor();
    for (const auto& job : w.taken) {
        const std::string n = job.DbFile.substr(4);
        EXPECT_EQ(job.TableName, "table" + n);
        EXPECT_EQ(job.T1, "a" + n);
        EXPECT_EQ(job.T2, "b" + n);
        EXPECT_EQ(job.T3, "c" + n);
    }
}
