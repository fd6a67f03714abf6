#pragma once
// Checks shared by the notes fuzz targets: whatever a reader accepted or half-read must
// be safe to use, and what it accepted must write and read back the same.

#include "notes/bookmarks.h"

#include <cstdlib>

// Runs the everyday operations on a copy of `read`, so it stays as read.
inline void exerciseCollection(const CBookmarks& read)
{
    CBookmarks c;
    c.copyFrom(read);
    if (c.labels().size() != CBookmarks::kLabelCount) std::abort();
    for (size_t i = 0; i < c.count(); ++i) (void)c.textLine(static_cast<int>(i));
    int start = -1;
    (void)c.findText("A", 1, start);
    (void)c.noteAtOrBefore(60);
    (void)c.currentTimeText(true);
    c.buildDurations();
    (void)c.label(9);
    (void)c.markerText(24);
    if (c.count() > 0) {
        c.setCurrent(static_cast<int>(c.count()) - 1);
        c.updateNote(0, 1, 3, "t", "d", 0, 0, 0);
        c.deleteCurrentNote();
    }
}

inline void expectSameRecord(const CBookmarks& a, const CBookmarks& b)
{
    if (a.notes() != b.notes() || a.labels() != b.labels() || a.markerTexts() != b.markerTexts() ||
        a.recordingTitle() != b.recordingTitle() || a.keyTableA() != b.keyTableA() ||
        a.keyTableB() != b.keyTableB() || a.optionWord() != b.optionWord() ||
        a.soundQualities().members() != b.soundQualities().members())
        std::abort();
}
