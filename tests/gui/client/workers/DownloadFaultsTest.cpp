// Every kind of download against a server that fails it: cut short,
// stalled, 404 and over its size limit. The program folder and the cache
// folder keep exactly what they held, byte for byte: no target changes and
// no temporary stays; no log line shows the password an address carries.
// And what a killed earlier run left half-written is cleared at the next
// start and never taken for a finished file.
#include "PictureRoadFixture.h"

#include "FaultServer.h"
#include "LogCapture.h"
#include "LzariPacker.h"
#include "ObservedUpdateAppThread.h"
#include "platform/HttpClient.h"
#include "platform/Signature.h"
#include "shared/ProgramFiles.h"
#include "workers/DownloadLimits.h"
#include "workers/GetMusicThread.h"
#include "workers/UnitGetDBThread.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <tuple>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::CatalogueRow;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

enum class Kind { Catalogue, CatalogueInParts, Picture, Song, Description, FirstPicture, Program };

struct Fault {
    const char* what;
    const char* mode; // the fault server's
};

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Catalogue: return "Catalogue";
    case Kind::CatalogueInParts: return "CatalogueInParts";
    case Kind::Picture: return "Picture";
    case Kind::Song: return "Song";
    case Kind::Description: return "Description";
    case Kind::FirstPicture: return "FirstPicture";
    case Kind::Program: return "Program";
    }
    return "";
}

void PrintTo(Kind kind, std::ostream* out) { *out << KindName(kind); }
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.what; }

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Kind, Fault>>& info)
{
    return std::string(KindName(std::get<0>(info.param))) + std::get<1>(info.param).what;
}

// The category of the line a worker writes for a download of its kind that
// it gives up or refuses, and a word of that line.
std::pair<const char*, const char*> WorkerLine(Kind kind)
{
    switch (kind) {
    case Kind::Catalogue:
    case Kind::CatalogueInParts: return {"mirvex.http", "catalogue"};
    case Kind::Picture: return {"mirvex.pictures", "picture"};
    case Kind::Song: return {"mirvex.music", "song"};
    case Kind::Description: return {"mirvex.update", "description"};
    case Kind::FirstPicture: return {"mirvex.update", "first picture"};
    case Kind::Program: return {"mirvex.update", "program"};
    }
    return {};
}

// Every file under a folder and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadFile(entry.path().string()) : std::string("<folder>");
    return files;
}

::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after)
{
    if (before == after) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end()) failure << name << " appeared; ";
        else if (was->second != bytes) failure << name << " changed; ";
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) failure << name << " went; ";
    return failure;
}

CatalogueRow Row(std::int64_t id, std::string picture, std::string song)
{
    CatalogueRow r;
    r.ID = id;
    r.T1 = "风景";
    r.T2 = "山水";
    r.URLT = std::move(picture);
    r.UMP3 = std::move(song);
    return r;
}

// A catalogue download whose window call is only counted.
class WatchedGetDBThread : public GetDBThread {
public:
    WatchedGetDBThread(std::atomic<bool>& done, std::string url, std::string file, bool parts)
        : GetDBThread(nullptr, std::move(url), std::move(file), parts), done_(done)
    {
    }
    ~WatchedGetDBThread() override { done_ = true; }

protected:
    void DatabaseReady() override {}

private:
    std::atomic<bool>& done_;
};

class DownloadFaultsTest : public PictureRoadTest {
protected:
    DownloadFaultsTest()
    {
        // Stalls end fast, and an endless reply soon passes every limit.
        platform::HttpClient::SetDefaultTimeouts({std::chrono::milliseconds(5000), std::chrono::milliseconds(500)});
        const std::uint64_t limit = 1 << 20;
        SetDownloadLimits({limit, limit, limit, limit, limit, limit});
    }
    ~DownloadFaultsTest() override { SetDownloadLimits({}); }

    // The settings of an update check whose description comes from `url`.
    void CheckUpdatesFrom(const std::string& url)
    {
        WriteSettings(ReadSettings() + "[main]\nurl=" + url + "\n");
        startUpdateCheck = [this](TFormMain* window) {
            platform::Thread::Create<ObservedUpdateAppThread>(window, done, key.PublicKey);
        };
    }
    // A description on the content server; its URL.
    std::string Describe(const std::string& sections)
    {
        return WithUserInfo(Serve("corvale/dt.rar", "[main]\nver=1\n" + sections));
    }
    std::string Signed(const std::string& bytes, platform::signature::ProgramRole role, int version) const
    {
        return *platform::signature::Sign(platform::signature::MessageHeader(role, version) + bytes,
                                          key.SecretKey);
    }

