#pragma once
// The timed notes of one recording with its per-recording settings (an agenda is one
// of these too), and their stored record. Main thread only: nothing here locks.

#include "settings/soundQualities.h"
#include "utils/archive.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// One note. In the stored record every field is a per-note array of its own.
struct Note {
    uint32_t timeMs = 0; // position in the recording
    uint16_t key = 0;    // function key that made it: 0 none, 1-12 F1-F12, 13-24 shift-F1-F12
    std::string keyText; // that key's marker text when the note was made; empty for key 0
    std::string title;   // the text shown in the notes list
    std::string details;
    uint32_t created = 0;    // wall-clock seconds since 1970; 0 when not known
    uint16_t dontExport = 0; // "Don't Export This Note To Archive"
    uint16_t cutAudio = 0;   // "Cut Audio (from here to next Note)"
    uint16_t newFolder = 0;  // "Start new CD-Image Folder here"
    uint32_t durationMs = 0; // derived (buildDurations), never stored

    bool operator==(const Note& other) const = default;
};

class CBookmarks {
public:
    static constexpr uint16_t kVersion = 13; // the record version written
    static constexpr uint16_t kNoCurrent = 0xFFFF;
    static constexpr size_t kMaxNotes = 65535; // the count is 16-bit; index 0xFFFF means none
    static constexpr int kLabelCount = 10;
    static constexpr int kMarkerCount = 25; // entry 0 unused
    static constexpr int kKeyTableSize = 25;
    static constexpr uint32_t kWriterTagUnset = 999;
    static constexpr uint32_t kThisWriterTag = 1; // replaces the unset tag when writing
    static constexpr const char* kWriterVersion = "6.0.22";
    static constexpr const char* kEndOfAudio = "End of Audio";

    /// Wall-clock seconds since 1970, for creation times.
    using Clock = std::function<int64_t()>;

    /// A fresh collection; the clock defaults to the system's.
    CBookmarks();

    /// Back to the fresh state (the clock stays).
    void reset();
    /// Empties the notes and the recording title; labels, markers, tables and settings stay.
    void clearNotes();

    void setClock(Clock clock);
    /// Whether new notes (and notes read from versions without creation times) get the
    /// clock's time as their creation time (default) or 0.
    void setTimestampsOn(bool on) { timestamps = on; }
    bool timestampsOn() const { return timestamps; }

    // --- Notes -------------------------------------------------------------------------

    /// Adds a note created now (when timestamps are on), sorted in after every note of the
    /// same or an earlier time. Tabs in the texts become eight spaces; the key text is the
    /// key's marker text. Returns the note's index, or -1 when the collection is full.
    int addNote(uint32_t timeMs, uint16_t key, const std::string& title, const std::string& details,
                uint16_t dontExport = 0, uint16_t cutAudio = 0, uint16_t newFolder = 0);
    /// The same with a given creation time.
    int addNoteCreated(uint32_t timeMs, uint16_t key, const std::string& title, const std::string& details,
                       uint16_t dontExport, uint16_t cutAudio, uint16_t newFolder, uint32_t created);
    /// Replaces the fields of note `index` (creation time stays; the key text is looked up
    /// again) and re-sorts when the time changed. Returns 1, or 0 for an index out of range.
    int updateNote(int index, uint32_t timeMs, uint16_t key, const std::string& title,
                   const std::string& details, uint16_t dontExport, uint16_t cutAudio, uint16_t newFolder);
    /// Removes note `index` when both it and the current index are in range; a current
    /// index left past the end moves to the new last note. Returns 1, or 0.
    int deleteNote(int index);
    int deleteCurrentNote() { return deleteNote(currentIndex); }

    size_t count() const { return noteList.size(); }
    const Note& note(size_t index) const { return noteList.at(index); }
    const std::vector<Note>& notes() const { return noteList; }
    /// Replaces every note with `notes` (stably sorted by time, cut to kMaxNotes), as read
    /// from outside data; nothing is rewritten.
    void setNotes(std::vector<Note> notes);

    /// 1 when 0 <= index < count (it becomes current), else 0.
    int setCurrent(int index);
    /// The current index, kNoCurrent when none.
    int current() const { return currentIndex; }

    // The current note; 0 or empty when current is out of range.
    uint32_t currentTimeMs() const;
    double currentTimeSeconds() const { return currentTimeMs() / 1000.0; }
    /// The time as shown in the notes list (whole seconds) or, with `tenths`, with tenths.
    std::string currentTimeText(bool tenths = false) const;
    uint16_t currentKey() const;
    std::string currentKeyText() const;
    std::string currentTitle() const;
    std::string currentDetails() const;
    uint16_t currentDontExport() const;
    uint16_t currentCutAudio() const;
    uint16_t currentNewFolder() const;
    std::string currentTimeOfDay(bool twelveHour = false) const;

