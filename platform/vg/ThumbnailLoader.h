// Decodes small pictures of image files on a pool of background threads, so
// that the thread that asks for them never waits for a decode; the pool's
// threads run at a lower priority, so they never keep that thread waiting
// for a core either.
//
// Each request names a key of the caller's choosing, a file and the box the
// small picture must fit; `Ready` reports the result on the loader's own
// thread (the UI thread), with a null image when the file could not be read.
// JPEG files are decoded at a reduced scale straight from the file.
//
// `CancelAll` drops the requests not yet started and the results of every
// earlier request; the destructor waits only for the decodes in progress.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vg {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // `threads` 0 chooses one less than the machine's cores (at least one).
    explicit ThumbnailLoader(QObject* parent, int threads = 0);
    ~ThumbnailLoader() override;

    void Request(std::uint64_t key, const QString& path, QSize box);
    void CancelAll();
    int ThreadCount() const { return pool_.maxThreadCount(); }

    // The decode itself, also usable on its own: the picture scaled to fit
    // `box` (aspect kept), or a null image when it cannot be read.
    static QImage Decode(const QString& path, QSize box);

signals:
    void Ready(std::uint64_t key, const QImage& image);

private:
    // The end of a decode, queued to the loader's thread.
    Q_INVOKABLE void Deliver(quint64 key, const QImage& image, quint64 epoch);

    QThreadPool pool_;
    // Bumped by CancelAll: work of an older epoch is skipped and its result
    // dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
};

} // namespace vg
