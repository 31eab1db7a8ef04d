// How large each kind of download may grow before its transfer is broken
// off. Each limit lies far above any real file of its kind, so that none is
// ever refused; they only keep a broken or hostile server from filling the
// disk or the memory with one endless reply.
#pragma once

#include <cstdint>

struct DownloadLimits {
    std::uint64_t Catalogue = 1ull << 30;     // a packed catalogue: a few MB
    std::uint64_t Picture = 64ull << 20;      // a catalogue picture: a JPEG of well under 1 MB
    std::uint64_t Song = 256ull << 20;        // a song: an hour of MP3 at 320 kbit/s is 144 MB
    std::uint64_t Description = 1ull << 20;   // the update description: an ini text of about 1 KB
    std::uint64_t FirstPicture = 64ull << 20; // the first picture: a photo of a few MB
    std::uint64_t Program = 256ull << 20;     // Mirvex or update: a few MB
};

// The limits in force (DownloadLimits{} until changed). Tests lower them to
// show a refusal without sending gigabytes; safe from any thread.
DownloadLimits CurrentDownloadLimits();
void SetDownloadLimits(const DownloadLimits& limits);
