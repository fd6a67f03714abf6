/*
 * Tests MarkerTable, the texts bound to keys 1 to 24 (F1 to F12, then shift-F1 to shift-F12), and
 * how they map to list lines, menu item text and command ids. addMarker and editMarker refuse to
 * overwrite a key holding a different text, and a refusal leaves the table unchanged. The table
 * copies to and from a CBookmarks collection and saves to a file. The type names, held as
 * CBookmarks labels 1 to 9, have a text file of their own.
 */
#include "notes/markers.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

MarkerTable filled(std::initializer_list<std::pair<int, const char*>> entries)
{
    MarkerTable t;
    for (const auto& [key, text] : entries) t.setText(key, text);
    return t;
}

TEST(Markers, ListLinesAssignItemsAndCommands)
{
    MarkerTable t = filled({{1, "Motion"}, {13, "Vote"}, {24, "End"}});
    std::vector<std::string> lines = t.listLines();
    // There is one line per key; keys 0 and 25 are out of range and read as empty text.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "       F1 Motion");
    // An empty key still lists its name followed by a space; unshifted names carry leading spaces.
    EXPECT_EQ(lines[11], "       F12 ");
    EXPECT_EQ(lines[12], "shift-F1 Vote");
    EXPECT_EQ(lines[23], "shift-F12 End");
    // assignItemText takes a zero-based item, so 0 is key 1 and 12 is key 13.
    EXPECT_EQ(MarkerTable::assignItemText(0), "F1 key");
    EXPECT_EQ(MarkerTable::assignItemText(12), "shift-F1 key");
    // Keys map to consecutive commands, command = 32886 + key. Key 1 gives 32887 and 32899 is key
    // 13; 32911, one past key 24, maps back to 0.
    EXPECT_EQ(MarkerTable::commandForKey(1), 32887);
    EXPECT_EQ(MarkerTable::commandForKey(24), 32910);
    EXPECT_EQ(MarkerTable::keyForCommand(32899), 13);
    EXPECT_EQ(MarkerTable::keyForCommand(32911), 0);
    EXPECT_EQ(t.text(0), "");
    EXPECT_EQ(t.text(25), "");
}

TEST(Markers, AddMarkerRefusesAKeyHoldingAnotherText)
{
    MarkerTable t = filled({{1, "a"}, {2, "b"}});
    EXPECT_EQ(t.firstFreeKey(), 3);
    struct Case {
        int chosen;
        MarkerTable::Assignment result;
    };
    const Case cases[] = {
        {3, MarkerTable::Assignment::Done},     // the free key offered
        {7, MarkerTable::Assignment::Done},     // another empty key
        {2, MarkerTable::Assignment::KeyTaken}, // holds "b"
        {0, MarkerTable::Assignment::NoKey},
    };
    for (const Case& c : cases) {
        MarkerTable copy = t;
        // Each case works on a copy, so every case starts from the same two keys.
        EXPECT_EQ(copy.addMarker(c.chosen, 3, "new"), c.result) << c.chosen;
        EXPECT_EQ(copy.text(2), "b");
        if (c.result == MarkerTable::Assignment::Done) {
            EXPECT_EQ(copy.text(c.chosen), "new");
        } else {
            // A refused assignment leaves every text as it was.
            EXPECT_EQ(copy.texts(), t.texts());
        }
    }

    MarkerTable full;
    for (int k = 1; k <= 24; ++k) full.setText(k, "x");
    EXPECT_EQ(full.firstFreeKey(), 0);
    // On a full table firstFreeKey is 0, yet each nonzero chosen key reports KeyTaken rather than
    // NoKey.
    for (int k = 1; k <= 24; ++k)
        EXPECT_EQ(full.addMarker(k, full.firstFreeKey(), "y"), MarkerTable::Assignment::KeyTaken);
}

TEST(Markers, EditingOntoAnEmptyKeyCopiesTheText)
{
    MarkerTable t = filled({{3, "Budget"}, {5, "Other"}});
    // Editing onto an empty key writes the new text there and keeps the old key's text, so the
    // marker is copied, not moved.
    EXPECT_EQ(t.editMarker(3, 13, "Budget 2"), MarkerTable::Assignment::Done);
    EXPECT_EQ(t.text(3), "Budget");
    EXPECT_EQ(t.text(13), "Budget 2");
    // Another key that already holds text is refused.
    EXPECT_EQ(t.editMarker(3, 5, "clash"), MarkerTable::Assignment::KeyTaken);
    EXPECT_EQ(t.text(5), "Other");
    EXPECT_EQ(t.editMarker(3, 3, "renamed"), MarkerTable::Assignment::Done);
    EXPECT_EQ(t.text(3), "renamed");

    CBookmarks notes;
    // copyTo fills the collection's marker texts, and a MarkerTable built from them holds the same
    // texts.
    t.copyTo(notes);
    EXPECT_EQ(notes.markerText(13), "Budget 2");
    EXPECT_EQ(MarkerTable(notes.markerTexts()).texts(), t.texts());
}

TEST(Markers, TypeNameAndMarkerFiles)
{
    TempDir dir;
    CBookmarks notes;
    for (int i = 1; i <= 9; ++i) notes.setLabel(i, "Type " + std::to_string(i));
    std::string path = dir.file("types.txt");
    // Labels 1 to 9 are written one per line with LF endings.
    ASSERT_TRUE(MarkerTable::saveTypeNames(path, notes).ok());
    std::vector<uint8_t> bytes = readBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 14), "Type 1\nType 2\n");

    // Lines from Windows: CRLF (also doubled, so that what is read writes back the
    // same), Windows-1252, and fewer than nine.
    ASSERT_TRUE(writeBytes(path, {'A', '\r', '\n', 'C', 'a', 'f', 0xE9, '\r', '\n', 'B', '\r', '\r', '\n'}));
    // CR is stripped even when doubled, and byte 0xE9 is read as Windows-1252 é and stored as
    // UTF-8. With only three lines, labels 4 to 9 keep their texts.
    ASSERT_TRUE(MarkerTable::loadTypeNames(path, notes));
    EXPECT_EQ(notes.label(1), "A");
    EXPECT_EQ(notes.label(2), "Caf\xC3\xA9");
    EXPECT_EQ(notes.label(3), "B");
    EXPECT_EQ(notes.label(4), "Type 4");
    // A missing file returns false and leaves the labels as they were.
    EXPECT_FALSE(MarkerTable::loadTypeNames(dir.file("none.txt"), notes));
    EXPECT_EQ(notes.label(1), "A");

    MarkerTable t = filled({{1, "one"}, {24, "last"}});
    ASSERT_TRUE(t.save(dir.file("markers.txt")).ok());
    MarkerTable back;
    ASSERT_TRUE(back.load(dir.file("markers.txt")));
    EXPECT_EQ(back.texts(), t.texts());
}

} // namespace
