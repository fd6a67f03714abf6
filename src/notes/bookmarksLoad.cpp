// Reading a stored collection record of any version from 1 to 13.

#include "notes/bookmarks.h"

#include <functional>

namespace {

// The per-note arrays as they come from the record. Each has its own count in the data;
// an array is used only when it was read whole with as many entries as there are times.
struct StagedNotes {
    // The times set the note count, and every other array is checked against it.
    std::vector<uint32_t> times;
    std::vector<uint16_t> keys;
    std::vector<std::string> keyTexts, details, titles;
    std::vector<uint32_t> created;
    std::vector<uint16_t> dontExport, cutAudio, newFolder;

    std::vector<Note> assemble() const
    {
        std::vector<Note> notes(times.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            Note& n = notes[i];
            n.timeMs = times[i];
            // An array of another length leaves that field at the Note default. This includes
            // arrays never read because their step failed or the version lacks them, so every
            // assembled note is still complete.
            if (keys.size() == notes.size()) n.key = keys[i];
            if (keyTexts.size() == notes.size()) n.keyText = keyTexts[i];
            if (details.size() == notes.size()) n.details = details[i];
            if (titles.size() == notes.size()) n.title = titles[i];
            if (created.size() == notes.size()) n.created = created[i];
            if (dontExport.size() == notes.size()) n.dontExport = dontExport[i];
            if (cutAudio.size() == notes.size()) n.cutAudio = cutAudio[i];
            if (newFolder.size() == notes.size()) n.newFolder = newFolder[i];
        }
        return notes;
    }
};

// Reads one per-note array into `target`; its length must match the times.
template <typename T>
int readPerNote(ArchiveReader* reader, int (*read)(ArchiveReader*, std::vector<T>*), size_t noteCount,
                std::vector<T>& target)
{
    // Reading into a local means a failed or mismatched read leaves `target` as it was.
    std::vector<T> values;
    int rc = read(reader, &values);
    // A count that differs from the times' count is MALFORMED even when the array itself was read
    // without error.
    if (rc == ARCHIVE_OK && values.size() != noteCount) rc = ARCHIVE_MALFORMED;
    if (rc == ARCHIVE_OK) target = std::move(values);
    return rc;
}

template <typename T, size_t N>
int readTable(ArchiveReader* reader, int (*read)(ArchiveReader*, std::vector<T>*), std::array<T, N>& table,
              T pad)
{
    // Reading into a temporary means `table` is only written when the read succeeds.
    std::vector<T> values;
    int rc = read(reader, &values);
    // Tables of another size are cut or padded rather than indexed out of range.
    if (rc == ARCHIVE_OK)
        for (size_t i = 0; i < N; ++i) table[i] = i < values.size() ? values[i] : pad;
    return rc;
}

} // namespace

