/*
 * Tests the file operations the recording code relies on: atomic replacement through a temporary
 * file, copying, removal, bounded reading, moving within and across file systems, and two kinds of
 * temporary file. Small stat-based helpers read permission bits and device numbers, and count
 * folder entries so each test can prove no stray temporary was left. ShmDir supplies a second file
 * system so a move has to copy instead of rename. FileSizeLimit makes writes fail partway, as on a
 * full disk. Process state the tests change (environment, resource limit, signal handler) is
 * restored when its scope ends.
 */
#include "platform/fileOps.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns only the permission bits, so a result compares directly with values such as 0444; a
// failed stat leaves st zeroed and yields 0.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The 07777 mask keeps setuid, setgid, sticky and rwx bits and drops the file-type bits that
    // st_mode also carries.
    return st.st_mode & 07777;
}

// directory_iterator skips "." and "..", so an empty folder counts 0; tests use the count to show
// a failed or finished operation left no temporary beside the target.
size_t entriesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// st_dev identifies the file system holding the path; equal values for two folders mean a move
// between them can be a plain rename. A failed stat yields 0.
dev_t deviceOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_dev;
}

Bytes pattern(size_t size)
{
    Bytes bytes(size);
    // Without the i / 251 term the bytes would repeat every 256 positions; with it, byte i and
    // byte i + 256 always differ (the term grows by 1 or 2), so a block copied to the wrong offset
    // is caught.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

/// A temporary folder in shared memory (tmpfs), another file system than TempDir's.
class ShmDir {
public:
    ShmDir()
    {
        std::string name = "/dev/shm/tessark-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place and creates the folder; on failure root stays
        // empty, made() reports false and the fixture skips.
        if (::mkdtemp(name.data())) root = name;
    }
    ~ShmDir()
    {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    // Copies would try to remove the same folder twice.
    ShmDir(const ShmDir&) = delete;
    ShmDir& operator=(const ShmDir&) = delete;

    bool made() const { return !root.empty(); }
    std::string file(const std::string& name) const { return root + "/" + name; }
    const std::string& path() const { return root; }

private:
    std::string root;
};

/// Caps the size of files this process writes (writes beyond it fail with EFBIG) while
/// it lives: a disk that fills up in the middle of a copy.
class FileSizeLimit {
public:
    // Only the soft limit is lowered; the saved struct keeps both soft and hard values so the
    // destructor can put them back exactly.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // test process, so the handler is set before the limit is lowered.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved {};
    void (*previousHandler)(int) = SIG_DFL;
};

// The writer callback writes 7 bytes and returns ENOSPC; replaceAtomically must then report a
// Write-stage failure while the old content, its 0444 mode and the folder's single entry stay as
// they were.
TEST(FileOps, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    std::string path = dir.file("notes.tkx");
    ASSERT_TRUE(writeBytes(path, {1, 2, 3}));
    ::chmod(path.c_str(), 0444);

    // The disk fills up halfway through the new content.
    FileResult r = FileOps::replaceAtomically(
        path,
        [](int fd) {
            // These bytes reach only the temporary file, never the target.
            EXPECT_EQ(::write(fd, "partial", 7), 7);
            // The callback's return value is taken as the error of the write stage; a nonzero
            // value aborts the replacement.
            return ENOSPC;
        },
        FileProtection::ReadOnly);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.stage, FileResult::Write);
    EXPECT_TRUE(r.diskFull());
    EXPECT_EQ(r.cause(), 13);
    EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// With no protection argument the existing mode (0640) is kept; KeepMode still replaces a file
// that is read-only beforehand; ReadOnly on a new file leaves it read-only yet readable.
TEST(FileOps, ReplaceSetsTheRequestedProtection)
{
    TempDir dir;
    std::string kept = dir.file("kept.prefs");
    std::string locked = dir.file("locked.tkx");
    ASSERT_TRUE(writeBytes(kept, {0}));
    ::chmod(kept.c_str(), 0640);
    ASSERT_TRUE(writeBytes(locked, {0}));
    ::chmod(locked.c_str(), 0444); // read-only before the save: still replaced

    ASSERT_TRUE(FileOps::replaceAtomically(kept, Bytes{7}).ok());
    ASSERT_TRUE(FileOps::replaceAtomically(locked, Bytes{8}, FileProtection::KeepMode).ok());
    EXPECT_EQ(readBytes(kept), Bytes{7});
    EXPECT_EQ(modeOf(kept), 0640u);
    EXPECT_EQ(readBytes(locked), Bytes{8});
    EXPECT_TRUE(FileOps::isReadOnly(locked));

    std::string fresh = dir.file("fresh.tkx");
    ASSERT_TRUE(FileOps::replaceAtomically(fresh, Bytes{9}, FileProtection::ReadOnly).ok());
    EXPECT_TRUE(FileOps::isReadOnly(fresh));
    // At least one read bit is set, so read-only does not mean unreadable.
    EXPECT_NE(modeOf(fresh) & 0444, 0u);
    // kept, locked and fresh: no temporaries remain.
    EXPECT_EQ(entriesIn(dir.path()), 3u);
}

// After the replace the link is still a link and the file it points to holds the new content, so
// the link itself is not swapped for a regular file.
TEST(FileOps, ReplaceWritesThroughASymbolicLink)
{
    TempDir dir;
    std::string real = dir.file("real.agd");
    std::string link = dir.file("link.agd");
    ASSERT_TRUE(writeBytes(real, {1}));
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(FileOps::replaceAtomically(link, Bytes{2}).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(real), Bytes{2});
}

// A missing folder fails when the temporary is created, which is reported as the Create stage and
// not as a full disk.
TEST(FileOps, CreationFailureIsReportedAsSuch)
{
    TempDir dir;
    FileResult r = FileOps::replaceAtomically(dir.file("no/such/folder/x.tkx"), Bytes{1});
    EXPECT_EQ(r.stage, FileResult::Create);
    EXPECT_EQ(r.cause(), 2);
    EXPECT_FALSE(r.diskFull());
}

TEST(FileOps, CopyFileCopiesContentAndProtection)
{
    TempDir dir;
    std::string from = dir.file("a.tkx");
    std::string to = dir.file("a.tkx.bak");
    Bytes content(200000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(writeBytes(from, content));
    ::chmod(from.c_str(), 0444);
    // The target exists beforehand, so copyFile must overwrite an older copy rather than refuse.
    ASSERT_TRUE(writeBytes(to, {9, 9})); // an older copy is overwritten
    ASSERT_TRUE(FileOps::copyFile(from, to).ok());
    EXPECT_EQ(readBytes(to), content);
    EXPECT_TRUE(FileOps::isReadOnly(to));

    // A copy from a missing source fails with ENOENT and leaves the earlier target content intact.
    FileResult missing = FileOps::copyFile(dir.file("none"), to);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(readBytes(to), content);
}

// POSIX unlink needs write access only to the folder, so the EACCES here shows removeFile checks
// the file's own protection before removing it.
TEST(FileOps, RemoveRefusesAWriteProtectedFile)
{
    TempDir dir;
    std::string path = dir.file("meeting.wav");
    ASSERT_TRUE(writeBytes(path, {1}));
    ASSERT_TRUE(FileOps::setReadOnly(path, true).ok());
    EXPECT_EQ(FileOps::removeFile(path).error, EACCES);
    EXPECT_TRUE(FileOps::exists(path));
    ASSERT_TRUE(FileOps::setReadOnly(path, false).ok());
    EXPECT_TRUE(FileOps::removeFile(path).ok());
    EXPECT_FALSE(FileOps::exists(path));
}

TEST(FileOps, ReadAllHonoursItsLimit)
{
    TempDir dir;
    std::string path = dir.file("big");
    ASSERT_TRUE(writeBytes(path, Bytes(5000, 1)));
    Bytes bytes{42};
    // The limit is inclusive: a 5000-byte file fails at 4999 and succeeds at 5000, and a failed
    // read leaves the output vector untouched.
    EXPECT_EQ(FileOps::readAll(path, bytes, 4999).error, EFBIG);
    EXPECT_EQ(bytes, Bytes{42});
    ASSERT_TRUE(FileOps::readAll(path, bytes, 5000).ok());
    EXPECT_EQ(bytes.size(), 5000u);
    EXPECT_EQ(FileOps::readAll(dir.file("none"), bytes).cause(), 2);
}

TEST(FileOps, PrivateTempFilesAreUniqueAndGoAway)
{
    TempDir dir;
    // getenv's pointer may be invalidated by the setenv below, so the value is copied before it is
    // changed.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    std::string first;
    {
        PrivateTempFile a("notes");
        PrivateTempFile b("notes");
        ASSERT_TRUE(a.result().ok());
        ASSERT_TRUE(b.result().ok());
        first = a.path();
        EXPECT_NE(a.path(), b.path());
        // rfind with position 0 tests for a prefix: the file lies in an application folder under
        // XDG_RUNTIME_DIR and its name starts with the given stem and a dash.
        EXPECT_EQ(a.path().rfind(dir.path().string() + "/tessark/notes-", 0), 0u);
        EXPECT_EQ(modeOf(a.path()), 0600u);
        EXPECT_EQ(modeOf(dir.path().string() + "/tessark"), 0700u);
    }
    // Both objects went out of scope above, so their destructors must have removed the files.
    EXPECT_FALSE(FileOps::exists(first));
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(FileOps, MoveWithinOneFileSystemRenamesButNeverReplaces)
{
    TempDir dir;
    std::string from = dir.file("take.wav");
    std::string to = dir.file("meeting.wav");
    ASSERT_TRUE(writeBytes(from, {1, 2}));
    ASSERT_TRUE(writeBytes(to, {3}));
    // Within one file system the move still refuses an existing target, leaving both files as they
    // were.
    FileResult refused = FileOps::moveFile(from, to);
    EXPECT_EQ(refused.error, EEXIST);
    EXPECT_EQ(readBytes(from), (Bytes{1, 2}));
    EXPECT_EQ(readBytes(to), Bytes{3});

    ASSERT_TRUE(FileOps::removeFile(to).ok());
    ASSERT_TRUE(FileOps::moveFile(from, to).ok());
    EXPECT_FALSE(FileOps::exists(from));
    EXPECT_EQ(readBytes(to), (Bytes{1, 2}));
    EXPECT_EQ(FileOps::moveFile(dir.file("none"), to).error, ENOENT);
}

/// A source folder in /dev/shm and a target folder on another file system.
class MoveAcrossFileSystems : public testing::Test {
protected:
    void SetUp() override
    {
        // TempDir may itself be on tmpfs; equal device numbers mean no cross-device move would
        // happen, so the test is skipped.
        if (!shm.made() || deviceOf(shm.path()) == deviceOf(dir.path().string()))
            GTEST_SKIP() << "no second file system in /dev/shm";
    }

    // Declared before shm, so shm is destroyed first.
    TempDir dir;
    ShmDir shm;
};

TEST_F(MoveAcrossFileSystems, CopiesVerifiesAndRemovesTheSource)
{
    // Larger than one copy buffer, read-only and dated: what a finished recording is.
    const Bytes content = pattern(300000);
    std::string from = shm.file("meeting.wav");
    ASSERT_TRUE(writeBytes(from, content));
    ::chmod(from.c_str(), 0444);
    // utimensat takes access time first, then modification time; the 500 ns checks that the move
    // keeps sub-second precision.
    const struct timespec dated[2] = {{1000000000, 0}, {1000000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), dated, 0), 0);

    std::string to = dir.file("meeting.wav");
    // Across devices rename cannot work, so the move must copy the bytes, mode and times and then
    // delete the source.
    ASSERT_TRUE(FileOps::moveFile(from, to).ok());
    EXPECT_FALSE(FileOps::exists(from));
    EXPECT_EQ(readBytes(to), content);
    EXPECT_EQ(modeOf(to), 0444u);
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_EQ(entriesIn(dir.path()), 1u); // no temporary left beside it
}

TEST_F(MoveAcrossFileSystems, AFailureLeavesTheSourceAndNoTarget)
{
    const Bytes content = pattern(200000);
    std::string from = shm.file("take.wav");
    ASSERT_TRUE(writeBytes(from, content));

    // An existing target is never replaced.
    std::string taken = dir.file("taken.wav");
    ASSERT_TRUE(writeBytes(taken, {5}));
    EXPECT_EQ(FileOps::moveFile(from, taken).error, EEXIST);
    EXPECT_EQ(readBytes(taken), Bytes{5});

    // The target's folder does not exist.
    EXPECT_EQ(FileOps::moveFile(from, dir.file("gone/take.wav")).cause(), 2);

    // The disk fills up halfway through the copy.
    FileResult full;
    {
        // The 100000-byte cap is half the 200000-byte source, so the copy fails midway; the cap is
        // lifted at the closing brace before the checks read files.
        FileSizeLimit limit(100000);
        full = FileOps::moveFile(from, dir.file("take.wav"));
    }
    EXPECT_EQ(full.error, EFBIG);
    EXPECT_EQ(full.stage, FileResult::Write);

    EXPECT_EQ(readBytes(from), content);
    EXPECT_EQ(entriesIn(dir.path()), 1u); // only "taken.wav": no partial copy, no temporary
    // The source folder still holds take.wav: a failed move never deletes the source.
    EXPECT_EQ(entriesIn(shm.path()), 1u);
}

TEST(FileOps, UniqueTempFileIsExclusiveAndGoesAwayUnlessPlaced)
{
    TempDir dir;
    std::string kept;
    {
        // Two objects in one folder must get distinct names; each opens its file at once, so fd()
        // is valid and the file starts empty.
        UniqueTempFile a(dir.path().string());
        UniqueTempFile b(dir.path().string());
        ASSERT_TRUE(a.result().ok());
        ASSERT_TRUE(b.result().ok());
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(FileOps::folderOf(a.path()), dir.path().string());
        EXPECT_GE(a.fd(), 0);
        EXPECT_TRUE(readBytes(a.path()).empty());
        kept = b.path();
    }
    EXPECT_FALSE(FileOps::exists(kept));
    // Neither file was placed or replaced, so both destructors removed them.
    EXPECT_EQ(entriesIn(dir.path()), 0u);

    // A missing folder is reported at the Create stage, and the object then has an empty path and
    // an fd of -1.
    UniqueTempFile missing(dir.file("no/such/folder"));
    EXPECT_EQ(missing.result().stage, FileResult::Create);
    EXPECT_EQ(missing.result().error, ENOENT);
    EXPECT_TRUE(missing.path().empty());
    EXPECT_EQ(missing.fd(), -1);
}

TEST(FileOps, UniqueTempFileReplacesOrIsPlacedWithoutReplacing)
{
    // The undo commit: a cut copy is written by name beside the recording, then renamed
    // over it, keeping the recording's permissions.
    TempDir dir;
    std::string recording = dir.file("meeting.wav");
    ASSERT_TRUE(writeBytes(recording, {1, 2, 3}));
    ::chmod(recording.c_str(), 0640);
    {
        UniqueTempFile cut(FileOps::folderOf(recording));
        ASSERT_TRUE(cut.result().ok());
        // Writing by name while the temporary's fd is still open; replace then renames it over the
        // recording.
        ASSERT_TRUE(writeBytes(cut.path(), {1, 3}));
        ASSERT_TRUE(cut.replace(recording).ok());
        // replace closes the descriptor, so the object no longer holds the file once it has been
        // renamed.
        EXPECT_EQ(cut.fd(), -1);
    }
    EXPECT_EQ(readBytes(recording), (Bytes{1, 3}));
    // The replacement takes the recording's 0640 mode, not the temporary's own.
    EXPECT_EQ(modeOf(recording), 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    UniqueTempFile other(dir.path().string());
    ASSERT_EQ(::write(other.fd(), "x", 1), 1);
    // placeAt never replaces: an existing name gives EEXIST and the recording keeps its content.
    EXPECT_EQ(other.placeAt(recording).error, EEXIST);
    EXPECT_EQ(readBytes(recording), (Bytes{1, 3}));
    ASSERT_TRUE(other.placeAt(dir.file("new.wav")).ok());
    EXPECT_EQ(readBytes(dir.file("new.wav")), Bytes{'x'});
}

} // namespace

