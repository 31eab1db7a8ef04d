#include "MusicThread.h"

#include "HandOver.h"
#include "Log.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

std::atomic<MusicThread::OpenHook*> gOpenHook{nullptr};

QEvent::Type WakeEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// Lives on the player thread and is the only code that calls the media
// players and their audio outputs. The thread's lock is never held while
// they are called, so a back end that hangs holds up nobody but this thread.
class MusicThread::BackEnd : public QObject {
public:
    explicit BackEnd(MusicThread& owner);

    // Brings the back end to the latest request.
    void TakeRequest();

protected:
    bool event(QEvent* event) override;

private:
    // One song's media player and its output: a media player serves one
    // song, from its start.
    struct Media {
        QAudioOutput Output;
        QMediaPlayer Player;
        Media() { Player.setAudioOutput(&Output); }
        // Stopped before the members go, so the back end lets go of the
        // output while both still exist.
        ~Media()
        {
            Player.stop();
            Player.setSource(QUrl());
        }
    };

    void ChangeSong(const Request& want);
    void Failed(const QString& message);
    void Publish(std::uint64_t done);
    bool Loading() const;
    void DropMedia();
    void TellStopping() const;
    Request Requested() const;
    bool Abandoned() const;
    void End();

    MusicThread& owner_;
    std::unique_ptr<Media> media_; // none while no song is held
    QTimer settle_;                // the wait until the next song change may come
    QElapsedTimer sinceChange_;
    std::uint64_t song_ = 0;
    std::string file_;
    bool playAsked_ = false;
    bool started_ = false;
    bool failed_ = false;
    int volume_ = -1;
};

MusicThread::BackEnd::BackEnd(MusicThread& owner) : owner_(owner)
{
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &BackEnd::TakeRequest);
}

bool MusicThread::BackEnd::event(QEvent* event)
{
    // A wake came through Qt's event queue (see Wake).
    handover::Acquire(this);
    if (event->type() != WakeEvent()) return QObject::event(event);
    TakeRequest();
    return true;
}

void MusicThread::BackEnd::TakeRequest()
{
    Request want;
    std::uint64_t posted = 0;
    bool abandoned = false;
    {
        std::lock_guard lock(owner_.lock_);
        owner_.wakePending_ = false;
        want = owner_.request_;
        posted = owner_.posted_;
        abandoned = owner_.abandoned_;
    }
    if (abandoned) {
        End();
        return;
    }
    if (want.Volume != volume_) {
        volume_ = want.Volume;
        if (media_) media_->Output.setVolume(static_cast<float>(volume_) / FullVolume);
    }
    if (want.Song != song_) {
        // A song still loading is left alone until it has loaded (see
        // Loading). Then the old song goes silent at once, and the back end
        // takes the new one when the last change is old enough.
        if (Loading()) {
            Publish(0);
            return;
        }
        if (media_) {
            TellStopping();
            media_->Player.stop();
        }
        const qint64 since = sinceChange_.isValid() ? sinceChange_.elapsed() : MinSongTime.count();
        if (since < MinSongTime.count()) {
            settle_.start(static_cast<int>(MinSongTime.count() - since));
            Publish(0);
            return;
        }
        ChangeSong(want);
        // The back end may have taken so long that the thread was given up,
        // or that another song is wanted by now (its wake is on the way).
        if (Abandoned()) {
            End();
            return;
        }
        if (Requested().Song != song_) {
            Publish(0);
            return;
        }
    }
    if (want.Play && media_ && !playAsked_ && !failed_ && !Loading()) {
        playAsked_ = true;
        media_->Player.play();
    }
    Publish(posted);
}

void MusicThread::BackEnd::ChangeSong(const Request& want)
{
    song_ = want.Song;
    file_ = want.File;
    playAsked_ = started_ = failed_ = false;
    sinceChange_.start();
    DropMedia();
    if (song_ == 0) return;
    if (OpenHook* hook = gOpenHook.load()) hook->Opening(file_);
    media_ = std::make_unique<Media>();
    QMediaPlayer& player = media_->Player;
    player.setLoops(1);
    media_->Output.setVolume(static_cast<float>(volume_) / FullVolume);
    connect(&player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& message) { Failed(message); });
    // What waited for the song to load goes on.
    // Queued: the media player may report from inside a call of this
    // thread's, which must not take a request in the middle of another.
    connect(&player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia)
            QMetaObject::invokeMethod(this, &BackEnd::TakeRequest, Qt::QueuedConnection);
    });
    connect(&player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState) started_ = true;
        Publish(0);
    });
    player.setSource(QUrl::fromLocalFile(QString::fromStdString(file_)));
}

