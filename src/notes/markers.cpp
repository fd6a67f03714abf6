/*
 * Keeps the 24 marker texts in an array indexed directly by key, with slot 0 unused, and checks
 * every read and write by key through validKey. List lines, the assign-list items and menu-command
 * numbers are all derived arithmetically from the key number. The Add and Edit rules look at
 * whether the target key already holds a text before writing. The marker texts and the type names
 * go to and from line-per-line text files through TextLinesFile, one line per key or label.
 */
#include "notes/markers.h"

#include "notes/textLines.h"

#include <algorithm>

namespace {

bool validKey(int key)
{
    // Keys run 1 to kKeys; 0 and negative keys are rejected, so slot 0 is never reached through
    // text or setText.
    return key >= 1 && key <= MarkerTable::kKeys;
}

// "F%d" for keys 1-12, "shift-F%d" for keys 13-24.
std::string keyName(int key)
{
    // Example: key 14 gives "shift-F2".
    return key <= 12 ? "F" + std::to_string(key) : "shift-F" + std::to_string(key - 12);
}

} // namespace

std::string MarkerTable::text(int key) const
{
    // An out-of-range key reads as an empty text instead of indexing past the array.
    return validKey(key) ? table[static_cast<size_t>(key)] : std::string();
}

void MarkerTable::setText(int key, const std::string& text)
{
    if (validKey(key)) table[static_cast<size_t>(key)] = text;
}

std::string MarkerTable::listLine(int key, const std::string& text)
{
    // Key 3 gives "       F3 text" and key 15 gives "shift-F3 text"; only the F1-F12 lines get the
    // seven-space prefix.
    return (key <= 12 ? "       " : "") + keyName(key) + " " + text;
}

std::vector<std::string> MarkerTable::listLines() const
{
    std::vector<std::string> lines;
    for (int key = 1; key <= kKeys; ++key) lines.push_back(listLine(key, text(key)));
    return lines;
}

std::string MarkerTable::assignItemText(int item)
{
    // Item 0 is key 1, "F1 key"; item 12 is key 13, "shift-F1 key".
    return keyName(item + 1) + " key";
}

int MarkerTable::keyForCommand(int command)
{
    // The inverse of commandForKey: kFirstCommand maps to key 1 and kFirstCommand + 23 to key 24.
    // Any other command lands outside 1-24 and becomes 0.
    int key = command - kFirstCommand + 1;
    return validKey(key) ? key : 0;
}

int MarkerTable::firstFreeKey() const
{
    for (int key = 1; key <= kKeys; ++key)
        if (text(key).empty()) return key;
    // 0 is never a valid key, so callers can tell "none free" apart from a key.
    return 0;
}

MarkerTable::Assignment MarkerTable::addMarker(int chosenKey, int freeKey, const std::string& text)
{
    if (!validKey(chosenKey)) return Assignment::NoKey;
    // The offered free key may be written even when it holds a text. Example: with freeKey 5,
    // choosing 5 writes, while choosing an occupied key 3 returns KeyTaken.
    if (!this->text(chosenKey).empty() && chosenKey != freeKey) return Assignment::KeyTaken;
    setText(chosenKey, text);
    return Assignment::Done;
}

MarkerTable::Assignment MarkerTable::editMarker(int editedKey, int chosenKey, const std::string& text)
{
    if (!validKey(chosenKey)) return Assignment::NoKey;
    // When chosenKey differs from editedKey, the text goes to chosenKey and editedKey's old text
    // is left in place.
    if (chosenKey != editedKey && !this->text(chosenKey).empty()) return Assignment::KeyTaken;
    setText(chosenKey, text);
    return Assignment::Done;
}

void MarkerTable::copyTo(CBookmarks& notes) const
{
    // Copies every slot from 0 up, including the unused slot 0, because Texts has kMarkerCount
    // entries.
    for (int key = 0; key < CBookmarks::kMarkerCount; ++key)
        notes.setMarkerText(key, table[static_cast<size_t>(key)]);
}

FileResult MarkerTable::saveTypeNames(const std::string& path, const CBookmarks& notes)
{
    std::vector<std::string> names;
    for (int i = 1; i < CBookmarks::kLabelCount; ++i) names.push_back(notes.label(i));
    return TextLinesFile::write(path, names);
}

bool MarkerTable::loadTypeNames(const std::string& path, CBookmarks& notes)
{
    // Reads at most kLabelCount - 1 lines; on a failed read the labels stay unchanged.
    auto lines = TextLinesFile::read(path, CBookmarks::kLabelCount - 1);
    if (!lines) return false;
    takeTypeNames(*lines, notes);
    return true;
}

void MarkerTable::takeTypeNames(const std::vector<std::string>& lines, CBookmarks& notes)
{
    // A shorter file updates only its first labels, and the later labels keep their values.
    const size_t names = std::min(lines.size(), size_t{CBookmarks::kLabelCount - 1});
    for (size_t i = 0; i < names; ++i) notes.setLabel(static_cast<int>(i) + 1, lines[i]);
}

FileResult MarkerTable::save(const std::string& path) const
{
    return TextLinesFile::write(path, std::vector<std::string>(table.begin() + 1, table.end()));
}

bool MarkerTable::load(const std::string& path)
{
    auto lines = TextLinesFile::read(path, kKeys);
    if (!lines) return false;
    takeTexts(*lines);
    return true;
}

void MarkerTable::takeTexts(const std::vector<std::string>& lines)
{
    // A file with fewer than 24 lines leaves the later keys as they were.
    const size_t keys = std::min(lines.size(), size_t{kKeys});
    for (size_t i = 0; i < keys; ++i) setText(static_cast<int>(i) + 1, lines[i]);
}
