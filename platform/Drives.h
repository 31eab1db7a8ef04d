// The mounted file systems that could hold the default cache folder.
//
// The program's "drives" are the mount points. A drive's root is its mount
// point with a trailing separator. `List()` reads the mount table and sorts
// the drives by root, which gives the order in which ties are decided.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::drives {

enum class Kind {
    Fixed,     // a local disk file system
    Removable, // on a removable block device (USB sticks, card readers)
    Network,   // NFS, SMB and the like
    Other      // memory, pseudo and optical file systems
};

struct Drive {
    std::string root;            // mount point with a trailing separator
    Kind kind = Kind::Other;
    bool system = false;         // holds the root file system "/"
    bool freeKnown = false;      // the free space could be read
    std::uint64_t freeBytes = 0; // all free bytes of the volume, not just the user's share
    bool writable = false;       // this user may create a folder in the root
};

std::vector<Drive> List();

// One line of the mount table with what its mount point tells: `drive`
// filled but for `system`, `device` the st_dev of the mount point.
struct Mount {
    std::string source; // the mounted device or share, as the table names it
    std::string fsType;
    std::uint64_t device = 0;
    Drive drive;
};

// The drives of a mount table, sorted by root. A mount of a file system that
// an earlier root already shows (a bind mount, a btrfs subvolume of the same
// device) is left out, so the earlier root wins a tie. A drive is the system
// drive when it shows the file system of "/" (`rootDevice` is its st_dev):
// the same st_dev, or the same block device and type, as btrfs subvolumes
// each have an st_dev of their own.
std::vector<Drive> FromMounts(std::vector<Mount> mounts, std::uint64_t rootDevice);

// Classifies a file-system type from the mount table ("ext4", "nfs4", ...);
// `removableDevice` tells whether its block device is marked removable.
Kind KindOf(const std::string& fsType, bool removableDevice);

} // namespace platform::drives
