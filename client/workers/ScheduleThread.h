// The picture scheduler: the one worker that serves the window's category
// selection.
//
// The window hands it a job (StartJob with its database file, table and
// T1 to T3) whenever the user picks a sub-category. For each job a pass
// copies the selection from the window, clears the strip and the viewer when
// T2 changed, offers the window every picture of the selection that is
// already in the cache, looks up the selection's song (unless the sound is
// muted) and hands each row still lacking its picture to a free picture
// worker (GetPicThread), never more than MaxPictureJobs at a time. A job
// handed over while a pass runs ends that pass's hand-out before the next
// row and is served at once.
//
// The scheduler creates its three picture workers and, with them, lives for
// the whole run: an error in a pass ends only that pass. The program never
// stops it; Stop ends it and its workers for an orderly shutdown (tests).
//
// Threads: StartJob and Stop come from the UI thread; the pass runs on the
// scheduler's own thread and reaches the window only through synchronised
// calls. The picture workers call the Picture* notices below from their own
// threads.
#pragma once

#include "store/Catalogue.h"
#include "workers/GetPicThread.h"
#include "workers/PictureWorkerOwner.h"
#include "workers/ThreadBase.h"
#include "workers/WorkerWindow.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScheduleThread : public ThreadBase, public PictureWorkerOwner {
public:
    static constexpr std::size_t WorkerSlotCount = 9;
    static constexpr int PictureWorkerCount = 3;
    static constexpr int MaxPictureJobs = 3; // limit on ActiveDownloads
    // The pause before each copy of the window's selection: clicks in quick
    // succession are served as one.
    static constexpr std::chrono::milliseconds SettlePause{100};
    // Longest wait for a free picture worker before looking again. A worker
    // that finishes a job and a new hand-over both end the wait at once.
    static constexpr std::chrono::milliseconds WorkerPoll{1000};

    // A scheduler for `window`, which must outlive it; creates the picture
    // workers, running. Start the scheduler with
    // platform::Thread::Create<ScheduleThread>(window).
    explicit ScheduleThread(WorkerWindow* window);
    // Stops the thread and its workers first (see Stop).
    ~ScheduleThread() override;

    // Ends the scheduler and its picture workers (each worker finishes the
    // job in hand first) and waits until all of them are gone, processing UI
    // events meanwhile, since their synchronised calls and end handlers run
    // there. Call on the UI thread. False when `timeout` passed first.
    bool Stop(std::chrono::milliseconds timeout);

    // The number of workers that are still offered jobs.
    int PictureWorkers() const;

    // True when no pass runs or waits to start and no picture worker has a
    // job in hand: nothing more reaches the window or the catalogue until
    // the next StartJob. For tests, which wait on it.
    bool Idle() const;

    // ---- Test seam: named moments of a pass ---------------------------------------
    // In the order a pass reaches them. All but FirstClear are reached on the
    // scheduler's thread.
    enum class PassPoint {
        FirstSettle,   // the settle pause before the first copy begins
        FirstClear,    // UI thread, inside the first copy: the strip was just cleared
        FirstCopied,   // the first copy is done; its cached pictures come next
        BetweenCopies, // the cached pictures were offered; the song lookup comes next
        SecondSettle,  // the settle pause before the second copy begins
        SecondCopied,  // the second copy is done
    };
    // Told of each point as the pass reaches it, on the thread that reaches
    // it; until it returns, the pass waits there.
    class PassHook {
    public:
        virtual void Reached(PassPoint point) = 0;

    protected:
        ~PassHook() = default;
    };
    // For tests: `hook` hears every later point until it is replaced; null
    // (the program's case) costs one atomic load per point. The hook must
    // outlive every pass that may still call it.
    void SetPassHook(PassHook* hook) { Hook.store(hook); }

    // ---- Notices from the picture workers, on their threads -------------------
    void PictureJobDone() override;
    void PictureWorkerEnded(GetPicThread* worker) override;
    void PictureWorkerGone() override;

    // The song last handed to the window (written by ShowMusic's
    // synchronised call), and the downloaded row that is being offered to
    // the window (written on the scheduler's thread and read by its
    // synchronised calls).
    bool HasMusic = false;
    std::string MusicFile; // written only when a song was found
    std::string CurLocalFile;
    std::string CurDescription;

protected:
    void Execute() override;

private:
    using PictureRow = Catalogue::PictureRow;

    void RunPass();
    void EndPass();
    Job TakeSelection(bool takeUp);
    static bool SameJob(const Job& a, const Job& b);
    bool ShowDownloadedPictures(const Job& job);
    void LookUpCategoryMusic(const Job& job);
    void Dispatch(const Job& job, const std::vector<PictureRow>& rows);
    bool HandOut(const Job& job, const PictureRow& row);
    GetPicThread* PickFreeWorker() const;
    std::vector<PictureRow> QueryPictureRows(const Job& job, bool downloaded);

    void Reach(PassPoint point)
    {
        if (PassHook* hook = Hook.load(std::memory_order_acquire)) hook->Reached(point);
    }

    // Synchronised: they run on the UI thread while the scheduler waits.
    // Copies the window's selection into the job, clears the strip and the
    // viewer when T2 changed, and returns the job, all in one step; clears
    // JobPending in that step too when `takeUp`.
    Job SyncSelection(bool takeUp);
    // When the window shows `job`'s selection, makes the next copy clear the
    // strip and the viewer whatever its T2, and returns true.
    bool ClearIfShown(const Job& job);
    // False when the window shows another selection and so took nothing.
    bool ShowPicture(const Job& job);
    // Hands `song` (empty: none) to the window as the song of `job`'s
    // selection; when the window shows another selection, hands over
    // nothing.
    void ShowMusic(const Job& job, const std::string& song);
    void ShowBusy();

    std::atomic<PassHook*> Hook{nullptr};

    // The catalogue connection that the picture workers share for their LCLT
    // updates; used only while DbLock is held.
    const std::shared_ptr<Catalogue> Store = std::make_shared<Catalogue>();

    // The worker slots; a slot is emptied when its worker's body ends.
    mutable std::mutex WorkersLock;
    std::array<GetPicThread*, WorkerSlotCount> Workers{};
    std::atomic<int> LiveWorkers{0}; // workers not yet freed

    // The scheduler's own catalogue connection, used on its thread only.
    Catalogue Db;

    // The T2 at which the strip was last cleared; UI thread only.
    static constexpr const char* NoT2Yet = "*************";
    std::string LastT2 = NoT2Yet;
};
