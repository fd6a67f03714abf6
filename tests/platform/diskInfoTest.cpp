// Free space and CD-ROM detection: the disk questions the recording code asks before it
// writes.

#include "platform/diskInfo.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/statvfs.h>

namespace {

TEST(DiskInfo, FreeSpaceIsWhatTheUserMayWriteAndFailsForAMissingPath)
{
    TempDir dir;
    uint64_t bytes = 0;
    ASSERT_TRUE(DiskInfo::freeSpace(dir.path().string(), bytes).ok());
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &fs), 0);
    // Blocks kept for the superuser are not the user's to fill.
    EXPECT_LE(bytes, static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize);
    EXPECT_GT(bytes, 0u);

    uint64_t untouched = 42;
    FileResult missing = DiskInfo::freeSpace(dir.file("no/such/folder"), untouched);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.cause(), 2);
    EXPECT_EQ(untouched, 42u);
}

// A machine with a disc in /media/cdrom (iso9660), a DVD under a mount point with a space
// (udf, escaped as the kernel writes it), a USB stick mounted inside the disc's tree, and
// an ext4 partition stacked over an earlier mount of the same folder.
const char kMountinfo[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=100k\n"
    "41 22 11:0 / /media/cdrom ro,relatime shared:20 - iso9660 /dev/sr0 ro,nojoliet\n"
    "42 22 11:1 / /media/My\\040DVD ro,relatime shared:21 master:3 - udf /dev/sr1 ro\n"
    "43 41 8:17 / /media/cdrom/usb rw,relatime - vfat /dev/sdb1 rw\n"
    "44 22 8:2 / /data rw - iso9660 /dev/sr2 ro\n"
    "45 22 8:3 / /data rw - ext4 /dev/sda3 rw\n"
    "not a mountinfo line\n";

TEST(DiskInfo, CdRomIsTheLongestMountPointHoldingThePath)
{
    struct Case {
        const char* path;
        const char* type;
        bool cdRom;
    };
    const Case cases[] = {
        {"/media/cdrom/talk.wav", "iso9660", true},
        {"/media/cdrom", "iso9660", true},
        {"/media/cdrom/sub/../talk.wav", "iso9660", true}, // judged on the canonical path
        {"/media/cdromx/talk.wav", "ext4", false},         // a prefix, not a folder of it
        {"/media/My DVD/talk.wav", "udf", true},
        {"/media/cdrom/usb/talk.wav", "vfat", false},      // a stick mounted inside
        {"/data/talk.wav", "ext4", false},                 // the later mount hides the earlier
        {"/home/talk.wav", "ext4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiskInfo::mountTypeOf(c.path, kMountinfo), c.type) << c.path;
        EXPECT_EQ(DiskInfo::isOnCdRom(c.path, kMountinfo), c.cdRom) << c.path;
    }
    EXPECT_EQ(DiskInfo::mountTypeOf("/x", ""), "");
    EXPECT_FALSE(DiskInfo::isOnCdRom("/x", ""));
}

TEST(DiskInfo, ReadsThisProcessesMounts)
{
    TempDir dir;
    EXPECT_FALSE(DiskInfo::isOnCdRom(dir.file("new.wav")));
}

} // namespace
