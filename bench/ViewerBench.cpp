// Opening a folder of large pictures in the main window, as a drop does:
//
//   ViewerBench [count]   (default 2000, or MIRVEX_BENCH_PICTURES)
//
// Generates `count` 1920 x 1080 JPEG files in a temporary folder (in a child
// process, on all cores), drops the first on the window and prints:
//  - the time until the strip holds every picture and the first is shown;
//  - the time until every thumbnail has been decoded and can be drawn, and
//    how many times faster that is than one thread decoding them one after
//    another (the goal: the low-priority thumbnail threads beat it);
//  - the peak memory of the process during the open;
//  - the longest stall of the UI event loop inside the drop's own call
//    (which waits, with the event loop running, for the folder's listing on
//    another thread, then adds the strip's items and waits again for the
//    first picture's decode) and, apart, while the strip fills afterwards;
//    the goal for both is one frame, at most 16 ms;
// and, as baselines measured in the same run on the same files, one
// full-size decode and the decode of every thumbnail one after another on
// one thread. MIRVEX_BENCH_LOAD=N keeps N processes busy from the drop to
// the end of the baselines, as parallel builds on the machine would. Exits 1
// when the strip does not fill or a thumbnail is missing.
#include "OffscreenSession.h"
#include "StallMeter.h"
#include "platform/IdleHook.h"
#include "platform/UiThread.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/ThumbnailLoader.h"
#include "shared/Globals.h"
#include "window/UnitMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr QSize PictureSize(1920, 1080);
constexpr int DefaultCount = 2000;
constexpr double StallGoalMs = 16; // one frame

// A picture with some detail, so that it compresses like a photograph more
// than like a flat colour.
QImage MakePicture(int index)
{
    std::mt19937 rng(static_cast<unsigned>(index) * 7919u + 1u);
    QImage image(PictureSize, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, PictureSize.height());
    sky.setColorAt(0, QColor::fromHsv(static_cast<int>(rng() % 360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(static_cast<int>(rng() % 360), 200, 60));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(rng() % PictureSize.width(), rng() % PictureSize.height());
        const double radius = 20 + rng() % 220;
        QRadialGradient blob(centre, radius);
        blob.setColorAt(0, QColor::fromHsv(static_cast<int>(rng() % 360), 180, 250, 200));
        blob.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(blob);
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, radius, radius);
    }
    p.setPen(QColor(255, 255, 255, 90));
    for (int i = 0; i < 4000; ++i)
        p.drawPoint(static_cast<int>(rng() % PictureSize.width()), static_cast<int>(rng() % PictureSize.height()));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 80));
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    return image;
}

std::string PictureName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "pic%05d.jpg", index);
    return name;
}

// Writes the pictures with every core; runs in a child process so that its
// memory does not count towards the measured peak.
bool GeneratePictures(const fs::path& folder, int count)
{
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Text on a picture needs the fonts of a GUI application.
        int argc = 1;
        char name[] = "ViewerBench";
        char* argv[] = {name, nullptr};
        QGuiApplication application(argc, argv);
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> workers;
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    QImageWriter writer(QString::fromStdString((folder / PictureName(i)).string()), "jpeg");
                    writer.setQuality(85);
                    if (!writer.write(MakePicture(i))) failed = true;
                }
            });
        for (std::thread& w : workers) w.join();
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Kibibytes of a "VmHWM:"-like line of /proc/self/status.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Starts the peak measurement from the current resident size (Linux 4.0+).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

const char* Verdict(bool met)
{
    return met ? "met" : "NOT met";
}

