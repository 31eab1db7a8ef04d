#include "ThumbnailLoader.h"

#include "platform/HandOver.h"
#include "platform/Log.h"

#include <QImageReader>

#include <algorithm>
#include <functional>
#include <thread>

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

// Their addresses name the hand-overs of a task to the pool and of its result
// back to the loader's thread (see platform/HandOver.h).
const char TaskHandOver = 0;
const char ResultHandOver = 0;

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

ThumbnailLoader::ThumbnailLoader(QObject* parent, int threads)
    : QObject(parent), epoch_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    pool_.setMaxThreadCount(threads > 0 ? threads : DefaultThreads());
    // Idle threads end soon; a strip that is not being filled holds none.
    pool_.setExpiryTimeout(2000);
}

ThumbnailLoader::~ThumbnailLoader()
{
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
    auto shared = epoch_;
    // Qt's pool and event queue pass the task and its result on out of
    // ThreadSanitizer's sight, so both hand-overs are marked; each only once
    // its data is written whole: the task before it goes to the pool, the
    // result in a queued call whose values Qt copies.
    std::function<void()> task = [this, shared, epoch, key, path, box] {
        platform::handover::Acquire(&TaskHandOver);
        if (shared->load() != epoch) return;
        GiveWayToTheUiThread();
        const QImage image = Decode(path, box);
        if (shared->load() != epoch) return;
        // The loader outlives every running decode (its destructor waits),
        // and a queued call to an object that has gone is dropped.
        platform::handover::Release(&ResultHandOver);
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection, Q_ARG(quint64, key),
                                  Q_ARG(QImage, image), Q_ARG(quint64, epoch));
    };
    platform::handover::Release(&TaskHandOver);
    pool_.start(std::move(task));
}

void ThumbnailLoader::Deliver(quint64 key, const QImage& image, quint64 epoch)
{
    platform::handover::Acquire(&ResultHandOver);
    if (epoch_->load() == epoch) emit Ready(key, image);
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
