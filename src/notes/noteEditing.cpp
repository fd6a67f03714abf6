/*
 * Turns the times handed in by the caller into note times and dialog fields, and adds the
 * resulting notes to a CBookmarks. QuickNoteEntry carries a pending state: the first text change
 * fixes the note's start time, commit adds the note and clears the state, and functionKey flushes
 * any pending note before adding the marker note. EditNoteForm is built only through forNewNote or
 * forNote, because its constructor is private. The form remembers the key and title it opened with
 * so that accept can decide whether the key survives. The Time fields stay text and are parsed
 * again on every play, step or accept.
 */
#include "notes/noteEditing.h"

#include "utils/timePositions.h"

#include <algorithm>

namespace {

constexpr double kPlaybackNoteLead = 0.002; // seconds added to a note made while playing
constexpr double kQuickNoteLead = 0.0005;
constexpr double kDay = 86400;

} // namespace

uint32_t NoteEditing::noteTimeMs(bool recording, double recordedSeconds, double playbackSeconds)
{
    // Example while playing: 12.3456 s plus 0.002 becomes 12.3476 s, which is 12347 ms.
    return millisecondsOf(recording ? recordedSeconds : playbackSeconds + kPlaybackNoteLead);
}

double NoteEditing::quickNoteSeconds(bool recording, double recordedSeconds, double positionSeconds)
{
    // Unlike noteTimeMs, the lead is added while recording too.
    return (recording ? recordedSeconds : positionSeconds) + kQuickNoteLead;
}

int NoteEditing::deleteSelected(CBookmarks& notes, int line)
{
    // Returns -1 both when the line cannot be made current and when the delete fails.
    if (!notes.setCurrent(line) || !notes.deleteCurrentNote()) return -1;
    return std::min(line, static_cast<int>(notes.count()) - 1);
}

void QuickNoteEntry::textChanged(bool recording, double recordedSeconds, double positionSeconds)
{
    // Only the first change after a commit sets the time, so the note keeps the moment typing
    // began.
    if (isPending) return;
    isPending = true;
    startSeconds = NoteEditing::quickNoteSeconds(recording, recordedSeconds, positionSeconds);
}

std::string QuickNoteEntry::timeFieldText() const
{
    return isPending ? timeTextTenths(startSeconds) : std::string();
}

int QuickNoteEntry::commit(CBookmarks& notes, const std::string& text, bool recording, double recordedSeconds,
                           double positionSeconds, uint32_t nowSeconds)
{
    // Gives the note a start time when commit comes without an earlier text change; a pending time
    // is kept as it is.
    textChanged(recording, recordedSeconds, positionSeconds);
    isPending = false;
    // Notes typed during playback carry no time of day.
    return notes.addNoteCreated(millisecondsOf(startSeconds), 0, text, "", 0, 0, 0,
                                recording ? nowSeconds : 0);
}

int QuickNoteEntry::functionKey(CBookmarks& notes, int key, const std::string& pendingText, bool recording,
                                double recordedSeconds, double positionSeconds, uint32_t nowSeconds)
{
    // After the first commit clears the pending state, the second commit takes a fresh start time
    // for the marker note.
    if (isPending) commit(notes, pendingText, recording, recordedSeconds, positionSeconds, nowSeconds);
    return commit(notes, notes.markerText(key), recording, recordedSeconds, positionSeconds, nowSeconds);
}

EditNoteForm EditNoteForm::forNewNote(const CBookmarks& notes, double seconds, uint16_t key,
                                      const std::string& timeOfDay)
{
    EditNoteForm form;
    form.notes = &notes;
    form.timeText = timeTextTenths(seconds);
    form.timeOfDay = timeOfDay;
    form.key = form.openedKey = key;
    // typeTitle records the title the dialog put in, so accept can tell whether the user typed
    // over it.
    form.title = form.openedTitle = form.typeTitle = notes.markerText(key);
    return form;
}

