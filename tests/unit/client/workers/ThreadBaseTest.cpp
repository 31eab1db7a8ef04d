/*
 * Tests ThreadBase job hand-over with a worker whose body logs each job it takes. The tests cover
 * how StartJob completes paths, how two hand-overs before one wait merge into one wake, hand-over
 * before or after the body first waits, and that no job is read half old and half new under 3000
 * rapid hand-overs.
 */
#include "workers/ThreadBase.h"

#include "TestSupport.h"
#include "shared/Globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A worker that takes jobs: wait, reset the event, copy the job (so a job
// handed over meanwhile wakes it again), record it, clear Busy.
class RecordingWorker : public ThreadBase {
public:
    // Each job the body copied, in order. Once the thread runs, read it only under takenLock.
    std::vector<Job> taken;
    std::mutex takenLock;
    // Counts successful waits, so a test can tell one wake from two.
    std::atomic<int> wakes{0};
    // While true, the body spins before its first wait, so a test can hand over jobs before any
    // wait starts.
    std::atomic<bool> holdBeforeWait{false};

protected:
    void Execute() override
    {
        while (holdBeforeWait) std::this_thread::sleep_for(1ms);
        while (!Terminated()) {
            // The 20 ms timeout lets the loop notice Terminate when no job comes.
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
    // Only a name without '/' gets AppFolder in front. A relative path with a folder is kept, and
    // drive letters and backslashes are plain characters.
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
    // Even with no running body, StartJob leaves the job pending, Busy set and JobEvent signalled.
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
    // Three more 20 ms wait periods in which a second wake would show.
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
        // With bodyFirst false, the body is held until after StartJob, so the job waits for it in
        // the signalled event.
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
    // '/db/n' starts with '/', so it is stored as given and substr(4) below recovers n. Waiting
    // for the last number means the final hand-over has been taken.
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
