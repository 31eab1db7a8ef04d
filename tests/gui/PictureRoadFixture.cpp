/*
 * Extends FormTest to run the real picture path. The constructor makes the cache folder, names it
 * in the settings and shortens the HTTP time-outs. It also makes the first idle create a real
 * ScheduleThread, which the fixture keeps in scheduler. A test opens the window and starts
 * scheduler jobs through Click as a category press would, and can also run song workers. Helpers
 * serve content, build catalogue rows, and read the strip and the cache. The destructor stops the
 * scheduler before the window goes, then restores the time-outs and the global CacheFolder.
 */
#include "PictureRoadFixture.h"

#include "PictureFiles.h"

#include "platform/HttpClient.h"
#include "platform/Thread.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "shared/Globals.h"
#include "workers/GetMusicThread.h"
#include "workers/GetPicThread.h"

#include <algorithm>
#include <filesystem>

namespace guitest {

namespace {

constexpr auto StopTimeout = std::chrono::seconds(30);

// Short enough that a stalled transfer cannot outlast a test.
constexpr platform::HttpTimeouts TestTimeouts{std::chrono::milliseconds(5000),
                                              std::chrono::milliseconds(5000)};

} // namespace

// cache ends in a slash, so file names are appended to it directly, as CacheName does. CacheFolder
// is global, so its old value is saved here for the destructor.
PictureRoadTest::PictureRoadTest()
    : cache(cacheParent / "cache/"), ndata(app / "ndata.sqb"), adata(app / "adata.sqb"),
      oldCacheFolder_(CacheFolder)
{
    std::filesystem::create_directories(cache);
    // The window takes its cache folder from the settings.
    WriteSettings("[PATH]\nPIC=" + cache + "\n");
    platform::HttpClient::SetDefaultTimeouts(TestTimeouts);
    // Replaces FormTest's factory, which makes no scheduler.
    newScheduler = [this](TFormMain* window) {
        scheduler = platform::Thread::Create<ScheduleThread>(window);
        return scheduler;
    };
}

PictureRoadTest::~PictureRoadTest()
{
    // The scheduler is stopped and freed before the window it was made for is destroyed.
    StopScheduler();
    form.reset();
    platform::HttpClient::SetDefaultTimeouts(platform::HttpTimeouts{});
    CacheFolder = oldCacheFolder_;
}

void PictureRoadTest::OpenWindow()
{
    form = MakeForm();
    form->show();
    // The first idle comes after the first paint, which takes seconds under
    // ThreadSanitizer on a loaded machine.
    ASSERT_TRUE(RunLoopUntil([&] { return form->Scheduler != nullptr; }, std::chrono::seconds(30)));
    // Confirms that the window took the fixture's scheduler, and the cache folder from the
    // settings written above.
    ASSERT_EQ(form->Scheduler, scheduler);
    ASSERT_EQ(CacheFolder, cache);
}

void PictureRoadTest::Click(const std::string& dbFile, const std::string& t1, const std::string& t2)
{
    // The window's current fields are set first, and the job uses the window's TableName and
    // CurT3, so the job and the window's state agree.
    form->CurDbFile = dbFile;
    form->CurT1 = t1;
    form->CurT2 = t2;
    form->Scheduler->StartJob(dbFile, form->TableName, t1, t2, form->CurT3);
}

void PictureRoadTest::StopScheduler()
{
    if (!scheduler) return;
    EXPECT_TRUE(scheduler->Stop(StopTimeout));
    // Reaching zero picture workers shows that the stop ended every worker.
    EXPECT_EQ(scheduler->PictureWorkers(), 0) << "an ended worker is never offered a job";
    delete scheduler;
    scheduler = nullptr;
    // Clears the window's pointer so it never reaches the deleted scheduler.
    if (form) form->Scheduler = nullptr;
}

void PictureRoadTest::StartSongPass(std::atomic<bool>& done, const std::string& dbName)
{
    // The flag is set in the destructor, so done means the worker has freed itself, not merely
    // that its pass ended.
    struct Watched : GetMusicThread {
        explicit Watched(std::atomic<bool>& d) : done(d) {}
        ~Watched() override { done = true; }
        std::atomic<bool>& done;
    };
    // The fixture keeps no pointer to this worker. done must outlive it, since its destructor
    // writes to it.
    platform::Thread::Create<Watched>(done)->StartJob(dbName, "pic_new", "", "", "");
}

void PictureRoadTest::RunSongPass(const std::string& dbName)
{
    std::atomic<bool> done{false};
    StartSongPass(done, dbName);
    ASSERT_TRUE(RunLoopUntil([&] { return done.load(); }, std::chrono::seconds(60)));
}

std::string PictureRoadTest::Jpeg(int seed, std::size_t bytes)
{
    testsupport::TempDir dir;
    // The seed picks the colour: seed 7 gives hue 259 and value 191, so different seeds give
    // pictures that differ in content.
    const QColor colour = QColor::fromHsv((seed * 37) % 360, 200, 100 + (seed * 13) % 150);
    WritePicture(dir / "p.jpg", colour);
    std::string content = testsupport::ReadFile(dir / "p.jpg");
    // Short content is padded with zero bytes up to bytes. Longer content is kept whole.
    if (content.size() < bytes) content.resize(bytes, '\0');
    return content;
}

std::string PictureRoadTest::SlowJpeg(int seed)
{
    // nginx sends the first second's worth at once and the rest a second
    // later.
    return Jpeg(seed, testsupport::ContentServer::SlowBytesPerSecond * 3 / 2);
}

std::string PictureRoadTest::Serve(const std::string& path, const std::string& content)
{
    server.AddFile(path, content);
    return server.Url(path);
}

std::string PictureRoadTest::Cached(const std::string& name, int seed)
{
    // Puts a picture straight into the cache and returns its full path, ready to be used as a
    // row's LCLT.
    testsupport::WriteFile(cache + name, Jpeg(seed));
    return cache + name;
}

testsupport::CatalogueRow PictureRoadTest::PictureRow(std::int64_t id, const std::string& t1,
                                                      const std::string& t2, const std::string& url,
                                                      std::optional<std::string> lclt)
{
    testsupport::CatalogueRow r;
    r.ID = id;
    r.T1 = t1;
    r.T2 = t2;
    r.KT = "第" + std::to_string(id) + "张";
    r.URLT = url;
    r.LCLT = std::move(lclt);
    return r;
}

vg::Button* PictureRoadTest::CategoryButton(const char* t2) const
{
    // Returns the first left-hand button whose text is t2, or nullptr when none matches.
    for (vg::Button* button : form->ToolLeft->Content()->findChildren<vg::Button*>())
        if (button->text() == QString::fromUtf8(t2)) return button;
    return nullptr;
}

std::string PictureRoadTest::CacheName(const std::string& db, std::int64_t id,
                                       const std::string& segment) const
{
    // For db "ndata", id 12 and segment "p12.jpg", this gives cache + "ndatapic_new12p12.jpg".
    return cache + db + "pic_new" + std::to_string(id) + segment;
}

std::vector<std::string> PictureRoadTest::StripFiles() const
{
    std::vector<std::string> files;
    for (int i = 0; i < form->HorzImageListBox1->Count(); ++i)
        files.push_back(form->HorzImageListBox1->Item(i)->FileName().toStdString());
    return files;
}

std::vector<std::string> PictureRoadTest::StripTexts() const
{
    std::vector<std::string> texts;
    for (int i = 0; i < form->HorzImageListBox1->Count(); ++i)
        texts.push_back(form->HorzImageListBox1->Item(i)->GetText().toStdString());
    return texts;
}

std::vector<std::string> PictureRoadTest::CacheListing() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    // Sorted so that comparisons do not depend on the order of directory entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PictureRoadTest::RequestedTargets(std::size_t count) const
{
    std::vector<std::string> targets;
    for (const auto& r : server.Requests(count)) targets.push_back(r.Target);
    return targets;
}

bool PictureRoadTest::WaitUntilQuiet(std::chrono::milliseconds timeout)
{
    // Needs a running scheduler, which OpenWindow guarantees. It is polled through the event loop
    // so the window keeps handling its idles.
    return RunLoopUntil([&] { return scheduler->Idle(); }, timeout);
}

} // namespace guitest
