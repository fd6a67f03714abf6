/*
 * NotesBody writes the primary and then the secondary record through one archive stream, and reads
 * them back in that order. NotesFile wraps it in disk access and remembers the last loaded path.
 * It also remembers a path that failed to load, and the first save over that path backs the file
 * up before replacing it. Saves replace the file atomically and mark both collections as written
 * only on success. AgendaFile does the same for a single record, with no backup and no version
 * prompt.
 */
#include "notes/notesFile.h"

#include "notes/notesIo.h"
#include "platform/fileOps.h"
#include "utils/timePositions.h"

#include <cerrno>

std::vector<uint8_t> NotesBody::encode(const CBookmarks& primary, const CBookmarks& secondary)
{
    ArchiveWriter writer;
    primary.store(&writer);
    secondary.store(&writer);
    return std::move(writer.bytes);
}

int NotesBody::decode(const uint8_t* bytes, size_t size, CBookmarks& primary, CBookmarks& secondary)
{
    ArchiveReader reader = archiveReaderOver(bytes, size);
    int rc = primary.load(&reader);
    // The secondary record is read only when the primary decoded cleanly.
    if (rc == ARCHIVE_OK) rc = secondary.load(&reader);
    return rc;
}

std::string NotesFile::pathFor(const std::string& recordingPath)
{
    return replaceExtension(recordingPath, ".tkx");
}

bool NotesFile::typeCarriesNotes(int recordingType, bool notesLoadedFromFile)
{
    switch (recordingType) {
    case 1:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        return true;
    case 5:
        return notesLoadedFromFile;
    default:
        return false;
    }
}

NotesIoResult NotesFile::load(const std::string& path, CBookmarks& primary, CBookmarks& secondary)
{
    // Reset first, so a failed load leaves notesLoaded false.
    loaded = false;
    std::vector<uint8_t> bytes;
    FileResult read = FileOps::readAll(path, bytes, notesio::kMaxFileBytes);
    // A file that cannot be opened returns before anything is cleared, so both collections are
    // untouched.
    if (read.stage == FileResult::Create) return {NotesIoResult::NotOpened, {}};
    // Only the primary is cleared here; the secondary keeps its items until decode loads it.
    primary.clearNotes();
    if (!read.ok() || NotesBody::decode(bytes.data(), bytes.size(), primary, secondary) != ARCHIVE_OK) {
        // What was read stays on show, so the file must survive the next save.
        unreadable = path;
        return {NotesIoResult::Failed, kReadFailed};
    }
    loaded = true;
    loadedFrom = path;
    // A later clean load of the failed path shows the file is readable, so no backup is needed any
    // more.
    if (unreadable == path) unreadable.clear();
    return {};
}

NotesIoResult NotesFile::save(const std::string& path, CBookmarks& primary, CBookmarks& secondary,
                              UserPrompts& prompts)
{
    const std::string backup = path + ".bak";
    bool needsBackup = false;
    // An unreadable file is backed up without asking; only a readable file from another version
    // triggers the prompt.
    if (path == unreadable) {
        needsBackup = true;
    } else if (primary.version() != CBookmarks::kVersion) {
        if (!prompts.askYesNo(kPromptConfirmationTitle, kUpgradeQuestion))
            return {NotesIoResult::Declined, {}};
        needsBackup = true;
    }
    if (needsBackup) {
        FileResult copied = FileOps::copyFile(path, backup);
        // A file that is gone has nothing left to keep.
        if (!copied.ok() && !(copied.stage == FileResult::Create && copied.error == ENOENT))
            return {NotesIoResult::Failed, kBackupFailed + backup};
    }

    FileResult written =
        FileOps::replaceAtomically(path, NotesBody::encode(primary, secondary), FileProtection::ReadOnly);
    if (!written.ok())
        return notesio::saveFailure(
            written, kCreateFailedDiskFull,
            "Error attempting to create notes file! (cause: " + std::to_string(written.cause()) + ")",
            kWriteFailed);
    // Both collections are marked written only after the replace succeeded.
    primary.noteWritten();
    secondary.noteWritten();
    if (path == unreadable) unreadable.clear();
    return {};
}

NotesIoResult NotesFile::remove(const std::string& path, CBookmarks& primary)
{
    NotesIoResult result;
    if (FileOps::exists(path)) {
        FileOps::setReadOnly(path, false);
        if (!FileOps::removeFile(path).ok()) result = {NotesIoResult::Failed, kRemoveFailed};
    }
    // The primary is cleared even when the file could not be removed.
    primary.clearNotes();
    return result;
}

NotesIoResult AgendaFile::write(const std::string& path, CBookmarks& agenda)
{
    ArchiveWriter writer;
    agenda.store(&writer);
    FileResult written = FileOps::replaceAtomically(path, writer.bytes);
    if (!written.ok())
        return notesio::saveFailure(written, kCreateFailedDiskFull, kCreateFailed, kWriteFailed);
    agenda.noteWritten();
    return {};
}

NotesIoResult AgendaFile::read(const std::string& path, CBookmarks& agenda)
{
    // Cleared before reading, so even NotOpened leaves the agenda empty, unlike NotesFile::load.
    agenda.clearNotes();
    std::vector<uint8_t> bytes;
    FileResult read = FileOps::readAll(path, bytes, notesio::kMaxFileBytes);
    if (read.stage == FileResult::Create) return {NotesIoResult::NotOpened, {}};
    if (!read.ok() || decode(bytes.data(), bytes.size(), agenda) != ARCHIVE_OK)
        return {NotesIoResult::Failed, kReadFailed};
    return {};
}

int AgendaFile::decode(const uint8_t* bytes, size_t size, CBookmarks& agenda)
{
    ArchiveReader reader = archiveReaderOver(bytes, size);
    return agenda.load(&reader);
}
