/*
 * Finds, writes and removes the notes trailer that follows a recording's audio, using raw
 * descriptors with positioned reads and writes. A trailer is found from the file's last four
 * bytes, which give its length L. L must lie in [kSmallest, file length), and the 19-byte magic
 * must sit at file length minus L. save() writes over any old trailer in place and puts it back if
 * writing fails. extract(), extractToFile() and load() all go through extractWith(), which reads
 * the body and hands it on, and only then, when asked, cuts the file back to its audio.
 */
#include "notes/notesTrailer.h"

#include "notes/notesIo.h"
#include "platform/fileOps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads four bytes as little-endian: 7B 00 00 00 gives 123. The top byte is widened to uint32_t
// before the shift by 24, so a value of 128 or more does not shift into an int's sign bit.
uint32_t littleU32(const uint8_t* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Loops until all `size` bytes are in, since pread may return fewer. EINTR is retried, while an
// error or end of file (a return of 0) gives false.
bool readAt(int fd, uint8_t* bytes, size_t size, uint64_t offset)
{
    while (size > 0) {
        ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The same loop as readAt, but it returns the failing errno (0 on success) so that callers can
// tell a full disk from other failures.
int writeAt(int fd, const uint8_t* bytes, size_t size, uint64_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return 0;
}

// L must cover at least the magic and the length field, and stay below the file length so that at
// least one byte comes before the trailer. Example: in a 1000-byte file with L = 100 the trailer
// starts at 900, and its 77-byte body starts at 919.
bool plausible(uint64_t fileLength, uint32_t length)
{
    return length >= NotesTrailer::kSmallest && length < fileLength;
}

// The trailer of the open file `fd`, found from its last bytes.
std::optional<NotesTrailer::Location> locateInFile(int fd)
{
    struct stat st;
    // Only regular files of at least four bytes go on, so size - 4 below cannot wrap around.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) return std::nullopt;
    auto size = static_cast<uint64_t>(st.st_size);
    uint8_t last[4];
    if (!readAt(fd, last, 4, size - 4)) return std::nullopt;
    uint32_t length = littleU32(last);
    if (!plausible(size, length)) return std::nullopt;
    uint8_t magic[NotesTrailer::kMagicSize];
    if (!readAt(fd, magic, sizeof magic, size - length)) return std::nullopt;
    if (std::memcmp(magic, NotesTrailer::kMagic, sizeof magic) != 0) return std::nullopt;
    return NotesTrailer::Location{size, length};
}

// Clears a file's write protection for the duration of a change and sets it again after.
class WriteAccess {
public:
    // The protection is recorded before it is cleared, so the destructor restores it only on files
    // that had it.
    explicit WriteAccess(const std::string& path) : file(path), wasReadOnly(FileOps::isReadOnly(path))
    {
        if (wasReadOnly) FileOps::setReadOnly(file, false);
    }
    ~WriteAccess()
    {
        if (wasReadOnly) FileOps::setReadOnly(file, true);
    }
    WriteAccess(const WriteAccess&) = delete;
    WriteAccess& operator=(const WriteAccess&) = delete;

private:
    std::string file;
    bool wasReadOnly;
};

// Owns a descriptor and closes it on every return path; the negative value of a failed open is
// never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

NotesIoResult systemFailure(int error)
{
    return {NotesIoResult::Failed, std::strerror(error)};
}

// Finds the trailer, hands its body to `keep`, and only when that succeeded cuts the
// file back to its audio (with `strip`).
NotesIoResult extractWith(const std::string& path, bool strip,
                          const std::function<NotesIoResult(std::vector<uint8_t>&)>& keep)
{
    // A name without the .cf3 or .tf3 ending is NotFound, and the file is not opened.
    if (!NotesTrailer::nameCarriesTrailer(path)) return {NotesIoResult::NotFound, {}};
    // WriteAccess is built before the Descriptor, so at scope exit the file is closed first and
    // its protection is set again after that.
    std::optional<WriteAccess> access;
    if (strip) access.emplace(path);
    Descriptor file(::open(path.c_str(), (strip ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (file.get() < 0) return systemFailure(errno);
    std::optional<NotesTrailer::Location> found = locateInFile(file.get());
    if (!found) return {NotesIoResult::NotFound, {}};
    // An oversized body is refused before a buffer is allocated for it.
    if (found->bodySize() > notesio::kMaxFileBytes) return {NotesIoResult::Failed, NotesFile::kReadFailed};

    std::vector<uint8_t> body(static_cast<size_t>(found->bodySize()));
    if (!readAt(file.get(), body.data(), body.size(), found->bodyStart()))
        return {NotesIoResult::Failed, NotesFile::kReadFailed};
    NotesIoResult kept = keep(body);
    // A failed keep, or a read without strip, returns here, so the file is only cut after its body
    // has been kept.
    if (!kept.ok() || !strip) return kept;
    // Truncating at start() removes the magic, the body and the length field. The fsync makes the
    // cut reach the disk before success is reported.
    if (::ftruncate(file.get(), static_cast<off_t>(found->start())) != 0 || ::fsync(file.get()) != 0)
        return systemFailure(errno);
    return {};
}

} // namespace

bool NotesTrailer::nameCarriesTrailer(const std::string& path)
{
    // The match is case-sensitive, so ".CF3" does not match, and a name shorter than four
    // characters never matches.
    auto endsWith = [&path](const char* ext) {
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ext) == 0;
    };
    return endsWith(".cf3") || endsWith(".tf3");
}

std::optional<NotesTrailer::Location> NotesTrailer::locate(const uint8_t* bytes, size_t size)
{
    // The same checks as locateInFile, applied to a buffer; a null buffer or one under four bytes
    // has no trailer.
    if (!bytes || size < 4) return std::nullopt;
    uint32_t length = littleU32(bytes + size - 4);
    if (!plausible(size, length)) return std::nullopt;
    if (std::memcmp(bytes + size - length, kMagic, kMagicSize) != 0) return std::nullopt;
    return Location{size, length};
}

std::optional<NotesTrailer::Location> NotesTrailer::detect(const std::string& path)
{
    if (!nameCarriesTrailer(path)) return std::nullopt;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    return locateInFile(file.get());
}

NotesIoResult NotesTrailer::save(const std::string& path, const CBookmarks& primary,
                                 const CBookmarks& secondary)
{
    // Builds the magic, then the body, then a little-endian 32-bit length that counts all three.
    // Example: a 100-byte body gives L = 19 + 100 + 4 = 123, stored as 7B 00 00 00.
    std::vector<uint8_t> trailer(kMagic, kMagic + kMagicSize);
    std::vector<uint8_t> body = NotesBody::encode(primary, secondary);
    trailer.insert(trailer.end(), body.begin(), body.end());
    uint64_t length = trailer.size() + 4;
    if (length > UINT32_MAX) return {NotesIoResult::Failed, NotesFile::kWriteFailed};
    for (int shift = 0; shift < 32; shift += 8) trailer.push_back(static_cast<uint8_t>(length >> shift));

    // Protection is cleared before the file is opened for writing, and it is set again afterwards
    // whether or not the file was read-only before.
    FileOps::setReadOnly(path, false);
    auto write = [&]() -> NotesIoResult {
        Descriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (file.get() < 0) return systemFailure(errno);
        struct stat st;
        if (::fstat(file.get(), &st) != 0) return systemFailure(errno);
        auto fileLength = static_cast<uint64_t>(st.st_size);
        // Only names that may carry a trailer are searched for an old one; otherwise the new
        // trailer is appended at the end.
        std::optional<Location> old = nameCarriesTrailer(path) ? locateInFile(file.get()) : std::nullopt;
        uint64_t at = old ? old->start() : fileLength;

        // Kept so that a failed write can put the previous notes back.
        std::vector<uint8_t> previous(static_cast<size_t>(fileLength - at));
        // previous is empty when there is no old trailer, because then `at` equals the file
        // length.
        if (!readAt(file.get(), previous.data(), previous.size(), at)) return systemFailure(EIO);

        int error = writeAt(file.get(), trailer.data(), trailer.size(), at);
        // Truncating after the write drops the tail of an old trailer that was longer than the new
        // one.
        if (!error && ::ftruncate(file.get(), static_cast<off_t>(at + trailer.size())) != 0) error = errno;
        if (!error && ::fsync(file.get()) != 0) error = errno;
        if (!error) return {};
        // Rollback writes the old bytes back at the same offset and returns the file to its first
        // length. Errors during rollback are not reported; the first error decides the message.
        writeAt(file.get(), previous.data(), previous.size(), at);
        if (::ftruncate(file.get(), static_cast<off_t>(fileLength)) == 0) ::fsync(file.get());
        if (error == ENOSPC || error == EDQUOT)
            return {NotesIoResult::Failed, NotesFile::kCreateFailedDiskFull};
        return {NotesIoResult::Failed, NotesFile::kWriteFailed};
    };
    NotesIoResult result = write();
    FileOps::setReadOnly(path, true);
    return result;
}

NotesIoResult NotesTrailer::extract(const std::string& path, bool strip, std::vector<uint8_t>& body)
{
    return extractWith(path, strip, [&body](std::vector<uint8_t>& found) {
        body = std::move(found);
        return NotesIoResult{};
    });
}

NotesIoResult NotesTrailer::extractToFile(const std::string& path, bool strip, const std::string& target)
{
    return extractWith(path, strip, [&target](std::vector<uint8_t>& found) {
        // A full disk maps to the disk-full message, a target that could not be created maps to
        // its system error text, and any other failure maps to the write-failure message.
        FileResult written = FileOps::replaceAtomically(target, found);
        if (!written.ok())
            return notesio::saveFailure(written, NotesFile::kCreateFailedDiskFull,
                                        std::strerror(written.error), NotesFile::kWriteFailed);
        return NotesIoResult{};
    });
}

NotesIoResult NotesTrailer::load(const std::string& path, bool strip, CBookmarks& primary,
                                 CBookmarks& secondary)
{
    return extractWith(path, strip, [&](std::vector<uint8_t>& found) {
        // Only primary's notes are cleared before decoding. On a decode failure this returns
        // Failed, so extractWith leaves the file uncut.
        primary.clearNotes();
        if (NotesBody::decode(found.data(), found.size(), primary, secondary) != ARCHIVE_OK)
            return NotesIoResult{NotesIoResult::Failed, NotesFile::kReadFailed};
        return NotesIoResult{};
    });
}
