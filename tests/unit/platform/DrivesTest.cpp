/*
 * Checks how mounts become drives. KindOf classes a file system type plus a removable-device flag,
 * List reads the live system, and FromMounts merges mounts of one file system and marks the one
 * that holds the root.
 */
#include "platform/Drives.h"

#include <gtest/gtest.h>

using namespace platform::drives;

TEST(Drives, KindFollowsTheFileSystemAndTheDevice)
{
    EXPECT_EQ(KindOf("ext4", false), Kind::Fixed);
    EXPECT_EQ(KindOf("xfs", false), Kind::Fixed);
    // The removable flag gives Removable for vfat but not for iso9660, which stays Other.
    EXPECT_EQ(KindOf("vfat", true), Kind::Removable);
    EXPECT_EQ(KindOf("nfs4", false), Kind::Network);
    EXPECT_EQ(KindOf("cifs", false), Kind::Network);
    EXPECT_EQ(KindOf("tmpfs", false), Kind::Other);
    EXPECT_EQ(KindOf("overlay", false), Kind::Other);
    EXPECT_EQ(KindOf("iso9660", true), Kind::Other);
}

TEST(Drives, ListMarksTheSystemDriveAndSortsByRoot)
{
    const auto drives = List();
    ASSERT_FALSE(drives.empty());
    int system = 0;
    for (const auto& d : drives) {
        EXPECT_EQ(d.root.back(), '/');
        if (d.system) ++system;
    }
    EXPECT_EQ(system, 1); // exactly one file system holds "/"
    // Strict ordering also means no root appears twice.
    for (std::size_t i = 1; i < drives.size(); ++i) EXPECT_LT(drives[i - 1].root, drives[i].root);
}

TEST(Drives, AFileSystemCountsOnceUnderItsFirstRootAndSubvolumesOfTheRootAreTheSystemDrive)
{
    constexpr std::uint64_t rootDev = 40;
    const auto mount = [](const char* source, const char* type, std::uint64_t dev, const char* root) {
        // Only root and kind are filled in, and system is left for FromMounts to decide.
        Mount m{source, type, dev, {}};
        m.drive.root = root;
        m.drive.kind = Kind::Fixed;
        return m;
    };
    struct Case {
        const char* name;
        std::vector<Mount> mounts;
        std::vector<std::pair<std::string, bool>> expected; // root, system
    };
    // A mount from the root mount's source with another st_dev folds into '/'. Mounts sharing an
    // st_dev keep only the root that sorts first, as '/data/' before '/srv/', and the result is
    // sorted by root.
    const Case cases[] = {
        {"btrfs subvolumes of the root device (own st_dev each)",
         {mount("/dev/sda2", "btrfs", 41, "/home/"), mount("/dev/sda2", "btrfs", rootDev, "/"),
          mount("/dev/sdb1", "ext4", 50, "/data/")},
         {{"/", true}, {"/data/", false}}},
        {"a subvolume of the root device listed alone",
         {mount("/dev/sda2", "btrfs", rootDev, "/"), mount("/dev/sda2", "btrfs", 41, "/var/")},
         {{"/", true}}},
        {"a bind mount listed before its file system: the first root in order is kept",
         {mount("/dev/sdb1", "ext4", 50, "/srv/"), mount("/dev/sdb1", "ext4", 50, "/data/")},
         {{"/data/", false}}},
        {"memory file systems are told apart by st_dev",
         {mount("tmpfs", "tmpfs", 7, "/run/"), mount("tmpfs", "tmpfs", 8, "/dev/shm/"),
          mount("tmpfs", "tmpfs", 8, "/tmp/shm/")},
         {{"/dev/shm/", false}, {"/run/", false}}},
        {"another device of the same type is another drive",
         {mount("/dev/sda2", "ext4", rootDev, "/"), mount("/dev/sdc1", "ext4", 60, "/backup/")},
         {{"/", true}, {"/backup/", false}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, bool>> got;
        // Only root and the system mark are compared.
        for (const Drive& d : FromMounts(c.mounts, rootDev)) got.emplace_back(d.root, d.system);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}