    /// Index of the last note whose time in whole seconds is not above `seconds`: 0 when
    /// even the first is later, count - 1 when none is; -1 for an empty collection.
    /// Current is left at the note examined last.
    int noteAtOrBefore(int32_t seconds);
    /// Searches the titles for `text`, ignoring case, from `start + direction` (+1 or -1)
    /// to the end of the list without wrapping. On a hit returns its index and sets
    /// `start` to hit + direction; otherwise -1.
    int findText(const std::string& text, int direction, int& start) const;
    /// "time  title" of note `index` as in the notes list; empty when out of range.
    std::string textLine(int index) const;

    /// Makes this collection a copy of `other` (its clock stays).
    void copyFrom(const CBookmarks& other);
    /// Appends note `index` of `other` at the end as it is (times are not re-sorted: the
    /// caller rebuilds them from the durations). Returns the new index or -1.
    int appendNoteFrom(const CBookmarks& other, int index);

    /// duration[i] = time[i+1] - time[i], the last 0.
    void buildDurations();
    /// time[0] = 0, time[i] = the sum of the durations before it.
    void rebuildTimesFromDurations();
    /// 1 when `index` is in range and its duration was set, else 0.
    int setDuration(int index, uint32_t durationMs);

    /// Adds "End of Audio" at `seconds` when that lies after the last note. Returns its
    /// index, or -1 when nothing was added.
    int addEndOfAudio(double seconds);
    /// Removes the last note when its title is exactly "End of Audio".
    void removeEndOfAudio();

    /// "h:mm:ss" of the local time of day of `created`; with `twelveHour`, times from noon
    /// lose 12 hours and get " PM", the others " AM". Empty for 0.
    static std::string timeOfDayText(uint32_t created, bool twelveHour = false);

    // --- Per-recording settings ----------------------------------------------------------

    /// Index 0-9; label 0 is always empty.
    void setLabel(int index, const std::string& text);
    std::string label(int index) const;
    const std::vector<std::string>& labels() const { return labelList; }
    /// Sets all ten as they are (label 0 included), cut or padded to ten.
    void setLabels(std::vector<std::string> values);

    /// Index 0-24.
    void setMarkerText(int index, const std::string& text);
    /// Key 1-24; any other number gives an empty text.
    std::string markerText(int key) const;
    const std::array<std::string, kMarkerCount>& markerTexts() const { return markers; }

    uint16_t version() const { return readVersion; }
    uint32_t compatFlag() const { return compat; }
    void setCompatFlag(uint32_t value) { compat = value; }
    CSoundQualities& soundQualities() { return qualities; }
    const CSoundQualities& soundQualities() const { return qualities; }
    const std::string& recordingTitle() const { return title; }
    void setRecordingTitle(const std::string& text) { title = text; }
    uint32_t optionWord() const { return option; }
    void setOptionWord(uint32_t value) { option = value; }
    const std::array<uint16_t, kKeyTableSize>& keyTableA() const { return tableA; }
    const std::array<uint16_t, kKeyTableSize>& keyTableB() const { return tableB; }
    void setKeyTableA(const std::array<uint16_t, kKeyTableSize>& values) { tableA = values; }
    void setKeyTableB(const std::array<uint16_t, kKeyTableSize>& values) { tableB = values; }
    uint32_t writerTag() const { return tag; }
    void setWriterTag(uint32_t value) { tag = value; }
    const std::string& writerVersion() const { return writtenBy; }

    bool modified() const { return changed; }
    bool needsRefresh() const { return refresh; }
    void clearNeedsRefresh() { refresh = false; }

    // --- Stored record -------------------------------------------------------------------

    /// Appends the version 13 record as it will be saved (writer tag 999 replaced).
    int store(ArchiveWriter* writer) const;
    /// Records that the data was saved: version 13, the writer tag and version set.
    void noteWritten();
    /// Reads a record of any version 1 to 13 and fills what older versions lack. Returns
    /// 0, or ARCHIVE_MALFORMED (version 0 or above 13, per-note arrays of unequal length,
    /// more than kMaxNotes notes) or ARCHIVE_END_OF_DATA. After a failure the collection
    /// keeps the fields read before it, with every note complete.
    int load(ArchiveReader* reader);

private:
    int64_t now() const;
    void sortByTime();
    int insertNote(Note note);

    std::vector<std::string> labelList;
    std::vector<Note> noteList;
    uint16_t currentIndex = kNoCurrent;
    uint16_t readVersion = kVersion;
    bool changed = false;
    bool refresh = false;
    bool timestamps = true;
    uint32_t compat = 0;
    CSoundQualities qualities;
    std::string title;
    std::array<std::string, kMarkerCount> markers;
    uint32_t option = 0;
    std::array<uint16_t, kKeyTableSize> tableA{};
    std::array<uint16_t, kKeyTableSize> tableB{};
    uint32_t tag = kWriterTagUnset;
    std::string writtenBy = kWriterVersion;
    Clock clock;
};