    // The address of `name` under the fault server's mode, with `userInfo`.
    // Two modes of the test's own: "refused" names a port that refuses every
    // connection, "badname" the file under "ok" with a name no cache file
    // may take.
    std::string At(const std::string& mode, const std::string& name) const
    {
        if (mode == "refused")
            return WithUserInfo("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/refused/" + name);
        if (mode == "badname") return WithUserInfo(faults.Url("ok", name + "\t"));
        return WithUserInfo(faults.Url(mode, name));
    }
    std::string WithUserInfo(const std::string& url) const
    {
        const std::string scheme = "http://";
        return scheme + userInfo + url.substr(scheme.size());
    }

    void Prepare(Kind kind, const std::string& mode);
    void Run(Kind kind, const std::string& mode);

    std::string userInfo; // "user:password@" in every address, or ""
    testsupport::RefusingPort refusing;
    testsupport::FaultServer faults;
    testsupport::LogCapture log;
    platform::signature::KeyPair key = platform::signature::MakeKeyPair();
    std::atomic<bool> done{false};
    std::string catalogue; // what the old catalogue holds
};

void DownloadFaultsTest::Prepare(Kind kind, const std::string& mode)
{
    testsupport::BuildCatalogue(ndata, {Row(1, "", "")});
    testsupport::BuildCatalogue(adata, {Row(1, "", "")});
    switch (kind) {
    case Kind::Catalogue:
    case Kind::CatalogueInParts: {
        testsupport::TempDir source;
        std::vector<CatalogueRow> rows;
        for (int id = 1; id <= 400; ++id) rows.push_back(Row(id, "", ""));
        testsupport::BuildCatalogue(source / "new.sqb", rows);
        faults.AddFile("catalogue.rar", testsupport::PackLzari(ReadFile(source / "new.sqb")));
        break;
    }
    case Kind::Picture:
        faults.AddFile("p.jpg", Jpeg(1, 200000));
        testsupport::BuildCatalogue(ndata, {Row(1, At(mode, "p.jpg"), "")});
        break;
    case Kind::Song:
        faults.AddFile("s.mp3", testsupport::RandomBytes(200000, 2));
        testsupport::BuildCatalogue(ndata, {Row(1, "", At(mode, "s.mp3"))});
        break;
    case Kind::Description:
        faults.AddFile("dt.rar", "[main]\nver=1\n[DB]\nurl=http://h/n.rar\n" + std::string(100000, '\n'));
        WriteFile(app / "dt.rar", "left by an earlier pass");
        CheckUpdatesFrom(At(mode, "dt.rar"));
        break;
    case Kind::FirstPicture:
        faults.AddFile("first.jpg", Jpeg(2, 200000));
        WriteFile(app / "first.jpg", "the first picture of an earlier pass");
        CheckUpdatesFrom(Describe("[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=" + At(mode, "first.jpg") + "\n"));
        break;
    case Kind::Program: {
        const std::string program = "#!/bin/sh\n" + testsupport::RandomBytes(200000, 3);
        faults.AddFile("update", program);
        faults.AddFile("Mirvex", program);
        WriteFile(app / "update", "the updater in place");
        CheckUpdatesFrom(Describe("[update]\nver=1\nname=update\nurl=" + At(mode, "update") + "\nsig=" +
                                  Signed(program, platform::signature::ProgramRole::Update, 1) +
                                  "\n[app]\nver=1006\nurl=" + At(mode, "Mirvex") + "\nsig=" +
                                  Signed(program, platform::signature::ProgramRole::App, 1006) + "\n"));
        break;
    }
    }
}

