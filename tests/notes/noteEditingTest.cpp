/*
 * Tests the note-entry helpers. NoteEditing turns the recording or playback position into a note
 * time and picks the next selection after a delete. QuickNoteEntry fixes a note's time at its
 * first keystroke and adds the note on commit. EditNoteForm models the add and edit dialog: it
 * decides the key from the Type choice and the title, keeps new-folder apart from the other export
 * flags, steps time and time of day together, and checks times against the recording length.
 * StandardNotes adds the start, stop and readback notes, with the time of day in their titles.
 */
#include "notes/noteEditing.h"
#include "notes/standardNotes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

constexpr uint32_t kNow = 1700000000; // 22:13:20 UTC

class NoteEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        notes.setClock([] { return int64_t{kNow}; });
        notes.setMarkerText(3, "Motion");
        // These marker texts are what the form offers as Types, at item index key − 1.
        notes.setMarkerText(4, "Vote");
    }
    CBookmarks notes;
};

TEST_F(NoteEditingTest, TimesOfNewNotes)
{
    // The recorded time 99 is ignored while playing. 12.3456 s is 12345.6 ms; adding 2 gives
    // 12347.6, kept as 12347.
    EXPECT_EQ(NoteEditing::noteTimeMs(false, 99, 1.0), 1002u); // playing: position + 2 ms
    EXPECT_EQ(NoteEditing::noteTimeMs(false, 99, 12.3456), 12347u);
    EXPECT_EQ(NoteEditing::noteTimeMs(true, 7.5, 1.0), 7500u); // recording: the recorded time
    // Quick notes add half a millisecond to whichever time applies.
    EXPECT_DOUBLE_EQ(NoteEditing::quickNoteSeconds(false, 0, 2.0), 2.0005);
    EXPECT_DOUBLE_EQ(NoteEditing::quickNoteSeconds(true, 3.0, 2.0), 3.0005);
}

TEST_F(NoteEditingTest, QuickNotesTakeTheTimeOfTheFirstKeystroke)
{
    QuickNoteEntry entry;
    entry.textChanged(false, 0, 10.0);
    entry.textChanged(false, 0, 15.0); // later keystrokes do not move it
    EXPECT_EQ(entry.timeFieldText(), "0:00:10.0");
    // The committed note takes the 10.0 s of the first keystroke, not the 20.0 s passed here.
    // Commit also clears the pending state and the time field.
    int i = entry.commit(notes, "typed", false, 0, 20.0, kNow);
    EXPECT_FALSE(entry.pending());
    EXPECT_EQ(entry.timeFieldText(), "");
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).timeMs, 10000u);
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).created, 0u); // no time of day during playback

    // With nothing pending, the time passed at commit is used: 30.0 s recorded gives 30000 ms.
    // While recording, created is stamped with the given now.
    i = entry.commit(notes, "recorded", true, 30.0, 0, kNow);
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).timeMs, 30000u);
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).created, kNow);
}

TEST_F(NoteEditingTest, AFunctionKeyCommitsThePendingNoteFirst)
{
    QuickNoteEntry entry;
    entry.textChanged(true, 5.0, 0);
    // The half-typed text is committed first, at its own 5.0 s. Then key 3 adds a note titled with
    // its marker text at 8.0 s, stored with key 0.
    int i = entry.functionKey(notes, 3, "half typed", true, 8.0, 0, kNow);
    ASSERT_EQ(notes.count(), 2u);
    EXPECT_EQ(notes.note(0).title, "half typed");
    EXPECT_EQ(notes.note(0).timeMs, 5000u);
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).title, "Motion");
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).key, 0);
    EXPECT_EQ(notes.note(static_cast<size_t>(i)).timeMs, 8000u);
}

