/*
 * Tests NotesTextExport, which writes notes as plain text lines in time order. Each line holds the
 * elapsed time right-aligned to a two-digit hour, the creation time of day in brackets (blank when
 * there is none), and the title. Any details follow on the next lines, ended by a blank line.
 * write reports in its message why no file was made.
 */
#include "notes/notesExport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

TEST(NotesExport, ColumnsLineUpAndDetailsFollow)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    const uint32_t nineAm = 1700038800;   // 2023-11-15 09:00:00 UTC
    const uint32_t elevenPm = 1700089200; // 23:00:00 the same day
    CBookmarks notes;
    notes.addNoteCreated(5000, 0, "Seven and seven", "", 0, 0, 0, nineAm);
    notes.addNoteCreated(36005000, 0, "Eight and eight", "Line one\nLine two", 0, 0, 0, elevenPm);
    notes.addNoteCreated(61000, 0, "No time of day", "", 0, 0, 0, 0);
    // 36005000 ms is 10:00:05, so that note sorts after the 61000 ms note added later. Only a note
    // with details gets the closing empty line.
    EXPECT_EQ(NotesTextExport::text(notes), " 0:00:05 [ 9:00:00] Seven and seven\n"
                                            " 0:01:01 [        ] No time of day\n"
                                            "10:00:05 [23:00:00] Eight and eight\n"
                                            "Line one\nLine two\n\n");
}

TEST(NotesExport, WritesTheFileOrSaysWhyNot)
{
    TempDir dir;
    CBookmarks notes;
    // With no notes, no file is created.
    EXPECT_EQ(NotesTextExport::write(dir.file("out.txt"), notes).message, "You have no notes at this time.");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
    notes.addNoteCreated(0, 0, "Only", "", 0, 0, 0, 0);
    ASSERT_TRUE(NotesTextExport::write(dir.file("out.txt"), notes).ok());
    std::vector<uint8_t> bytes = readBytes(dir.file("out.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), " 0:00:00 [        ] Only\n");
    EXPECT_EQ(NotesTextExport::write(dir.file("no/dir/out.txt"), notes).message,
              "Couldn't open file for exporting notes.");
}

} // namespace
