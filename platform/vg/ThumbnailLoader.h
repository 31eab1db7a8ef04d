// Decodes small pictures of image files on a pool of background threads, so
// that the thread that asks for them never waits for a decode; the pool's
// threads run at a lower priority, so they never keep that thread waiting
// for a core either.
//
// Each request names a key of the caller's choosing, a file and the box the
// small picture must fit; `Ready` reports the results on the loader's own
// thread (the UI thread), with a null image for a file that could not be
// read. Results come in batches: whatever has been decoded since the last
// batch, handed over in one call, so that a full pool costs the UI thread
// one turn of its loop however many pictures it finishes meanwhile. JPEG
// files are decoded at a reduced scale straight from the file.
//
// `CancelAll` drops the requests not yet started and the results of every
// earlier request; the destructor waits only for the decodes in progress.
// Needs platform::UiThread installed: the batches go through its queue.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vg {

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::uint64_t Key;
        QImage Image;
    };

    // `threads` 0 chooses one less than the machine's cores (at least one).
    explicit ThumbnailLoader(QObject* parent, int threads = 0);
    ~ThumbnailLoader() override;

    void Request(std::uint64_t key, const QString& path, QSize box);
    void CancelAll();
    int ThreadCount() const { return pool_.maxThreadCount(); }
    // Waits, without running this thread's events, until no decode is queued
    // or running (results may still be on their way); false after
    // `timeoutMs`. For tests that need the pool's work done.
    bool WaitForDecodes(int timeoutMs) { return pool_.waitForDone(timeoutMs); }

    // The decode itself, also usable on its own: the picture scaled to fit
    // `box` (aspect kept), or a null image when it cannot be read.
    static QImage Decode(const QString& path, QSize box);

signals:
    // The results finished since the last batch, in the order they finished.
    void Ready(const std::vector<vg::ThumbnailLoader::Result>& results);

private:
    struct Finished;
    static void HandOver(const std::shared_ptr<Finished>& finished, std::uint64_t epoch, Result result);
    static void TakeOver(const std::shared_ptr<Finished>& finished);

    QThreadPool pool_;
    // Bumped by CancelAll: work of an older epoch is skipped and its result
    // dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
    // The decoded pictures on their way to this thread.
    std::shared_ptr<Finished> finished_;
};

} // namespace vg
