// Recording a catalogue's songs while the user switches categories in the
// main window:
//
//   CatalogueWriteBench [songs]   (default 2000, or MIRVEX_BENCH_SONGS)
//
// Builds a catalogue of `songs` rows with a song each, every song already in
// the cache (so a song worker records them without a download),
// and two categories of 30 cached pictures; shows the main window with that
// catalogue's category tree and its picture scheduler (three picture
// workers); then, while a category button is clicked every 20 ms, alternating
// between the two categories, for a second at least and from 200 ms before
// the writing to its end, the songs are recorded three ways:
//  - by a song worker, as the program does it (in batches at least a second
//    apart, each one transaction under DbLock; the number of transactions it
//    took is printed, from the catalogue file's change counter);
//  - the same updates as one transaction, alone on a thread;
//  - the baseline: the same updates one statement at a time under DbLock,
//    each an automatic transaction with its own journal and syncs.
// It prints the longest stall of the UI event loop during each (the goal is
// at most 16 ms) and how long the writing took, with the ratio of the
// baseline's time to the transaction's. Exits 1 when a song went unrecorded.
#include "CatalogueBuilder.h"
#include "OffscreenSession.h"
#include "StallMeter.h"
#include "platform/UiThread.h"
#include "shared/Globals.h"
#include "store/Catalogue.h"
#include "window/UnitMain.h"
#include "workers/GetMusicThread.h"
#include "workers/ScheduleThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int DefaultSongs = 2000;
constexpr int PicturesPerCategory = 30;
constexpr int ClickEveryMs = 20;
// Each measurement clicks for at least this long, and the writing starts
// this far into it.
constexpr int MeasureMs = 1000;
constexpr int WriteAfterMs = 200;
constexpr double StallGoalMs = 16;
constexpr int TimeoutMs = 300000;

struct Category {
    const char* T1;
    const char* T2;
    std::int64_t FirstId;
};
constexpr Category Categories[] = {{"风景", "山水", 100001}, {"城市", "夜景", 200001}};

int SongCount(int argc, char** argv)
{
    if (argc > 1) return std::max(1, std::atoi(argv[1]));
    if (const char* env = std::getenv("MIRVEX_BENCH_SONGS")) return std::max(1, std::atoi(env));
    return DefaultSongs;
}

std::string SongFile(const std::string& cache, std::int64_t id)
{
    return cache + "ndata" + std::to_string(id) + "s.mp3";
}

// The catalogue, its cached songs and pictures.
void BuildContent(const std::string& catalogue, const std::string& cache, int songs)
{
    std::vector<testsupport::CatalogueRow> rows;
    for (std::int64_t id = 1; id <= songs; ++id) {
        testsupport::CatalogueRow r;
        r.ID = id;
        r.T1 = "分类" + std::to_string(id % 20);
        r.T2 = "子" + std::to_string(id % 7);
        r.UMP3 = "http://127.0.0.1:9/songs/s.mp3"; // never asked for: the file is cached
        std::ofstream(SongFile(cache, id)) << "song";
        rows.push_back(r);
    }
    for (const Category& c : Categories) {
        for (std::int64_t id = c.FirstId; id < c.FirstId + PicturesPerCategory; ++id) {
            const std::string file = cache + "ndatapic_new" + std::to_string(id) + ".jpg";
            QImage picture(320, 200, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(static_cast<int>(id % 360), 180, 200));
            picture.save(QString::fromStdString(file), "JPG");
            testsupport::CatalogueRow r;
            r.ID = id;
            r.T1 = c.T1;
            r.T2 = c.T2;
            r.KT = "picture " + std::to_string(id);
            r.LCLT = file;
            rows.push_back(r);
        }
    }
    testsupport::BuildCatalogue(catalogue, rows);
}

std::vector<CatalogueUpdate> SongUpdates(const std::string& cache, int songs)
{
    std::vector<Catalogue::RowFile> files;
    for (std::int64_t id = 1; id <= songs; ++id) files.push_back({id, SongFile(cache, id)});
    return Catalogue::SongUpdates(Catalogue::Table, files);
}

int Recorded(const std::string& catalogue, const std::string& cache)
{
    int n = 0;
    for (const auto& r : testsupport::ReadCatalogue(catalogue))
        if (r.LMP3 && *r.LMP3 == SongFile(cache, r.ID)) ++n;
    return n;
}

