/*
 * Runs one update pass on a worker thread after a start delay. It reads the update description's
 * URL and file name from the settings file, downloads the description into the program folder and
 * copies its entries into the settings. It then hands the description's status lines to the main
 * window, and works through the first picture, the updater and the main program in that order. One
 * settings object and one HTTP client are passed through every step. Each downloaded program must
 * pass a signature check against TrustedKey before it is made executable or renamed into place.
 */
#include "UpdateAppThread.h"

#include "ThreadBase.h"
#include "UnitMain.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/Text.h"

#include <exception>
#include <thread>

namespace files = platform::files;

namespace {

const std::string SettingsFile = "mirvex.xn";
const std::string DefaultDescriptionName = "dt.rar";
const std::string DefaultFirstPicName = "sp.jpg";
// The temporaries that the new updater and the new main program are downloaded into and checked
// in, before they take their final names.
const std::string NewUpdaterTemp = "update.ex~";
const std::string NewProgramTemp = "mirvex.etd";
// The name the checked new main program is left under; this pass never runs it.
const std::string NewProgram = "Mirvex.new";

// Names an unsigned download must not take: the programs and their hand-off
// files, which would be run later, and the settings file, which it would
// wipe out.
bool IsReservedFileName(std::string_view name)
{
    // The running executable's own name is reserved as well as the fixed "Mirvex" name, so a
    // renamed copy is covered too.
    const std::string running = platform::paths::FileName(platform::paths::ExecutablePath());
    const std::string program = "Mirvex" + std::string(platform::paths::ExecutableSuffix);
    for (const std::string& reserved : {running, program, UpdaterFileName(), NewProgram,
                                        NewProgramTemp, NewUpdaterTemp, SettingsFile}) {
        // Empty entries are skipped, and the match ignores ASCII case, so "MIRVEX.XN" is refused
        // as well as "mirvex.xn".
        if (!reserved.empty() && platform::text::EqualsIgnoringAsciiCase(name, reserved)) return true;
    }
    return false;
}

// A name from the settings or the description for an unsigned download: a
// plain file name in the program folder that is not reserved.
bool IsDataFileName(std::string_view name)
{
    // For example "dt.rar" passes, "a/dt.rar" fails on its separator and "mirvex.xn" fails as
    // reserved.
    return IsPlainFileName(name) && !IsReservedFileName(name);
}

void LogRefusedName(const char* role, const std::string& name)
{
    qCWarning(platform::log::Update) << role << "name refused, not a plain data file name:"
                                     << platform::log::Escaped(name);
}

// Returns whether the GET into `file` succeeded; a failure is only logged under `role`, and the
// caller decides what to clean up.
bool Download(platform::HttpClient& client, const std::string& url, const std::string& file,
              const char* role)
{
    const auto result = client.Get(url, file);
    if (!result)
        qCWarning(platform::log::Update)
            << role << "download from" << platform::log::Escaped(url)
            << "failed:" << platform::log::Escaped(result.Message);
    return static_cast<bool>(result);
}

void DeleteTemporary(const std::string& file)
{
    if (!files::DeleteUntilGone(file))
        qCWarning(platform::log::Update) << "cannot remove" << platform::log::Escaped(file);
}

// The description's main and DB entries are always written. The first picture's version is not
// copied here: UpdateFirstPicture records it only after its download succeeds.
void CopyIntoSettings(platform::IniFile& settings, const UpdateDescription& d)
{
    settings.WriteInteger("main", "ver", d.MainVer);
    settings.WriteString("main", "url", d.MainUrl);
    settings.WriteString("main", "name", d.MainName);
    settings.WriteInteger("DB", "ver", d.DbVer);
    settings.WriteString("DB", "url", d.DbUrl);
    settings.WriteString("DB", "url1", d.DbUrl1);
    // The window shows AppFolder + FILE: only a name the first-picture step
    // would accept goes there.
    const bool usable = d.FirstPicName.empty() || IsDataFileName(d.FirstPicName);
    if (!usable) LogRefusedName("first picture", d.FirstPicName);
    // A refused name is replaced by an empty one, so the window is given no file at all rather
    // than the refused one.
    settings.WriteString("FIRST_PIC", "FILE", usable ? d.FirstPicName : std::string());
    settings.WriteString("FIRST_PIC", "text", d.FirstPicText);
}

} // namespace

// TrustedKey is the key that DownloadProgram checks every downloaded program's signature against.
// StartDelay is slept at the start of each pass.
UpdateAppThread::UpdateAppThread(std::string trustedKey, std::chrono::milliseconds startDelay)
    : TrustedKey(std::move(trustedKey)), StartDelay(startDelay)
{
    SetFreeOnTerminate(true);
}

// Every std::exception of the pass ends up here as a log line, so none leaves the thread.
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
    platform::IniFile settings(AppFolder + SettingsFile);
    // The URL falls back to DefaultUpdateUrl when the settings have none.
    const std::string url = settings.ReadString("main", "url", DefaultUpdateUrl());
    const std::string name = settings.ReadString("main", "name", DefaultDescriptionName);
    // The name is checked before it becomes a path in the program folder, so a settings value
    // cannot point the download at a program or the settings file.
    if (!IsDataFileName(name)) {
        LogRefusedName("update description", name);
        return;
    }
    const std::string descriptionFile = AppFolder + name;

    platform::HttpClient client;
    // A failed description download ends the pass with the settings untouched.
    if (!Download(client, url, descriptionFile, "update description")) return;
    const UpdateDescription description = ReadUpdateDescription(platform::IniFile(descriptionFile));
    CopyIntoSettings(settings, description);
    ReadStatusTexts(description);
    UpdateFirstPicture(settings, description, client);
    UpdateUpdater(settings, description, client);
    // The main program comes last, after the updater that will install it has been brought up to
    // date.
    UpdateMainProgram(description, client);
    client.Disconnect();
    // A description that cannot be deleted is only logged; the next pass downloads over it.
    if (!files::DeleteFile(descriptionFile))
        qCWarning(platform::log::Update) << "cannot delete the update description"
                                         << platform::log::Escaped(descriptionFile);
}

