/*
 * Builds the program's drive list from the Linux mount table. List reads /proc/self/mounts,
 * unescapes each line's source and mount point, and stats the mount point for its st_dev, free
 * space and write access. It classifies the file-system type with KindOf, using the sysfs
 * removable flag. FromMounts then sorts the mounts by root, drops those repeating a file system
 * already listed, and marks the ones showing the file system of "/" as system drives.
 */
#include "Drives.h"

#include "Log.h"
#include "Paths.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::drives {

namespace {

// Mount-table paths escape blanks and a few other bytes as \ooo.
std::string Unescape(const std::string& s)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bounds test requires all three digits to exist: "a\040b" becomes "a b" (0*64 + 4*8 +
        // 0 = 32), while a trailing "\04" is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && isOctal(s[i + 1]) && isOctal(s[i + 2])
            && isOctal(s[i + 3])) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// True when the block device behind `dev` (or its parent disk) is marked
// removable in sysfs.
bool IsRemovable(dev_t dev)
{
    const std::string base = "/sys/dev/block/" + std::to_string(major(dev)) + ":"
                             + std::to_string(minor(dev));
    // The device's own flag is tried before its parent's. The first readable value decides, and no
    // readable value counts as not removable.
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream in(base + rel);
        int flag = 0;
        if (in >> flag) return flag == 1;
    }
    return false;
}

} // namespace

Kind KindOf(const std::string& fsType, bool removableDevice)
{
    static const std::set<std::string> local = {
        "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "reiserfs", "zfs",
        "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "bcachefs"};
    static const std::set<std::string> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "glusterfs",
        "fuse.sshfs", "fuse.rclone", "davfs", "fuse.davfs2"};
    // Network types are checked first. A type in neither set, such as tmpfs, is Other whatever the
    // removable flag says.
    if (network.count(fsType)) return Kind::Network;
    if (!local.count(fsType)) return Kind::Other;
    return removableDevice ? Kind::Removable : Kind::Fixed;
}

namespace {

// What makes two mounts one file system: a block device (with its type)
// mounted twice, or the same st_dev for everything else.
std::string FileSystemOf(const Mount& m)
{
    // Every btrfs subvolume of "/dev/sda2" gives the same key, "/dev/sda2\nbtrfs". A source such
    // as "tmpfs" falls back to its st_dev.
    if (!m.source.empty() && m.source.front() == '/') return m.source + '\n' + m.fsType;
    return "dev " + std::to_string(m.device);
}

} // namespace

std::vector<Drive> FromMounts(std::vector<Mount> mounts, std::uint64_t rootDevice)
{
    // The sort is stable, so mounts with equal roots keep their table order and the earlier line
    // is the one kept.
    std::stable_sort(mounts.begin(), mounts.end(),
                     [](const Mount& a, const Mount& b) { return a.drive.root < b.drive.root; });
    // The root's keys are gathered in a pass of their own, so a mount of the root's block device
    // is marked system wherever it sorts.
    std::set<std::string> rootFileSystems;
    for (const Mount& m : mounts)
        if (m.device == rootDevice) rootFileSystems.insert(FileSystemOf(m));
    std::vector<Drive> drives;
    std::set<std::string> seen;
    std::set<std::uint64_t> seenDevices;
    for (Mount& m : mounts) {
        const std::string fs = FileSystemOf(m);
        // A bind mount repeats the st_dev; a btrfs subvolume repeats the block-device key. Either
        // one drops the mount.
        const bool again = seen.count(fs) > 0 || seenDevices.count(m.device) > 0;
        seen.insert(fs);
        seenDevices.insert(m.device);
        if (again) continue;
        m.drive.system = m.device == rootDevice || rootFileSystems.count(fs) > 0;
        drives.push_back(std::move(m.drive));
    }
    return drives;
}

std::vector<Drive> List()
{
    struct stat rootStat {};
    // All ones stands for no root device when "/" cannot be stat'ed.
    const std::uint64_t rootDevice =
        ::stat("/", &rootStat) == 0 ? static_cast<std::uint64_t>(rootStat.st_dev) : ~0ull;

    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mounts");
    if (!table) qCWarning(log::App) << "cannot read the mount table /proc/self/mounts";
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        Mount m;
        std::string mountPoint;
        if (!(fields >> m.source >> mountPoint >> m.fsType)) continue;
        m.source = Unescape(m.source);
        mountPoint = Unescape(mountPoint);
        struct stat st {};
        if (::stat(mountPoint.c_str(), &st) != 0) continue;
        m.device = static_cast<std::uint64_t>(st.st_dev);
        Drive& d = m.drive;
        d.root = paths::WithTrailingSeparator(mountPoint);
        d.kind = KindOf(m.fsType, IsRemovable(st.st_dev));
        struct statvfs vfs {};
        if (::statvfs(mountPoint.c_str(), &vfs) == 0) {
            d.freeKnown = true;
            // f_bfree includes the blocks reserved for the superuser, which matches "all free
            // bytes" in Drive.
            d.freeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
        }
        // Creating a folder in the root needs both write and search permission.
        d.writable = ::access(mountPoint.c_str(), W_OK | X_OK) == 0;
        mounts.push_back(std::move(m));
    }
    return FromMounts(std::move(mounts), rootDevice);
}

} // namespace platform::drives