// Runs `write` on a connection of its own to the catalogue, with a worker's
// busy time-out, while it holds DbLock, as a worker writes.
void WriteUnderDbLock(const std::string& catalogue,
                      const std::function<void(TSDatabase&, TSRecordset&)>& write)
{
    TSDatabase db;
    db.Open(catalogue);
    db.SetBusyTimeout(Catalogue::BusyTimeout);
    TSRecordset rs(&db);
    std::lock_guard lock(DbLock);
    write(db, rs);
}

// Empties LMP3 again, so that the next way of writing changes every row.
bool ForgetSongs(const std::string& catalogue)
{
    bool done = false;
    WriteUnderDbLock(catalogue, [&](TSDatabase& db, TSRecordset& rs) {
        done = CatalogueWriter(db, rs).Write({{"update pic_new set LMP3=NULL", {}}}).Committed;
    });
    return done;
}

// Clicks the category buttons in turn, every ClickEveryMs, while it lives.
class Clicker {
public:
    explicit Clicker(const std::vector<QAbstractButton*>& buttons) : buttons_(buttons)
    {
        timer_.setInterval(ClickEveryMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            buttons_[next_ % buttons_.size()]->click();
            ++next_;
        });
        timer_.start();
    }
    std::size_t Clicks() const { return next_; }

private:
    std::vector<QAbstractButton*> buttons_;
    QTimer timer_;
    std::size_t next_ = 0;
};

struct Phase {
    double writeMs = 0;
    double stallMs = 0;
    std::size_t clicks = 0;
    int recorded = 0;
};

// Clicks the categories in turn for at least MeasureMs and runs `write` on a
// thread of its own from WriteAfterMs on, measuring the stalls of the UI
// thread all the while.
Phase Measure(const std::vector<QAbstractButton*>& buttons, const std::function<void()>& write)
{
    Phase phase;
    bench::StallMeter stalls(StallGoalMs);
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    Clicker clicker(buttons);
    bench::RunUntil([&] { return clock.elapsed() >= WriteAfterMs; }, TimeoutMs);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        QElapsedTimer writing;
        writing.start();
        write();
        phase.writeMs = static_cast<double>(writing.nsecsElapsed()) / 1e6;
        done = true;
    });
    bench::RunUntil([&] { return done && clock.elapsed() >= MeasureMs; }, TimeoutMs);
    writer.join();
    phase.stallMs = stalls.Stop().longestMs;
    phase.clicks = clicker.Clicks();
    return phase;
}

// Runs the event loop until the scheduler has served every category click.
bool WaitQuiet(const TFormMain& form)
{
    return bench::RunUntil([&] { return !form.Scheduler->Busy && !form.Scheduler->JobPending; }, TimeoutMs);
}

