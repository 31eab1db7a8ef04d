#include "workers/DownloadLimits.h"

#include <mutex>

namespace {

// Never destroyed: detached workers may read the limits while the process ends.
std::mutex& LimitsLock()
{
    static auto& lock = *new std::mutex;
    return lock;
}

DownloadLimits& Limits()
{
    static auto& limits = *new DownloadLimits;
    return limits;
}

} // namespace

DownloadLimits CurrentDownloadLimits()
{
    const std::lock_guard lock(LimitsLock());
    return Limits();
}

void SetDownloadLimits(const DownloadLimits& limits)
{
    const std::lock_guard lock(LimitsLock());
    Limits() = limits;
}
