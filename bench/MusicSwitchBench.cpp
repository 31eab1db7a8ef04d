// Switching quickly between song categories in the main window, with and
// without a sound server:
//
//   MusicSwitchBench [switches]   (default 500, or MIRVEX_BENCH_SWITCHES)
//
// Makes three short songs in a cache folder and shows the main window. Each
// switch is what the picture scheduler hands the window when a category is
// chosen (ShowMusic) and is taken by the window's own idle handler; the
// switches go round three categories with a song and one without, one every
// 20 to 50 ms (a fixed random sequence). They run twice, each in a process
// of its own: with no sound server, and with a PulseAudio server started for
// the run (`pulseaudio --start`, in the run's private runtime folder; without
// pulseaudio that run says so and measures nothing). In each run it measures:
//  - the baseline: the same switches with the sound off, when no player is
//    asked for anything;
//  - the switches with the sound on.
// and prints the longest stall of the UI event loop in both (the goal: at
// most 16 ms with the sound on) and their ratio, how many songs the player's
// back end opened, and the player threads left behind. After each run the
// window must answer: a synchronised call from another thread and a click on
// the mute switch; the player must have answered its last request. Exits 1
// when the window or the player did not answer. Each run's files (songs,
// settings, runtime folder) live in one temporary folder, removed once both
// runs and the sound server have ended.
#include "OffscreenSession.h"
#include "RunProgram.h"
#include "SongMaker.h"
#include "StallMeter.h"
#include "platform/MusicPlayer.h"
#include "platform/Thread.h"
#include "platform/UiThread.h"
#include "platform/vg/Path.h"
#include "shared/Globals.h"
#include "window/UnitMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int DefaultSwitches = 500;
constexpr int ShortestGapMs = 20;
constexpr int LongestGapMs = 50;
constexpr double StallGoalMs = 16;
// How long the window and the player may take to answer after a run.
constexpr int AnswerMs = 10000;

int SwitchCount(int argc, char** argv)
{
    if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0) return std::max(1, std::atoi(argv[1]));
    if (const char* env = std::getenv("MIRVEX_BENCH_SWITCHES")) return std::max(1, std::atoi(env));
    return DefaultSwitches;
}

// Runs a program to its end; true when it ended with status 0.
bool RunsWell(std::vector<std::string> args)
{
    const testsupport::ProgramRun run = testsupport::RunProgram(std::move(args));
    return run.Error.empty() && run.ExitStatus == 0;
}

// Counts the songs the player's back end opens (on the player threads).
class OpenCounter final : public platform::MusicThread::OpenHook {
public:
    void Opening(const std::string&) override { ++count; }
    std::atomic<int> count{0};
};

struct Switches {
    bench::StallMeter::Stalls stalls;
    double seconds = 0;
};

// The switches, one every 20 to 50 ms, as the scheduler's synchronised calls
// would bring them; the window's idle handler takes each.
Switches Run(TFormMain& form, const std::vector<std::string>& songs, int count)
{
    std::mt19937 random(28);
    std::uniform_int_distribution<int> gap(ShortestGapMs, LongestGapMs);
    bench::StallMeter stalls(StallGoalMs);
    QElapsedTimer clock;
    clock.start();
    stalls.Start();
    int done = 0;
    QTimer next;
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, [&] {
        const std::size_t category = static_cast<std::size_t>(done) % (songs.size() + 1);
        if (category < songs.size())
            form.ShowMusic(true, songs[category]);
        else
            form.ShowMusic(false, songs.back()); // the category without a song
        if (++done < count) next.start(gap(random));
    });
    next.start(gap(random));
    // With the sound off the idle handler leaves the last change for later.
    bench::RunUntil([&] { return done == count && (form.Muted || !form.MusicChanged); },
                    count * LongestGapMs + AnswerMs);
    return {stalls.Stop(), static_cast<double>(clock.elapsed()) / 1000};
}

// The window answers a synchronised call from another thread and a click on
// its mute switch.
bool WindowAnswers(TFormMain& form)
{
    std::atomic<bool> called{false};
    std::thread worker([&] { platform::Thread::Synchronize([&] { called = true; }); });
    const bool synchronised = bench::RunUntil([&] { return called.load(); }, AnswerMs);
    if (!synchronised) {
        std::fprintf(stderr, "the window did not take a synchronised call\n");
        std::fflush(nullptr);
        ::_exit(1); // the worker waits for the window for good
    }
    worker.join();
    const bool muted = form.Muted;
    const QPointF at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, form.PathSound->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, form.PathSound->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.PathSound, &press);
    QApplication::sendEvent(form.PathSound, &release);
    const bool clicked = form.Muted != muted;
    if (clicked) form.PathSoundClick(); // back as it was
    return clicked;
}

// The sound server's process, from the pid file in the runtime folder
// `runtime`; 0 when it cannot be read.
pid_t SoundServerPid(const fs::path& runtime)
{
    std::ifstream file(runtime / "pulse" / "pid");
    long pid = 0;
    return file >> pid && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// True once the process `pid` has ended; one that waits to be reaped
// (a zombie) has ended too: it touches no file any more.
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t state = line.rfind(')');
    return state == std::string::npos || state + 2 >= line.size() || line[state + 2] == 'Z' ||
           line[state + 2] == 'X';
}

// Stops the sound server and waits until it has ended: `pulseaudio --kill`
// only signals it, and while it shuts down it makes its runtime folder anew
// (parents included) to remove its pid file there, after the run's folder
// may already have gone.
void StopSoundServer(const fs::path& runtime)
{
    const pid_t server = SoundServerPid(runtime);
    RunsWell({"pulseaudio", "--kill"});
    if (server != 0 && !bench::RunUntil([server] { return Ended(server); }, AnswerMs))
        std::fprintf(stderr, "the sound server (process %d) has not ended\n", static_cast<int>(server));
}

