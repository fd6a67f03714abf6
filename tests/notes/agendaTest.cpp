/*
 * Tests AgendaItems, which edits a CBookmarks collection as an ordered agenda whose notes use
 * timeMs as a position rather than a time. addAfter inserts below the selected line and shifts
 * every later position by one, and remove leaves gaps in the positions. up and down swap the texts
 * of neighbouring lines, and lines read from a text file become one titled item. items is built
 * over agenda, so each test checks the result through agenda's notes.
 */
#include "notes/agenda.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class Agenda : public ::testing::Test {
protected:
    // Items and their positions as "title@position".
    std::vector<std::string> listing() const
    {
        std::vector<std::string> out;
        for (const Note& n : agenda.notes()) out.push_back(n.title + "@" + std::to_string(n.timeMs));
        return out;
    }

    CBookmarks agenda;
    // Declared after agenda so that agenda already exists when items is constructed over it.
    AgendaItems items{agenda};
};

TEST_F(Agenda, AddingShiftsTheItemsAfterTheSelection)
{
    EXPECT_EQ(items.addAfter(-1, "b", ""), 0);
    EXPECT_EQ(items.addAfter(-1, "a", ""), 0); // no selection: first, everything shifts
    EXPECT_EQ(listing(), (std::vector<std::string>{"a@0", "b@1"}));
    EXPECT_EQ(items.addAfter(0, "a2", "d"), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"a@0", "a2@1", "b@2"}));
    // With "b" selected at index 2, the new item takes index 3.
    EXPECT_EQ(items.addAfter(2, "c", ""), 3);
    EXPECT_EQ(items.addAfter(99, "top", ""), 0); // a selection that is not there counts as none
    EXPECT_EQ(listing(), (std::vector<std::string>{"top@0", "a@1", "a2@2", "b@3", "c@4"}));
}

TEST_F(Agenda, DeleteKeepsGapsAndTheLineSelected)
{
    for (const char* t : {"c", "b", "a"}) items.addAfter(-1, t, "");
    // remove returns the line to select. Removing "b" leaves "c" at position 2, so position 1
    // stays empty.
    EXPECT_EQ(items.remove(1), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"a@0", "c@2"}));
    // The new item takes position 1, and "c" still moves from 2 to 3: later positions shift by one
    // even across a gap.
    EXPECT_EQ(items.addAfter(0, "new", ""), 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"a@0", "new@1", "c@3"}));
    EXPECT_EQ(items.remove(2), 1); // the last line: the new last line is selected
    // An index past the end removes nothing and returns -1.
    EXPECT_EQ(items.remove(5), -1);
    EXPECT_EQ(items.remove(0), 0);
    EXPECT_EQ(items.remove(0), -1); // now empty
}

TEST_F(Agenda, UpAndDownExchangeTextsNotPositions)
{
    items.addAfter(-1, "second", "2");
    items.addAfter(-1, "first", "1");
    int selected = 0;
    EXPECT_EQ(items.up(selected), AgendaItems::Move::AtEnd);
    // down swaps title and details with the line below and moves the selection to 1, while
    // positions 0 and 1 stay as they were.
    EXPECT_EQ(items.down(selected), AgendaItems::Move::Moved);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(listing(), (std::vector<std::string>{"second@0", "first@1"}));
    EXPECT_EQ(agenda.note(1).details, "1");
    EXPECT_EQ(items.down(selected), AgendaItems::Move::AtEnd);
    EXPECT_EQ(listing(), (std::vector<std::string>{"second@0", "first@1"}));
    selected = -1;
    EXPECT_EQ(items.up(selected), AgendaItems::Move::NoSelection);
    EXPECT_TRUE(items.edit(0, "edited", "e"));
    EXPECT_FALSE(items.edit(2, "x", ""));
    EXPECT_EQ(agenda.note(0).title, "edited");
}

TEST_F(Agenda, ItemsFromTextFileLines)
{
    TempDir dir;
    std::string path = dir.file("agenda.txt");
    // One CRLF line, one LF line and a last line with no ending; every ending is stripped.
    ASSERT_TRUE(writeBytes(path, {'O', 'n', 'e', '\r', '\n', 'T', 'w', 'o', '\n', 'T', 'h', 'r', 'e', 'e'}));
    auto lines = AgendaItems::readTextFile(path);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"One", "Two", "Three"}));
    // The first line becomes the title and the rest, joined with newlines, become the details; the
    // return is the new item's index.
    EXPECT_EQ(items.addFromTextLines(*lines, -1), 0);
    EXPECT_EQ(items.addFromTextLines({"Solo"}, 0), 1);
    // An empty list adds nothing and returns -1.
    EXPECT_EQ(items.addFromTextLines({}, 0), -1);
    EXPECT_EQ(agenda.note(0).title, "One");
    EXPECT_EQ(agenda.note(0).details, "Two\nThree");
    EXPECT_EQ(agenda.note(1).details, "");
    // A missing file gives a result that tests false.
    EXPECT_FALSE(AgendaItems::readTextFile(dir.file("none.txt")));
    EXPECT_EQ(AgendaItems::textFileError("/x/a.txt"), "The file /x/a.txt could not be opened.");
}

} // namespace
