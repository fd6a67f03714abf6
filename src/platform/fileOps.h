#pragma once
// File helpers shared by everything that saves user data: atomic replacement (a save
// that fails or crashes keeps the previous file), backup copies, the write protection
// of notes and finished recordings (no write permission bits), and private temporary
// files outside the user's folders. Main thread; every call blocks on the disk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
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
};

/// A new, empty, uniquely named file (mode 0600) in the private temporary folder,
/// removed again when the object is destroyed.
class PrivateTempFile {
public:
    /// `stem` starts the file name ("notes" gives ".../notes-XXXXXX").
    explicit PrivateTempFile(const std::string& stem);
    ~PrivateTempFile();
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    /// How the creation went; path() is empty unless it succeeded.
    const FileResult& result() const { return created; }
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
    FileResult created;
};
