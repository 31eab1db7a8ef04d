// The background song player: one song file, played once from its start on
// the default audio output, with nothing shown. Built on Qt Multimedia; the
// program and its tests run it on the GStreamer back end.
//
// A player lives on the UI thread. Destroying it stops the song at once and
// releases the file and the audio output. A file that the back end cannot
// decode ends quietly: one line in the music log, and the player stays silent
// until it is destroyed.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class QAudioOutput;
class QMediaPlayer;

namespace platform {

class MusicPlayer : public QObject {
    Q_OBJECT
public:
    // The normal level of SetVolume: the output's full volume.
    static constexpr int FullVolume = 1000;

    // A player on the song file `file`, not playing yet; nullptr when the file
    // does not exist (a line in the music log says so).
    static std::unique_ptr<MusicPlayer> Open(const std::string& file);
    ~MusicPlayer() override;

    // Plays the song from its current position (the start, for a new player)
    // to its end, once.
    void Play();
    // The volume on the scale 0 to FullVolume, mapped linearly onto the
    // output; values outside the scale are taken as its nearer end. Takes
    // effect at once, also while the song plays.
    void SetVolume(int volume);

    // The output's volume, 0.0 to 1.0.
    double OutputVolume() const;
    // True while the song plays.
    bool IsPlaying() const;
    // The playing position in milliseconds.
    qint64 Position() const;
    // True once the back end has reported that it cannot play the file.
    bool Failed() const { return failed_; }

private:
    explicit MusicPlayer(const std::string& file);

    std::string file_;
    QAudioOutput* output_;
    QMediaPlayer* player_;
    bool failed_ = false;
};

} // namespace platform
