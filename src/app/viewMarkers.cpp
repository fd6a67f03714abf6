// The function-key markers of the Current Markers window, kept equal in their three
// copies (the preferences, which the view works from, and the open recording's notes),
// and the agenda whose items become notes while recording.
#include "app/sndEditView.h"

#include "notes/noteEditing.h"

namespace {

constexpr const char* kKeyTakenTitle = "Key Assignment Error";
constexpr const char* kKeyTaken = "This Function Key is already assigned a different string.";

} // namespace

MarkerTable CSndEditView::markers() const
{
    // Slots beyond the shorter of the two tables keep their defaults, so a difference in size
    // neither overruns nor fails.
    MarkerTable::Texts texts;
    for (size_t key = 0; key < texts.size() && key < prefs.markers.size(); ++key)
        texts[key] = prefs.markers[key];
    return MarkerTable(texts);
}

void CSndEditView::setMarkers(const MarkerTable& table)
{
    // Only keys from 1 are written back to the preferences; the table is then copied into the open
    // recording's notes so the copies agree.
    for (size_t key = 1; key < table.texts().size() && key < prefs.markers.size(); ++key)
        prefs.markers[key] = table.texts()[key];
    table.copyTo(primary);
}

void CSndEditView::addMarker()
{
    MarkerTable table = markers();
    // The dialog opens with the first free key preselected, and the user may choose another.
    const int freeKey = table.firstFreeKey();
    const auto chosen = port.editMarkerDialog("Add Marker", "", freeKey);
    if (!chosen)
        return;
    // A key that already holds a different text is refused with a message. Only Done writes the
    // table back; any other result changes nothing.
    const MarkerTable::Assignment done = table.addMarker(chosen->second, freeKey, chosen->first);
    if (done == MarkerTable::Assignment::KeyTaken)
        port.showMessage(kKeyTakenTitle, kKeyTaken);
    else if (done == MarkerTable::Assignment::Done)
        setMarkers(table);
}

void CSndEditView::editMarker(int key)
{
    MarkerTable table = markers();
    const auto chosen = port.editMarkerDialog("Edit Marker", table.text(key), key);
    if (!chosen)
        return;
    // The same outcomes apply as in addMarker: KeyTaken warns, Done stores, and anything else is
    // dropped.
    const MarkerTable::Assignment done = table.editMarker(key, chosen->second, chosen->first);
    if (done == MarkerTable::Assignment::KeyTaken)
        port.showMessage(kKeyTakenTitle, kKeyTaken);
    else if (done == MarkerTable::Assignment::Done)
        setMarkers(table);
}

void CSndEditView::loadAgenda(const std::string& path)
{
    const NotesIoResult read = AgendaFile::read(path, agenda);
    // Only a Failed read is reported.
    if (read.status == NotesIoResult::Failed)
        errorBox(read.message);
}

void CSndEditView::saveAgenda(const std::string& path)
{
    const NotesIoResult written = AgendaFile::write(path, agenda);
    // Here any result that is not ok is reported, a stricter test than the Failed-only check used
    // for reading.
    if (!written.ok())
        errorBox(written.message);
}

void CSndEditView::clearAgenda()
{
    agenda.reset();
}

void CSndEditView::agendaItemToNote(int line)
{
    // The agenda line must exist, notes must be enabled, and for a read-only file the user must
    // agree to unlock them.
    if (line < 0 || line >= static_cast<int>(agenda.count()) || !notesEnabled() || !unlockNotes())
        return;
    const Note& item = agenda.note(static_cast<size_t>(line));
    const uint32_t timeMs = NoteEditing::noteTimeMs(recording, shared.recordingTime.load(), positionSeconds());
    showNotesChange(primary.addNote(timeMs, 0, item.title, item.details));
    // The agenda's title fills only an empty recording title; an existing title is kept.
    if (primary.recordingTitle().empty() && !agenda.recordingTitle().empty()) {
        primary.setRecordingTitle(agenda.recordingTitle());
        port.showTitle(agenda.recordingTitle());
    }
}
