// The thumbnail loader's hand-over of decoded pictures to the UI thread: in
// batches, without the pictures of cancelled requests, and safely after the
// loader has gone. A threading test: CI runs it again under ThreadSanitizer.
#include "FormFixture.h"
#include "PictureFiles.h"

#include "platform/UiThread.h"
#include "platform/vg/ThumbnailLoader.h"

#include <QColor>

#include <algorithm>
#include <memory>
#include <vector>

using guitest::RunLoopUntil;
using guitest::WritePicture;
using testsupport::TempDir;
using vg::ThumbnailLoader;

namespace {

constexpr int WaitMs = 30000; // a failure guard only

QColor Colour(std::uint64_t key)
{
    return QColor::fromHsv(static_cast<int>(key * 17 % 360), 200, 200);
}

class Loader : public ::testing::Test {
protected:
    Loader()
    {
        QObject::connect(loader.get(), &ThumbnailLoader::Ready,
                         [this](const std::vector<ThumbnailLoader::Result>& results) { batches.push_back(results); });
    }

    // Requests pictures for keys first..last, each its own colour.
    void RequestPictures(std::uint64_t first, std::uint64_t last)
    {
        for (std::uint64_t key = first; key <= last; ++key) {
            const std::string path = folder / ("p" + std::to_string(key) + ".png");
            WritePicture(path, Colour(key));
            loader->Request(key, QString::fromStdString(path), QSize(32, 32));
        }
    }

    std::vector<std::uint64_t> DeliveredKeys() const
    {
        std::vector<std::uint64_t> keys;
        for (const auto& batch : batches)
            for (const auto& result : batch) keys.push_back(result.Key);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    TempDir folder;
    std::unique_ptr<ThumbnailLoader> loader = std::make_unique<ThumbnailLoader>(nullptr, 4);
    std::vector<std::vector<ThumbnailLoader::Result>> batches;
};

} // namespace

TEST_F(Loader, PicturesFinishedBeforeTheUiThreadTurnsComeInOneBatch)
{
    RequestPictures(1, 12);
    ASSERT_TRUE(loader->WaitForDecodes(WaitMs));
    ASSERT_TRUE(RunLoopUntil([&] { return !batches.empty(); }));
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(DeliveredKeys(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    for (const auto& result : batches.front()) {
        ASSERT_FALSE(result.Image.isNull()) << result.Key;
        EXPECT_EQ(result.Image.pixel(1, 1), Colour(result.Key).rgb()) << result.Key;
    }

    // Later pictures come in a batch of their own.
    RequestPictures(13, 15);
    ASSERT_TRUE(loader->WaitForDecodes(WaitMs));
    ASSERT_TRUE(RunLoopUntil([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[1].size(), 3u);
}

TEST_F(Loader, PicturesOfCancelledRequestsAreNotHandedOver)
{
    // Decoded and waiting for the UI thread when the cancel comes.
    RequestPictures(1, 6);
    ASSERT_TRUE(loader->WaitForDecodes(WaitMs));
    loader->CancelAll();
    RequestPictures(7, 8);
    ASSERT_TRUE(loader->WaitForDecodes(WaitMs));
    ASSERT_TRUE(RunLoopUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(DeliveredKeys(), (std::vector<std::uint64_t>{7, 8}));
}

TEST_F(Loader, PicturesOnTheirWayWhenTheLoaderGoesAreDropped)
{
    RequestPictures(1, 6);
    ASSERT_TRUE(loader->WaitForDecodes(WaitMs));
    loader.reset();
    // The hand-over already posted runs first and finds no loader.
    bool later = false;
    platform::UiThread::Post([&] { later = true; });
    ASSERT_TRUE(RunLoopUntil([&] { return later; }));
    EXPECT_TRUE(batches.empty());
}
