#pragma once
// File helpers shared by everything that saves user data: atomic replacement (a save
// that fails or crashes keeps the previous file), backup copies, the write protection
// of notes and finished recordings (no write permission bits), and private temporary
// files outside the user's folders. Main thread; every call blocks on the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/// Outcome of a file operation.
struct FileResult {
    /// Where it failed: the new file could not be created, or could not be written
    /// (write, flush to disk, close or the final rename).
    enum Stage { None, Create, Write };

    int error = 0; // errno of the first failure; 0 on success
    Stage stage = None;

    bool ok() const { return error == 0; }
    bool diskFull() const;
    /// The file error cause number shown in messages: 13 disk full, 2 not found,
    /// 3 bad path, 4 too many open files, 5 access denied, 10 input/output, 1 other.
    int cause() const;
};

/// Mode of a replaced file.
enum class FileProtection {
    KeepMode, // the old file's permissions, or the default ones for a new file
    ReadOnly, // the same without any write permission
};

class FileOps {
public:
    /// Writes `bytes` to a new unique file in `path`'s folder, flushes it to disk and
    /// renames it over `path` (through a symbolic link, its target). On any failure the
    /// temporary file is removed and the old file is left as it was. Replacing works
    /// whatever the old file's mode; a read-only old file stays read-only with KeepMode.
    static FileResult replaceAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                        FileProtection protection = FileProtection::KeepMode);

    /// The same for a file whose content `fill` writes to the open descriptor it is given;
    /// `fill` returns 0 or an errno value.
    static FileResult replaceAtomically(const std::string& path, const std::function<int(int fd)>& fill,
                                        FileProtection protection);

    /// Copies `from` over `to` atomically, with `from`'s permissions.
    static FileResult copyFile(const std::string& from, const std::string& to);

    /// Moves the file `from` to `to`, never replacing an existing `to` (EEXIST). Within one
    /// file system this is a rename. Across file systems (a regular file only) the content
    /// is copied to a unique temporary file in `to`'s folder, compared with `from` byte for
    /// byte, flushed to disk with its folder and put in place under `to`; only then is
    /// `from` removed. The copy keeps `from`'s permissions and modification time. On any
    /// failure `from` is left as it was and nothing is left at `to` or beside it.
    static FileResult moveFile(const std::string& from, const std::string& to);

    /// Whole contents of `path`; EFBIG when it holds more than `maxBytes`.
    static FileResult readAll(const std::string& path, std::vector<uint8_t>& bytes,
                              size_t maxBytes = SIZE_MAX);

    static bool exists(const std::string& path);
    /// True when both names lead to one file: the same inode, or, when either does not
    /// exist yet, the same canonical path. Guards outputs that would destroy their input.
    static bool sameFile(const std::string& a, const std::string& b);
    /// True when the file exists and has no write permission bit.
    static bool isReadOnly(const std::string& path);
    /// Clears every write bit, or gives the owner write permission back.
    static FileResult setReadOnly(const std::string& path, bool readOnly);
    /// Removes a file; a read-only file is refused with EACCES (clear it first).
    static FileResult removeFile(const std::string& path);

    /// The folder for private temporary files: "tessark" under the XDG runtime folder,
    /// else under the XDG cache folder; created with mode 0700. Empty when neither can be made.
    static std::string privateTempFolder();

    /// Folder part of `path`: "." for a bare name, "/" for a name at the root.
    static std::string folderOf(const std::string& path);
    /// Flushes `folder`'s entries to disk, so that a rename or link in it survives a crash.
    /// Returns 0 or an errno value.
    static int syncFolder(const std::string& folder);
    /// Writes all `size` bytes to `fd`, retrying short and interrupted writes. 0 or errno.
    static int writeAll(int fd, const uint8_t* bytes, size_t size);
};

/// A new, empty, uniquely named file in a given folder, created exclusively (an existing
/// file or link of that name is never taken over) and held open for writing. The object
/// owns the file: destruction closes it and removes it, unless it was put in place with
/// replace() or placeAt(). Main thread; every call blocks on the disk.
///
/// Content may be written through fd(), or by name through path() (a writer that deletes
/// the file and creates it anew is fine too: replace() and placeAt() flush the file by
/// name).
class UniqueTempFile {
public:
    /// Creates "`folder`/`prefix`" followed by ten random letters and digits, with
    /// permissions `mode` less the umask. result() tells how it went.
    explicit UniqueTempFile(const std::string& folder, const std::string& prefix = ".tessark-",
                            mode_t mode = 0666);
    ~UniqueTempFile();
    UniqueTempFile(const UniqueTempFile&) = delete;
    UniqueTempFile& operator=(const UniqueTempFile&) = delete;

    /// How the creation went (stage Create on failure); path() is empty unless it succeeded.
    const FileResult& result() const { return created; }
    const std::string& path() const { return filePath; }
    /// The descriptor open for writing; -1 when the file was not created or is placed.
    int fd() const { return descriptor; }

    /// Flushes the file to disk and renames it over `target`, replacing it (through a
    /// symbolic link, its target). The permissions are `target`'s old ones (this file's
    /// for a new target), less every write bit with ReadOnly. On success the object lets
    /// go of the file; on failure `target` is as it was and the file is still owned.
    FileResult replace(const std::string& target, FileProtection protection = FileProtection::KeepMode);
    /// The same, but never replacing: EEXIST when `target` exists. Keeps this file's
    /// permissions.
    FileResult placeAt(const std::string& target);

private:
    FileResult flushAndClose();

    std::string filePath;
    int descriptor = -1;
    FileResult created;
};

/// A new, empty, uniquely named file (mode 0600) in the private temporary folder,
/// removed again when the object is destroyed. Fails with ENOENT when there is no
/// private temporary folder.
class PrivateTempFile : public UniqueTempFile {
public:
    /// `stem` starts the file name ("notes" gives ".../notes-" and ten random characters).
    explicit PrivateTempFile(const std::string& stem);
};
