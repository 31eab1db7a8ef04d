#include "shared/Globals.h"

#include "BuildConfig.h"
#include "platform/Paths.h"

// The shared values live for the whole process and are never destroyed:
// detached workers may still read them while the process exits.
const std::string& MessageServerHost = *new const std::string(buildconfig::MessageServerHost);
const std::uint16_t MessageServerPort = 7539;
const std::int32_t ClientVersion = 1005;
std::string& AppFolder = *new std::string;
std::string& CacheFolder = *new std::string("/tmp");
std::recursive_mutex& DbLock = *new std::recursive_mutex;
std::atomic<int> ActiveDownloads{0};

std::string DefaultNDataUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/ndata.rar";
}

std::string DefaultADataUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/adata.rar";
}

std::string DefaultUpdateUrl()
{
    return std::string(buildconfig::ContentServer) + "/corvale/dt.rar";
}

bool InitAppFolder()
{
    AppFolder = platform::paths::FolderPart(platform::paths::ExecutablePath());
    return true;
}
