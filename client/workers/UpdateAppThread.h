// The update check: one pass per start of the program, on a thread of its
// own that frees itself.
//
// After a start delay the pass downloads the update description (an ini
// text) from the URL in settings main/url into the program folder, copies its
// own location, the catalogue URLs and the first-picture entry into the
// settings file, hands its status lines to the window and then, each when
// the description announces a newer version: downloads the first picture,
// puts a new updater in place and leaves a new main program as "Mirvex.new"
// for the next start's hand-over to the updater. The description file is
// deleted at the end.
//
// Only the keys the description holds are copied, so a thin or cut
// description leaves the other settings as they are; the addresses the
// program needs to reach its server again (main/url, main/name, DB/url) are
// never replaced by an empty value. A new updater must be newer than the one
// it would replace: the version that file carries (platform/VersionMark.h),
// or, for no file or one that carries none, the one the settings record.
//
// Every file of the pass lives in the program folder (AppFolder), whatever
// the current folder is, and comes through FileDownload: a file is replaced
// only by a whole download, and each download has its size limit
// (DownloadLimits). A reply that holds no [main] section is no description
// and changes nothing. Names that come from the description must be plain
// file names that name none of the program's own files (IsReservedFileName;
// a new updater may take the updater's name); anything else is refused like
// a failed download. A downloaded program (updater or main program) is put
// in place only when the description's "sig" of its section is a valid
// Ed25519 signature by the trusted key of the whole file, signed for that
// section's role and "ver"; without a trusted key no program is downloaded
// at all. Each refusal and each failure leaves one line in the log
// (category mirvex.update).
//
// The addresses of the server are replaced only by a value that still
// serves as one as the settings file gives it back (trimmed of blanks and
// quotes, cut to its limit): main/url and DB/url by a URL the HTTP client
// takes, main/name by a plain data file name, as it stands, that fits a file
// name (paths::MaxFileNameBytes); otherwise the stored value stays. A
// description that only the close of the connection ended (no length) may
// have been cut anywhere: its last line is not taken unless its line end
// came too.
#pragma once

#include "platform/Signature.h"
#include "platform/Thread.h"
#include "store/UpdateDescription.h"
#include "workers/WorkerWindow.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class FileDownload;
class IniFile;
class HttpClient;
} // namespace platform

class UpdateAppThread : public platform::Thread {
public:
    static constexpr std::chrono::milliseconds DefaultStartDelay{5000};
    static constexpr int MaxStatusTexts = MaxUpdateStatusTexts;

    // `window` takes the status lines and must outlive the thread.
    // `trustedKey`: base64 of the Ed25519 public key that must have signed a
    // downloaded program ("" refuses them all). The thread frees itself:
    // create it with platform::Thread::Create and do not touch it afterwards.
    UpdateAppThread(WorkerWindow* window, std::string trustedKey,
                    std::chrono::milliseconds startDelay = DefaultStartDelay);

    // The status lines read from the description, in order.
    std::vector<std::string> StatusTexts;

protected:
    void Execute() override;

    // Takes the description's status lines and, when there is one at least,
    // has PostStatusTexts run on the UI thread.
    void ReadStatusTexts(const UpdateDescription& description);
    // On the UI thread: hands StatusTexts to the window.
    void PostStatusTexts();
    void UpdateFirstPicture(platform::IniFile& settings, const UpdateDescription& description,
                            platform::HttpClient& client);
    void UpdateUpdater(platform::IniFile& settings, const UpdateDescription& description,
                       platform::HttpClient& client);
    void UpdateMainProgram(const UpdateDescription& description, platform::HttpClient& client);

private:
    void Pass();
    // False, with one line in the log, when no program can be trusted (no
    // key is built in): then none is downloaded.
    bool CanTrustPrograms(const char* what) const;
    // Downloads a program into the download's temporary and checks its
    // signature. True when it arrived whole, signed and executable; the
    // caller then puts it in place. A refused one goes with the download.
    bool DownloadProgram(platform::HttpClient& client, const std::string& url,
                         platform::FileDownload& download, platform::signature::ProgramRole role,
                         std::int32_t version, const std::string& signature);

    WorkerWindow* const Window;
    const std::string TrustedKey;
    const std::chrono::milliseconds StartDelay;
};
