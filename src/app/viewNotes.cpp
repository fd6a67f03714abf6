// The note operations of the main view: add (at once or through the Edit Note
// dialog), edit, delete, select, the quick entry with its pending time, find, the
// function keys, and the pedal's quick note.
#include "app/sndEditView.h"

#include "notes/noteEditing.h"
#include "utils/timePositions.h"

#include <ctime>

namespace {

constexpr const char* kNotesWriteProtected =
    "This file is 'write-protected'.  Would you like to make modifications to the notes?";
constexpr const char* kNotFound = "Not Found.       ";

} // namespace

/// What the Edit Note dialog's buttons do to the view while it is open.
class CSndEditView::DialogTransport final : public NoteDialogTransport {
public:
    // The transport holds a reference to the view; runNoteDialog creates it on the stack only for
    // the length of the dialog.
    explicit DialogTransport(CSndEditView& view) : view(view) {}
    // The dialog refuses times at or past this end: the live recording time while recording, the
    // file's duration otherwise.
    double recordingEnd() const override { return view.noteEndSeconds(); }
    void playFrom(double seconds) override
    {
        // Any running playback is stopped before playing again from the requested time.
        if (view.shared.playing.load())
            view.stopPlayback();
        view.play(seconds);
    }
    void stopPlaying() override { view.stopPlayback(); }

private:
    CSndEditView& view;
};

uint32_t CSndEditView::nowSeconds() const
{
    // An injected wallClock replaces the system time when it is set. The result is in seconds,
    // cast to 32 bits.
    return static_cast<uint32_t>(wallClock ? wallClock() : std::time(nullptr));
}

bool CSndEditView::notesEnabled() const
{
    // Notes need a loaded file whose type carries notes, as judged from the open type and whether
    // a notes file was loaded.
    return fileLoaded && NotesFile::typeCarriesNotes(openType, notesFile.notesLoaded());
}

double CSndEditView::noteEndSeconds() const
{
    return recording ? shared.recordingTime.load() : current.GetDuration();
}

double CSndEditView::positionSeconds() const
{
    return current.GetCurrentTime();
}

bool CSndEditView::unlockNotes()
{
    // No question is asked when the file is writable or the user has already agreed for this file;
    // openFile clears that agreement.
    if (!writeProtected || notesUnlocked)
        return true;
    if (!port.askYesNo(kPromptConfirmationTitle, kNotesWriteProtected))
        return false;
    // The position is saved before playback stops and sought again afterwards, so unlocking leaves
    // the view where it was.
    const double position = current.GetCurrentTime();
    if (shared.playing.load())
        stopPlayback();
    notesUnlocked = true;
    current.SeekTime(position);
    return true;
}

void CSndEditView::showNotesChange(int line)
{
    if (line >= 0)
        primary.setCurrent(line);
    showNotesList();
}

std::optional<EditNoteForm::Values> CSndEditView::runNoteDialog(EditNoteForm& form)
{
    DialogTransport transport(*this);
    if (!port.editNoteDialog(form, transport))
        return std::nullopt;
    EditNoteForm::Values values;
    // accept checks the form again against the current end; any result but Ok shows kPastEnd and
    // yields no note.
    if (form.accept(noteEndSeconds(), values) != EditNoteForm::Check::Ok) {
        errorBox(EditNoteForm::kPastEnd);
        return std::nullopt;
    }
    return values;
}

void CSndEditView::addNote()
{
    if (!notesEnabled())
        return;
    // With the editNoteFirst preference set, every add goes through the dialog.
    if (prefs.editNoteFirst) {
        addNoteWithEditor();
        return;
    }
    if (!unlockNotes())
        return;
    const uint32_t timeMs = NoteEditing::noteTimeMs(recording, shared.recordingTime.load(), positionSeconds());
    // The quick add uses marker 0's text as the title, with key 0 and empty details.
    showNotesChange(primary.addNote(timeMs, 0, primary.markerText(0), ""));
}

void CSndEditView::addNoteWithEditor()
{
    if (!notesEnabled() || !unlockNotes())
        return;
    const uint32_t timeMs = NoteEditing::noteTimeMs(recording, shared.recordingTime.load(), positionSeconds());
    // While recording, the form is given the wall-clock time of day; otherwise that text is empty.
    const std::string timeOfDay = recording ? CBookmarks::timeOfDayText(nowSeconds()) : std::string();
    // The form takes the time in seconds; e.g. 83500 ms becomes 83.5.
    EditNoteForm form = EditNoteForm::forNewNote(primary, timeMs / 1000.0, 0, timeOfDay);
    if (const auto values = runNoteDialog(form))
        showNotesChange(primary.addNote(values->timeMs, values->key, values->title, values->details,
                                        values->dontExport, values->cutAudio, values->newFolder));
}

