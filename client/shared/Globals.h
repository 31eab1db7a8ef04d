// The process-wide values that the entry routine, the main window and the
// workers share. The text values are set on the UI thread before the first
// worker exists and only read afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

extern const std::string& MessageServerHost; // build option
extern const std::uint16_t MessageServerPort; // 7539
extern const std::int32_t ClientVersion;      // 1005
extern std::string& AppFolder;   // program folder, with a trailing separator
extern std::string& CacheFolder; // picture and music cache ("/tmp" until the settings are read)
// Held around every catalogue write by a worker and the scheduler's picture
// row queries. Recursive, so code that holds it may call code that takes it.
// Usable from the start: it needs no set-up.
extern std::recursive_mutex& DbLock;
// Picture jobs in progress; the scheduler hands out no job while it is 3.
extern std::atomic<int> ActiveDownloads;

// The default URLs of the packed catalogues and the update description, on
// the content server chosen at build time.
std::string DefaultNDataUrl();
std::string DefaultADataUrl();
std::string DefaultUpdateUrl();

// Sets AppFolder to the running executable's folder. Always true.
bool InitAppFolder();