void DownloadFaultsTest::Run(Kind kind, const std::string& mode)
{
    OpenWindow();
    switch (kind) {
    case Kind::Catalogue:
    case Kind::CatalogueInParts: {
        const bool parts = kind == Kind::CatalogueInParts;
        platform::Thread::Create<WatchedGetDBThread>(done, At(mode, "catalogue.rar"),
                                                     parts ? adata : ndata, parts);
        break;
    }
    case Kind::Picture:
        Click(ndata, "风景", "山水");
        ASSERT_TRUE(log.WaitFor("mirvex.pictures", {"not fetched"}, std::chrono::seconds(30)));
        ASSERT_TRUE(WaitUntilQuiet());
        return;
    case Kind::Song: {
        struct Watched : GetMusicThread {
            explicit Watched(std::atomic<bool>& d) : done(d) {}
            ~Watched() override { done = true; }
            std::atomic<bool>& done;
        };
        platform::Thread::Create<Watched>(done)->StartJob("ndata.sqb", "pic_new", "", "", "");
        break;
    }
    default:
        break; // the update check, started by the first idle
    }
    ASSERT_TRUE(RunLoopUntil([&] { return done.load(); }, std::chrono::seconds(60)));
}

class FailedDownload : public DownloadFaultsTest,
                       public ::testing::WithParamInterface<std::tuple<Kind, Fault>> {};

