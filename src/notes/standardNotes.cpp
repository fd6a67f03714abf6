/*
 * Adds the program's own notes to a CBookmarks collection and renames or inspects its current
 * note, passing each add's result back as an index.
 */
#include "notes/standardNotes.h"

#include "utils/timePositions.h"

namespace {

constexpr uint32_t kStartSnapMs = 19; // a start this close to 0 is the beginning

} // namespace

int StandardNotes::stamped(CBookmarks& notes, uint32_t timeMs, const char* title)
{
    // The note is added first with the bare title because its creation time is only known after
    // that. The title is then rewritten to include that time, with every other field kept.
    int index = notes.addNote(timeMs, 0, title, "");
    if (index < 0) return index;
    const Note n = notes.note(static_cast<size_t>(index));
    std::string stampedTitle = std::string(title) + " [" + CBookmarks::timeOfDayText(n.created) + "]";
    notes.updateNote(index, n.timeMs, n.key, stampedTitle, n.details, n.dontExport, n.cutAudio, n.newFolder);
    return index;
}

int StandardNotes::startRecording(CBookmarks& notes, uint32_t timeMs)
{
    // For example, 12 ms becomes 0 and 20 ms stays 20.
    return stamped(notes, timeMs <= kStartSnapMs ? 0 : timeMs, kStartRecording);
}

int StandardNotes::stopRecording(CBookmarks& notes, uint32_t timeMs)
{
    return stamped(notes, timeMs, kStopRecording);
}

int StandardNotes::lowLevel(CBookmarks& notes, uint32_t timeMs)
{
    return notes.addNote(timeMs, 0, kLowLevel, "");
}

int StandardNotes::normalLevel(CBookmarks& notes, uint32_t timeMs)
{
    return notes.addNote(timeMs, 0, kNormalLevel, "");
}

int StandardNotes::readbackStarted(CBookmarks& notes, uint32_t timeMs, double positionSeconds,
                                   const std::string& text)
{
    return notes.addNote(timeMs, 0, "Readback started from " + timeTextTenths(positionSeconds) + ", " + text,
                         "");
}

int StandardNotes::readbackStopped(CBookmarks& notes, uint32_t timeMs)
{
    return notes.addNote(timeMs, 0, kReadbackStopped, "");
}

bool StandardNotes::retitleCurrent(CBookmarks& notes, const char* title)
{
    int i = notes.current();
    // Rejects a missing current note (a negative index) and one at or past the count.
    if (i < 0 || static_cast<size_t>(i) >= notes.count()) return false;
    const Note n = notes.note(static_cast<size_t>(i));
    // Reports success only when updateNote returns 1; the details are emptied.
    return notes.updateNote(i, n.timeMs, n.key, title, "", n.dontExport, n.cutAudio, n.newFolder) == 1;
}

bool StandardNotes::currentIsStopNote(const CBookmarks& notes)
{
    // rfind from position 0 tests for a prefix, so time-stamped titles such as "Stop Recording
    // [...]" also match.
    return notes.currentTitle().rfind(kStopRecording, 0) == 0;
}
