/*
 * Builds the whole export as one string, with a heading line per note followed by any details. It
 * then writes that string to disk in a single atomic replace, and refuses an empty collection.
 */
#include "notes/notesExport.h"

#include "platform/fileOps.h"
#include "utils/timePositions.h"

namespace {

// One space before a 7-character time ("9:05:03") lines it up with 8-character ones.
std::string column(const std::string& time)
{
    // "9:05:03" becomes " 9:05:03"; strings of other lengths pass unchanged.
    return time.size() == 7 ? " " + time : time;
}

} // namespace

std::string NotesTextExport::text(const CBookmarks& notes)
{
    std::string out;
    for (const Note& n : notes.notes()) {
        std::string day = CBookmarks::timeOfDayText(n.created);
        // Eight spaces keep a note without a time of day as wide as a padded one.
        out += column(timeTextWhole(n.timeMs / 1000.0)) + " [" + (day.empty() ? "        " : column(day)) +
               "] " + n.title + "\n";
        if (!n.details.empty()) out += n.details + "\n\n";
    }
    return out;
}

NotesIoResult NotesTextExport::write(const std::string& path, const CBookmarks& notes)
{
    // Checked before any text is built, so no file is created.
    if (notes.count() == 0) return {NotesIoResult::Failed, kNoNotes};
    std::string content = text(notes);
    if (!FileOps::replaceAtomically(path, std::vector<uint8_t>(content.begin(), content.end())).ok())
        return {NotesIoResult::Failed, kCannotCreate};
    return {};
}
