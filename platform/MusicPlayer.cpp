#include "MusicPlayer.h"

#include "Files.h"
#include "Log.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>

namespace platform {

std::unique_ptr<MusicPlayer> MusicPlayer::Open(const std::string& file)
{
    if (!files::FileExists(file)) {
        qCWarning(log::Music()) << "no player: the song file" << log::Escaped(file) << "does not exist";
        return nullptr;
    }
    return std::unique_ptr<MusicPlayer>(new MusicPlayer(files::Resolve(file)));
}

MusicPlayer::MusicPlayer(const std::string& file)
    : file_(file), output_(new QAudioOutput(this)), player_(new QMediaPlayer(this))
{
    player_->setAudioOutput(output_);
    player_->setLoops(1);
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& message) {
                // Reported once: the back end may repeat itself while it gives up.
                if (failed_) return;
                failed_ = true;
                qCWarning(log::Music()) << "cannot play" << log::Escaped(file_) << ":" << log::Escaped(message);
                player_->stop();
            });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_)));
}

MusicPlayer::~MusicPlayer()
{
    // Stopped before the children go, so the back end lets go of the output
    // while both still exist.
    player_->stop();
    player_->setSource(QUrl());
}

void MusicPlayer::Play()
{
    if (!failed_) player_->play();
}

void MusicPlayer::SetVolume(int volume)
{
    output_->setVolume(static_cast<float>(std::clamp(volume, 0, FullVolume)) / FullVolume);
}

double MusicPlayer::OutputVolume() const
{
    return output_->volume();
}

bool MusicPlayer::IsPlaying() const
{
    return player_->playbackState() == QMediaPlayer::PlayingState;
}

qint64 MusicPlayer::Position() const
{
    return player_->position();
}

} // namespace platform
