#include "platform/fileOps.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileResult failure(int error, FileResult::Stage stage)
{
    FileResult r;
    r.error = error ? error : EIO;
    r.stage = stage;
    return r;
}

int writeAll(int fd, const uint8_t* bytes, size_t size)
{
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

// Folder part of `path` ("." for a bare name), for creating files beside it.
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save must replace: the target of a symbolic link, so the link survives.
std::string saveTarget(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    auto target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

// Creates a new file with a random name in `folder`. O_EXCL makes it ours alone; mode
// 0666 lets the umask decide the permissions of a new file, as for any other save.
int createUnique(const std::string& folder, std::string& name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/.tessark-";
        for (int i = 0; i < 10; ++i) candidate += alphabet[random() % (sizeof alphabet - 1)];
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            name = candidate;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool makePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // Refuse a folder someone else made (or a link) under our name.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

bool FileResult::diskFull() const
{
    return error == ENOSPC || error == EDQUOT;
}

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
    const std::string target = saveTarget(path);
    const std::string folder = folderOf(target);
    std::string temp;
    int fd = createUnique(folder, temp);
    if (fd < 0) return failure(errno, FileResult::Create);

    struct stat old;
    struct stat created;
    mode_t mode = 0;
    if (::stat(target.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    else if (::fstat(fd, &created) == 0)
        mode = created.st_mode & 07777;
    if (protection == FileProtection::ReadOnly) mode &= ~static_cast<mode_t>(0222);

    int error = fill(fd);
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return failure(error, FileResult::Write);
    }
    syncFolder(folder);
    return {};
}

FileResult FileOps::copyFile(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(errno, FileResult::Create);
    struct stat st;
    FileProtection protection = FileProtection::KeepMode;
    if (::fstat(in, &st) == 0 && (st.st_mode & 0222) == 0) protection = FileProtection::ReadOnly;
    FileResult result = replaceAtomically(
        to,
        [in](int out) {
            std::vector<uint8_t> buffer(1 << 16);
            for (;;) {
                ssize_t n = ::read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno;
                if (n == 0) return 0;
                if (int e = writeAll(out, buffer.data(), static_cast<size_t>(n))) return e;
            }
        },
        protection);
    ::close(in);
    return result;
}

FileResult FileOps::readAll(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno, FileResult::Create);
    std::vector<uint8_t> read;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes)
        read.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[1 << 14];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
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

PrivateTempFile::PrivateTempFile(const std::string& stem)
{
    std::string folder = FileOps::privateTempFolder();
    if (folder.empty()) {
        created = failure(ENOENT, FileResult::Create);
        return;
    }
    std::string name = folder + "/" + stem + "-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        created = failure(errno, FileResult::Create);
        return;
    }
    ::close(fd);
    filePath = name;
}

PrivateTempFile::~PrivateTempFile()
{
    if (!filePath.empty()) ::unlink(filePath.c_str());
}
