/*
 * Edits an agenda held in a CBookmarks, where each item's time is also its list position.
 * Inserting shifts the times of later items up by one. Reordering swaps texts rather than times.
 * Every change goes through the collection's addNote and updateNote, which keep the notes sorted
 * by time. Because exchange and edit leave times alone, line numbers stay where they were across
 * those calls.
 */
#include "notes/agenda.h"

#include "notes/noteEditing.h"
#include "notes/textLines.h"

int AgendaItems::addAfter(int selected, const std::string& title, const std::string& details)
{
    if (items.count() >= CBookmarks::kMaxNotes) return -1;
    // An out-of-range selection counts as none, so the new item takes time 0 and goes first.
    if (!validLine(selected)) selected = -1;
    int64_t position = validLine(selected) ? items.note(static_cast<size_t>(selected)).timeMs : -1;
    // From the end, so that each shifted item moves past no other.
    for (int i = static_cast<int>(items.count()) - 1; i > selected; --i) {
        const Note n = items.note(static_cast<size_t>(i));
        items.updateNote(i, n.timeMs + 1, n.key, n.title, n.details, n.dontExport, n.cutAudio, n.newFolder);
    }
    return items.addNote(static_cast<uint32_t>(position + 1), 0, title, details);
}

bool AgendaItems::edit(int line, const std::string& title, const std::string& details)
{
    if (!validLine(line)) return false;
    const Note n = items.note(static_cast<size_t>(line));
    return items.updateNote(line, n.timeMs, n.key, title, details, n.dontExport, n.cutAudio, n.newFolder) ==
           1;
}

int AgendaItems::remove(int line)
{
    return NoteEditing::deleteSelected(items, line);
}

AgendaItems::Move AgendaItems::exchange(int& selected, int direction)
{
    if (!validLine(selected)) return Move::NoSelection;
    int other = selected + direction;
    if (!validLine(other)) return Move::AtEnd;
    const Note a = items.note(static_cast<size_t>(selected));
    const Note b = items.note(static_cast<size_t>(other));
    // Only titles and details change hands. Times, keys and flags stay with their lines, so
    // nothing is re-sorted and `other` is where the moved text now sits.
    items.updateNote(selected, a.timeMs, a.key, b.title, b.details, a.dontExport, a.cutAudio, a.newFolder);
    items.updateNote(other, b.timeMs, b.key, a.title, a.details, b.dontExport, b.cutAudio, b.newFolder);
    selected = other;
    return Move::Moved;
}

AgendaItems::Move AgendaItems::up(int& selected)
{
    return exchange(selected, -1);
}

AgendaItems::Move AgendaItems::down(int& selected)
{
    return exchange(selected, +1);
}

int AgendaItems::addFromTextLines(const std::vector<std::string>& lines, int selected)
{
    if (lines.empty()) return -1;
    std::string details;
    // Lines {"A", "b", "c"} give title "A" and details "b\nc"; a single line gives empty details.
    for (size_t i = 1; i < lines.size(); ++i) details += (i > 1 ? "\n" : "") + lines[i];
    return addAfter(selected, lines[0], details);
}

std::optional<std::vector<std::string>> AgendaItems::readTextFile(const std::string& path)
{
    return TextLinesFile::read(path);
}

std::string AgendaItems::textFileError(const std::string& path)
{
    return "The file " + path + " could not be opened.";
}
