// The version this updater carries in its file, for the update check of the
// main program to read without running it (platform/VersionMark.h). Nothing
// refers to it: `used` keeps the compiler from dropping it and `retain` the
// linker, in a section of its own.
#include "BuildConfig.h"
#include "platform/VersionMark.h"

[[gnu::used, gnu::retain, gnu::section(".mirvex_version")]] constinit const platform::versionmark::Mark
    CarriedUpdaterVersion = platform::versionmark::MakeMark(buildconfig::UpdaterVersion);
