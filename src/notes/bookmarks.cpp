/*
 * Keeps a recording's notes in a vector sorted by time, with a 16-bit current index where 0xFFFF
 * means none. Every insert, time change or bulk replacement re-sorts with a stable sort, so notes
 * of equal time keep their relative order. Mutating calls set `changed` and `refresh`, which
 * callers read through modified() and needsRefresh() and clear with clearNeedsRefresh(). The clock
 * is injected so creation times can be controlled, and copyFrom keeps it. store writes each note
 * field as its own array followed by the settings, in the order load reads them back.
 */
#include "notes/bookmarks.h"

#include "utils/timePositions.h"

#include <algorithm>
#include <ctime>

namespace {

// Each tab becomes exactly eight spaces whatever its column, so "a\tb" grows to ten characters.
std::string expandTabs(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "        ";
        else
            out += c;
    }
    return out;
}

// Upper case for the title search: ASCII and the letters of Windows-1252 (Latin-1 and
// the few beyond it), the letters notes from either system hold. Other text unchanged.
std::string upperForSearch(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 'a' && b <= 'z') {
            out += static_cast<char>(b - 32);
            continue;
        }
        // Two-byte UTF-8 sequences led by 0xC3 or 0xC5 are decoded to a code point. For example,
        // C3 A9 gives (0x03<<6)|0x29 = 0xE9, which is lowered by 0x20 to 0xC9 and re-encoded as C3
        // 89.
        if ((b == 0xC3 || b == 0xC5) && i + 1 < text.size()) {
            unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            unsigned up = cp;
            // U+00E0 to U+00FE, except U+00F7, map 0x20 lower. U+00FF maps to U+0178, re-encoded
            // as C5 B8. U+0153, U+0161 and U+017E map one lower.
            if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
                up = cp - 0x20;
            else if (cp == 0xFF)
                up = 0x178;
            else if (cp == 0x153 || cp == 0x161 || cp == 0x17E)
                up = cp - 1;
            // Only a changed code point consumes the second byte here. Otherwise the lead byte is
            // copied, and the continuation byte is copied unchanged on the next pass because it
            // never falls in a to z.
            if (up != cp) {
                out += static_cast<char>(0xC0 | (up >> 6));
                out += static_cast<char>(0x80 | (up & 0x3F));
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

} // namespace

CBookmarks::CBookmarks()
{
    // Seconds from std::time, truncated to 32 bits where they are stored as a creation time.
    clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    reset();
}

void CBookmarks::reset()
{
    readVersion = kVersion;
    labelList.assign(kLabelCount, "1");
    noteList.clear();
    currentIndex = kNoCurrent;
    changed = false;
    refresh = true;
    timestamps = true;
    compat = 0;
    qualities = CSoundQualities();
    title.clear();
    markers.fill(std::string());
    option = 0;
    // Table A starts all 0 and table B all 1, the same values load gives records too old to hold
    // them.
    tableA.fill(0);
    tableB.fill(1);
    tag = kWriterTagUnset;
    writtenBy = kWriterVersion;
}

void CBookmarks::clearNotes()
{
    noteList.clear();
    title.clear();
    currentIndex = kNoCurrent;
    changed = false;
    refresh = true;
}

void CBookmarks::setClock(Clock c)
{
    // An empty function is ignored, so it never replaces the working clock.
    if (c) clock = std::move(c);
}

int64_t CBookmarks::now() const
{
    return clock();
}

void CBookmarks::sortByTime()
{
    // The sort is stable, so a note pushed at the back lands after every note of equal time.
    std::stable_sort(noteList.begin(), noteList.end(),
                     [](const Note& a, const Note& b) { return a.timeMs < b.timeMs; });
}

int CBookmarks::addNote(uint32_t timeMs, uint16_t key, const std::string& noteTitle,
                        const std::string& details, uint16_t dontExport, uint16_t cutAudio,
                        uint16_t newFolder)
{
    // The creation time is 0 when timestamps are off.
    uint32_t created = timestamps ? static_cast<uint32_t>(now()) : 0;
    return addNoteCreated(timeMs, key, noteTitle, details, dontExport, cutAudio, newFolder, created);
}

int CBookmarks::addNoteCreated(uint32_t timeMs, uint16_t key, const std::string& noteTitle,
                               const std::string& details, uint16_t dontExport, uint16_t cutAudio,
                               uint16_t newFolder, uint32_t created)
{
    Note n;
    n.timeMs = timeMs;
    n.key = key;
    n.keyText = markerText(key);
    // Tabs are expanded before storing, so insertNote's search compares the expanded texts.
    n.title = expandTabs(noteTitle);
    n.details = expandTabs(details);
    n.created = created;
    n.dontExport = dontExport;
    n.cutAudio = cutAudio;
    n.newFolder = newFolder;
    return insertNote(std::move(n));
}

int CBookmarks::insertNote(Note n)
{
    if (noteList.size() >= kMaxNotes) return -1;
    if (noteList.size() < 2 || noteList.back().timeMs >= n.timeMs) refresh = true;
    noteList.push_back(n);
    sortByTime();
    changed = true;
    // The index is recovered by searching for the first note equal in time, key, details and
    // title, so an identical earlier note is the one found.
    for (size_t i = 0; i < noteList.size(); ++i) {
        const Note& m = noteList[i];
        if (m.timeMs == n.timeMs && m.key == n.key && m.details == n.details && m.title == n.title)
            return static_cast<int>(i);
    }
    return -1; // not reached: the note was just inserted
}

int CBookmarks::updateNote(int index, uint32_t timeMs, uint16_t key, const std::string& noteTitle,
                           const std::string& details, uint16_t dontExport, uint16_t cutAudio,
                           uint16_t newFolder)
{
    if (index < 0 || static_cast<size_t>(index) >= noteList.size()) return 0;
    Note& n = noteList[static_cast<size_t>(index)];
    // Only a time change re-sorts. After one, `index` may no longer hold this note, and the caller
    // only receives 1.
    bool moved = n.timeMs != timeMs;
    n.timeMs = timeMs;
    n.key = key;
    n.keyText = markerText(key);
    n.title = expandTabs(noteTitle);
    n.details = expandTabs(details);
    n.dontExport = dontExport;
    n.cutAudio = cutAudio;
    n.newFolder = newFolder;
    if (moved) sortByTime();
    changed = true;
    refresh = true;
    return 1;
}

int CBookmarks::deleteNote(int index)
{
    // The index is checked as well as current: deleting a note that is not there would
    // remove someone else's entry of every array.
    if (currentIndex >= noteList.size() || index < 0 || static_cast<size_t>(index) >= noteList.size())
        return 0;
    // Later notes each move down one index.
    noteList.erase(noteList.begin() + index);
    if (currentIndex >= noteList.size()) --currentIndex; // from 0 this wraps to "none"
    changed = true;
    refresh = true;
    return 1;
}

void CBookmarks::setNotes(std::vector<Note> notes)
{
    // The cut happens before sorting, so the dropped notes are the last in input order, not the
    // latest in time.
    if (notes.size() > kMaxNotes) notes.resize(kMaxNotes);
    noteList = std::move(notes);
    sortByTime();
    // A current index past the new end becomes none rather than moving to the last note.
    if (currentIndex >= noteList.size()) currentIndex = kNoCurrent;
    changed = true;
    refresh = true;
}

int CBookmarks::setCurrent(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= noteList.size()) return 0;
    currentIndex = static_cast<uint16_t>(index);
    return 1;
}