int CBookmarks::load(ArchiveReader* reader)
{
    // ARCHIVE_NULL_POINTER is returned before any field changes.
    if (!reader) return ARCHIVE_NULL_POINTER;
    uint16_t version = 0;
    int rc = archiveReadU16(reader, &version);
    if (rc != ARCHIVE_OK) return rc;
    // Version 0 was never written; a later version may hold fields this one cannot place.
    if (version == 0 || version > kVersion) return ARCHIVE_MALFORMED;
    // The version is set before the steps run, so version() reports it even when a later step
    // fails.
    readVersion = version;

    StagedNotes staged;
    std::array<std::string, kMarkerCount> markerTable;
    std::array<uint16_t, kKeyTableSize> tableRead{};

    // There is one step per field, in record order, and each step skips fields its version lacks.
    // The steps must stay in the order store writes.
    const std::function<int()> steps[] = {
        [&]() -> int {
            std::vector<std::string> values;
            int r = archiveReadStringArray(reader, &values);
            if (r == ARCHIVE_OK) setLabels(std::move(values));
            return r;
        },
        [&]() -> int {
            int r = archiveReadU32Array(reader, &staged.times);
            // More than kMaxNotes times are refused, since the 16-bit current index could not
            // address them.
            return r == ARCHIVE_OK && staged.times.size() > kMaxNotes ? ARCHIVE_MALFORMED : r;
        },
        [&]() -> int { return readPerNote(reader, archiveReadU16Array, staged.times.size(), staged.keys); },
        [&]() -> int {
            return readPerNote(reader, archiveReadStringArray, staged.times.size(), staged.keyTexts);
        },
        [&]() -> int {
            return readPerNote(reader, archiveReadStringArray, staged.times.size(), staged.details);
        },
        [&]() -> int {
            if (version < 2) return ARCHIVE_OK; // titles: one empty string per note
            return readPerNote(reader, archiveReadStringArray, staged.times.size(), staged.titles);
        },
        [&]() -> int {
            if (version >= 3)
                return readPerNote(reader, archiveReadU32Array, staged.times.size(), staged.created);
            // Taken as for a new note.
            staged.created.assign(staged.times.size(), timestamps ? static_cast<uint32_t>(now()) : 0);
            return ARCHIVE_OK;
        },
        [&]() -> int { return version == 4 ? archiveReadU32(reader, &compat) : ARCHIVE_OK; },
        [&]() -> int { return version >= 5 ? qualities.load(reader) : ARCHIVE_OK; },
        [&]() -> int {
            // The title is cleared first, so versions below 6 load with no recording title rather
            // than the previous one.
            title.clear();
            return version >= 6 ? archiveReadString(reader, &title) : ARCHIVE_OK;
        },
        [&]() -> int {
            if (version < 7) return ARCHIVE_OK; // export flags: one 0 per note
            int r = readPerNote(reader, archiveReadU16Array, staged.times.size(), staged.dontExport);
            if (r == ARCHIVE_OK)
                r = readPerNote(reader, archiveReadU16Array, staged.times.size(), staged.cutAudio);
            return r;
        },
        [&]() -> int {
            if (version < 8) return ARCHIVE_OK;
            return readPerNote(reader, archiveReadU16Array, staged.times.size(), staged.newFolder);
        },
        [&]() -> int {
            int r = version >= 9 ? readTable(reader, archiveReadStringArray, markerTable, std::string())
                                 : ARCHIVE_OK;
            // Below version 9, markerTable is still all empty, so the markers are cleared.
            if (r == ARCHIVE_OK) markers = markerTable;
            return r;
        },
        [&]() -> int { return version >= 10 ? archiveReadU32(reader, &option) : ARCHIVE_OK; },
        [&]() -> int {
            int r =
                version >= 11 ? readTable<uint16_t>(reader, archiveReadU16Array, tableRead, 0) : ARCHIVE_OK;
            // Below version 11, table A becomes all zeros, as after reset.
            if (r == ARCHIVE_OK) tableA = version >= 11 ? tableRead : std::array<uint16_t, kKeyTableSize>{};
            return r;
        },
        [&]() -> int {
            // The buffer is refilled with 1s because the previous step may have left table A's
            // values in it. Both the pad and the value kept for versions below 12 are 1.
            tableRead.fill(1);
            int r =
                version >= 12 ? readTable<uint16_t>(reader, archiveReadU16Array, tableRead, 1) : ARCHIVE_OK;
            if (r == ARCHIVE_OK) tableB = tableRead;
            return r;
        },
        [&]() -> int {
            // Records before version 13 count as written by this writer, with its version.
            tag = kThisWriterTag;
            writtenBy = kWriterVersion;
            if (version < 13) return ARCHIVE_OK;
            int r = archiveReadU32(reader, &tag);
            if (r == ARCHIVE_OK) r = archiveReadString(reader, &writtenBy);
            return r;
        },
    };
    for (const auto& step : steps) {
        rc = step();
        // Stops at the first failing step, so later fields keep their previous values.
        if (rc != ARCHIVE_OK) break;
    }

    // Notes are built from whatever was staged, even after a failure. They are not re-sorted, and
    // `changed` is not set.
    noteList = staged.assemble();
    // A current index still within the new count is kept.
    if (currentIndex >= noteList.size()) currentIndex = kNoCurrent;
    refresh = true;
    return rc;
}
