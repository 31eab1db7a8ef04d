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

// Classifies a file-system type from the mount table ("ext4", "nfs4", ...);
// `removableDevice` tells whether its block device is marked removable.
Kind KindOf(const std::string& fsType, bool removableDevice);

} // namespace platform::drives