void CSndEditView::editNote(int line)
{
    if (!notesEnabled() || line < 0 || line >= static_cast<int>(primary.count()) || !unlockNotes())
        return;
    primary.setCurrent(line);
    EditNoteForm form = EditNoteForm::forNote(primary, line);
    if (const auto values = runNoteDialog(form)) {
        // The note is updated in place at its line, which was made current above.
        primary.updateNote(line, values->timeMs, values->key, values->title, values->details, values->dontExport,
                           values->cutAudio, values->newFolder);
        showNotesList();
    }
}

void CSndEditView::deleteNote(int line)
{
    if (!notesEnabled() || line < 0 || line >= static_cast<int>(primary.count()) || !unlockNotes())
        return;
    showNotesChange(NoteEditing::deleteSelected(primary, line));
}

void CSndEditView::selectNote(int line)
{
    if (line < 0 || line >= static_cast<int>(primary.count()))
        return;
    primary.setCurrent(line);
    port.showCurrentNote(line);
    // The note's time converts to seconds for the seek; e.g. 125000 ms becomes 125.0.
    const double seconds = primary.note(static_cast<size_t>(line)).timeMs / 1000.0;
    if (!recording) {
        if (shared.playing.load())
            stopPlayback();
        // When testForReplay fails, the file is reopened before seeking.
        if (!testForReplay())
            reopen();
        navigate(current.SeekTime(seconds), "Error forwarding file!", true);
    } else if (shared.monitorMode.load() == 2) {
        play(seconds);
    }
}

void CSndEditView::noteTextChanged()
{
    // The pending time is kept from the first change, and later keystrokes leave it alone until
    // the note is committed.
    if (!notesEnabled() || quickEntry.pending())
        return;
    quickEntry.textChanged(recording, shared.recordingTime.load(), positionSeconds());
    port.showPendingNoteTime(quickEntry.timeFieldText());
}

void CSndEditView::commitQuickNote(const std::string& text)
{
    if (!notesEnabled())
        return;
    // The time is taken at the first keystroke, before the question may take a while.
    noteTextChanged();
    if (!unlockNotes())
        return;
    // commit receives the recording state and the current clocks along with the text; the pending
    // time shown is cleared afterwards.
    const int line = quickEntry.commit(primary, text, recording, shared.recordingTime.load(), positionSeconds(),
                                       nowSeconds());
    port.showPendingNoteTime("");
    showNotesChange(line);
}

void CSndEditView::findNote(const std::string& text, int direction)
{
    // With no current note, the search starts just outside the list: -1 going forward, count going
    // backward. With 5 notes, a backward search starts at 5.
    int start = primary.current() == CBookmarks::kNoCurrent ? (direction > 0 ? -1 : static_cast<int>(primary.count()))
                                                           : primary.current();
    // Any positive direction searches forward; zero or a negative value searches backward.
    const int hit = primary.findText(text, direction > 0 ? 1 : -1, start);
    if (hit < 0) {
        port.showSearchStatus(kNotFound);
        return;
    }
    port.showSearchStatus("");
    primary.setCurrent(hit);
    port.showCurrentNote(hit);
}

void CSndEditView::functionKey(int key, const std::string& pendingText)
{
    // Only keys 1 to 24 act, the same range the Edit Marker dialog offers.
    if (key < 1 || key > 24 || !notesEnabled() || !unlockNotes())
        return;
    const int line = quickEntry.functionKey(primary, key, pendingText, recording, shared.recordingTime.load(),
                                            positionSeconds(), nowSeconds());
    port.showPendingNoteTime("");
    showNotesChange(line);
}

void CSndEditView::pedalQuickNote()
{
    // Taken at the moment the pedal was pressed, which the tick kept for us.
    if (!notesEnabled() || !recording)
        return;
    // The kept time is converted to milliseconds. The note gets empty texts, key 0, and the
    // current wall-clock seconds as its creation stamp.
    const uint32_t timeMs = millisecondsOf(uiThread.quickNoteTime());
    showNotesChange(primary.addNoteCreated(timeMs, 0, "", "", 0, 0, 0, nowSeconds()));
}