TEST_P(FailedDownload, LeavesBothFoldersAsTheyWere)
{
    const auto [kind, fault] = GetParam();
    Prepare(kind, fault.mode);
    auto program = Snapshot(app.path());
    const auto cached = Snapshot(cache);
    const bool describes = kind == Kind::FirstPicture || kind == Kind::Program;
    // A description that arrived is copied into the settings.
    if (describes) program.erase(std::string(SettingsFileName));

    Run(kind, fault.mode);

    auto programAfter = Snapshot(app.path());
    if (describes) programAfter.erase(std::string(SettingsFileName));
    EXPECT_TRUE(SameFiles(program, programAfter));
    EXPECT_TRUE(SameFiles(cached, Snapshot(cache)));
    if (describes) {
        EXPECT_EQ(Setting("FIRST_PIC", "ver"), "<missing>");
        EXPECT_EQ(Setting("update", "ver"), "<missing>");
    }
    EXPECT_GE(faults.Requests(1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndFaults, FailedDownload,
    ::testing::Combine(::testing::Values(Kind::Catalogue, Kind::CatalogueInParts, Kind::Picture, Kind::Song,
                                         Kind::Description, Kind::FirstPicture, Kind::Program),
                       ::testing::Values(Fault{"CutShort", "cut"}, Fault{"Stalled", "stallbody"},
                                         Fault{"NotFound", "status/404"}, Fault{"OverItsLimit", "endless"})),
    CaseName);

// Any address may carry a user name and password. Each worker names the
// address of a download it gives up or refuses, and the password is in no
// line of any category.
class FailedDownloadWithPassword : public DownloadFaultsTest,
                                   public ::testing::WithParamInterface<std::tuple<Kind, Fault>> {};

TEST_P(FailedDownloadWithPassword, LeavesThePasswordOutOfEveryLine)
{
    const auto [kind, fault] = GetParam();
    userInfo = "bob:hunter2secret@";
    Prepare(kind, fault.mode);

    Run(kind, fault.mode);

    const auto [category, word] = WorkerLine(kind);
    const auto port = std::string(fault.mode) == "refused" ? refusing.Port() : faults.Port();
    EXPECT_TRUE(log.Has(category, {word, "http://127.0.0.1:" + std::to_string(port) + "/"}));
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find("hunter2secret"), std::string::npos) << line.category << ": " << line.text;
}

const Fault Refused{"Refused", "refused"};
const Fault NotFound{"NotFound", "status/404"};

INSTANTIATE_TEST_SUITE_P(
    KindsAndFaults, FailedDownloadWithPassword,
    ::testing::Combine(::testing::Values(Kind::Catalogue, Kind::Picture, Kind::Song, Kind::Description,
                                         Kind::FirstPicture, Kind::Program),
                       ::testing::Values(Refused, NotFound, Fault{"CutShort", "cut"})),
    CaseName);
// In parts, the catalogue's worker writes its own line when the HEAD fails.
INSTANTIATE_TEST_SUITE_P(Head, FailedDownloadWithPassword,
                         ::testing::Combine(::testing::Values(Kind::CatalogueInParts),
                                            ::testing::Values(Refused, NotFound)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(RefusedNames, FailedDownloadWithPassword,
                         ::testing::Combine(::testing::Values(Kind::Picture, Kind::Song),
                                            ::testing::Values(Fault{"BadName", "badname"})),
                         CaseName);

// A password holding an unencoded "/": libcurl ends the host part there and
// refuses the URL. Every worker that fetches from such an address names it
// without the password, and no line holds any part of it.
class FailedDownloadWithASlashInThePassword : public DownloadFaultsTest,
                                              public ::testing::WithParamInterface<Kind> {};

TEST_P(FailedDownloadWithASlashInThePassword, LeavesThePasswordOutOfEveryLine)
{
    const Kind kind = GetParam();
    userInfo = "u1:Zq7/Xk9@";
    Prepare(kind, NotFound.mode);

    Run(kind, NotFound.mode);

    const auto [category, word] = WorkerLine(kind);
    EXPECT_TRUE(log.Has(category, {word, "http://127.0.0.1:" + std::to_string(faults.Port()) + "/"}));
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("Zq7"), std::string::npos) << line.category << ": " << line.text;
        EXPECT_EQ(line.text.find("Xk9"), std::string::npos) << line.category << ": " << line.text;
    }
    EXPECT_TRUE(faults.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedDownloadWithASlashInThePassword,
                         ::testing::Values(Kind::Catalogue, Kind::CatalogueInParts, Kind::Picture, Kind::Song,
                                           Kind::Description),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(KindName(info.param)); });

// A run killed in the middle of its downloads leaves their temporaries
// behind. The next start removes them before any download begins, leaves
// every finished file alone, and the song whose transfer was cut is fetched
// whole and recorded, never taken from what the killed run wrote.
TEST_F(DownloadFaultsTest, TheTemporariesOfAKilledRunAreClearedAtTheNextStartAndNeverUsed)
{
    const std::string song = testsupport::RandomBytes(30000, 4);
    const std::string songUrl = Serve("songs/a.mp3", song);
    testsupport::BuildCatalogue(ndata, {Row(1, "", songUrl)});
    const std::map<std::string, std::string> killed = {
        {app / "ndata.td1", "half a catalogue"},    {app / "adata.td1", "three of five ranges"},
        {app / "adata.td13", "a part file that earlier versions wrote"},
        {app / "adata.td2", "half a decode"},       {app / ".dt.rar.mxpart", "[main]\nver="},
        {app / ".sp.jpg.mxpart", "half a picture"}, {app / "update.ex~", "half an updater"},
        {app / "mirvex.etd", "half a program"},     {cache + "ndatapic_new2p.jmf", "half a picture"},
        {cache + ".ndata1a.mp3.mxpart", song.substr(0, 1000)}};
    for (const auto& [file, bytes] : killed) WriteFile(file, bytes);
    WriteFile(app / "sp.jpg", "a finished first picture");
    WriteFile(cache + "ndatapic_new3x.jpg", "a finished picture");
    WriteFile(cache + "notes.txt", "the user's own");
    const auto program = Snapshot(app.path());
    const auto cached = Snapshot(cache);

    OpenWindow();

    auto expectedProgram = program;
    auto expectedCache = cached;
    for (const auto& [file, bytes] : killed) {
        expectedProgram.erase(std::filesystem::path(file).filename().string());
        if (file.rfind(cache, 0) == 0) expectedCache.erase(file.substr(cache.size()));
    }
    EXPECT_TRUE(SameFiles(expectedProgram, Snapshot(app.path())));
    EXPECT_TRUE(SameFiles(expectedCache, Snapshot(cache)));

    struct Watched : GetMusicThread {
        explicit Watched(std::atomic<bool>& d) : done(d) {}
        ~Watched() override { done = true; }
        std::atomic<bool>& done;
    };
    platform::Thread::Create<Watched>(done)->StartJob("ndata.sqb", "pic_new", "", "", "");
    ASSERT_TRUE(RunLoopUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata1a.mp3", song));
    EXPECT_EQ(testsupport::ReadCatalogue(ndata)[0].LMP3, cache + "ndata1a.mp3");
    EXPECT_EQ(RequestedTargets(1), std::vector<std::string>{"/songs/a.mp3"});
}

} // namespace