void UpdateAppThread::ReadStatusTexts(const UpdateDescription& description)
{
    // The lines are kept in a member because the lambda reads them later on the UI thread. When
    // there are none, the window is not called at all.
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
    // Without a main window the lines are dropped.
    if (!FormMain) return;
    FormMain->StatusLines.insert(FormMain->StatusLines.end(), StatusTexts.begin(), StatusTexts.end());
}

void UpdateAppThread::UpdateFirstPicture(platform::IniFile& settings,
                                         const UpdateDescription& description,
                                         platform::HttpClient& client)
{
    // With no recorded version the default is 1000, so a description must give 1001 or more before
    // the picture is fetched.
    if (description.FirstPicVer <= settings.ReadInteger("FIRST_PIC", "ver", 1000)) return;
    const std::string name =
        description.FirstPicName.empty() ? DefaultFirstPicName : description.FirstPicName;
    // The picture carries no signature. Only the name check below keeps it off the program and
    // settings files.
    if (description.FirstPicUrl.empty()) return;
    if (!IsDataFileName(name)) return; // logged when the name was copied
    if (!Download(client, description.FirstPicUrl, AppFolder + name, "first picture")) return;
    // The version is recorded only after a successful download, so a failed one is tried again on
    // the next pass.
    settings.WriteInteger("FIRST_PIC", "ver", description.FirstPicVer);
}

void UpdateAppThread::UpdateUpdater(platform::IniFile& settings,
                                    const UpdateDescription& description,
                                    platform::HttpClient& client)
{
    // With no recorded version the default is 0, so any positive UpdateVer triggers the step once.
    if (description.UpdateVer <= settings.ReadInteger("update", "ver", 0)) return;
    const std::string temp = AppFolder + NewUpdaterTemp;
    const std::string& name = description.UpdateName;
    if (!IsPlainFileName(name)) {
        qCWarning(platform::log::Update) << "new updater refused: its name is not a plain file name:"
                                         << platform::log::Escaped(name);
        // The temporary is removed on every way out that does not rename it, so nothing from an
        // earlier or failed pass is left under it.
        DeleteTemporary(temp);
        return;
    }
    // The role and the version go into the signature check together with the signature.
    if (!DownloadProgram(client, description.UpdateUrl, temp, platform::signature::ProgramRole::Update,
                         description.UpdateVer, description.UpdateSig)) {
        DeleteTemporary(temp);
        return;
    }
    // The updater in place is replaced in one rename, so an updater exists at
    // every moment; under another name the new one never replaces a file.
    const std::string target = AppFolder + name;
    const bool placed = platform::text::EqualsIgnoringAsciiCase(name, UpdaterFileName())
                            ? files::ReplaceFile(temp, target)
                            : files::RenameFile(temp, target);
    if (!placed) {
        qCWarning(platform::log::Update) << "new updater not put in place as"
                                         << platform::log::Escaped(target);
        DeleteTemporary(temp);
        return;
    }
    // The version is recorded only once the new updater has its final name.
    settings.WriteInteger("update", "ver", description.UpdateVer);
}

void UpdateAppThread::UpdateMainProgram(const UpdateDescription& description,
                                        platform::HttpClient& client)
{
    // ClientVersion is fixed at build time, so with 1005 built in, an AppVer of 1006 or more
    // triggers the step on every pass until a newer build runs.
    if (description.AppVer <= ClientVersion) return;
    const std::string temp = AppFolder + NewProgramTemp;
    if (!DownloadProgram(client, description.AppUrl, temp, platform::signature::ProgramRole::App,
                         description.AppVer, description.AppSig))
        return;
    const std::string waiting = AppFolder + NewProgram;
    // The rename below does not replace a file, so an older waiting program is removed first. If
    // it stays, the checked temporary is left where it is.
    if (!files::DeleteUntilGone(waiting)) {
        qCWarning(platform::log::Update) << "cannot remove the waiting" << platform::log::Escaped(waiting);
        return;
    }
    if (!files::RenameFile(temp, waiting))
        qCWarning(platform::log::Update) << "cannot rename" << platform::log::Escaped(temp) << "to"
                                         << platform::log::Escaped(waiting);
}

// Downloads `file`, checks its signature and makes it executable. A file that fails the check is
// deleted. If it cannot be made executable it is kept, and the caller decides what to do with it.
bool UpdateAppThread::DownloadProgram(platform::HttpClient& client, const std::string& url,
                                      const std::string& file, platform::signature::ProgramRole role,
                                      std::int32_t version, const std::string& signature)
{
    if (!Download(client, url, file, "program")) return false;
    const auto check =
        platform::signature::VerifyProgram(files::Resolve(file), role, version, signature, TrustedKey);
    if (!check) {
        qCWarning(platform::log::Update)
            << "downloaded program from" << platform::log::Escaped(url)
            << "refused:" << platform::log::Escaped(check.Reason);
        DeleteTemporary(file);
        return false;
    }
    if (!files::MakeExecutable(file)) {
        qCWarning(platform::log::Update) << "cannot make" << platform::log::Escaped(file) << "executable";
        return false;
    }
    return true;
}
