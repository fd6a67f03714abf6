#pragma once
// The function-key markers: 24 texts bound to F1-F12 (keys 1-12) and shift-F1-F12
// (keys 13-24), their list lines, the Add Marker and Edit Marker rules, and the
// type-name and marker list files. The table exists in three copies (preferences, main
// view, primary notes) that the caller keeps equal after every change made here.

#include "notes/bookmarks.h"
#include "platform/fileOps.h"

#include <array>
#include <string>
#include <vector>

class MarkerTable {
public:
    static constexpr int kKeys = 24;
    static constexpr int kFirstCommand = 32887; // F1; shift-F12 is 32910
    static constexpr const char* kAssignmentError =
        "This Function Key is already assigned a different string.";
    static constexpr const char* kAssignmentErrorTitle = "Key Assignment Error";
    static constexpr const char* kAddMarkerTitle = "Add Marker";

    using Texts = std::array<std::string, CBookmarks::kMarkerCount>; // entry 0 unused

    MarkerTable() = default;
    explicit MarkerTable(const Texts& texts) : table(texts) {}

    /// Key 1-24; any other key has an empty text.
    std::string text(int key) const;
    /// Ignored for keys outside 1-24.
    void setText(int key, const std::string& text);
    const Texts& texts() const { return table; }

    /// "       F%d %s" for keys 1-12, "shift-F%d %s" (key - 12) for keys 13-24.
    static std::string listLine(int key, const std::string& text);
    /// The 24 lines of the marker list; line i shows key i + 1.
    std::vector<std::string> listLines() const;
    /// Item i of the "Assign to key:" list: "F%d key" or "shift-F%d key" for key i + 1.
    static std::string assignItemText(int item);
    static int commandForKey(int key) { return kFirstCommand + key - 1; }
    /// The key of a menu command, 0 for other commands.
    static int keyForCommand(int command);

    /// The first key from 1 upward whose text is empty; 0 when every key has one.
    int firstFreeKey() const;

    enum class Assignment { Done, KeyTaken, NoKey };
    /// Add Marker closed with OK: `chosenKey` receives `text` unless it already holds a
    /// text and is not `freeKey` (the key the dialog offered), which is KeyTaken and
    /// changes nothing. A key outside 1-24 is NoKey.
    Assignment addMarker(int chosenKey, int freeKey, const std::string& text);
    /// Editing the marker of `editedKey`: `chosenKey` receives `text` unless it is
    /// another key that already holds a text. Key `editedKey` keeps its own text.
    Assignment editMarker(int editedKey, int chosenKey, const std::string& text);

    /// Makes `notes`' marker texts this table.
    void copyTo(CBookmarks& notes) const;

    /// The type names (labels 1-9 of `notes`) as a text file of nine lines.
    static FileResult saveTypeNames(const std::string& path, const CBookmarks& notes);
    /// Reads up to nine lines into labels 1-9; false (names unchanged) when the file
    /// cannot be opened.
    static bool loadTypeNames(const std::string& path, CBookmarks& notes);
    /// What loadTypeNames takes from the lines of its file: the first nine, into labels 1-9.
    static void takeTypeNames(const std::vector<std::string>& lines, CBookmarks& notes);
    /// The 24 marker texts as a text file of 24 lines, and back.
    FileResult save(const std::string& path) const;
    bool load(const std::string& path);
    /// What load takes from the lines of its file: the first 24, into keys 1-24.
    void takeTexts(const std::vector<std::string>& lines);

private:
    Texts table;
};