void PrintStalls(const char* during, double spanMs, const bench::StallMeter::Stalls& stalls)
{
    std::printf("longest UI stall %s (%.1f ms long): %.1f ms, %.0f ms into it; %d over %.0f ms; goal: at most "
                "%.0f ms: %s\n",
                during, spanMs, stalls.longestMs, stalls.longestAtMs, stalls.overGoal, StallGoalMs, StallGoalMs,
                Verdict(stalls.longestMs <= StallGoalMs));
    if (stalls.longestWaitingMs < 0) return;
    std::printf("  of the longest, the UI thread waited %.1f ms for a core; the longest stall once such waits are "
                "taken out: %.1f ms (the UI thread ran %.1f ms of it); the UI thread ran %.1f ms in all\n",
                stalls.longestWaitingMs, stalls.longestOwnMs, stalls.longestOwnRunningMs, stalls.runningMs);
}

// Processes that keep cores busy while the strip fills, as parallel builds
// on the same machine would: MIRVEX_BENCH_LOAD of them (none by default).
// Like builds started from another terminal they run in a session of their
// own, which Linux schedules as a group apart from this one (autogroup).
// They end when the object goes, or with this process whatever happens.
class BusyLoad {
public:
    explicit BusyLoad(int processes) : processes_(processes)
    {
        if (processes <= 0) return;
        const pid_t parent = ::getpid();
        // The leader waits for SIGTERM (also when this process ends), then
        // ends the busy processes and collects them.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        leader_ = ::fork();
        if (leader_ != 0) return;
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);
        ::setsid();
        const pid_t self = ::getpid();
        std::vector<pid_t> busy;
        for (int i = 0; i < processes; ++i) {
            const pid_t child = ::fork();
            if (child > 0) busy.push_back(child);
            if (child != 0) continue;
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self) ::_exit(0);
            volatile unsigned spin = 0;
            for (;;) spin = spin + 1u;
        }
        int signal = 0;
        ::sigwait(&term, &signal);
        for (const pid_t child : busy) ::kill(child, SIGKILL);
        for (const pid_t child : busy) ::waitpid(child, nullptr, 0);
        ::_exit(0);
    }
    ~BusyLoad()
    {
        if (leader_ <= 0) return;
        ::kill(leader_, SIGTERM);
        ::waitpid(leader_, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    int Count() const { return leader_ > 0 ? processes_ : 0; }

private:
    int processes_;
    pid_t leader_ = -1;
};

int LoadProcesses()
{
    const char* env = std::getenv("MIRVEX_BENCH_LOAD");
    return env ? std::max(0, std::atoi(env)) : 0;
}

int PictureCount(int argc, char** argv)
{
    if (argc > 1) return std::max(1, std::atoi(argv[1]));
    if (const char* env = std::getenv("MIRVEX_BENCH_PICTURES")) return std::max(1, std::atoi(env));
    return DefaultCount;
}

struct Baselines {
    double fullDecodeMs = 0;   // one 1920 x 1080 picture, as the viewer loads it
    double serialThumbsMs = 0; // every thumbnail, one after another, one thread
};

Baselines MeasureBaselines(const fs::path& folder, int count, QSize box)
{
    Baselines b;
    QElapsedTimer clock;
    b.fullDecodeMs = 1e9;
    for (int run = 0; run < 3; ++run) {
        clock.restart();
        QImageReader reader(QString::fromStdString((folder / PictureName(run % count)).string()));
        const QImage full = reader.read();
        b.fullDecodeMs = std::min(b.fullDecodeMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    clock.restart();
    for (int i = 0; i < count; ++i)
        vg::ThumbnailLoader::Decode(QString::fromStdString((folder / PictureName(i)).string()), box);
    b.serialThumbsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = PictureCount(argc, argv);
    const fs::path root = fs::temp_directory_path() / ("mirvex-viewerbench-" + std::to_string(::getpid()));
    const fs::path pictures = root / "pictures";
    const fs::path app = root / "app";
    bench::UseOffscreenSession(root);
    fs::create_directories(pictures);
    fs::create_directories(app);

    QElapsedTimer clock;
    clock.start();
    if (!GeneratePictures(pictures, count)) {
        std::fprintf(stderr, "could not write the pictures\n");
        fs::remove_all(root);
        return 1;
    }
    std::printf("generated %d pictures of %dx%d in %.1f s\n", count, PictureSize.width(),
                PictureSize.height(), static_cast<double>(clock.elapsed()) / 1000.0);

    QApplication application(argc, argv);
    platform::UiThread::Install();
    AppFolder = app.string() + "/";
    fs::current_path(app);

    FormMainServices services = FormMainServices::Defaults();
    services.FindDataDrive = [] { return std::string(); };
    TFormMain form(services);
    // The window alone: no start-up of the background work on its idles.
    delete form.ApplicationEvents1;
    form.ApplicationEvents1 = nullptr;
    form.show();
    QCoreApplication::processEvents();

    vg::HorzImageListBox& strip = *form.HorzImageListBox1;
    const QSize box(strip.ItemWidth() - 8, strip.height() - 8);
    // The picture reader is loaded and warm, as it is once the start-up's
    // first picture has shown: one small and one full decode of another file.
    const QString other = QString::fromStdString((pictures / PictureName(count > 1 ? 1 : 0)).string());
    vg::ThumbnailLoader::Decode(other, box);
    QImageReader(other).read();
    const bool peakReset = ResetPeak();
    const long rssBefore = StatusKiB("VmRSS:");
    bench::StallMeter stalls(StallGoalMs);
    auto load = std::make_unique<BusyLoad>(LoadProcesses());

    clock.restart();
    stalls.Start();
    form.WMDropFiles({(pictures / PictureName(0)).string()});
    const double openMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const bench::StallMeter::Stalls dropStalls = stalls.Take();
    const bool filled = strip.Count() == count && !form.ImageViewer1->IsEmpty() &&
                        strip.Item(0)->FileName().endsWith(QString::fromStdString(PictureName(0)));
    const bool decoded = bench::RunUntil([&] { return strip.PicturesDone() == strip.Count(); }, 600000);
    const double thumbsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double fillingMs = thumbsMs - openMs;
    const bench::StallMeter::Stalls fillStalls = stalls.Stop();
    const long peak = StatusKiB("VmHWM:");
    int unreadable = 0;
    for (int i = 0; i < strip.Count(); ++i)
        if (strip.Item(i)->PictureState() != vg::ImageListItem::Picture::Loaded) ++unreadable;

    const Baselines base = MeasureBaselines(pictures, count, box);
    const int busy = load->Count();
    load.reset();

    if (busy > 0)
        std::printf("load: %d busy processes of another session on %u cores, from the drop to the end of the "
                    "baselines\n",
                    busy, std::thread::hardware_concurrency());
    else
        std::printf("load: none added (MIRVEX_BENCH_LOAD=8 runs 8 busy processes meanwhile)\n");
    std::printf("strip holds %d of %d pictures and shows the first: %.1f ms (%.2f x one full decode, best of 3, of %.1f ms)\n",
                strip.Count(), count, openMs, openMs / base.fullDecodeMs, base.fullDecodeMs);
    const double threadsGain = base.serialThumbsMs / thumbsMs;
    std::printf("all thumbnails decoded: %.1f ms; the %d low-priority thumbnail threads are %.2f x as fast as "
                "one thread decoding them one after another (%.1f ms); goal: more than 1 x: %s\n",
                thumbsMs, strip.DecodeThreads(), threadsGain, base.serialThumbsMs, Verdict(threadsGain > 1));
    std::printf("peak memory during the open: %.1f MiB (%.1f MiB before it)%s\n", peak / 1024.0,
                rssBefore / 1024.0, peakReset ? "" : " [peak not reset: whole run]");
    PrintStalls("in the drop's call", openMs, dropStalls);
    PrintStalls("while the strip filled", fillingMs, fillStalls);
    fs::remove_all(root);
    if (!filled || !decoded || unreadable != 0) {
        std::fprintf(stderr, "strip incomplete: filled=%d decoded=%d unreadable=%d\n", filled, decoded, unreadable);
        return 1;
    }
    return 0;
}
