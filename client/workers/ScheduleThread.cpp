#include "workers/ScheduleThread.h"

#include "platform/Log.h"
#include "shared/Globals.h"
#include "shared/NameRules.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

ScheduleThread::ScheduleThread(WorkerWindow* window) : PictureWorkerOwner(window)
{
    std::lock_guard lock(WorkersLock);
    for (int i = 0; i < PictureWorkerCount; ++i) {
        ++LiveWorkers;
        Workers[static_cast<std::size_t>(i)] =
            platform::Thread::Create<GetPicThread>(this, Store);
    }
}

ScheduleThread::~ScheduleThread()
{
    if (!Finished() || LiveWorkers > 0) Stop(std::chrono::seconds(30));
}

bool ScheduleThread::Stop(std::chrono::milliseconds timeout)
{
    Terminate();
    JobEvent.Set();
    {
        std::lock_guard lock(WorkersLock);
        for (GetPicThread* worker : Workers) {
            if (!worker) continue;
            worker->Terminate();
            worker->JobEvent.Set();
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Finished() || LiveWorkers > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitFor();
    return true;
}

int ScheduleThread::PictureWorkers() const
{
    std::lock_guard lock(WorkersLock);
    int count = 0;
    for (const GetPicThread* worker : Workers)
        if (worker) ++count;
    return count;
}

bool ScheduleThread::Idle() const
{
    // The scheduler's own flags first: a pass marks the worker it hands a
    // job busy before it clears its own Busy, so a job handed out by a pass
    // seen ended is seen here.
    if (Busy || JobPending) return false;
    std::lock_guard lock(WorkersLock);
    for (const GetPicThread* worker : Workers)
        if (worker && worker->Busy) return false;
    return true;
}

void ScheduleThread::PictureJobDone()
{
    JobEvent.Set();
}

void ScheduleThread::PictureWorkerEnded(GetPicThread* worker)
{
    std::lock_guard lock(WorkersLock);
    for (GetPicThread*& slot : Workers)
        if (slot == worker) slot = nullptr;
}

void ScheduleThread::PictureWorkerGone()
{
    --LiveWorkers;
}

// ---- The pass ---------------------------------------------------------------

void ScheduleThread::Execute()
{
    while (!Terminated()) {
        try {
            RunPass();
        } catch (...) {
            // The pass ends and its job is dropped; the scheduler stays for
            // the next job.
            qCWarning(platform::log::Pictures) << "picture pass ended by an error:"
                                               << platform::log::ExceptionText();
            JobPending = false;
            JobEvent.ResetEvent();
        }
    }
}

void ScheduleThread::RunPass()
{
    Busy = false;
    JobEvent.Wait();
    if (Terminated()) return;
    // Picture workers signal the event whenever they finish a job; outside a
    // hand-out that is no job to serve.
    if (!JobPending) {
        EndPass();
        return;
    }
    Busy = true;

    // The selection is copied and the job read in one step on the UI thread,
    // where clicks happen: the pictures offered below belong to the very
    // selection whose T2 that copy compared with the strip's.
    const Job shown = TakeSelection(false);
    const bool allShown = ShowDownloadedPictures(shown);
    Reach(PassPoint::BetweenCopies);
    // Looked up while muted too: the music icon is the only way to the mute
    // switch, so a window started muted must still show it; the window plays
    // nothing until the sound is switched on.
    LookUpCategoryMusic(shown);

    // JobPending is cleared in the same step as the second copy: a hand-over
    // from then on ends the hand-out below and starts a pass of its own.
    const Job job = TakeSelection(true);
    // A selection other than the one whose pictures were offered (this copy
    // may just have cleared the strip for it) is served by a pass of its own,
    // which offers its downloaded pictures too. So is the same selection when
    // some of its pictures were turned away because the window showed another
    // one meanwhile: that pass clears the strip and offers them all again.
    const bool sameJob = SameJob(job, shown);
    if (!sameJob || (!allShown && ClearIfShown(job))) {
        JobPending = true;
        EndPass();
        return;
    }
    const std::vector<PictureRow> rows = QueryPictureRows(job, false);
    if (rows.empty()) {
        EndPass();
        return;
    }
    ShowBusy();
    Dispatch(job, rows);
}

// Resets the job event unless a job is waiting: a hand-over that landed at any
// moment before this still starts a pass.
void ScheduleThread::EndPass()
{
    JobEvent.ResetEvent();
    if (JobPending) JobEvent.Set();
}

// After the settle pause, copies the window's selection into the job and
// reads the job back, all in one synchronised step (see SyncSelection): the
// rows a pass reads and shows come from this one copy. `takeUp` also clears
// JobPending in that step.
ThreadBase::Job ScheduleThread::TakeSelection(bool takeUp)
{
    Reach(takeUp ? PassPoint::SecondSettle : PassPoint::FirstSettle);
    std::this_thread::sleep_for(SettlePause);
    Job job = SyncSelection(takeUp);
    Reach(takeUp ? PassPoint::SecondCopied : PassPoint::FirstCopied);
    return job;
}

bool ScheduleThread::SameJob(const Job& a, const Job& b)
{
    return a.DbFile == b.DbFile && a.TableName == b.TableName && a.T1 == b.T1 && a.T2 == b.T2 &&
           a.T3 == b.T3;
}

// False when the window turned a picture away: it showed another selection.
bool ScheduleThread::ShowDownloadedPictures(const Job& job)
{
    bool all = true;
    for (const PictureRow& row : QueryPictureRows(job, true)) {
        CurLocalFile = row.LocalFile;
        CurDescription = row.Description;
        if (!ShowPicture(job)) all = false;
    }
    return all;
}

void ScheduleThread::LookUpCategoryMusic(const Job& job)
{
    if (job.T1.empty()) return;
    const std::vector<std::string> songs = Db.CategorySongs(job.DbFile, job.T1, job.T2);
    // A recorded song counts only when it lies in the cache folder: a path
    // elsewhere is not ours to play, and its row is fetched again.
    const std::string* found = nullptr;
    for (const std::string& song : songs) {
        if (IsInCacheFolder(song)) {
            found = &song;
            break;
        }
        qCWarning(platform::log::Music) << "recorded song outside the cache folder ignored:" << platform::log::Escaped(song);
    }
    ShowMusic(job, found ? *found : std::string());
}

// Hands the rows out one by one. The job event is reset first; from then on a
// new hand-over and every worker that finishes a job signal it, so the wait
// for a free worker ends as soon as either happens.
void ScheduleThread::Dispatch(const Job& job, const std::vector<PictureRow>& rows)
{
    JobEvent.ResetEvent();
    for (const PictureRow& row : rows) {
        for (;;) {
            if (JobPending || Terminated()) {
                EndPass();
                return;
            }
            if (HandOut(job, row)) break;
            JobEvent.Wait(WorkerPoll);
            JobEvent.ResetEvent();
        }
    }
    EndPass();
}

// The worker is picked and given its job under WorkersLock, so that it cannot
// end and be freed in between.
bool ScheduleThread::HandOut(const Job& job, const PictureRow& row)
{
    std::lock_guard lock(WorkersLock);
    GetPicThread* worker = PickFreeWorker();
    if (!worker) return false;
    // A row without a URL is passed over once a worker is free.
    if (!row.Url.empty()) {
        worker->SetPicture(row.Url, row.Description, row.Id, job.TableName);
        worker->StartJob(job.DbFile, job.TableName, job.T1, job.T2, job.T3);
    }
    return true;
}

// StartJob sets a worker's Busy at once, so a worker that was just handed a
// job is not picked again before its own thread has counted itself.
GetPicThread* ScheduleThread::PickFreeWorker() const
{
    if (ActiveDownloads >= MaxPictureJobs) return nullptr;
    for (GetPicThread* worker : Workers)
        if (worker && !worker->Busy) return worker;
    return nullptr;
}

// The rows of the selection that are downloaded or still to fetch, read whole
// and the statement closed before DbLock is left, so that no read lock on the
// file outlasts the query. A row counts as downloaded only when its recorded
// LCLT names a file inside the cache folder: any other recorded path is not
// taken as its picture, and the row is fetched again.
std::vector<ScheduleThread::PictureRow> ScheduleThread::QueryPictureRows(const Job& job,
                                                                         bool downloaded)
{
    std::vector<PictureRow> rows;
    std::lock_guard lock(DbLock);
    if (job.T1.empty()) return rows;
    try {
        for (PictureRow& row : Db.PictureRows(job.DbFile, job.TableName, job.T1, job.T2, job.T3))
            if (IsInCacheFolder(row.LocalFile) == downloaded) rows.push_back(std::move(row));
    } catch (const std::exception& e) {
        qCWarning(platform::log::Pictures) << "picture rows of" << job.DbFile.c_str()
                                           << "not read:" << platform::log::Escaped(e.what());
        rows.clear();
    }
    return rows;
}

// ---- Synchronised calls ---------------------------------------------------------

ThreadBase::Job ScheduleThread::SyncSelection(bool takeUp)
{
    Job job;
    Synchronize([&] {
        const CategorySelection shown = Window->CurrentSelection();
        {
            std::lock_guard lock(JobLock);
            if (takeUp) JobPending = false;
            TableName = shown.TableName;
            T1 = shown.T1;
            T2 = shown.T2;
            T3 = shown.T3;
            job = Job{DbFile, TableName, T1, T2, T3};
        }
        // Compared and recorded from the copy itself: the clearing destroys
        // widgets, and whatever that sets off may change the window's
        // selection before LastT2 is written.
        if (job.T2 != LastT2) {
            Window->ClearPictures();
            if (!takeUp) Reach(PassPoint::FirstClear);
            LastT2 = job.T2;
        }
    });
    return job;
}

bool ScheduleThread::ClearIfShown(const Job& job)
{
    bool shown = false;
    Synchronize([&] {
        shown = Window->ShowsSelection(job.DbFile, job.T1, job.T2, job.T3);
        if (shown) LastT2 = NoT2Yet;
    });
    return shown;
}

bool ScheduleThread::ShowPicture(const Job& job)
{
    bool shown = false;
    Synchronize([&] {
        if (!Window->ShowsSelection(job.DbFile, job.T1, job.T2, job.T3)) return;
        shown = true;
        try {
            Window->AddThumbnail(CurDescription, CurLocalFile);
        } catch (...) {
            // The next picture is offered all the same.
            qCWarning(platform::log::Pictures) << "picture" << platform::log::Escaped(CurLocalFile) << "not shown:"
                                               << platform::log::ExceptionText();
        }
    });
    return shown;
}

// The user may have chosen another category while this pass showed its
// pictures (the first one's slide runs the event loop inside ShowPicture):
// the song of a category that is no longer shown is not handed over, or it
// would start after the click and play until the new category's own
// hand-over, which its pass makes with its song or none.
void ScheduleThread::ShowMusic(const Job& job, const std::string& song)
{
    Synchronize([&] {
        if (!Window->ShowsSelection(job.DbFile, job.T1, job.T2, job.T3)) return;
        HasMusic = !song.empty();
        if (HasMusic) MusicFile = song;
        Window->ShowMusic(HasMusic, MusicFile);
    });
}

void ScheduleThread::ShowBusy()
{
    Synchronize([this] { Window->ShowBusy(); });
}
