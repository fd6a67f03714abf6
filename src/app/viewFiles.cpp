// The view's file operations: open (with the notes matching), close with its clean-up,
// the notes saved beside the recording, and the file name on the clipboard.
#include "app/sndEditView.h"

#include "audioTranslate/sndxioApi.h"
#include "notes/notesTrailer.h"
#include "notes/standardNotes.h"
#include "platform/fileOps.h"
#include "prefs/recordingTypes.h"
#include "utils/timePositions.h"

#include <cmath>

namespace {

constexpr const char* kNoMatchingAudio = "There is no matching .wav or .mp3 audio file.";
constexpr const char* kLengthQuestion = "This file's data length appears to be corrupted.  Would you like to fix it?";
constexpr const char* kEmptyDeleteFailed = "Failed attempt to delete empty file.";

/// Recording types whose finished recordings are left read-only.
bool typeIsWriteProtected(int type)
{
    // The meeting type and every type from the meeting-stereo type through the 8-channel type,
    // inclusive, count here; cleanUpFile marks files of these types read-only each time they are
    // closed.
    return type == kTypeMeeting || (type >= kTypeMeetingStereo && type <= kType8Channel);
}

/// The recording type a file's format suggests, for a file opened from disk: its notes
/// decide how notes are kept (conference files carry them inside).
int typeOfOpenedFile(const std::string& path, int fallback)
{
    // Only the file name decides. When NotesTrailer says the name carries a trailer, the file is
    // taken as a conference recording, whose notes live inside it. Otherwise the caller's fallback
    // stands.
    return NotesTrailer::nameCarriesTrailer(path) ? static_cast<int>(kTypeConference) : fallback;
}

} // namespace

void CSndEditView::open()
{
    // Opening is refused while recording or playing.
    if (recording || shared.playing.load())
        return;
    // The chooser lists only .tkx files. openMatching then looks for the audio file beside the one
    // chosen.
    const std::optional<std::string> chosen = port.chooseOpenFile(recordingDir, "TKX Files (*.tkx)|*.tkx||");
    if (chosen)
        openMatching(*chosen);
}

void CSndEditView::openMatching(const std::string& path)
{
    // A path that is not a .tkx file is opened directly as audio.
    if (extensionOfPath(path) != ".tkx") {
        openFile(path);
        return;
    }
    // .wav is tried before .mp3, so when both exist the .wav is opened; e.g. talk.tkx opens
    // talk.wav.
    for (const char* extension : {".wav", ".mp3"}) {
        const std::string sound = replaceExtension(path, extension);
        if (FileOps::exists(sound)) {
            openFile(sound);
            return;
        }
    }
    warningBox(kNoMatchingAudio);
}

bool CSndEditView::openFile(const std::string& path, bool quiet)
{
    // A missing file fails before anything is closed, so the current recording stays open. quiet
    // suppresses only the error box.
    if (!FileOps::exists(path)) {
        if (!quiet)
            errorBox("File does not exist:\n" + path);
        return false;
    }
    // The previous file goes through cleanUpFile before it is replaced; close does nothing while
    // recording or playing, or with no file loaded.
    close();
    // Playback is paused before the file handle changes, and a failure to pause is handled as a
    // fatal hardware error.
    if (playbackThread.pause() != WorkerResult::Ok) {
        fatalHardwareError();
        return false;
    }
    current.SetFreshOpen(true);
    // When the open fails, currentFile and fileLoaded are left unset, and the previous file has
    // already been closed above.
    if (current.OpenFile(path) != 0)
        return false;
    currentFile = path;
    fileLoaded = true;
    resetNotes();
    // The type is fixed here and later decides where notes are loaded from and saved to, and
    // whether the file is made read-only when it is closed.
    openType = typeOfOpenedFile(path, prefs.recordingType);
    port.showFileName(fileNameOfPath(path));

    // A header that counts less than the file holds (an interrupted recording).
    bool lengthFixed = false;
    AudioLengthCheck check{};
    // The user is asked only when the check succeeds and the audio holds more than 512 frames
    // beyond what the header declares; e.g. with 10,000 declared, 10,600 actual frames asks and
    // 10,400 does not.
    if (AudioFileCheckLength(path.c_str(), &check) == 0 && check.actualFrames > check.declaredFrames + 512 &&
        port.askYesNo(kPromptConfirmationTitle, kLengthQuestion)) {
        // The file is closed so the repair can work on it, then reopened afresh afterwards.
        current.CloseFile();
        lengthFixed = AudioFileRepairLength(path.c_str(), &check) == 0;
        current.SetFreshOpen(true);
        current.OpenFile(path);
    }

    readyToRecord = false;
    justRecorded = false;
    endOfFile = false;
    undoPending = false;
    shared.undoPending.store(false);
    fileState = 1;
    port.showDate(fileDateText(path));
    // The read-only state comes from the file itself; unlockNotes asks before the notes of such a
    // file are changed.
    writeProtected = FileOps::isReadOnly(path);
    allowedToChange = false;
    notesUnlocked = false;
    if (prefs.alwaysUseLastDirectory)
        setRecordingDirectory(directoryOfPath(path));

    const std::string extension = extensionOfPath(path);
    // Conference files read their notes from their own trailer, and .wav or .mp3 files read the
    // notes file at NotesFile::pathFor. Any other extension loads no notes.
    if (openType == kTypeConference) {
        NotesTrailer::load(path, false, primary, secondary);
    } else if (extension == ".wav" || extension == ".mp3") {
        const NotesIoResult loaded = notesFile.load(NotesFile::pathFor(path), primary, secondary);
        // Only a Failed status is reported; any other status goes on silently.
        if (loaded.status == NotesIoResult::Failed)
            errorBox(loaded.message);
    }
    // Keys 1 up to kMarkerCount-1 are overwritten from the preferences, so the function keys stay
    // those of the preferences whatever the loaded notes held. Key 0 is not touched.
    for (int key = 1; key < Preferences::kMarkerCount; ++key)
        primary.setMarkerText(key, prefs.markers[static_cast<size_t>(key)]);
    if (lengthFixed) {
        // After a length repair, the stop of the interrupted recording is recorded in the notes at
        // the repaired duration, converted to milliseconds.
        StandardNotes::stopRecording(primary, static_cast<uint32_t>(current.GetDuration() * 1000.0));
    }
    port.showTitle(primary.recordingTitle());
    showNotesList();
    prefs.lastFile = path;
    // The remembered position returns to 0 and stays there until rememberPosition stores a new
    // one.
    prefs.lastFilePosition = 0;
    shownTime.clear();
    refreshAll();
    return true;
}