void MusicThread::BackEnd::Failed(const QString& message)
{
    // Reported once: the back end may repeat itself while it gives up.
    if (failed_ || !media_) return;
    failed_ = true;
    qCWarning(log::Music) << "cannot play" << log::Escaped(file_) << ":" << log::Escaped(message);
    // The back end reports a song that cannot load while it still counts as
    // loading: it is not stopped then (see Loading). A failed song never
    // plays, and it goes with the next change once the back end has given
    // up on it.
    if (!Loading()) {
        TellStopping();
        media_->Player.stop();
    }
    Publish(0);
}

// The back end is asked before the lock is taken: it may take its time.
void MusicThread::BackEnd::Publish(std::uint64_t done)
{
    Report now;
    now.Song = song_;
    now.Started = started_;
    now.OutputVolume = media_ ? media_->Output.volume() : static_cast<double>(volume_) / FullVolume;
    std::lock_guard lock(owner_.lock_);
    now.Done = std::max(done, owner_.report_.Done);
    now.FailedSong = failed_ ? song_ : owner_.report_.FailedSong;
    owner_.report_ = now;
}

// While a song loads, the back end's streaming threads connect its output
// under a lock of the media player's; a play, stop or change of song on this
// thread meanwhile can wait on them while they wait on it, for good. So a
// loading song is neither played nor stopped nor replaced until it has
// loaded (or failed to).
bool MusicThread::BackEnd::Loading() const
{
    return media_ && media_->Player.mediaStatus() == QMediaPlayer::LoadingMedia;
}

MusicThread::Request MusicThread::BackEnd::Requested() const
{
    return owner_.Requested();
}

bool MusicThread::BackEnd::Abandoned() const
{
    std::lock_guard lock(owner_.lock_);
    return owner_.abandoned_;
}

// The old song's media player says nothing more while it goes.
void MusicThread::BackEnd::DropMedia()
{
    if (!media_) return;
    TellStopping();
    media_->Player.disconnect(this);
    media_.reset();
}

void MusicThread::BackEnd::TellStopping() const
{
    if (OpenHook* hook = gOpenHook.load()) hook->Stopping(file_, Loading());
}

// A thread given up on may come back while its song still loads (a slow
// drive looks like a hang to the watchdog): letting go of the media player
// then would stop it while loading (see Loading). The thread stays until the
// song has loaded or failed to; the media player's status change brings
// TakeRequest, and with it End, back.
void MusicThread::BackEnd::End()
{
    if (Loading()) return;
    DropMedia();
    owner_.quit();
}

void MusicThread::SetOpenHook(OpenHook* hook)
{
    gOpenHook = hook;
}

MusicThread::MusicThread()
{
    start();
}

std::uint64_t MusicThread::Post(const std::function<void(Request&)>& change)
{
    std::lock_guard lock(lock_);
    change(request_);
    ++posted_;
    Wake();
    return posted_;
}

MusicThread::Request MusicThread::Requested() const
{
    std::lock_guard lock(lock_);
    return request_;
}

std::uint64_t MusicThread::LastPosted() const
{
    std::lock_guard lock(lock_);
    return posted_;
}

MusicThread::Report MusicThread::Reported() const
{
    std::lock_guard lock(lock_);
    return report_;
}

void MusicThread::Abandon()
{
    std::lock_guard lock(lock_);
    abandoned_ = true;
    Wake();
}

// Called with the lock held. One wake is enough however many requests come
// before the thread takes them: it takes only the latest.
void MusicThread::Wake()
{
    if (wakePending_ || !backEnd_) return;
    wakePending_ = true;
    auto* wake = new QEvent(WakeEvent());
    handover::Release(backEnd_);
    QCoreApplication::postEvent(backEnd_, wake);
}

void MusicThread::run()
{
    {
        BackEnd backEnd(*this);
        {
            std::lock_guard lock(lock_);
            backEnd_ = &backEnd;
            wakePending_ = true;
        }
        // What was asked before the back end was there.
        backEnd.TakeRequest();
        exec();
        // No wake may reach the back end once it is gone.
        std::lock_guard lock(lock_);
        backEnd_ = nullptr;
    }
    // The thread is done with the object (the back end's last signals
    // included); whoever frees it after finished() acquires this.
    handover::Release(this);
}

} // namespace platform
