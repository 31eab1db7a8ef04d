#include "workers/UpdateAppThread.h"

#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/Text.h"
#include "platform/VersionMark.h"
#include "shared/Globals.h"
#include "shared/NameRules.h"
#include "shared/ProgramFiles.h"
#include "workers/DownloadLimits.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace files = platform::files;

namespace {

const std::string DefaultDescriptionName = "dt.rar";
const std::string DefaultFirstPicName = "sp.jpg";

// A name from the settings or the description for an unsigned download: a
// plain file name in the program folder that names none of the program's
// own files.
bool IsDataFileName(std::string_view name)
{
    return IsPlainFileName(name) && !IsReservedFileName(name);
}

// The name a new updater may take: a plain file name that names none of the
// program's own files, but for the updater's own name, which a signed
// updater is meant to replace.
bool IsUpdaterFileName(std::string_view name)
{
    return IsPlainFileName(name) && (!IsReservedFileName(name) ||
                                     platform::text::EqualsIgnoringAsciiCase(name, UpdaterFileName()));
}

// Why `name` cannot be a data file of the program folder that a download
// writes (the description, the first picture); "" when it can. A name longer
// than the file system takes could never be given to the download.
std::string DataFileNameProblem(std::string_view name)
{
    if (!IsDataFileName(name)) return "not a plain data file name";
    if (name.size() > platform::paths::MaxFileNameBytes)
        return "longer than the " + std::to_string(platform::paths::MaxFileNameBytes) + " bytes of a file name";
    return {};
}

// Why the first picture's `name` cannot be downloaded under it and kept in
// the settings, where the window looks it up; "" when it can. Only a name
// that the settings file gives back as it stands names the file downloaded.
std::string FirstPictureNameProblem(const std::string& name)
{
    const auto asRead = platform::IniFile::ValueAsRead(name);
    if (!asRead || *asRead != name) return "it does not read back from the settings file as it stands";
    return DataFileNameProblem(name);
}

void LogRefusedName(const char* role, const std::string& name, const std::string& why)
{
    qCWarning(platform::log::Update) << role << ("name refused, " + why + ":").c_str()
                                     << platform::log::Escaped(name);
}

// A reply that only the close of the connection ended may have been cut
// anywhere, inside a value too: its last line counts only when its line end
// came as well.
void DropUnendedLastLine(std::string& text, const std::string& url)
{
    const auto lastEnd = text.rfind('\n');
    const std::size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (whole == text.size()) return;
    qCWarning(platform::log::Update) << "update description from" << platform::log::Escaped(url)
                                     << "ended by the close of the connection, without a length: its last "
                                        "line has no line end and is not taken";
    text.erase(whole);
}

// Downloads the description into `file`, which it takes only when the reply
// is an update description. Every failure leaves one line.
std::optional<UpdateDescription> DownloadDescription(platform::HttpClient& client,
                                                     const std::string& url, const std::string& file)
{
    platform::FileDownload download(file);
    const auto result = download.Get(client, url, CurrentDownloadLimits().Description);
    if (!result) {
        qCWarning(platform::log::Update)
            << "update description download from" << platform::log::Escaped(url) << "failed:" << platform::log::Escaped(result.Message);
        return std::nullopt;
    }
    auto text = files::ReadWhole(download.Temporary());
    if (text && result.EndedByClose) DropUnendedLastLine(*text, url);
    // Read once: the whole pass works on this copy.
    auto description = text ? ParseUpdateDescription(*text) : std::nullopt;
    if (!description) {
        qCWarning(platform::log::Update) << "update description from" << platform::log::Escaped(url)
                                         << "refused: the reply is no update description (no [main] section)";
        return std::nullopt;
    }
    if (!download.Commit()) return std::nullopt;
    return description;
}

void CopySetting(platform::IniFile& settings, const UpdateDescriptionKey& key, std::int32_t value)
{
    settings.WriteInteger(key.Section, key.CopiedKey(), value);
}

// Why `value` cannot take the place of an address the program needs to reach
// its server again (the description's URL and own name, the first
// catalogue's URL); "" when it can. What counts is the value as the settings
// file will give it back to the next start: trimmed, unquoted, cut to its
// limit.
std::string AddressProblem(const UpdateDescriptionKey& key, const std::string& value)
{
    if (value.empty()) return "is empty";
    const auto asRead = platform::IniFile::ValueAsRead(value);
    const std::string refused = "\"" + value + "\" refused: ";
    if (!asRead) return refused + "it holds a line break, which the settings file cannot hold";
    if (asRead->empty()) return refused + "it reads back empty from the settings file";
    const std::string readBack = *asRead == value ? std::string()
                                                  : "it reads back from the settings file as \"" + *asRead + "\"";
    std::string why;
    if (key.Copied != UpdateDescriptionKey::Copy::Address) {
        // A name is taken only as it stands: no blanks or quotes around it.
        if (!readBack.empty()) return refused + readBack;
        why = DataFileNameProblem(value);
    } else if (asRead->size() >= platform::IniFile::MaxValueLength) {
        // The description is read with the same limit: a value that fills
        // it may have lost its end there.
        why = "it fills the settings file's limit of " + std::to_string(platform::IniFile::MaxValueLength) +
              " characters and may be cut";
    } else {
        why = platform::HttpClient::UrlProblem(*asRead);
    }
    if (why.empty()) return {};
    return refused + (readBack.empty() ? why : readBack + ", " + why);
}

void CopySetting(platform::IniFile& settings, const UpdateDescriptionKey& key, const std::string& value)
{
    // Without these the program could not reach its server again, and no
    // later pass could mend them.
    if (key.IsServerAddress()) {
        if (const std::string why = AddressProblem(key, value); !why.empty()) {
            qCWarning(platform::log::Update)
                << "update description's" << platform::log::Escaped(std::string(key.Section) + "/" + std::string(key.Key))
                << platform::log::Escaped(why) << "- the stored value stays";
            return;
        }
    }
    // A name the next pass would refuse is not taken: the window, which
    // shows AppFolder + FIRST_PIC/FILE, gets no first picture.
    if (key.Copied == UpdateDescriptionKey::Copy::NameOrEmpty && !value.empty()) {
        if (const std::string why = FirstPictureNameProblem(value); !why.empty()) {
            LogRefusedName(std::string(key.Names).c_str(), value, why);
            settings.WriteString(key.Section, key.CopiedKey(), "");
            return;
        }
    }
    settings.WriteString(key.Section, key.CopiedKey(), value);
}

// Copies the keys the description holds; a thin or cut description leaves
// the settings it does not name as they are.
void CopyIntoSettings(platform::IniFile& settings, const UpdateDescription& d)
{
    for (const UpdateDescriptionKey& key : UpdateDescriptionKeys) {
        if (key.Copied == UpdateDescriptionKey::Copy::No || !HoldsKey(d, key)) continue;
        VisitField(key, d, [&](const auto& value) { CopySetting(settings, key, value); });
    }
}

} // namespace

