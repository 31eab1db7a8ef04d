/*
 * Checks which listed drive FindDataDrive picks. A drive counts only if it is fixed, not the
 * system drive, has known free space, is writable by the user and has at least one whole GiB free.
 * The most whole GiB wins, and a tie keeps the earlier root; an empty expected root means none
 * qualifies.
 */
#include "window/DataDrive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(DataDrive, FindDataDriveTakesTheFixedNonSystemDriveWithMostWholeGiB)
{
    using platform::drives::Drive;
    using platform::drives::Kind;
    constexpr std::uint64_t GiB = 1ull << 30;
    const auto fixed = [](const char* root, double gib, bool system = false) {
        // Truncates gib times 2^30 to bytes, so 40.9 and 40.2 both hold 40 whole GiB and tie. The
        // fourth and sixth fields are the ones the unknown-space and unwritable cases turn off.
        return Drive{root, Kind::Fixed, system, true, static_cast<std::uint64_t>(gib * GiB), true};
    };
    struct Case { const char* name; std::vector<Drive> drives; const char* expected; };
    const Case cases[] = {
        {"only the system drive", {fixed("/", 500, true)}, ""},
        {"tie on whole GiB: the earlier root", {fixed("/", 9, true), fixed("/data/", 40.9), fixed("/srv/", 40.2)}, "/data/"},
        {"more whole GiB wins", {fixed("/a/", 40.9), fixed("/b/", 41.0)}, "/b/"},
        {"under one GiB is never taken", {fixed("/small/", 0.9)}, ""},
        {"removable and network never count",
         {Drive{"/media/usb/", Kind::Removable, false, true, 900 * GiB, true},
          Drive{"/mnt/nfs/", Kind::Network, false, true, 900 * GiB, true}, fixed("/data/", 2)},
         "/data/"},
        {"memory and pseudo file systems never count", {Drive{"/dev/shm/", Kind::Other, false, true, 9 * GiB, true}}, ""},
        {"free space unknown", {Drive{"/x/", Kind::Fixed, false, false, 0, true}}, ""},
        {"not writable by the user", {Drive{"/ro/", Kind::Fixed, false, true, 90 * GiB, false}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FindDataDrive(c.drives), c.expected) << c.name;
}
