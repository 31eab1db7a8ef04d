/*
 * Picks the default cache drive, skipping system, non-fixed or unwritable drives and those whose
 * free space is unknown.
 */
#include "window/DataDrive.h"

#include <cstdint>

std::string FindDataDrive(const std::vector<platform::drives::Drive>& drives)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    const platform::drives::Drive* best = nullptr;
    std::uint32_t bestCount = 0;
    for (const auto& d : drives) {
        if (d.system || d.kind != platform::drives::Kind::Fixed || !d.freeKnown || !d.writable)
            continue;
        const auto count = static_cast<std::uint32_t>(d.freeBytes / GiB);
        // Only a strictly larger count of whole GiB wins, so a drive under 1 GiB never wins and a
        // tie keeps the earlier drive.
        if (count > bestCount) {
            best = &d;
            bestCount = count;
        }
    }
    return best ? best->root : std::string();
}

std::string FindDataDrive()
{
    return FindDataDrive(platform::drives::List());
}