TEST_F(NoteEditingTest, TypeAndTitleDecideTheKey)
{
    int marker = notes.addNote(1000, 3, "Motion", "");
    EditNoteForm::Values v;

    // Editing: a changed title on an untouched Type makes a plain note.
    EditNoteForm form = EditNoteForm::forNote(notes, marker);
    // Type items are zero-based, so key 3 is item 2.
    EXPECT_EQ(form.typeItem(), 2);
    form.title = "Motion carried";
    // accept takes the recording length in seconds (10 here) and fills v. A title changed while
    // the Type was left alone drops the key to 0.
    ASSERT_EQ(form.accept(10, v), EditNoteForm::Check::Ok);
    EXPECT_EQ(v.key, 0);
    EXPECT_EQ(v.title, "Motion carried");

    // Editing: another Type, then a title of one's own, keeps the new key.
    form = EditNoteForm::forNote(notes, marker);
    // Choosing item 3 sets key 4 and uses its text as the title; after that, a title of one's own
    // keeps key 4 when editing.
    form.chooseType(3);
    EXPECT_EQ(form.title, "Vote");
    form.title = "Vote on budget";
    ASSERT_EQ(form.accept(10, v), EditNoteForm::Check::Ok);
    EXPECT_EQ(v.key, 4);

    // Adding: the chosen Type keeps its key while its title stands.
    form = EditNoteForm::forNewNote(notes, 2.5, 0, "");
    // For a new note, the chosen key survives only while the title is still the Type's text. The
    // time of 2.5 s becomes 2500 ms.
    form.chooseType(2);
    ASSERT_EQ(form.accept(10, v), EditNoteForm::Check::Ok);
    EXPECT_EQ(v.key, 3);
    EXPECT_EQ(v.title, "Motion");
    EXPECT_EQ(v.timeMs, 2500u);
    form.title = "Something else";
    ASSERT_EQ(form.accept(10, v), EditNoteForm::Check::Ok);
    EXPECT_EQ(v.key, 0);

    EXPECT_EQ(EditNoteForm::typeItems(notes)[3], "Vote");
}

TEST_F(NoteEditingTest, NewFolderExcludesTheOtherExportFlags)
{
    EditNoteForm form = EditNoteForm::forNewNote(notes, 0, 0, "");
    // Each setter returns whether the change was taken. With new folder on, don't-export and
    // cut-audio are refused.
    EXPECT_TRUE(form.setNewFolder(true));
    EXPECT_FALSE(form.setDontExport(true));
    EXPECT_FALSE(form.setCutAudio(true));
    EXPECT_FALSE(form.dontExport() || form.cutAudio());
    EXPECT_TRUE(form.setNewFolder(false));
    EXPECT_TRUE(form.setCutAudio(true));
    // With either of the other two flags on, new folder is disabled.
    EXPECT_FALSE(form.newFolderEnabled());
    EXPECT_FALSE(form.setNewFolder(true));
    EXPECT_TRUE(form.setDontExport(true));
    EXPECT_TRUE(form.setCutAudio(false));
    EXPECT_FALSE(form.setNewFolder(true)); // don't-export still holds it off

    // A note stored with all three set opens with the rule applied to what it holds.
    int i = notes.addNote(0, 0, "x", "", 1, 1, 1);
    // Opened from such a note, don't-export and new folder are both disabled, each held off by a
    // flag that is set.
    EditNoteForm opened = EditNoteForm::forNote(notes, i);
    EXPECT_FALSE(opened.dontExportEnabled());
    EXPECT_FALSE(opened.newFolderEnabled());
}