uint32_t CBookmarks::currentTimeMs() const
{
    // Returns 0 both when there is no current note and when the current note is at time 0.
    return currentIndex < noteList.size() ? noteList[currentIndex].timeMs : 0;
}

std::string CBookmarks::currentTimeText(bool tenths) const
{
    double seconds = currentTimeSeconds();
    return tenths ? timeTextTenths(seconds) : timeTextWhole(seconds);
}

uint16_t CBookmarks::currentKey() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].key : 0;
}

std::string CBookmarks::currentKeyText() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].keyText : std::string();
}

std::string CBookmarks::currentTitle() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].title : std::string();
}

std::string CBookmarks::currentDetails() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].details : std::string();
}

uint16_t CBookmarks::currentDontExport() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].dontExport : 0;
}

uint16_t CBookmarks::currentCutAudio() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].cutAudio : 0;
}

uint16_t CBookmarks::currentNewFolder() const
{
    return currentIndex < noteList.size() ? noteList[currentIndex].newFolder : 0;
}

std::string CBookmarks::currentTimeOfDay(bool twelveHour) const
{
    return currentIndex < noteList.size() ? timeOfDayText(noteList[currentIndex].created, twelveHour)
                                          : std::string();
}

int CBookmarks::noteAtOrBefore(int32_t seconds)
{
    for (size_t i = 0; i < noteList.size(); ++i) {
        currentIndex = static_cast<uint16_t>(i);
        // Each examined note becomes current, and times are compared in whole seconds. With notes
        // at 0, 5000 and 12000 ms and seconds 7, the loop stops at the 12000 note, which is left
        // current, and returns 1.
        if (static_cast<int64_t>(noteList[i].timeMs / 1000) > seconds)
            return i == 0 ? 0 : static_cast<int>(i) - 1;
    }
    // An empty collection gives -1 and leaves current unchanged.
    return static_cast<int>(noteList.size()) - 1;
}