// Shows each category once, so that what a first showing loads (picture
// readers, thumbnails) is in place before anything is measured.
bool WarmUp(TFormMain& form, const std::vector<QAbstractButton*>& buttons)
{
    for (QAbstractButton* button : buttons) {
        button->click();
        if (!WaitQuiet(form)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int songs = SongCount(argc, argv);
    const fs::path root = fs::temp_directory_path() / ("mirvex-catalogue-bench-" + std::to_string(::getpid()));
    const std::string app = (root / "app").string() + "/";
    const std::string cache = (root / "cache").string() + "/";
    const std::string catalogue = app + "ndata.sqb";
    bench::UseOffscreenSession(root);
    fs::create_directories(app);
    fs::create_directories(cache);

    QApplication application(argc, argv);
    platform::UiThread::Install();
    AppFolder = app;
    // The program folder is the current folder, as when the program runs;
    // the window's file dialogs show it.
    fs::current_path(app);
    BuildContent(catalogue, cache, songs);
    std::ofstream(app + "mirvex.xn") << "[PATH]\nPIC=" << cache << "\n[SOUND]\nmute=1\n";

    FormMainServices services = FormMainServices::Defaults();
    services.FindDataDrive = [] { return std::string(); };
    services.StartCatalogueDownload = [](TFormMain*, const std::string&, const std::string&, bool) {};
    services.NewUdpClient = [](TFormMain*) { return static_cast<UdpClientThread*>(nullptr); };
    services.StartUpdateCheck = [](TFormMain*) {};
    int status = 0;
    {
        TFormMain form(services);
        form.show();
        // The first idle starts the picture scheduler.
        if (!bench::RunUntil([&] { return form.Scheduler != nullptr; }, TimeoutMs) ||
            !form.BuildCategoryTree(catalogue, true)) {
            std::fprintf(stderr, "the window did not start its scheduler or show the catalogue\n");
            return 1;
        }
        std::vector<QAbstractButton*> buttons;
        for (const Category& c : Categories)
            for (auto* b : form.findChildren<QAbstractButton*>())
                if (b->property("mirvexT2").toByteArray().toStdString() == c.T2) buttons.push_back(b);
        if (buttons.size() != std::size(Categories) || !WarmUp(form, buttons)) {
            std::fprintf(stderr, "the categories could not be shown\n");
            return 1;
        }

        // As the program does it: a song worker's pass. The scheduler is idle
        // and nothing else writes: the change counter counts the worker's
        // transactions.
        WaitQuiet(form);
        const std::uint32_t commitsBefore = testsupport::ChangeCounter(catalogue);
        const Phase worker = Measure(buttons, [&] {
            std::atomic<bool> freed{false};
            struct Watched : GetMusicThread {
                explicit Watched(std::atomic<bool>& f) : freed(f) {}
                ~Watched() override
                {
                    freed = true;
                    freed.notify_all();
                }
                std::atomic<bool>& freed;
            };
            platform::Thread::Create<Watched>(freed)->StartJob("ndata.sqb", "pic_new", "", "", "");
            freed.wait(false);
        });
        const int workerRecorded = Recorded(catalogue, cache);
        WaitQuiet(form);
        const std::uint32_t workerCommits = testsupport::ChangeCounter(catalogue) - commitsBefore;

        const std::vector<CatalogueUpdate> updates = SongUpdates(cache, songs);
        WaitQuiet(form);
        bool forgotten = ForgetSongs(catalogue);
        const Phase batch = Measure(buttons, [&] {
            WriteUnderDbLock(catalogue, [&](TSDatabase& db, TSRecordset& rs) {
                CatalogueWriter(db, rs).Write(updates);
            });
        });
        const int batchRecorded = Recorded(catalogue, cache);

        WaitQuiet(form);
        forgotten = ForgetSongs(catalogue) && forgotten;
        const Phase single = Measure(buttons, [&] {
            WriteUnderDbLock(catalogue, [&](TSDatabase&, TSRecordset& rs) {
                for (const CatalogueUpdate& u : updates) {
                    rs.Query(u.Sql, u.Values);
                    rs.Close();
                }
            });
        });
        const int singleRecorded = Recorded(catalogue, cache);

        std::printf("%d songs recorded by a song worker: pass %.1f ms, %zu category clicks, "
                    "longest UI stall %.1f ms (goal: at most %.0f ms)\n",
                    workerRecorded, worker.writeMs, worker.clicks, worker.stallMs, StallGoalMs);
        std::printf("the song worker wrote them in %u transactions (at most one a second and one "
                    "at the end)\n",
                    workerCommits);
        std::printf("the same updates as one transaction: %.1f ms, longest UI stall %.1f ms\n",
                    batch.writeMs, batch.stallMs);
        std::printf("baseline, one statement at a time: %.1f ms, longest UI stall %.1f ms\n",
                    single.writeMs, single.stallMs);
        std::printf("one statement at a time takes %.1f x the one transaction\n",
                    single.writeMs / std::max(batch.writeMs, 0.001));
        if (!forgotten) {
            std::fprintf(stderr, "the songs could not be emptied between the measurements\n");
            status = 1;
        }
        if (workerRecorded != songs || batchRecorded != songs || singleRecorded != songs) {
            std::fprintf(stderr, "songs unrecorded: worker %d, transaction %d, one at a time %d of %d\n",
                         workerRecorded, batchRecorded, singleRecorded, songs);
            status = 1;
        }
        if (form.Scheduler) {
            form.Scheduler->Stop(std::chrono::seconds(30));
            delete form.Scheduler;
            form.Scheduler = nullptr;
        }
    }
    fs::current_path(root.parent_path());
    fs::remove_all(root);
    return status;
}
