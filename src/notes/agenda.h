#pragma once
// The item operations of the Edit Agenda dialog on an agenda collection: an item's
// time is its position (0, 1, ...), its title and details are the note's. Selections
// are list lines, -1 for none.

#include "notes/bookmarks.h"

#include <optional>
#include <string>
#include <vector>

class AgendaItems {
public:
    static constexpr const char* kNewItemTitle = "Put your own title text here.";
    static constexpr const char* kSelectItemToMove = "Please select an agenda item to move.";
    static constexpr const char* kSelectItemToMoveTitle = "Tessark Transcriber Confirmation";
    static constexpr const char* kTextFileWarningTitle = "Tessark Transcriber Warning";

    explicit AgendaItems(CBookmarks& agenda) : items(agenda) {}

    /// Inserts an item after `selected` (at the top when none): every later item's position
    /// grows by 1 and the new one takes the selected position + 1. Returns its line, or -1
    /// when the agenda is full.
    int addAfter(int selected, const std::string& title, const std::string& details);
    /// Replaces the title and details of `line`; false when there is no such line.
    bool edit(int line, const std::string& title, const std::string& details);
    /// Deletes `line`; the positions of the others stay. Returns the line to select.
    int remove(int line);

    enum class Move { Moved, NoSelection, AtEnd };
    /// Exchange the titles and details of `selected` and the item above (up) or below
    /// (down); positions stay. `selected` follows the moved item. Nothing moves past
    /// either end; NoSelection asks the user to select an item.
    Move up(int& selected);
    Move down(int& selected);

    /// An item from the selected lines of a text file: the first line is its title, the
    /// others, joined with "\n", its details. Inserted as addAfter; -1 without lines.
    int addFromTextLines(const std::vector<std::string>& lines, int selected);

    /// The lines of an agenda text file, or nothing when it cannot be opened.
    static std::optional<std::vector<std::string>> readTextFile(const std::string& path);
    /// "The file %s could not be opened." for `path`.
    static std::string textFileError(const std::string& path);

private:
    bool validLine(int line) const { return line >= 0 && static_cast<size_t>(line) < items.count(); }
    Move exchange(int& selected, int direction);

    CBookmarks& items;
};