UpdateAppThread::UpdateAppThread(WorkerWindow* window, std::string trustedKey,
                                 std::chrono::milliseconds startDelay)
    : Window(window), TrustedKey(std::move(trustedKey)), StartDelay(startDelay)
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Update);
}

void UpdateAppThread::Execute()
{
    try {
        Pass();
    } catch (const std::exception& e) {
        // A settings value that cannot be written ends the pass there.
        qCWarning(platform::log::Update) << "update check ended:" << platform::log::Escaped(e.what());
    }
}

void UpdateAppThread::Pass()
{
    std::this_thread::sleep_for(StartDelay);
    platform::IniFile settings(SettingsFile());
    const std::string url = settings.ReadString("main", "url", DefaultUpdateUrl());
    const std::string name = settings.ReadString("main", "name", DefaultDescriptionName);
    if (const std::string why = DataFileNameProblem(name); !why.empty()) {
        LogRefusedName("update description", name, why);
        return;
    }
    const std::string descriptionFile = AppFolder + name;

    platform::HttpClient client;
    const auto description = DownloadDescription(client, url, descriptionFile);
    if (!description) return;
    CopyIntoSettings(settings, *description);
    ReadStatusTexts(*description);
    UpdateFirstPicture(settings, *description, client);
    UpdateUpdater(settings, *description, client);
    UpdateMainProgram(*description, client);
    client.Disconnect();
    if (!files::DeleteFile(descriptionFile))
        qCWarning(platform::log::Update) << "cannot delete the update description"
                                         << platform::log::Escaped(descriptionFile);
}

void UpdateAppThread::ReadStatusTexts(const UpdateDescription& description)
{
    StatusTexts = description.StatusTexts;
    if (StatusTexts.empty()) return;
    try {
        Synchronize([this] { PostStatusTexts(); });
    } catch (const std::exception& e) {
        qCWarning(platform::log::Update) << "status lines not handed to the window:"
                                         << platform::log::Escaped(e.what());
    }
}

void UpdateAppThread::PostStatusTexts()
{
    if (Window) Window->AddStatusLines(StatusTexts);
}

