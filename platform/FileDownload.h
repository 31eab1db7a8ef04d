// The one way a file comes from the network: the body goes into a temporary
// beside the file it is for (the target), and the target is replaced in one
// rename, only by a complete transfer and only when the caller commits. A
// failed, cut, stalled, refused or oversized transfer leaves the target
// exactly as it was and removes the temporary; so does a download that is
// neither committed nor kept when it goes.
//
// The temporary is TemporaryName(target) unless the caller names its own
// (a name that download has always used). When something that is no file
// holds that name (a folder), the download takes another name of
// TemporaryName's form beside the target instead, and Temporary() tells
// which. A process killed in the middle leaves its temporary behind;
// IsTemporaryName recognises the names this class makes, so that a later
// start can remove them and nothing takes them for finished files.
//
//     platform::FileDownload download(folder + "song.mp3");
//     if (download.Get(client, url, limit) && download.Commit()) ...
//
// Every failure of its own (the temporary cannot be created, synced or put in
// place) leaves one line in the log (category mirvex.http); HttpClient logs
// the failed transfers.
#pragma once

#include "FileDescriptor.h"
#include "HttpClient.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class FileDownload {
public:
    // `temporary`: where the body is written; "" for TemporaryName(target).
    explicit FileDownload(std::string target, std::string temporary = {});
    ~FileDownload();
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // GET of the whole file at `url` into the temporary, created afresh (as
    // Create does), at most `maxBytes` bytes of body (0: no limit). A
    // temporary that cannot be created fails with TargetFile before anything
    // is sent. On failure the temporary is gone and the target untouched.
    HttpResult Get(HttpClient& client, const std::string& url, std::uint64_t maxBytes);

    // Creates the temporary afresh (a file that stood under its name goes
    // first; anything else is left alone and another name taken) for a
    // caller that fills it in its own way, such as several ranges at once,
    // each written at its offset through the descriptor returned; -1, with a
    // line in the log, when it cannot be created. The descriptor stays open
    // until Commit or Keep, or until the download goes (which removes the
    // temporary).
    int Create();

    // Puts the downloaded temporary in place of the target: synced to the
    // disk first, then renamed in one step over the target (`replace`), or
    // only when no file of the target's name exists (!`replace`). True when
    // the target now holds the download; false, with the temporary removed,
    // when there was no successful Get or the rename failed.
    bool Commit(bool replace = true);

    // Hands a downloaded temporary over to the caller, who checks it and puts
    // it in place in its own way (or removes it): it is no longer removed here.
    void Keep();

    const std::string& Target() const { return target_; }
    const std::string& Temporary() const { return temporary_; }

    // The temporary this class names for a target: the same folder, the name
    // with a "." before it and ".mxpart" after it, shortened as
    // paths::FittedFileName does when that would be too long a name.
    static std::string TemporaryName(std::string_view target);
    // Whether a bare file name has the form of TemporaryName (any case).
    static bool IsTemporaryName(std::string_view name);

private:
    void Discard();

    const std::string target_;
    std::string temporary_; // another name once Create found this one taken
    FileDescriptor file_; // the temporary after a successful Get, until Commit or Keep
    bool owned_ = false;  // the temporary exists and is this download's to remove
};

// The usual download of one file: Get, then Commit replacing the target. A
// failed rename counts as a failed download (TargetFile).
HttpResult DownloadFile(HttpClient& client, const std::string& url, const std::string& target,
                        std::uint64_t maxBytes, const std::string& temporary = {});

} // namespace platform
