/*
 * Tests CBookmarks, a collection of notes kept in timeMs order, together with its settings: ten
 * labels, 25 marker texts, two key tables, a recording title, an option word, and a writer tag and
 * version. The fixture pins TZ to UTC and the clock to one instant, so creation stamps and
 * time-of-day strings come out fixed. The tests cover adding, updating and deleting with the
 * current index kept in step, then searching, text lines, durations, the end-of-audio note,
 * copying and the note limit.
 */
#include "notes/bookmarks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Creation times in these tests read in UTC.
class Bookmarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tzset makes the C library pick up the new TZ, so any local-time conversion below comes
        // out in UTC.
        setenv("TZ", "UTC0", 1);
        tzset();
        // addNote stamps created from this clock while timestamps are on.
        notes.setClock([] { return int64_t{1700000000}; }); // 22:13:20 UTC
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const Note& n : notes.notes()) out.push_back(n.title);
        return out;
    }

    CBookmarks notes;
};

TEST_F(Bookmarks, FreshStateAndReset)
{
    notes.addNote(5, 1, "x", "");
    notes.setRecordingTitle("t");
    notes.setOptionWord(3);
    notes.reset();
    EXPECT_EQ(notes.count(), 0u);
    EXPECT_EQ(notes.current(), CBookmarks::kNoCurrent);
    EXPECT_EQ(notes.labels(), std::vector<std::string>(10, "1"));
    EXPECT_EQ(notes.recordingTitle(), "");
    EXPECT_EQ(notes.optionWord(), 0u);
    EXPECT_EQ(notes.keyTableA(), (std::array<uint16_t, 25>{}));
    EXPECT_EQ(notes.keyTableB()[24], 1);
    EXPECT_EQ(notes.writerTag(), 999u);
    EXPECT_EQ(notes.writerVersion(), "6.0.22");
    // reset also clears the modified flag and leaves timestamps on.
    EXPECT_FALSE(notes.modified());
    EXPECT_TRUE(notes.timestampsOn());
}

TEST_F(Bookmarks, EqualTimesKeepTheirOrderAndAddReturnsTheSortedIndex)
{
    // Each add returns the note's index after sorting. "a" at 1000 goes before "b" at 2000 and
    // gets 0, while "c" and "d" at 2000 go after the note already at that time, at 2 and 3.
    EXPECT_EQ(notes.addNote(2000, 0, "b", ""), 0);
    EXPECT_EQ(notes.addNote(1000, 0, "a", ""), 0);
    EXPECT_EQ(notes.addNote(2000, 0, "c", ""), 2);
    EXPECT_EQ(notes.addNote(2000, 0, "d", ""), 3);
    EXPECT_EQ(notes.addNote(0, 0, "first", ""), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "a", "b", "c", "d"}));
    EXPECT_TRUE(notes.modified());
    // An identical earlier note is the one whose index is returned.
    EXPECT_EQ(notes.addNote(1000, 0, "a", ""), 1);
    EXPECT_EQ(notes.count(), 6u);
}

TEST_F(Bookmarks, AddFillsKeyTextCreationTimeAndExpandsTabs)
{
    notes.setMarkerText(3, "Motion");
    // The last three arguments are flags; 1, 0, 1 show up below as dontExport and newFolder set.
    int i = notes.addNote(10, 3, "a\tb", "\t", 1, 0, 1);
    const Note& n = notes.note(static_cast<size_t>(i));
    // keyText is copied from key 3's marker text at the time of adding.
    EXPECT_EQ(n.keyText, "Motion");
    // A tab becomes eight spaces, so "a\tb" is a, eight spaces, then b.
    EXPECT_EQ(n.title, "a        b");
    EXPECT_EQ(n.details, "        ");
    EXPECT_EQ(n.created, 1700000000u);
    EXPECT_EQ(n.dontExport, 1);
    EXPECT_EQ(n.newFolder, 1);
    notes.setTimestampsOn(false);
    // With timestamps off, created is 0.
    EXPECT_EQ(notes.note(static_cast<size_t>(notes.addNote(20, 0, "x", ""))).created, 0u);
}