void CSndEditView::saveNotes()
{
    // Nothing is written when neither note set has changed.
    if (!primary.modified() && !secondary.modified())
        return;
    // How the notes are kept follows the open recording's own type, not the preference.
    if (openType == kTypeConference) {
        const NotesIoResult saved = NotesTrailer::save(currentFile, primary, secondary);
        if (saved.status == NotesIoResult::Failed)
            errorBox(saved.message);
        return;
    }
    // For other types, notes are written only when typeKeepsNotesFile allows it for the open type
    // and for whether a notes file was loaded.
    if (!NotesFile::typeKeepsNotesFile(openType, notesFile.notesLoaded()))
        return;
    const NotesIoResult saved = notesFile.save(NotesFile::pathFor(currentFile), primary, secondary, port);
    if (saved.status == NotesIoResult::Failed)
        errorBox(saved.message);
}

void CSndEditView::cleanUpFile()
{
    if (playbackThread.pause() != WorkerResult::Ok)
        return fatalHardwareError();
    // Length and duration are read before the file is closed, because both are needed afterwards:
    // the frames for the empty test and the seconds for the undo commit.
    const int64_t frames = current.GetFrameCount();
    const double seconds = current.GetDuration();
    current.CloseFile();
    array.CloseFiles();
    // Only a file that still holds no more than it did when it was made is "empty".
    if (readyToRecord && frames <= readyFrames && !primary.modified() && !secondary.modified()) {
        // If deletion fails, the file is reopened so the view keeps a working handle, and no notes
        // are saved.
        if (!FileOps::removeFile(currentFile).ok()) {
            errorBox(kEmptyDeleteFailed);
            current.OpenFile(currentFile);
            return;
        }
        readyToRecord = false;
        undoPending = false;
        resetNotes();
        return;
    }
    // A pending undo is committed with the duration taken before closing. The flag is cleared both
    // in the view and in the shared atomic copy.
    if (undoPending)
        commitUndo(seconds);
    undoPending = false;
    shared.undoPending.store(false);
    // Files of the write-protected types are marked read-only on every close, whether or not they
    // changed.
    if (typeIsWriteProtected(openType))
        FileOps::setReadOnly(currentFile, true);
    prefs.lastFile = currentFile;
    // saveNotes writes only when the notes changed.
    saveNotes();
}

void CSndEditView::close()
{
    // Nothing happens while recording or playing, or with no file loaded, so calling close twice
    // is harmless.
    if (recording || shared.playing.load() || !fileLoaded)
        return;
    cleanUpFile();
    // The notes are reset only after cleanUpFile has had the chance to save them.
    resetNotes();
    port.showTitle("");
    currentFile.clear();
    fileLoaded = false;
    readyToRecord = false;
    fileState = 0;
    shownTime.clear();
    port.showTime("");
    showNotesList();
    refreshAll();
}

void CSndEditView::copyFileName()
{
    // The full path goes on the clipboard; with no file, the clipboard is left as it was.
    if (!currentFile.empty())
        port.setClipboardText(currentFile);
}

void CSndEditView::resetNotes()
{
    primary.reset();
    secondary.reset();
    // The quick entry is replaced by a default-constructed one, dropping its state.
    quickEntry = QuickNoteEntry();
    // The function keys write the working marker table, which the preferences hold.
    for (int key = 1; key < Preferences::kMarkerCount; ++key)
        primary.setMarkerText(key, prefs.markers[static_cast<size_t>(key)]);
}

void CSndEditView::showNotesList()
{
    std::vector<NoteRow> rows;
    rows.reserve(primary.count());
    for (size_t i = 0; i < primary.count(); ++i)
        rows.push_back({primary.textLine(static_cast<int>(i)), primary.note(i).timeMs});
    const int currentLine = primary.current();
    // A current index outside 0..rows-1 is sent as -1 (no current line).
    port.showNotes(rows, currentLine >= 0 && currentLine < static_cast<int>(rows.size()) ? currentLine : -1);
}

void CSndEditView::rememberPosition()
{
    if (!currentFile.empty()) {
        prefs.lastFile = currentFile;
        // The playback position is stored in seconds for a later restore; openFile sets it back to
        // 0.
        prefs.lastFilePosition = current.GetCurrentTime();
    }
}
