#include "MusicPlayer.h"

#include "Files.h"
#include "HandOver.h"
#include "Log.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The UI thread's side of the player threads: the one that takes new songs,
// those left behind, and the watch over the answers. Never destroyed: player
// threads still running at exit signal it.
class PlayerThreads {
public:
    PlayerThreads()
    {
        watch_.setSingleShot(true);
        QObject::connect(&watch_, &QTimer::timeout, [this] { Check(); });
    }

    // The thread for a new song; nullptr while too many threads hang.
    std::shared_ptr<MusicThread> ForNewSong()
    {
        if (current_) return current_;
        if (static_cast<int>(hanging_.size()) >= MusicPlayer::MaxHanging) return nullptr;
        // Freed only after its thread has ended (see Ended).
        current_ = std::shared_ptr<MusicThread>(new MusicThread, [](MusicThread* t) {
            handover::Acquire(t);
            t->deleteLater();
        });
        QObject::connect(current_.get(), &QThread::finished, &watch_,
                         [this, ended = current_.get()] { Ended(ended); });
        return current_;
    }

    // A request went to `thread`: it is to be carried out within the bound.
    void Posted(const std::shared_ptr<MusicThread>& thread, std::uint64_t request)
    {
        if (thread != current_) return;
        // An older request still outstanding keeps its own, earlier limit.
        if (watch_.isActive() && current_->Reported().Done < watched_) return;
        watched_ = request;
        watch_.start(bound_);
    }

    int Hanging() const { return static_cast<int>(hanging_.size()); }
    bool Quiet() const
    {
        if (!hanging_.empty()) return false;
        if (!current_) return true;
        const MusicThread::Report report = current_->Reported();
        return report.Done >= current_->LastPosted() && report.Song == 0;
    }
    // The request watched now gets the new bound, counted from now.
    void SetBound(std::chrono::milliseconds bound)
    {
        bound_ = bound;
        if (watch_.isActive()) watch_.start(bound_);
    }

private:
    // The request watched is at least one bound old: carried out, the
    // latest one is watched next, if it is not done yet.
    void Check()
    {
        if (!current_) return;
        const std::uint64_t done = current_->Reported().Done;
        if (done >= watched_) {
            const std::uint64_t latest = current_->LastPosted();
            if (latest > done) {
                watched_ = latest;
                watch_.start(bound_);
            }
            return;
        }
        const std::string song = current_->Requested().File;
        if (song.empty())
            qCWarning(log::Music) << "the song player has not answered for" << bound_.count() << "ms: left behind";
        else
            qCWarning(log::Music) << "the song player has not answered for" << bound_.count()
                                    << "ms: left behind, the song" << log::Escaped(song) << "stays silent";
        current_->Abandon();
        hanging_.push_back(std::move(current_));
        current_.reset();
    }

    // A thread has ended: one left behind came back and freed its back end.
    void Ended(const MusicThread* thread)
    {
        std::erase_if(hanging_, [thread](const auto& t) { return t.get() == thread; });
        if (current_.get() == thread) current_.reset();
    }

    std::shared_ptr<MusicThread> current_;
    std::vector<std::shared_ptr<MusicThread>> hanging_;
    QTimer watch_;
    std::uint64_t watched_ = 0;
    std::chrono::milliseconds bound_ = MusicPlayer::AnswerBound;
};

PlayerThreads& Threads()
{
    static PlayerThreads& threads = *new PlayerThreads;
    return threads;
}

} // namespace

std::unique_ptr<MusicPlayer> MusicPlayer::Open(const std::string& file)
{
    if (!files::FileExists(file)) {
        qCWarning(log::Music) << "no player: the song file" << log::Escaped(file) << "does not exist";
        return nullptr;
    }
    std::shared_ptr<MusicThread> thread = Threads().ForNewSong();
    if (!thread) {
        qCWarning(log::Music) << "no player for" << log::Escaped(file) << ":" << Threads().Hanging()
                                << "song players left behind still hang";
        return nullptr;
    }
    static std::uint64_t songs = 0;
    std::unique_ptr<MusicPlayer> player(new MusicPlayer(std::move(thread), ++songs));
    player->Post([song = player->song_, resolved = files::Resolve(file)](MusicThread::Request& r) {
        r.Song = song;
        r.File = resolved;
        r.Play = false;
    });
    return player;
}

MusicPlayer::MusicPlayer(std::shared_ptr<MusicThread> thread, std::uint64_t song)
    : thread_(std::move(thread)), song_(song)
{
}

MusicPlayer::~MusicPlayer()
{
    Post([song = song_](MusicThread::Request& r) {
        if (r.Song != song) return;
        r.Song = 0;
        r.File.clear();
        r.Play = false;
    });
}

void MusicPlayer::Play()
{
    Post([song = song_](MusicThread::Request& r) {
        if (r.Song == song) r.Play = true;
    });
}

void MusicPlayer::SetVolume(int volume)
{
    Post([song = song_, volume = std::clamp(volume, 0, FullVolume)](MusicThread::Request& r) {
        if (r.Song == song) r.Volume = volume;
    });
}

void MusicPlayer::Post(const std::function<void(MusicThread::Request&)>& change)
{
    posted_ = thread_->Post(change);
    Threads().Posted(thread_, posted_);
}

bool MusicPlayer::Answered() const
{
    return thread_->Reported().Done >= posted_;
}

double MusicPlayer::OutputVolume() const
{
    return thread_->Reported().OutputVolume;
}

bool MusicPlayer::Started() const
{
    const MusicThread::Report report = thread_->Reported();
    return report.Song == song_ && report.Started;
}

bool MusicPlayer::Failed() const
{
    return thread_->Reported().FailedSong == song_;
}

int MusicPlayer::Hanging()
{
    return Threads().Hanging();
}

bool MusicPlayer::Quiet()
{
    return Threads().Quiet();
}

void MusicPlayer::SetAnswerBound(std::chrono::milliseconds bound)
{
    Threads().SetBound(bound);
}

} // namespace platform