TEST_F(Bookmarks, UpdateResortsAndLooksUpTheKeyTextAgain)
{
    notes.setMarkerText(2, "Old");
    notes.addNote(1000, 2, "one", "");
    notes.addNote(2000, 0, "two", "");
    notes.setMarkerText(2, "New");
    // Moving "one" from 1000 to 3000 sorts it after "two", so updateNote returns its new index 1.
    // Key 2's text is looked up again and gives "New".
    EXPECT_EQ(notes.updateNote(0, 3000, 2, "one moved", "d", 0, 1, 0), 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"two", "one moved"}));
    EXPECT_EQ(notes.note(1).keyText, "New");
    EXPECT_EQ(notes.note(1).created, 1700000000u);
    // An index equal to the count, or a negative one, changes nothing and returns 0.
    EXPECT_EQ(notes.updateNote(2, 0, 0, "", "", 0, 0, 0), 0);
    EXPECT_EQ(notes.updateNote(-1, 0, 0, "", "", 0, 0, 0), 0);
}

TEST_F(Bookmarks, DeleteMovesCurrentBackFromTheEnd)
{
    for (uint32_t t : {1000u, 2000u, 3000u}) notes.addNote(t, 0, std::to_string(t), "");
    ASSERT_EQ(notes.setCurrent(2), 1);
    // Deleting the current note at the end moves current back to the new last note, index 1.
    EXPECT_EQ(notes.deleteCurrentNote(), 1);
    EXPECT_EQ(notes.current(), 1);
    EXPECT_EQ(notes.currentTitle(), "2000");

    ASSERT_EQ(notes.setCurrent(0), 1);
    // Deleting the current note at 0 keeps current at 0, which now holds "2000".
    EXPECT_EQ(notes.deleteNote(0), 1);
    EXPECT_EQ(notes.current(), 0);
    EXPECT_EQ(notes.currentTitle(), "2000");

    // An index out of range deletes nothing, even with a valid current note.
    EXPECT_EQ(notes.deleteNote(1), 0);
    EXPECT_EQ(notes.deleteNote(-1), 0);
    EXPECT_EQ(notes.count(), 1u);

    EXPECT_EQ(notes.deleteCurrentNote(), 1);
    // Deleting the only note leaves no current note. After that, deleteCurrentNote and
    // setCurrent(0) return 0, and the current accessors give 0 and an empty title.
    EXPECT_EQ(notes.current(), CBookmarks::kNoCurrent);
    EXPECT_EQ(notes.deleteCurrentNote(), 0);
    EXPECT_EQ(notes.setCurrent(0), 0);
    EXPECT_EQ(notes.currentTimeMs(), 0u);
    EXPECT_EQ(notes.currentTitle(), "");
}

TEST_F(Bookmarks, NoteAtOrBeforeATime)
{
    EXPECT_EQ(notes.noteAtOrBefore(5), -1);
    for (uint32_t t : {2500u, 5999u, 9000u}) notes.addNote(t, 0, "n", "");
    // Note times compare in truncated whole seconds. 5999 ms counts as second 5, so second 5
    // already gives note 1. Seconds 0 and 1, before the first note at 2.5 s, still give index 0.
    const std::pair<int32_t, int> cases[] = {{0, 0}, {1, 0}, {2, 0}, {4, 0},
                                             {5, 1}, {8, 1}, {9, 2}, {100, 2}};
    for (const auto& [seconds, index] : cases) EXPECT_EQ(notes.noteAtOrBefore(seconds), index) << seconds;
}

