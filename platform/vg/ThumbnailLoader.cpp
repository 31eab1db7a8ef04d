#include "ThumbnailLoader.h"

#include "platform/HandOver.h"
#include "platform/Log.h"
#include "platform/UiThread.h"

#include <QImageReader>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace vg {

namespace {

int DefaultThreads()
{
    // One core stays free for the UI thread.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, cores - 1);
}

// Its address names the hand-over of a task to the pool (see
// platform/HandOver.h).
const char TaskHandOver = 0;

// How much the decoding threads give way to the rest of the process.
constexpr int DecoderNiceness = 10;

// The UI thread must not wait for a core while thumbnails decode: each
// decoding thread runs at a lower priority than the thread that started it
// (once per thread; Linux gives every thread its own niceness).
void GiveWayToTheUiThread()
{
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), ::getpriority(PRIO_PROCESS, 0) + DecoderNiceness);
}

} // namespace

// The decoded pictures on their way from the pool to the loader's thread.
// They pass under a standard mutex, so that ThreadSanitizer sees the
// hand-over as well as the program does, and one synchronised-call post
// (also under a standard mutex) wakes the loader's thread for all that
// gather until it takes them. Shared with the pool's tasks and the posted
// call, which may outlive the loader.
struct ThumbnailLoader::Finished {
    struct Entry {
        std::uint64_t Epoch;
        Result Picture;
    };
    std::mutex Lock;
    std::vector<Entry> Entries;  // under Lock
    bool TakeOverPosted = false; // under Lock
    // Read and written on the loader's thread only.
    ThumbnailLoader* Owner = nullptr;
};

ThumbnailLoader::ThumbnailLoader(QObject* parent, int threads)
    : QObject(parent), epoch_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      finished_(std::make_shared<Finished>())
{
    finished_->Owner = this;
    pool_.setMaxThreadCount(threads > 0 ? threads : DefaultThreads());
    // Idle threads end soon; a strip that is not being filled holds none.
    pool_.setExpiryTimeout(2000);
}

ThumbnailLoader::~ThumbnailLoader()
{
    finished_->Owner = nullptr;
    CancelAll();
    pool_.waitForDone();
}

void ThumbnailLoader::CancelAll()
{
    epoch_->fetch_add(1);
    pool_.clear();
}

void ThumbnailLoader::Request(std::uint64_t key, const QString& path, QSize box)
{
    const std::uint64_t epoch = epoch_->load();
    // Qt's pool passes the task on out of ThreadSanitizer's sight, so that
    // hand-over is marked, once the task is built whole; the result comes
    // back under a standard mutex, which it sees.
    std::function<void()> task = [shared = epoch_, finished = finished_, epoch, key, path, box] {
        platform::handover::Acquire(&TaskHandOver);
        if (shared->load() != epoch) return;
        GiveWayToTheUiThread();
        QImage image = Decode(path, box);
        if (shared->load() != epoch) return;
        HandOver(finished, epoch, {key, std::move(image)});
    };
    platform::handover::Release(&TaskHandOver);
    pool_.start(std::move(task));
}

// On a pool thread.
void ThumbnailLoader::HandOver(const std::shared_ptr<Finished>& finished, std::uint64_t epoch, Result result)
{
    bool post = false;
    {
        std::lock_guard lock(finished->Lock);
        finished->Entries.push_back({epoch, std::move(result)});
        post = !std::exchange(finished->TakeOverPosted, true);
    }
    if (post) platform::UiThread::Post([finished] { TakeOver(finished); });
}

// On the loader's thread: everything decoded since the last take-over, in
// one batch.
void ThumbnailLoader::TakeOver(const std::shared_ptr<Finished>& finished)
{
    std::vector<Finished::Entry> entries;
    {
        std::lock_guard lock(finished->Lock);
        entries.swap(finished->Entries);
        finished->TakeOverPosted = false;
    }
    ThumbnailLoader* self = finished->Owner;
    if (!self) return;
    const std::uint64_t epoch = self->epoch_->load();
    std::vector<Result> results;
    results.reserve(entries.size());
    for (Finished::Entry& entry : entries)
        if (entry.Epoch == epoch) results.push_back(std::move(entry.Picture));
    if (!results.empty()) emit self->Ready(results);
}

QImage ThumbnailLoader::Decode(const QString& path, QSize box)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !box.isEmpty() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(platform::log::Pictures) << "cannot read the picture" << platform::log::Escaped(path) << ":"
                                           << reader.errorString();
        return image;
    }
    // A picture turned by its orientation tag may no longer fit.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Small and cheap to draw: opaque pictures in 24-bit form.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB888);
}

} // namespace vg
