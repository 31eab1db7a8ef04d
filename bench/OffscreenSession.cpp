/*
 * Points Qt at its offscreen platform unless already chosen, and gives the session its own runtime
 * folder.
 */
#include "OffscreenSession.h"

#include <cstdlib>

namespace bench {

void UseOffscreenSession(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path runtime = root / "runtime";
    fs::create_directories(runtime);
    // Owner-only, as an XDG runtime folder must be.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace bench
