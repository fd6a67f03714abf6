#pragma once
// The notes trailer of a conference recording: after the audio, the 19-byte magic, the
// notes body (primary and secondary record), and the trailer's own length as a 32-bit
// value counting from the magic to the end of the file. Main thread; blocks on the disk.

#include "notes/notesFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class NotesTrailer {
public:
    static constexpr char kMagic[] = "***TESSARK** BKM***";
    static constexpr size_t kMagicSize = sizeof kMagic - 1; // 19, stored without terminator
    /// Magic plus length field: no trailer is shorter.
    static constexpr uint32_t kSmallest = kMagicSize + 4;

    struct Location {
        uint64_t fileLength; // N
        uint32_t length;     // L: from the magic to the end of the file
        uint64_t start() const { return fileLength - length; }
        uint64_t bodyStart() const { return start() + kMagicSize; }
        uint64_t bodySize() const { return length - kSmallest; }
    };

    /// Whether a file of this name may carry a trailer: it ends in ".cf3" or ".tf3",
    /// written in lower case.
    static bool nameCarriesTrailer(const std::string& path);

    /// The trailer of a whole file held in memory (the name is not considered): the last
    /// four bytes give L with kSmallest <= L < size, and the magic lies at size - L.
    static std::optional<Location> locate(const uint8_t* bytes, size_t size);
    /// The trailer of the file at `path`, when its name carries one.
    static std::optional<Location> detect(const std::string& path);

    /// Writes the trailer over the file's old one, or after its end when it has none, and
    /// leaves the file read-only. When writing fails the old trailer is put back. The
    /// audio before the trailer is never touched.
    static NotesIoResult save(const std::string& path, const CBookmarks& primary,
                              const CBookmarks& secondary);

    /// Copies the notes body out of the file. With `strip`, the file is then cut back to
    /// its audio (its write protection is cleared for that and restored after). Nothing
    /// is cut unless the trailer was found whole and its body kept. NotFound without one.
    static NotesIoResult extract(const std::string& path, bool strip, std::vector<uint8_t>& body);
    /// The same, keeping the body in the file `target` (a private temporary file).
    static NotesIoResult extractToFile(const std::string& path, bool strip, const std::string& target);
    /// The same, reading the body into the two collections; a body that does not read is
    /// never stripped ("Failed to read notes file!").
    static NotesIoResult load(const std::string& path, bool strip, CBookmarks& primary,
                              CBookmarks& secondary);
};