// One run in the folder `root`, which the caller removes.
int RunOnce(const fs::path& root, bool soundServer, int count)
{
    const std::string app = (root / "app").string() + "/";
    const std::string cache = app + "mirvexcache/";
    bench::UseOffscreenSession(root);
    fs::create_directories(cache);
    bool serverStarted = false;
    if (soundServer) {
        const testsupport::ProgramRun run = testsupport::RunProgram({"pulseaudio", "--start", "--exit-idle-time=-1"});
        serverStarted = run.Error.empty() && run.ExitStatus == 0;
        if (!serverStarted) {
            std::printf("with a sound server: not measured: %s\n",
                        run.Error.empty() ? "pulseaudio did not start" : ("no pulseaudio: " + run.Error).c_str());
            return 0;
        }
    }
    std::vector<std::string> songs;
    for (const char* name : {"shanshui.mp3", "yejing.mp3", "mao.mp3"}) {
        songs.push_back(cache + name);
        testsupport::MakeSong(songs.back(), 3.0, 300 + 110 * static_cast<int>(songs.size()));
    }

    int argc = 1;
    char name[] = "MusicSwitchBench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    platform::UiThread::Install();
    AppFolder = app;
    fs::current_path(app);
    auto& opened = *new OpenCounter; // player threads may still call it at exit
    platform::MusicThread::SetOpenHook(&opened);

    FormMainServices services = FormMainServices::Defaults();
    services.FindDataDrive = [app] { return app; }; // the cache folder: <app>/mirvexcache/
    services.StartCatalogueDownload = [](TFormMain*, const std::string&, const std::string&, bool) {};
    services.NewScheduler = [](TFormMain*) { return static_cast<ScheduleThread*>(nullptr); };
    services.NewUdpClient = [](TFormMain*) { return static_cast<UdpClientThread*>(nullptr); };
    services.StartUpdateCheck = [](TFormMain*) {};
    int status = 0;
    {
        TFormMain form(services);
        form.show();
        if (!bench::RunUntil([&] { return form.StartedUp(); }, AnswerMs) || CacheFolder != cache) {
            std::fprintf(stderr, "the window did not start up with the cache folder %s\n", cache.c_str());
            return 1;
        }
        const char* mode = soundServer ? "with a sound server" : "without a sound server";

        form.Muted = true;
        const Switches baseline = Run(form, songs, count);
        const bool baselineAnswered = WindowAnswers(form);
        form.Muted = false;
        const Switches music = Run(form, songs, count);
        const bool answered = WindowAnswers(form);
        // The last switch leaves a song or none; either way the player
        // answers it.
        form.ShowMusic(true, songs[0]);
        form.ApplicationEvents1Idle();
        const bool playerAnswered =
            form.MusicWnd && bench::RunUntil([&] { return form.MusicWnd->Answered(); }, AnswerMs);

        const auto& on = music.stalls;
        const auto& off = baseline.stalls;
        std::printf("%s: %d switches at %d-%d ms in %.1f s: longest UI stall %.1f ms at %.0f ms (of it "
                    "waiting for a core %.1f ms; longest without the waits %.1f ms), %d over %.0f ms (goal: at most %.0f ms); "
                    "sound off (baseline): %.1f ms (waiting %.1f ms; without the waits %.1f ms), %d over; "
                    "ratio %.2f x, without the waits %.2f x\n",
                    mode, count, ShortestGapMs, LongestGapMs, music.seconds, on.longestMs, on.longestAtMs,
                    on.longestWaitingMs,
                    on.longestOwnMs, on.overGoal, StallGoalMs, StallGoalMs, off.longestMs, off.longestWaitingMs,
                    off.longestOwnMs, off.overGoal, on.longestMs / std::max(off.longestMs, 0.001),
                    on.longestOwnMs / std::max(off.longestOwnMs, 0.001));
        std::printf("%s: the back end opened %d songs (at most one every %lld ms), player threads left "
                    "behind: %d; the window answered after each run: %s, the player: %s\n",
                    mode, opened.count.load(), static_cast<long long>(platform::MusicThread::MinSongTime.count()),
                    platform::MusicPlayer::Hanging(), baselineAnswered && answered ? "yes" : "NO",
                    playerAnswered ? "yes" : "NO");
        if (!baselineAnswered || !answered || !playerAnswered) status = 1;
        form.MusicWnd.reset();
        bench::RunUntil(platform::MusicPlayer::Quiet, AnswerMs);
    }
    std::fflush(nullptr);
    if (serverStarted) StopSoundServer(root / "runtime");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = SwitchCount(argc, argv);
    if (argc > 4 && std::strcmp(argv[2], "--run") == 0)
        return RunOnce(argv[4], std::strcmp(argv[3], "server") == 0, count);

    // Each mode in a process of its own: the media libraries find (or miss)
    // the sound server once per process. The folder goes once both
    // processes have ended, with whatever the media libraries made in it.
    const std::string self = fs::read_symlink("/proc/self/exe");
    const fs::path root = fs::temp_directory_path() / ("mirvex-music-bench-" + std::to_string(::getpid()));
    const bool without = RunsWell({self, std::to_string(count), "--run", "none", root / "none"});
    const bool with = RunsWell({self, std::to_string(count), "--run", "server", root / "server"});
    std::error_code error;
    fs::remove_all(root, error);
    if (error) std::fprintf(stderr, "%s not removed: %s\n", root.c_str(), error.message().c_str());
    return without && with ? 0 : 1;
}
