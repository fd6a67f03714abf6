/*
 * File operations for saving and moving files on POSIX. A save writes into a uniquely named
 * temporary file beside the target, flushes it, and renames it over the target. A move renames
 * without replacing, and across file systems copies into a temporary file, verifies the copy,
 * places it, then unlinks the source. UniqueTempFile owns the temporary file's descriptor and
 * name, and unlinks the name on destruction unless replace() or placeAt() has moved it. Failures
 * come back as a FileResult holding an errno and the stage where they happened.
 */
#include "platform/fileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileResult failure(int error, FileResult::Stage stage)
{
    FileResult r;
    // An error of 0 becomes EIO, so a failure never reads as success.
    r.error = error ? error : EIO;
    r.stage = stage;
    return r;
}

// The file a save must replace: the target of a symbolic link, so the link survives.
std::string saveTarget(const std::string& path)
{
    std::error_code ec;
    // A path that is not a link, or whose target cannot be resolved, is replaced as given.
    if (!std::filesystem::is_symlink(path, ec)) return path;
    auto target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

// Creates a new file with a random name in `folder`. O_EXCL makes it ours alone.
int createUnique(const std::string& folder, const std::string& prefix, mode_t mode, std::string& name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    // Up to 100 names of ten characters drawn from 62. Any error other than EEXIST ends the loop
    // at once, returning -1 with errno intact; `name` is set even then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/" + prefix;
        for (int i = 0; i < 10; ++i) candidate += alphabet[random() % (sizeof alphabet - 1)];
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            name = candidate;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives `from` the name `to` unless `to` exists. Returns 0 or an errno value (EXDEV
// across file systems).
int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS means the flag is not supported, and only then is the link fallback tried.
    // Any other error, EEXIST included, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link cannot replace anything either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

// Reads up to `size` bytes, fewer only at the end of the file. Returns the count or -1.
ssize_t readFull(int fd, uint8_t* bytes, size_t size)
{
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Copies the rest of `in` to `out`. 0 or errno.
int copyContent(int in, int out)
{
    // The copy goes through a 64 KiB buffer, read in full blocks by readFull until end of file.
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        ssize_t n = readFull(in, buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (int e = FileOps::writeAll(out, buffer.data(), static_cast<size_t>(n))) return e;
    }
}

// 0 when both files hold the same bytes, EIO when they differ, else errno.
int compareContent(const std::string& a, const std::string& b)
{
    int first = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (first < 0) return errno;
    int second = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (second < 0) {
        const int error = errno;
        ::close(first);
        return error;
    }
    std::vector<uint8_t> one(1 << 16);
    std::vector<uint8_t> two(1 << 16);
    int result = 0;
    for (;;) {
        const ssize_t n = readFull(first, one.data(), one.size());
        const ssize_t m = readFull(second, two.data(), two.size());
        if (n < 0 || m < 0) {
            result = errno;
            break;
        }
        // A different block length means one file ended first, and that also counts as a
        // difference.
        if (n != m || std::memcmp(one.data(), two.data(), static_cast<size_t>(n)) != 0) {
            result = EIO;
            break;
        }
        // Both files reached their end together with equal contents.
        if (n == 0) break;
    }
    ::close(first);
    ::close(second);
    return result;
}

bool makePrivateFolder(const std::string& folder)
{
    // An existing entry is accepted here, then checked below for owner and type.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // Refuse a folder someone else made (or a link) under our name.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    // Only absolute values are used. An unset or relative variable gives an empty string.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

bool FileResult::diskFull() const
{
    return error == ENOSPC || error == EDQUOT;
}

// Maps the errno to a small code. 0 stays 0, and any errno not listed becomes 1.
int FileResult::cause() const
{
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case EIO:
        return 10;
    case ENOSPC:
    case EDQUOT:
        return 13;
    default:
        return 1;
    }
}

FileResult FileOps::replaceAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                      FileProtection protection)
{
    return replaceAtomically(
        path, [&bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, protection);
}

FileResult FileOps::replaceAtomically(const std::string& path, const std::function<int(int fd)>& fill,
                                      FileProtection protection)
{
    // The temporary file is made in the folder of the real target (through a link), so the final
    // rename stays on one file system. If fill fails, the temporary file's destructor removes it.
    UniqueTempFile temp(folderOf(saveTarget(path)));
    if (!temp.result().ok()) return temp.result();
    if (int error = fill(temp.fd())) return failure(error, FileResult::Write);
    return temp.replace(path, protection);
}

FileResult FileOps::copyFile(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(errno, FileResult::Create);
    struct stat st;
    FileProtection protection = FileProtection::KeepMode;
    // A source with no write bits yields a read-only copy; otherwise the destination keeps its
    // existing mode.
    if (::fstat(in, &st) == 0 && (st.st_mode & 0222) == 0) protection = FileProtection::ReadOnly;
    FileResult result = replaceAtomically(to, [in](int out) { return copyContent(in, out); }, protection);
    ::close(in);
    return result;
}

FileResult FileOps::moveFile(const std::string& from, const std::string& to)
{
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0) return failure(errno, FileResult::Create);
    const int renamed = renameWithoutReplacing(from, to);
    if (renamed == 0) {
        // After a rename, the folders holding the old and the new name are both synced. When they
        // are the same folder, it is synced once.
        syncFolder(folderOf(to));
        if (folderOf(to) != folderOf(from)) syncFolder(folderOf(from));
        return {};
    }
    if (renamed != EXDEV) return failure(renamed, FileResult::Write);
    // Across file systems only regular files are copied. A folder or a link is refused with EXDEV.
    if (!S_ISREG(source.st_mode)) return failure(EXDEV, FileResult::Write);
    // Checked again when the copy is put in place; this only spares a long copy.
    if (exists(to)) return failure(EEXIST, FileResult::Write);

    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(errno, FileResult::Create);
    UniqueTempFile temp(folderOf(to));
    if (!temp.result().ok()) {
        ::close(in);
        return temp.result();
    }
    int error = copyContent(in, temp.fd());
    ::close(in);
    struct stat copied;
    if (!error && ::fstat(temp.fd(), &copied) != 0) error = errno;
    if (!error && copied.st_size != source.st_size) error = EIO;
    // Reads both files back and compares them byte for byte before the source is removed.
    if (!error) error = compareContent(from, temp.path());
    // The source's permissions and access and modification times are carried over to the copy.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!error && ::fchmod(temp.fd(), source.st_mode & 07777) != 0) error = errno;
    if (!error && ::futimens(temp.fd(), times) != 0) error = errno;
    if (error) return failure(error, FileResult::Write);
    // placeAt refuses to replace an existing `to`, so a file that appeared during the copy is
    // kept, and the copy is removed with the temporary object.
    FileResult placed = temp.placeAt(to);
    if (!placed.ok()) return placed;
    if (::unlink(from.c_str()) != 0) {
        // Both copies would be left; take back the new one so the move either happened or not.
        error = errno;
        ::unlink(to.c_str());
        syncFolder(folderOf(to));
        return failure(error, FileResult::Write);
    }
    syncFolder(folderOf(from));
    return {};
}

FileResult FileOps::readAll(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno, FileResult::Create);
    std::vector<uint8_t> read;
    struct stat st;
    // Space is reserved only when the file is regular and its size is within the limit. Otherwise
    // the vector grows as it reads.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes)
        read.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[1 << 14];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        // A file longer than maxBytes fails with EFBIG, and `bytes` is left as it was.
        if (read.size() + static_cast<size_t>(n) > maxBytes) {
            error = EFBIG;
            break;
        }
        read.insert(read.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (error) return failure(error, FileResult::Write);
    bytes = std::move(read);
    return {};
}

bool FileOps::exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool FileOps::sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    // When both exist, they are the same file if device and inode match, which covers hard links.
    // Otherwise the resolved paths are compared.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code errorA;
    std::error_code errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(a, errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

bool FileOps::isReadOnly(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

FileResult FileOps::setReadOnly(const std::string& path, bool readOnly)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return failure(errno, FileResult::Write);
    mode_t mode = st.st_mode & 07777;
    // Read-only clears every write bit. Clearing it adds back only the owner's write bit.
    mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (::chmod(path.c_str(), mode) != 0) return failure(errno, FileResult::Write);
    return {};
}

FileResult FileOps::removeFile(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return failure(errno, FileResult::Write);
    // Unlinking ignores the file's own mode; write protection has to mean "keep" here too.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return failure(EACCES, FileResult::Write);
    if (::unlink(path.c_str()) != 0) return failure(errno, FileResult::Write);
    return {};
}

std::string FileOps::privateTempFolder()
{
    // Prefers a private folder under XDG_RUNTIME_DIR, then one under XDG_CACHE_HOME, then one
    // under HOME/.cache. An empty result means none could be made or verified.
    std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty() && makePrivateFolder(runtime + "/tessark")) return runtime + "/tessark";
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        std::string home = absoluteEnv("HOME");
        if (home.empty()) return {};
        cache = home + "/.cache";
        ::mkdir(cache.c_str(), 0700);
    }
    if (makePrivateFolder(cache + "/tessark")) return cache + "/tessark";
    return {};
}

std::string FileOps::folderOf(const std::string& path)
{
    // Examples: "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int FileOps::syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int FileOps::writeAll(int fd, const uint8_t* bytes, size_t size)
{
    // Loops over short writes and retries on EINTR. A zero-length write returns 0 at once.
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

UniqueTempFile::UniqueTempFile(const std::string& folder, const std::string& prefix, mode_t mode)
{
    // An empty folder, such as a failed privateTempFolder(), is reported as ENOENT.
    if (folder.empty()) {
        created = failure(ENOENT, FileResult::Create);
        return;
    }
    std::string name;
    descriptor = createUnique(folder, prefix, mode, name);
    if (descriptor < 0) {
        created = failure(errno, FileResult::Create);
        return;
    }
    filePath = name;
}

UniqueTempFile::~UniqueTempFile()
{
    if (descriptor >= 0) ::close(descriptor);
    // filePath is cleared once the file has been renamed into place, so only a leftover temporary
    // name is unlinked.
    if (!filePath.empty()) ::unlink(filePath.c_str());
}

FileResult UniqueTempFile::flushAndClose()
{
    if (filePath.empty()) return failure(EBADF, FileResult::Write);
    int error = 0;
    bool flushed = false;
    if (descriptor >= 0) {
        struct stat held;
        struct stat named;
        // A writer by name may have put a new file under the name: flush that one.
        flushed = ::fstat(descriptor, &held) == 0 && ::stat(filePath.c_str(), &named) == 0 &&
                  held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (flushed && ::fsync(descriptor) != 0) error = errno;
        if (::close(descriptor) != 0 && !error) error = errno;
        descriptor = -1;
    }
    if (!error && !flushed) {
        int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) error = errno;
        if (fd >= 0) ::close(fd);
    }
    return error ? failure(error, FileResult::Write) : FileResult{};
}

FileResult UniqueTempFile::replace(const std::string& target, FileProtection protection)
{
    const std::string destination = saveTarget(target);
    if (filePath.empty()) return failure(EBADF, FileResult::Write);
    struct stat st;
    // The mode is taken from the existing destination. For a new file it is taken from the
    // temporary file itself.
    if (::stat(destination.c_str(), &st) != 0 && ::stat(filePath.c_str(), &st) != 0)
        return failure(errno, FileResult::Write);
    mode_t mode = st.st_mode & 07777;
    if (protection == FileProtection::ReadOnly) mode &= ~static_cast<mode_t>(0222);
    if (::chmod(filePath.c_str(), mode) != 0) return failure(errno, FileResult::Write);
    FileResult flushed = flushAndClose();
    if (!flushed.ok()) return flushed;
    // rename replaces the destination in one step, so readers see either the old file or the new
    // one.
    if (::rename(filePath.c_str(), destination.c_str()) != 0) return failure(errno, FileResult::Write);
    filePath.clear();
    FileOps::syncFolder(FileOps::folderOf(destination));
    return {};
}

FileResult UniqueTempFile::placeAt(const std::string& target)
{
    FileResult flushed = flushAndClose();
    if (!flushed.ok()) return flushed;
    // Unlike replace(), this keeps any existing file at `target` and fails instead.
    if (int error = renameWithoutReplacing(filePath, target)) return failure(error, FileResult::Write);
    filePath.clear();
    FileOps::syncFolder(FileOps::folderOf(target));
    return {};
}

PrivateTempFile::PrivateTempFile(const std::string& stem)
    : UniqueTempFile(FileOps::privateTempFolder(), stem + "-", 0600)
{
}
