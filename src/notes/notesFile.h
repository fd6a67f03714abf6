#pragma once
// The notes file beside each recording (".tkx": the primary record, then the
// secondary one) and the agenda file (".agd": one record). Saves write a new file and
// rename it over the old one, so a failed or interrupted save keeps the previous notes.
// Main thread; every call blocks on the disk.

#include "notes/bookmarks.h"
#include "platform/userPrompts.h"

#include <string>
#include <vector>

/// Outcome of a notes or agenda file operation, with the text the user is shown.
struct NotesIoResult {
    enum Status {
        Done,      // loaded or saved
        NotOpened, // the file could not be opened for reading: nothing is reported
        Declined,  // the user chose not to upgrade the file: nothing saved, nothing reported
        NotFound,  // the recording holds no notes trailer: nothing read, nothing changed
        Failed,    // `message` says why
    };
    Status status = Done;
    std::string message;

    bool ok() const { return status == Done; }
};

/// Encoding of the notes body shared by the notes file and the notes trailer.
class NotesBody {
public:
    /// Both records, as saved (version 13).
    static std::vector<uint8_t> encode(const CBookmarks& primary, const CBookmarks& secondary);
    /// Reads the primary, then the secondary record (whatever follows is ignored).
    /// Returns an archive code; on failure each collection keeps what was read of it.
    static int decode(const uint8_t* bytes, size_t size, CBookmarks& primary, CBookmarks& secondary);
};

class NotesFile {
public:
    /// Asked (title kPromptConfirmationTitle, Yes/No) before an older file is rewritten
    /// as version 13.
    static constexpr const char* kUpgradeQuestion =
        "The notes file for this recording is from a previous version \nof Marivolt. Do you want "
        "to update the file?\n\nClicking YES will prevent older versions of Marivolt from \nbeing "
        "able to open this file.  Clicking NO will cause changes \nmade to the notes in this "
        "session to be discarded when the file \nis closed.";
    static constexpr const char* kReadFailed = "Failed to read notes file!";
    static constexpr const char* kWriteFailed = "Failed to write notes file!";
    static constexpr const char* kCreateFailedDiskFull =
        "Error attempting to create notes file -- disk full!";
    static constexpr const char* kRemoveFailed = "Failed to remove minutes file!";
    /// Followed by the backup path.
    static constexpr const char* kBackupFailed = "Can't make a backup copy of this notes file to\n";

    /// The recording's path with its extension replaced by ".tkx".
    static std::string pathFor(const std::string& recordingPath);
    /// Whether a recording of `recordingType` carries notes: types 1, 3 and 6-12, and 5
    /// when its notes were loaded from a file.
    static bool typeCarriesNotes(int recordingType, bool notesLoadedFromFile);
    /// Whether it keeps them in a notes file: all those but type 8, whose notes travel
    /// inside the recording.
    static bool typeKeepsNotesFile(int recordingType, bool notesLoadedFromFile)
    {
        return recordingType != 8 && typeCarriesNotes(recordingType, notesLoadedFromFile);
    }

    /// Clears the primary collection and reads both. A file that cannot be opened gives
    /// NotOpened; a read failure gives Failed with "Failed to read notes file!" and the
    /// collections keep what was read. After a failure, the first save over the same
    /// path first copies the file to path + ".bak".
    NotesIoResult load(const std::string& path, CBookmarks& primary, CBookmarks& secondary);

    /// Writes both collections to `path` (left read-only). A primary read from an older
    /// version asks kUpgradeQuestion through `prompts` first: No gives Declined; Yes
    /// copies the old file to ".bak".
    NotesIoResult save(const std::string& path, CBookmarks& primary, CBookmarks& secondary,
                       UserPrompts& prompts);

    /// Removes the notes file at `path` (write protection cleared first) and clears the
    /// primary collection, which is cleared even when the removal fails.
    NotesIoResult remove(const std::string& path, CBookmarks& primary);

    /// True after a successful load, until the next load.
    bool notesLoaded() const { return loaded; }
    const std::string& loadedPath() const { return loadedFrom; }

private:
    bool loaded = false;
    std::string loadedFrom;
    std::string unreadable; // a file that failed to load, not yet backed up
};

class AgendaFile {
public:
    static constexpr const char* kReadFailed = "Failed to read agenda file!";
    static constexpr const char* kWriteFailed = "Failed to write agenda file!";
    static constexpr const char* kCreateFailedDiskFull =
        "Error attempting to create agenda file -- disk full!";
    static constexpr const char* kCreateFailed = "Error attempting to create agenda file!";

    /// Writes the agenda's one record to `path` (version 13).
    static NotesIoResult write(const std::string& path, CBookmarks& agenda);
    /// Clears the agenda's items and reads the record. A file that cannot be opened leaves
    /// the agenda cleared (NotOpened); a read failure gives "Failed to read agenda file!".
    static NotesIoResult read(const std::string& path, CBookmarks& agenda);
    /// The record of an agenda file held in memory.
    static int decode(const uint8_t* bytes, size_t size, CBookmarks& agenda);
};
