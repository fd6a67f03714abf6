#pragma once
// "Export Notes...": the notes of a recording as a plain text file, one heading line
// per note (time, time of day, title) and its details below it.

#include "notes/bookmarks.h"
#include "notes/notesFile.h"

#include <string>

class NotesTextExport {
public:
    static constexpr const char* kNoNotes = "You have no notes at this time.";
    static constexpr const char* kCannotCreate = "Couldn't open file for exporting notes.";
    static constexpr const char* kDefaultName = "test.txt";

    /// The exported text. Heading: the note's time as in the notes list, then " [", its
    /// time of day in 24-hour form (eight spaces when it has none), "] " and the title; a
    /// time or time of day of 7 characters gets one leading space so the columns line up.
    /// Non-empty details follow on their own with an empty line after them.
    static std::string text(const CBookmarks& notes);
    /// Writes the text to `path`; fails with kNoNotes for an empty collection and with
    /// kCannotCreate when the file cannot be written.
    static NotesIoResult write(const std::string& path, const CBookmarks& notes);
};
