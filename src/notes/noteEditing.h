#pragma once
// The rules of note editing that need no window: the times of new notes, quick notes
// and function-key notes, the Edit Note dialog's fields and checks, and the selection
// after a delete. The dialogs and the main view call these on the main thread.

#include "notes/bookmarks.h"

#include <string>
#include <vector>

class NoteEditing {
public:
    /// Time of a note added now: the recorded time while recording, else the playback
    /// position plus 0.002 s; in milliseconds, truncated.
    static uint32_t noteTimeMs(bool recording, double recordedSeconds, double playbackSeconds);
    /// Start of a quick note: the recorded time while recording, else the current position,
    /// plus 0.0005 s.
    static double quickNoteSeconds(bool recording, double recordedSeconds, double positionSeconds);
    /// Makes note `line` current and deletes it. Returns the line to select after it: the
    /// same line, the last line when the list got shorter than that, -1 when empty or when
    /// nothing was deleted.
    static int deleteSelected(CBookmarks& notes, int line);
};

/// The note text field of the main view and the function keys.
class QuickNoteEntry {
public:
    /// A change of the note text: starts a pending note unless one is pending.
    void textChanged(bool recording, double recordedSeconds, double positionSeconds);
    bool pending() const { return isPending; }
    double pendingSeconds() const { return startSeconds; }
    /// The note time field: the pending time with tenths, empty when none is pending.
    std::string timeFieldText() const;

    /// Enter or the add button: adds `text` as a note at the pending time (starting one
    /// when none is pending), key 0, no details, no flags; created `nowSeconds` while
    /// recording, else 0. Clears the pending note. Returns the note's index or -1.
    int commit(CBookmarks& notes, const std::string& text, bool recording, double recordedSeconds,
               double positionSeconds, uint32_t nowSeconds);
    /// Function key `key` (1-24): commits a pending note with `pendingText` first, then adds
    /// the key's marker text as a note of its own (key 0) at the time now. Returns the
    /// marker note's index or -1.
    int functionKey(CBookmarks& notes, int key, const std::string& pendingText, bool recording,
                    double recordedSeconds, double positionSeconds, uint32_t nowSeconds);

private:
    bool isPending = false;
    double startSeconds = 0;
};

/// The Edit Note dialog without its window.
class EditNoteForm {
public:
    static constexpr const char* kInvalidTime = "Invalid Time.  Please enter form hh:mm:ss.";
    static constexpr const char* kPastEnd = "Invalid Time - past end of existing file.";

    enum class Check { Ok, InvalidTime, PastEnd };

    struct Values {
        uint32_t timeMs = 0;
        uint16_t key = 0;
        std::string title;
        std::string details;
        uint16_t dontExport = 0;
        uint16_t cutAudio = 0;
        uint16_t newFolder = 0;
    };

    /// A new note at `seconds` with key `key`: its marker text as the title, no details,
    /// no flags, the given time of day text.
    static EditNoteForm forNewNote(const CBookmarks& notes, double seconds, uint16_t key,
                                   const std::string& timeOfDay);
    /// Note `index` as it is (time of day in 24-hour form); an index out of range gives
    /// an empty form.
    static EditNoteForm forNote(const CBookmarks& notes, int index);

    /// The Type list: the marker texts of keys 1-24; item i is key i + 1.
    static std::vector<std::string> typeItems(const CBookmarks& notes);

    std::string timeText;  // the Time field, "h:mm:ss.t"
    std::string timeOfDay; // the Time Of Day field
    std::string title;
    std::string details;

    /// The selected Type item, -1 for none (key 0).
    int typeItem() const { return key - 1; }
    /// Choosing item `item` (0-23): its key, and its marker text replaces the title.
    void chooseType(int item);

    // The export flags; the new-folder flag excludes the other two.
    bool dontExport() const { return flagDontExport; }
    bool cutAudio() const { return flagCutAudio; }
    bool newFolder() const { return flagNewFolder; }
    bool dontExportEnabled() const { return !flagNewFolder; }
    bool cutAudioEnabled() const { return !flagNewFolder; }
    bool newFolderEnabled() const { return !flagDontExport && !flagCutAudio; }
    /// Each returns false and changes nothing while its box is disabled.
    bool setDontExport(bool on);
    bool setCutAudio(bool on);
    bool setNewFolder(bool on);

    /// "Play": the Time field as a position before `endSeconds`.
    Check playPosition(double endSeconds, double& seconds) const;
    /// "<<" (-1) and ">>" (+1): when the time lies before the end, moves it by a second (not
    /// below 0) and the time of day with it (not below 0, wrapping past 24 hours).
    Check step(int direction, double endSeconds);
    /// OK: InvalidTime keeps the dialog open; PastEnd closes it with nothing changed. On Ok
    /// `values` holds the note: for a new note the key falls to 0 when the title is not the
    /// one the dialog or the last Type choice put there; for an existing note it falls to 0
    /// when the title was changed and the Type still names the note's old key.
    Check accept(double endSeconds, Values& values) const;

private:
    EditNoteForm() = default;

    const CBookmarks* notes = nullptr;
    bool editing = false;
    uint16_t key = 0;
    uint16_t openedKey = 0;
    std::string openedTitle;
    std::string typeTitle; // the title the dialog or the last Type choice set
    bool flagDontExport = false;
    bool flagCutAudio = false;
    bool flagNewFolder = false;
};
