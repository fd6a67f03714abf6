#include "platform/fileOps.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

size_t entriesIn(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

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
            EXPECT_EQ(::write(fd, "partial", 7), 7);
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
    EXPECT_NE(modeOf(fresh) & 0444, 0u);
    EXPECT_EQ(entriesIn(dir.path()), 3u);
}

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
    ASSERT_TRUE(writeBytes(to, {9, 9})); // an older copy is overwritten
    ASSERT_TRUE(FileOps::copyFile(from, to).ok());
    EXPECT_EQ(readBytes(to), content);
    EXPECT_TRUE(FileOps::isReadOnly(to));

    FileResult missing = FileOps::copyFile(dir.file("none"), to);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(readBytes(to), content);
}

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
    EXPECT_EQ(FileOps::readAll(path, bytes, 4999).error, EFBIG);
    EXPECT_EQ(bytes, Bytes{42});
    ASSERT_TRUE(FileOps::readAll(path, bytes, 5000).ok());
    EXPECT_EQ(bytes.size(), 5000u);
    EXPECT_EQ(FileOps::readAll(dir.file("none"), bytes).cause(), 2);
}

TEST(FileOps, PrivateTempFilesAreUniqueAndGoAway)
{
    TempDir dir;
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
        EXPECT_EQ(a.path().rfind(dir.path().string() + "/tessark/notes-", 0), 0u);
        EXPECT_EQ(modeOf(a.path()), 0600u);
        EXPECT_EQ(modeOf(dir.path().string() + "/tessark"), 0700u);
    }
    EXPECT_FALSE(FileOps::exists(first));
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
