#pragma once
// What the application asks of the disk a recording lies on: the room left for a
// recording to grow, and whether it is a CD-ROM (a mount of type iso9660 or udf), where
// notes are neither saved nor offered for change. Main thread; every call blocks on the
// disk.

#include "platform/fileOps.h"

#include <cstdint>
#include <string>

class DiskInfo {
public:
    /// Bytes the calling user may still write on the file system holding `path` (a folder
    /// or a file; statvfs: available blocks times the fragment size, which leaves out the
    /// blocks kept for the superuser). Fails with ENOENT when `path` does not exist;
    /// `bytes` is then untouched.
    static FileResult freeSpace(const std::string& path, uint64_t& bytes);

    /// True when `path` (which need not exist yet: its nearest existing folder counts)
    /// lies on a CD-ROM mount, as /proc/self/mountinfo tells. False when that cannot be read.
    static bool isOnCdRom(const std::string& path);
    /// The same against `mountinfo`, text in the layout of /proc/self/mountinfo.
    static bool isOnCdRom(const std::string& path, const std::string& mountinfo);

    /// The file system type of the mount holding `path` in `mountinfo`: the mount whose
    /// mount point is the longest whole-component prefix of the canonical path (the last
    /// listed of equal ones, which hides the others). Empty when none matches.
    static std::string mountTypeOf(const std::string& path, const std::string& mountinfo);
};
