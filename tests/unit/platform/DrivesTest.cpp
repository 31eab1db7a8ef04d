#include "platform/Drives.h"

#include <gtest/gtest.h>

using namespace platform::drives;

TEST(Drives, KindFollowsTheFileSystemAndTheDevice)
{
    EXPECT_EQ(KindOf("ext4", false), Kind::Fixed);
    EXPECT_EQ(KindOf("xfs", false), Kind::Fixed);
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
    for (std::size_t i = 1; i < drives.size(); ++i) EXPECT_LT(drives[i - 1].root, drives[i].root);
}