int CBookmarks::findText(const std::string& text, int direction, int& start) const
{
    if (direction != 1 && direction != -1) return -1;
    const std::string wanted = upperForSearch(text);
    // A start of -1 with direction +1 searches from note 0; a start of count with direction -1
    // searches from the last note.
    for (long i = static_cast<long>(start) + direction; i >= 0 && static_cast<size_t>(i) < noteList.size();
         i += direction) {
        // Titles are upper-cased on each call, once per note examined.
        if (upperForSearch(noteList[static_cast<size_t>(i)].title).find(wanted) != std::string::npos) {
            // Storing hit + direction lets the next call continue past this hit.
            start = static_cast<int>(i) + direction;
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CBookmarks::textLine(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= noteList.size()) return {};
    const Note& n = noteList[static_cast<size_t>(index)];
    // The time in whole seconds from timeMs / 1000.0, then two spaces and the title.
    return timeTextWhole(n.timeMs / 1000.0) + "  " + n.title;
}

void CBookmarks::copyFrom(const CBookmarks& other)
{
    if (this == &other) return;
    // The assignment copies the other collection's clock as well, so the saved clock is put back
    // afterwards.
    Clock mine = clock;
    *this = other;
    clock = std::move(mine);
    changed = true;
    refresh = true;
}

int CBookmarks::appendNoteFrom(const CBookmarks& other, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= other.noteList.size()) return -1;
    if (noteList.size() >= kMaxNotes) return -1;
    // The note is copied whole, creation time and duration included. No sort follows, so times may
    // be out of order until rebuildTimesFromDurations runs.
    noteList.push_back(other.noteList[static_cast<size_t>(index)]);
    changed = true;
    refresh = true;
    return static_cast<int>(noteList.size()) - 1;
}

void CBookmarks::buildDurations()
{
    for (size_t i = 0; i < noteList.size(); ++i)
        noteList[i].durationMs = i + 1 < noteList.size() ? noteList[i + 1].timeMs - noteList[i].timeMs : 0;
}

void CBookmarks::rebuildTimesFromDurations()
{
    // Times restart at 0 whatever the first note's time was: durations 4000, 5000 and 0 give times
    // 0, 4000 and 9000.
    uint32_t time = 0;
    for (Note& n : noteList) {
        n.timeMs = time;
        time += n.durationMs;
    }
    changed = true;
    refresh = true;
}

int CBookmarks::setDuration(int index, uint32_t durationMs)
{
    if (index < 0 || static_cast<size_t>(index) >= noteList.size()) return 0;
    noteList[static_cast<size_t>(index)].durationMs = durationMs;
    return 1;
}

int CBookmarks::addEndOfAudio(double seconds)
{
    // !(seconds >= 0) also rejects NaN. Values whose milliseconds exceed 32 bits are refused
    // rather than wrapped. For example, 12.5 s becomes 12500 ms.
    if (!(seconds >= 0) || seconds * 1000 > UINT32_MAX) return -1;
    auto timeMs = static_cast<uint32_t>(seconds * 1000);
    // The time must be strictly after the last note, so the new note sorts to the end, where
    // removeEndOfAudio looks for it.
    if (!noteList.empty() && timeMs <= noteList.back().timeMs) return -1;
    return addNote(timeMs, 0, kEndOfAudio, "");
}

void CBookmarks::removeEndOfAudio()
{
    if (noteList.empty() || noteList.back().title != kEndOfAudio) return;
    noteList.pop_back();
    // The current index steps back only when it pointed at the removed note; a current index of
    // none stays none.
    if (currentIndex != kNoCurrent && currentIndex >= noteList.size()) --currentIndex;
    changed = true;
    refresh = true;
}

std::string CBookmarks::timeOfDayText(uint32_t created, bool twelveHour)
{
    if (created == 0) return {};
    time_t t = static_cast<time_t>(created);
    struct tm local;
    if (!localtime_r(&t, &local)) return {};
    // This is the number of seconds since local midnight. 13:05:00 is 47100, which in twelve-hour
    // form becomes 3900 with " PM". Noon shows as 0 with " PM" and midnight as 0 with " AM".
    int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    if (!twelveHour) return timeTextWhole(seconds);
    bool afternoon = seconds >= 43200;
    return timeTextWhole(afternoon ? seconds - 43200 : seconds) + (afternoon ? " PM" : " AM");
}

void CBookmarks::setLabel(int index, const std::string& text)
{
    if (index < 0 || index >= kLabelCount) return;
    // Index 0 is forced empty whatever the text.
    labelList[static_cast<size_t>(index)] = index == 0 ? std::string() : text;
}

std::string CBookmarks::label(int index) const
{
    return index >= 0 && index < kLabelCount ? labelList[static_cast<size_t>(index)] : std::string();
}

void CBookmarks::setLabels(std::vector<std::string> values)
{
    values.resize(kLabelCount);
    labelList = std::move(values);
}

void CBookmarks::setMarkerText(int index, const std::string& text)
{
    if (index >= 0 && index < kMarkerCount) markers[static_cast<size_t>(index)] = text;
}

std::string CBookmarks::markerText(int key) const
{
    // Entry 0 is unused, so key 0 and keys 25 and up give empty text.
    return key >= 1 && key < kMarkerCount ? markers[static_cast<size_t>(key)] : std::string();
}

int CBookmarks::store(ArchiveWriter* writer) const
{
    // Each note field is gathered into its own array because the record stores fields column by
    // column.
    std::vector<uint32_t> times, created;
    std::vector<uint16_t> keys, dontExport, cutAudio, newFolder;
    std::vector<std::string> keyTexts, details, titles;
    for (const Note& n : noteList) {
        times.push_back(n.timeMs);
        keys.push_back(n.key);
        keyTexts.push_back(n.keyText);
        details.push_back(n.details);
        titles.push_back(n.title);
        created.push_back(n.created);
        dontExport.push_back(n.dontExport);
        cutAudio.push_back(n.cutAudio);
        newFolder.push_back(n.newFolder);
    }
    // Each write runs only while every earlier one returned 0, and the first nonzero code is
    // returned. The order must match the steps of load.
    int rc = archiveWriteU16(writer, kVersion);
    if (!rc) rc = archiveWriteStringArray(writer, labelList);
    if (!rc) rc = archiveWriteU32Array(writer, times);
    if (!rc) rc = archiveWriteU16Array(writer, keys);
    if (!rc) rc = archiveWriteStringArray(writer, keyTexts);
    if (!rc) rc = archiveWriteStringArray(writer, details);
    if (!rc) rc = archiveWriteStringArray(writer, titles);
    if (!rc) rc = archiveWriteU32Array(writer, created);
    if (!rc) rc = qualities.store(writer);
    if (!rc) rc = archiveWriteString(writer, title);
    if (!rc) rc = archiveWriteU16Array(writer, dontExport);
    if (!rc) rc = archiveWriteU16Array(writer, cutAudio);
    if (!rc) rc = archiveWriteU16Array(writer, newFolder);
    if (!rc) rc = archiveWriteStringArray(writer, std::vector<std::string>(markers.begin(), markers.end()));
    if (!rc) rc = archiveWriteU32(writer, option);
    if (!rc) rc = archiveWriteU16Array(writer, std::vector<uint16_t>(tableA.begin(), tableA.end()));
    if (!rc) rc = archiveWriteU16Array(writer, std::vector<uint16_t>(tableB.begin(), tableB.end()));
    // store is const, so the unset tag is replaced only in the output; noteWritten makes the same
    // change to the member.
    if (!rc) rc = archiveWriteU32(writer, tag == kWriterTagUnset ? kThisWriterTag : tag);
    if (!rc) rc = archiveWriteString(writer, kWriterVersion);
    return rc;
}

void CBookmarks::noteWritten()
{
    // Mirrors what store wrote, so version() and writerTag() report the saved record.
    readVersion = kVersion;
    if (tag == kWriterTagUnset) tag = kThisWriterTag;
    writtenBy = kWriterVersion;
}