void UpdateAppThread::UpdateFirstPicture(platform::IniFile& settings,
                                         const UpdateDescription& description,
                                         platform::HttpClient& client)
{
    if (description.FirstPicVer <= settings.ReadInteger("FIRST_PIC", "ver", 1000)) return;
    const std::string name =
        description.FirstPicName.empty() ? DefaultFirstPicName : description.FirstPicName;
    if (description.FirstPicUrl.empty()) return;
    if (!FirstPictureNameProblem(name).empty()) return; // logged when the name was copied
    const auto result = platform::DownloadFile(client, description.FirstPicUrl, AppFolder + name,
                                               CurrentDownloadLimits().FirstPicture);
    if (!result) {
        qCWarning(platform::log::Update) << "first picture download from" << platform::log::Escaped(description.FirstPicUrl)
                                         << "failed:" << platform::log::Escaped(result.Message);
        return;
    }
    settings.WriteInteger("FIRST_PIC", "ver", description.FirstPicVer);
}

namespace {

// The version of the updater that a new one put in place as `file` would
// replace: the one that file carries, which is known whatever the settings
// record and whichever program put it there; else (no file, or one built
// before updaters carried their version) the one the settings record.
std::int32_t UpdaterVersionInPlace(const platform::IniFile& settings, const std::string& file)
{
    if (const auto carried = platform::versionmark::ReadMark(file, CurrentDownloadLimits().Program))
        return *carried;
    return settings.ReadInteger("update", "ver", 0);
}

} // namespace

void UpdateAppThread::UpdateUpdater(platform::IniFile& settings,
                                    const UpdateDescription& description,
                                    platform::HttpClient& client)
{
    const std::string& name = description.UpdateName;
    const bool plainName = IsUpdaterFileName(name);
    if (description.UpdateVer <= UpdaterVersionInPlace(settings, plainName ? AppFolder + name : std::string()))
        return;
    if (!plainName) {
        qCWarning(platform::log::Update) << "new updater refused: its name is no plain file name it may take:"
                                         << platform::log::Escaped(name);
        return;
    }
    if (!CanTrustPrograms("new updater")) return;
    // The updater in place is replaced in one rename, so an updater exists at
    // every moment; under another name the new one never replaces a file.
    platform::FileDownload download(AppFolder + name, AppFolder + std::string(NewUpdaterTemporary));
    if (!DownloadProgram(client, description.UpdateUrl, download, platform::signature::ProgramRole::Update,
                         description.UpdateVer, description.UpdateSig))
        return;
    if (!download.Commit(platform::text::EqualsIgnoringAsciiCase(name, UpdaterFileName()))) {
        qCWarning(platform::log::Update) << "new updater not put in place as" << platform::log::Escaped(download.Target());
        return;
    }
    settings.WriteInteger("update", "ver", description.UpdateVer);
}

void UpdateAppThread::UpdateMainProgram(const UpdateDescription& description,
                                        platform::HttpClient& client)
{
    if (description.AppVer <= ClientVersion) return;
    if (!CanTrustPrograms("new main program")) return;
    // The waiting program is replaced in one rename: there is a whole one,
    // old or new, at every moment.
    platform::FileDownload download(AppFolder + std::string(NewProgramName),
                                    AppFolder + std::string(NewProgramTemporary));
    if (!DownloadProgram(client, description.AppUrl, download, platform::signature::ProgramRole::App,
                         description.AppVer, description.AppSig))
        return;
    if (!download.Commit())
        qCWarning(platform::log::Update) << "new main program not put in place as" << platform::log::Escaped(download.Target());
}

bool UpdateAppThread::CanTrustPrograms(const char* what) const
{
    if (!TrustedKey.empty()) return true;
    qCWarning(platform::log::Update) << what << "refused without a download: no trusted key is built in";
    return false;
}

bool UpdateAppThread::DownloadProgram(platform::HttpClient& client, const std::string& url,
                                      platform::FileDownload& download,
                                      platform::signature::ProgramRole role, std::int32_t version,
                                      const std::string& signature)
{
    const auto result = download.Get(client, url, CurrentDownloadLimits().Program);
    if (!result) {
        qCWarning(platform::log::Update) << "program download from" << platform::log::Escaped(url) << "failed:" << platform::log::Escaped(result.Message);
        return false;
    }
    const std::string& file = download.Temporary();
    const auto check = platform::signature::VerifyProgram(file, role, version, signature, TrustedKey);
    if (!check) {
        qCWarning(platform::log::Update)
            << "downloaded program from" << platform::log::Escaped(url) << "refused:" << platform::log::Escaped(check.Reason);
        return false;
    }
    if (!files::MakeExecutable(file)) {
        qCWarning(platform::log::Update) << "cannot make" << platform::log::Escaped(file) << "executable";
        return false;
    }
    return true;
}