EditNoteForm EditNoteForm::forNote(const CBookmarks& notes, int index)
{
    EditNoteForm form;
    form.notes = &notes;
    form.editing = true;
    // An index out of range gives a form in editing mode with empty fields and key 0.
    if (index < 0 || static_cast<size_t>(index) >= notes.count()) return form;
    const Note& n = notes.note(static_cast<size_t>(index));
    form.timeText = timeTextTenths(n.timeMs / 1000.0);
    form.timeOfDay = CBookmarks::timeOfDayText(n.created);
    form.key = form.openedKey = n.key;
    form.title = form.openedTitle = form.typeTitle = n.title;
    form.details = n.details;
    form.flagDontExport = n.dontExport != 0;
    form.flagCutAudio = n.cutAudio != 0;
    form.flagNewFolder = n.newFolder != 0;
    return form;
}

std::vector<std::string> EditNoteForm::typeItems(const CBookmarks& notes)
{
    std::vector<std::string> items;
    // Slot 0 is excluded, so item i is key i + 1.
    for (int k = 1; k < CBookmarks::kMarkerCount; ++k) items.push_back(notes.markerText(k));
    return items;
}

void EditNoteForm::chooseType(int item)
{
    // Valid items are 0 to kMarkerCount - 2. Both title and typeTitle are reset so that accept
    // keeps the chosen key.
    if (item < 0 || item >= CBookmarks::kMarkerCount - 1) return;
    key = static_cast<uint16_t>(item + 1);
    title = typeTitle = notes ? notes->markerText(key) : std::string();
}

bool EditNoteForm::setDontExport(bool on)
{
    // Refused while the new-folder flag is on, because that flag excludes this one.
    if (!dontExportEnabled()) return false;
    flagDontExport = on;
    return true;
}

bool EditNoteForm::setCutAudio(bool on)
{
    if (!cutAudioEnabled()) return false;
    flagCutAudio = on;
    return true;
}

bool EditNoteForm::setNewFolder(bool on)
{
    if (!newFolderEnabled()) return false;
    flagNewFolder = on;
    return true;
}

EditNoteForm::Check EditNoteForm::playPosition(double endSeconds, double& seconds) const
{
    double t = parseTimeText(timeText);
    if (t < 0) return Check::InvalidTime;
    // Play needs a time strictly before the end, whereas accept also allows the end itself.
    if (!(t < endSeconds)) return Check::PastEnd;
    seconds = t;
    return Check::Ok;
}

EditNoteForm::Check EditNoteForm::step(int direction, double endSeconds)
{
    double t = 0;
    Check check = playPosition(endSeconds, t);
    if (check != Check::Ok) return check;
    // Any negative direction steps back one second, and zero or positive steps forward.
    direction = direction < 0 ? -1 : 1;
    timeText = timeTextTenths(std::max(0.0, t + direction));
    // The time of day is stepped only when its field parses as a time; otherwise it is left as
    // typed.
    double day = parseTimeText(timeOfDay);
    if (day >= 0) {
        day = std::max(0.0, day + direction);
        // Example: 86399 + 1 wraps to 0. Stepping back from 0 stays at 0 because of the max above.
        if (day >= kDay) day -= kDay;
        timeOfDay = timeTextWhole(day);
    }
    return Check::Ok;
}

EditNoteForm::Check EditNoteForm::accept(double endSeconds, Values& values) const
{
    double t = parseTimeText(timeText);
    if (t < 0) return Check::InvalidTime;
    if (t > endSeconds) return Check::PastEnd;
    values.timeMs = millisecondsOf(t);
    values.key = key;
    // New note: key 3 with marker "Intro", retitled "Intro 2", saves key 0. Existing note: key 3
    // retitled with key 3 still selected also gives key 0. Picking another type keeps that type's
    // key even if the title is then edited.
    if (editing ? (title != openedTitle && key == openedKey) : title != typeTitle) values.key = 0;
    values.title = title;
    values.details = details;
    values.dontExport = flagDontExport;
    values.cutAudio = flagCutAudio;
    values.newFolder = flagNewFolder;
    return Check::Ok;
}
