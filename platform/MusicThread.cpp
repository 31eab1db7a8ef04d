#include "MusicThread.h"

#include "Log.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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
// player and the audio output. The thread's lock is never held while they
// are called, so a back end that hangs holds up nobody but this thread.
class MusicThread::BackEnd : public QObject {
public:
    explicit BackEnd(MusicThread& owner);
    ~BackEnd() override;

    // Brings the back end to the latest request.
    void TakeRequest();

protected:
    bool event(QEvent* event) override;

private:
    void ChangeSong(const Request& want);
    void Failed(const QString& message);
    void Publish(std::uint64_t done);
    Request Requested() const;
    bool Abandoned() const;
    void End();

    MusicThread& owner_;
    QAudioOutput output_;
    QMediaPlayer player_;
    QTimer settle_;            // the wait until the next song change may come
    QElapsedTimer sinceChange_;
    std::uint64_t song_ = 0;
    std::string file_;
    bool started_ = false;
    bool failed_ = false;
    int volume_ = -1;
};

MusicThread::BackEnd::BackEnd(MusicThread& owner) : owner_(owner)
{
    player_.setAudioOutput(&output_);
    player_.setLoops(1);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &BackEnd::TakeRequest);
    connect(&player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& message) { Failed(message); });
    connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this] { Publish(0); });
    connect(&player_, &QMediaPlayer::positionChanged, this, [this] { Publish(0); });
}

MusicThread::BackEnd::~BackEnd()
{
    // Stopped before the members go, so the back end lets go of the output
    // while both still exist.
    player_.stop();
    player_.setSource(QUrl());
}

bool MusicThread::BackEnd::event(QEvent* event)
{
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
        output_.setVolume(static_cast<float>(volume_) / FullVolume);
    }
    if (want.Song != song_) {
        // The old song goes silent at once; the back end takes the new one
        // when the last change is old enough.
        if (player_.playbackState() != QMediaPlayer::StoppedState) player_.stop();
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
    if (want.Play && song_ != 0 && !started_ && !failed_) {
        started_ = true;
        player_.play();
    }
    Publish(posted);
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

void MusicThread::BackEnd::ChangeSong(const Request& want)
{
    song_ = want.Song;
    file_ = want.File;
    started_ = false;
    failed_ = false;
    sinceChange_.start();
    if (song_ == 0) {
        player_.setSource(QUrl());
        return;
    }
    if (OpenHook* hook = gOpenHook.load()) hook->Opening(file_);
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(file_)));
}

void MusicThread::BackEnd::Failed(const QString& message)
{
    // Reported once: the back end may repeat itself while it gives up.
    if (failed_ || song_ == 0) return;
    failed_ = true;
    qCWarning(log::Music()) << "cannot play" << log::Escaped(file_) << ":" << log::Escaped(message);
    player_.stop();
    Publish(0);
}

// The back end is asked before the lock is taken: it may take its time.
void MusicThread::BackEnd::Publish(std::uint64_t done)
{
    Report now;
    now.Song = song_;
    now.Playing = player_.playbackState() == QMediaPlayer::PlayingState;
    now.Position = player_.position();
    now.OutputVolume = volume_ < 0 ? -1 : output_.volume();
    std::lock_guard lock(owner_.lock_);
    now.Done = std::max(done, owner_.report_.Done);
    now.FailedSong = failed_ ? song_ : owner_.report_.FailedSong;
    owner_.report_ = now;
}

void MusicThread::BackEnd::End()
{
    player_.stop();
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
    QCoreApplication::postEvent(backEnd_, new QEvent(WakeEvent()));
}

void MusicThread::run()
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
    // No wake may reach the back end once it is gone; the lock goes before
    // the back end does.
    std::lock_guard lock(lock_);
    backEnd_ = nullptr;
}

} // namespace platform