TEST_F(Bookmarks, FindSearchesTitlesWithoutWrapping)
{
    for (const char* t : {"Budget", "Minutes", "budget review", "Caf\xC3\xA9 fund"})
        notes.addNote(1000, 0, t, "");
    int start = -1;
    // Matching ignores case and finds substrings. After a match, start is left at the found index
    // plus the direction (0 to 1, 2 to 3), and the next search begins one step beyond start.
    EXPECT_EQ(notes.findText("BUDGET", 1, start), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(notes.findText("BUDGET", 1, start), 2);
    EXPECT_EQ(start, 3);
    // Nothing matches from index 4 on, and the search does not wrap back to 0.
    EXPECT_EQ(notes.findText("BUDGET", 1, start), -1);
    start = 4;
    // Searching backward from start 4 checks 3, then finds 2, and leaves start at 1.
    EXPECT_EQ(notes.findText("budget", -1, start), 2);
    EXPECT_EQ(start, 1);
    start = 0;
    EXPECT_EQ(notes.findText("CAF\xC3\x89", 1, start), 3); // accented letters fold too
    start = 3;
    EXPECT_EQ(notes.findText("x", 1, start), -1); // first index examined is past the end
    start = 0;
    // A direction of 0 finds nothing.
    EXPECT_EQ(notes.findText("Budget", 0, start), -1);
}

TEST_F(Bookmarks, TextLinesAndTimesOfDay)
{
    // addNoteCreated takes the creation time as an argument. The second note was created 43200 s
    // (twelve hours) earlier and sits at 90000000 ms, which is 25 hours in.
    notes.addNoteCreated(61250, 0, "Vote", "", 0, 0, 0, 1700000000);
    notes.addNoteCreated(90000000, 0, "Late", "", 0, 0, 0, 1700000000 - 43200);
    // Times truncate to whole seconds: 61250 ms is 0:01:01.
    EXPECT_EQ(notes.textLine(0), "0:01:01  Vote");
    EXPECT_EQ(notes.textLine(1), "   Late"); // beyond a day the time is a blank
    EXPECT_EQ(notes.textLine(2), "");
    ASSERT_EQ(notes.setCurrent(0), 1);
    EXPECT_EQ(notes.currentTimeText(), "0:01:01");
    // With true, a truncated tenths digit is added: 61.25 s gives 0:01:01.2.
    EXPECT_EQ(notes.currentTimeText(true), "0:01:01.2");
    EXPECT_EQ(notes.currentTimeOfDay(), "22:13:20");
    // created 1700000000 is 22:13:20 UTC; true switches to a 12-hour clock with AM or PM.
    EXPECT_EQ(notes.currentTimeOfDay(true), "10:13:20 PM");
    ASSERT_EQ(notes.setCurrent(1), 1);
    EXPECT_EQ(notes.currentTimeOfDay(true), "10:13:20 AM");
    // A creation time of 0 gives empty text.
    EXPECT_EQ(CBookmarks::timeOfDayText(0), "");
}

TEST_F(Bookmarks, DurationsBothWaysAndAppendFromAnother)
{
    for (uint32_t t : {1000u, 4000u, 4500u}) notes.addNote(t, 0, std::to_string(t), "");
    // Each duration is the next note's time minus this one's: 4000 − 1000 = 3000 and 4500 − 4000 =
    // 500, and the last note gets 0.
    notes.buildDurations();
    EXPECT_EQ(notes.note(0).durationMs, 3000u);
    EXPECT_EQ(notes.note(1).durationMs, 500u);
    EXPECT_EQ(notes.note(2).durationMs, 0u);

    CBookmarks copy;
    // appendNoteFrom adds notes at the end in call order without sorting, so 4500 comes before
    // 1000. An index past the source's end returns -1.
    copy.appendNoteFrom(notes, 2);
    copy.appendNoteFrom(notes, 0);
    EXPECT_EQ(copy.appendNoteFrom(notes, 3), -1);
    copy.setDuration(0, 250);
    // Times are rebuilt from 0, each note starting where the one before ends: 0, then 0 + 250.
    copy.rebuildTimesFromDurations();
    EXPECT_EQ(copy.note(0).title, "4500");
    EXPECT_EQ(copy.note(0).timeMs, 0u);
    EXPECT_EQ(copy.note(1).title, "1000");
    EXPECT_EQ(copy.note(1).timeMs, 250u);
}

TEST_F(Bookmarks, EndOfAudioIsAddedOnlyAfterTheLastNote)
{
    // On an empty collection the end-of-audio note goes in at index 0.
    EXPECT_EQ(notes.addEndOfAudio(2.0), 0);
    notes.removeEndOfAudio();
    EXPECT_EQ(notes.count(), 0u);
    notes.addNote(5000, 0, "n", "");
    // The end time must fall after the last note. 5.0 s is 5000 ms, equal to that note, and is
    // refused; 5.0015 s gives 5001 ms at index 1.
    EXPECT_EQ(notes.addEndOfAudio(5.0), -1);
    EXPECT_EQ(notes.addEndOfAudio(5.0015), 1);
    EXPECT_EQ(notes.note(1).timeMs, 5001u);
    notes.removeEndOfAudio();
    notes.removeEndOfAudio(); // the last note is no longer "End of Audio"
    EXPECT_EQ(titles(), std::vector<std::string>{"n"});
}

TEST_F(Bookmarks, LabelsMarkersAndCopy)
{
    // Labels exist for indexes 1 to 9 and marker texts for 1 to 24. Writes outside those ranges
    // are ignored, and reads outside them give empty text.
    notes.setLabel(0, "ignored");
    notes.setLabel(9, "Nine");
    notes.setLabel(10, "out of range");
    EXPECT_EQ(notes.label(0), "");
    EXPECT_EQ(notes.label(9), "Nine");
    EXPECT_EQ(notes.label(10), "");
    notes.setMarkerText(24, "last");
    EXPECT_EQ(notes.markerText(24), "last");
    EXPECT_EQ(notes.markerText(0), "");
    EXPECT_EQ(notes.markerText(25), "");

    notes.addNote(1, 0, "n", "");
    CBookmarks other;
    other.setClock([] { return int64_t{5}; });
    // copyFrom brings over the notes, labels and marker texts, but not the clock.
    other.copyFrom(notes);
    EXPECT_EQ(other.notes(), notes.notes());
    EXPECT_EQ(other.label(9), "Nine");
    EXPECT_EQ(other.markerText(24), "last");
    // The copy keeps its own clock.
    EXPECT_EQ(other.note(static_cast<size_t>(other.addNote(2, 0, "m", ""))).created, 5u);
}

TEST_F(Bookmarks, ClearNotesKeepsTheSettings)
{
    notes.setMarkerText(1, "m");
    notes.setLabel(1, "l");
    notes.addNote(1, 0, "n", "");
    notes.setRecordingTitle("t");
    notes.setCurrent(0);
    // clearNotes drops the notes, the recording title and the current note, and clears modified.
    // Labels and marker texts survive, and a refresh is flagged.
    notes.clearNotes();
    EXPECT_EQ(notes.count(), 0u);
    EXPECT_EQ(notes.recordingTitle(), "");
    EXPECT_EQ(notes.current(), CBookmarks::kNoCurrent);
    EXPECT_FALSE(notes.modified());
    EXPECT_TRUE(notes.needsRefresh());
    EXPECT_EQ(notes.markerText(1), "m");
    EXPECT_EQ(notes.label(1), "l");
}

TEST_F(Bookmarks, AFullCollectionRefusesAnotherNote)
{
    // setNotes keeps only the first kMaxNotes of the vector. At that limit addNote returns -1, and
    // the last index can still be made current.
    notes.setNotes(std::vector<Note>(CBookmarks::kMaxNotes + 3));
    EXPECT_EQ(notes.count(), CBookmarks::kMaxNotes);
    EXPECT_EQ(notes.addNote(1, 0, "one too many", ""), -1);
    EXPECT_EQ(notes.count(), CBookmarks::kMaxNotes);
    EXPECT_EQ(notes.setCurrent(static_cast<int>(CBookmarks::kMaxNotes) - 1), 1);
    EXPECT_NE(notes.current(), CBookmarks::kNoCurrent);
}

} // namespace
