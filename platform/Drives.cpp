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
    if (network.count(fsType)) return Kind::Network;
    if (!local.count(fsType)) return Kind::Other;
    return removableDevice ? Kind::Removable : Kind::Fixed;
}

std::vector<Drive> List()
{
    struct stat rootStat {};
    const bool rootKnown = ::stat("/", &rootStat) == 0;

    std::vector<Drive> drives;
    std::set<dev_t> seen;
    std::ifstream mounts("/proc/self/mounts");
    if (!mounts) qCWarning(log::App) << "cannot read the mount table /proc/self/mounts";
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, fsType;
        if (!(fields >> device >> mountPoint >> fsType)) continue;
        mountPoint = Unescape(mountPoint);
        struct stat st {};
        if (::stat(mountPoint.c_str(), &st) != 0 || !seen.insert(st.st_dev).second) continue;

        Drive d;
        d.root = paths::WithTrailingSeparator(mountPoint);
        d.kind = KindOf(fsType, IsRemovable(st.st_dev));
        d.system = rootKnown && st.st_dev == rootStat.st_dev;
        struct statvfs vfs {};
        if (::statvfs(mountPoint.c_str(), &vfs) == 0) {
            d.freeKnown = true;
            d.freeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
        }
        d.writable = ::access(mountPoint.c_str(), W_OK | X_OK) == 0;
        drives.push_back(std::move(d));
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.root < b.root; });
    return drives;
}

} // namespace platform::drives