TEST_F(NoteEditingTest, StepsMoveTimeAndTimeOfDayTogether)
{
    struct Case {
        const char* time;
        const char* day;
        int direction;
        EditNoteForm::Check check;
        const char* timeAfter;
        const char* dayAfter;
    };
    // Each step moves one second. 23:59:59 wraps to 0:00:00. A time of 0.5 s steps down only to
    // 0.0 and leaves the time of day as it was. An empty time of day stays empty. A step past the
    // 60 s length, or from an unreadable time, changes nothing.
    const Case cases[] = {
        {"0:00:10.5", "23:59:59", +1, EditNoteForm::Check::Ok, "0:00:11.5", "0:00:00"},
        {"0:00:00.5", "0:00:00", -1, EditNoteForm::Check::Ok, "0:00:00.0", "0:00:00"},
        {"0:00:10.0", "", -1, EditNoteForm::Check::Ok, "0:00:09.0", ""},
        {"0:01:00", "9:00:00", +1, EditNoteForm::Check::PastEnd, "0:01:00", "9:00:00"},
        {"later", "9:00:00", +1, EditNoteForm::Check::InvalidTime, "later", "9:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EditNoteForm form = EditNoteForm::forNewNote(notes, 0, 0, c.day);
        form.timeText = c.time;
        EXPECT_EQ(form.step(c.direction, 60), c.check);
        EXPECT_EQ(form.timeText, c.timeAfter);
        EXPECT_EQ(form.timeOfDay, c.dayAfter);
    }
}

TEST_F(NoteEditingTest, OkChecksTheTime)
{
    EditNoteForm form = EditNoteForm::forNewNote(notes, 0, 0, "");
    EditNoteForm::Values v;
    form.timeText = "12:30";
    // A time needs hours, minutes and seconds, and the seconds must be a number.
    EXPECT_EQ(form.accept(100, v), EditNoteForm::Check::InvalidTime);
    form.timeText = "0:0:nan";
    EXPECT_EQ(form.accept(100, v), EditNoteForm::Check::InvalidTime);
    form.timeText = "0:01:40.1";
    // 100.1 s exceeds the 100 s length, while exactly 100 s is accepted.
    EXPECT_EQ(form.accept(100, v), EditNoteForm::Check::PastEnd);
    form.timeText = "0:01:40";
    EXPECT_EQ(form.accept(100, v), EditNoteForm::Check::Ok);
    double at = 0;
    EXPECT_EQ(form.playPosition(100, at),
              EditNoteForm::Check::PastEnd); // playing needs a time before the end
    form.timeText = "0:00:30";
    // 30 s lies before the end, so the play position is set to it.
    EXPECT_EQ(form.playPosition(100, at), EditNoteForm::Check::Ok);
    EXPECT_EQ(at, 30);
}

TEST_F(NoteEditingTest, DeletingSelectsTheSameLineOrTheNewLast)
{
    for (uint32_t t : {1u, 2u, 3u}) notes.addNote(t, 0, "n", "");
    // deleteSelected returns the line to select. Deleting the last of three selects the new last,
    // 1, and deleting 0 keeps 0. An index past the end gives -1, and so does deleting the only
    // remaining note.
    EXPECT_EQ(NoteEditing::deleteSelected(notes, 2), 1);
    EXPECT_EQ(NoteEditing::deleteSelected(notes, 0), 0);
    EXPECT_EQ(NoteEditing::deleteSelected(notes, 3), -1);
    EXPECT_EQ(NoteEditing::deleteSelected(notes, 0), -1);
    EXPECT_EQ(notes.count(), 0u);
}

TEST_F(NoteEditingTest, StandardNotesOfRecording)
{
    // The time is in milliseconds: 19 is stored as 0, while 20 stays 20. The title carries the
    // clock's time of day.
    int start = StandardNotes::startRecording(notes, 19);
    EXPECT_EQ(notes.note(static_cast<size_t>(start)).timeMs, 0u);
    EXPECT_EQ(notes.note(static_cast<size_t>(start)).title, "Start Recording [22:13:20]");
    EXPECT_EQ(notes.note(static_cast<size_t>(StandardNotes::startRecording(notes, 20))).timeMs, 20u);
    int stop = StandardNotes::stopRecording(notes, 90000);
    EXPECT_EQ(notes.note(static_cast<size_t>(stop)).title, "Stop Recording [22:13:20]");
    // The readback position of 61.25 s prints truncated to tenths, and the extra text follows
    // after a comma.
    int rb = StandardNotes::readbackStarted(notes, 95000, 61.25, "from note");
    EXPECT_EQ(notes.note(static_cast<size_t>(rb)).title, "Readback started from 0:01:01.2, from note");

    ASSERT_EQ(notes.setCurrent(stop), 1);
    EXPECT_TRUE(StandardNotes::currentIsStopNote(notes));
    notes.updateNote(stop, 90000, 0, notes.currentTitle(), "some details", 0, 0, 0);
    // markPaused turns the current stop note into a pause note and clears its details; after that
    // it no longer counts as a stop note.
    EXPECT_TRUE(StandardNotes::markPaused(notes));
    EXPECT_EQ(notes.currentTitle(), "Recording Paused...");
    EXPECT_EQ(notes.currentDetails(), "");
    EXPECT_FALSE(StandardNotes::currentIsStopNote(notes));
    CBookmarks empty;
    // An empty collection has no current note to mark.
    EXPECT_FALSE(StandardNotes::markResumed(empty));
}

} // namespace
