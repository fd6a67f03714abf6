// The file operations that change the recording itself: rename, delete, restart, undo
// of the last take with its cancel and its commit, append, and the file properties.
#include "app/sndEditView.h"

#include "app/takeCut.h"
#include "app/viewTexts.h"
#include "audioTranslate/audioHandle.h"
#include "audioTranslate/sndxioApi.h"
#include "platform/diskInfo.h"
#include "platform/fileOps.h"
#include "prefs/recordingTypes.h"
#include "utils/timePositions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

/// Whole KiB of a file; 0 when it cannot be examined.
long long kibOf(const std::string& path)
{
    std::error_code error;
    // Uses the non-throwing overload, so a missing file reads as 0 KiB; 1,500 bytes count as 1.
    const auto bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(bytes / 1024);
}

/// The bit rate an MP3 file is read at, in bits per second.
int mp3BitRateOf(const std::string& path)
{
    AudioHandle file(AudioObjectOpen(path.c_str()));
    // Stays 0 when the file does not open.
    int32_t bitRate = 0;
    if (file.ok())
        AudioObjectGetUserValue(file.get(), &bitRate);
    return bitRate;
}

constexpr const char* kOnCdRomDelete = "This file is on a CD-ROM and can't be deleted.";
constexpr const char* kRenameProtected = "This file is 'write-protected'.  Are you sure you want to rename it?";
constexpr const char* kRenameExists = "Please rename your file to a file that does not currently exist.";
constexpr const char* kRenameFailed = "Couldn't rename the file.";
constexpr const char* kOldNotesMoved = "An existing .tkx file with this name has been renamed to ";
constexpr const char* kDeleteQuestion = "Delete this file?";
constexpr const char* kDeleteProtected =
    "This file is 'write-protected'.  Are you sure you want to delete the current file?";
constexpr const char* kDeleteFailed = "Failed attempt to delete file.";
constexpr const char* kRestartQuestion = "Erase Entire Recording and Start Over?";
constexpr const char* kRestartDeleteFailed = "Failed attempt to delete current file.";
constexpr const char* kNothingToUndo = "There is nothing to undo.";
constexpr const char* kUndoBackupFailed =
    "Error making backup file. May be out of disk space, or disk is read-only (CD-ROM).";
constexpr const char* kCleaningUp = "Marivolt: Cleaning up end of file -- Please wait...";
constexpr const char* kAppendProtected =
    "This file is 'write-protected'.  Would you like to append a file to the end?";
constexpr const char* kAppendFailed = "Append operation failed!";

} // namespace

std::vector<std::string> CSndEditView::filesOfRecording() const
{
    // The main file comes first, then one channel-pair path per further file of the type: a type
    // with 3 files per recording gives the main path plus pairs 1 and 2. Paths are listed whether
    // or not they exist.
    std::vector<std::string> files{currentFile};
    for (int pair = 1; pair < RecordingTypes::filesPerRecording(openType); ++pair)
        files.push_back(channelPairPath(currentFile, pair));
    return files;
}

void CSndEditView::forgetFile()
{
    resetNotes();
    port.showTitle("");
    currentFile.clear();
    fileLoaded = false;
    readyToRecord = false;
    // Both the view's undo flag and the shared one are cleared, so the playback tick stops testing
    // the undo limit.
    undoPending = false;
    shared.undoPending.store(false);
    fileState = 0;
    shownTime.clear();
    port.showTime("");
    showNotesList();
    refreshAll();
}

bool CSndEditView::releaseFile()
{
    // Refuses while recording, while playing or with no file. The playback worker must pause
    // before the files close, and a failed pause is treated as a hardware fault.
    if (recording || shared.playing.load() || !fileLoaded)
        return false;
    if (playbackThread.pause() != WorkerResult::Ok) {
        fatalHardwareError();
        return false;
    }
    // Closes the open file and the array's files so they can be moved or removed; callers reopen
    // them when a later step fails.
    current.CloseFile();
    array.CloseFiles();
    return true;
}

// ---- Rename ------------------------------------------------------------------------------

void CSndEditView::rename()
{
    if (!fileLoaded || recording || shared.playing.load())
        return;
    if (DiskInfo::isOnCdRom(currentFile)) {
        errorBox(kOnCdRomModifyText);
        return;
    }
    // The notes are saved before anything moves, so the notes file moved below is current.
    saveNotes();
    if (writeProtected && !port.askYesNo(kPromptConfirmationTitle, kRenameProtected))
        return;
    const std::optional<std::string> chosen = port.chooseSaveFile(
        "Rename File To...", directoryOfPath(currentFile), fileNameOfPath(currentFile), "Wave Files (*.wav)", "wav");
    if (!chosen)
        return;
    std::string target = *chosen;
    // A name without an extension gets ".wav": "take" becomes "take.wav", and that full name is
    // what the existence check tests.
    if (extensionOfPath(target).empty())
        target += ".wav";
    if (FileOps::exists(target)) {
        warningBox(kRenameExists);
        return;
    }
    if (!releaseFile())
        return;
    // The sound moves first, every file of it; the notes follow only when it did.
    const std::vector<std::string> from = filesOfRecording();
    const std::string oldFile = currentFile;
    std::vector<std::string> moved;
    bool ok = true;
    for (size_t i = 0; i < from.size() && ok; ++i) {
        const std::string to = i == 0 ? target : channelPairPath(target, static_cast<int>(i));
        // Missing channel-pair files are skipped, but the main file has to move.
        if (i > 0 && !FileOps::exists(from[i]))
            continue;
        ok = FileOps::moveFile(from[i], to).ok();
        if (ok)
            moved.push_back(to);
    }
    if (!ok) {
        // Put back what moved, so the recording stays whole under its old name.
        for (size_t i = 0; i < moved.size(); ++i)
            FileOps::moveFile(moved[i], i == 0 ? oldFile : channelPairPath(oldFile, static_cast<int>(i)));
        errorBox(kRenameFailed);
        // Reopened under the old name, because releaseFile closed it.
        current.OpenFile(oldFile);
        return;
    }
    currentFile = target;
    prefs.lastFile = target;
    port.showFileName(fileNameOfPath(target));
    current.OpenFile(target);

    const std::string oldNotes = NotesFile::pathFor(oldFile);
    if (notesEnabled() && FileOps::exists(oldNotes)) {
        const std::string newNotes = NotesFile::pathFor(target);
        if (FileOps::exists(newNotes)) {
            // A notes file already at the new name is moved aside under an "_old.tkx" name, and
            // the user is told only when that move worked.
            const std::string aside = replaceExtension(newNotes, "") + "_old.tkx";
            if (FileOps::moveFile(newNotes, aside).ok())
                port.showMessage(kPromptErrorTitle, kOldNotesMoved + aside);
        }
        // The moved notes are set read-only; a failed move leaves the sound renamed and reports
        // the error.
        if (FileOps::moveFile(oldNotes, newNotes).ok())
            FileOps::setReadOnly(newNotes, true);
        else
            errorBox(kRenameFailed);
    }
    port.setClipboardText(target);
    refreshAll();
}

// ---- Delete and restart --------------------------------------------------------------------

void CSndEditView::deleteFile()
{
    if (!fileLoaded || recording || shared.playing.load())
        return;
    if (DiskInfo::isOnCdRom(currentFile)) {
        errorBox(kOnCdRomDelete);
        return;
    }
    // A write-protected file needs makeWritable's consent instead of the plain question.
    const bool yes = writeProtected ? makeWritable(kDeleteProtected)
                                    : port.askYesNo(kPromptConfirmationTitle, kDeleteQuestion);
    if (!yes || !releaseFile())
        return;
    const std::vector<std::string> files = filesOfRecording();
    // Channel-pair files go first and their failures are ignored; only a failed removal of the
    // main file is reported, and the file is then reopened.
    for (size_t i = 1; i < files.size(); ++i)
        if (FileOps::exists(files[i]))
            FileOps::removeFile(files[i]);
    if (!FileOps::removeFile(currentFile).ok()) {
        errorBox(kDeleteFailed);
        current.OpenFile(currentFile);
        return;
    }
    if (notesEnabled()) {
        const std::string notes = NotesFile::pathFor(currentFile);
        // Made writable before removal, because rename sets the notes file read-only.
        FileOps::setReadOnly(notes, false);
        FileOps::removeFile(notes);
    }
    forgetFile();
}

void CSndEditView::restart()
{
    if (!fileLoaded || recording || shared.playing.load())
        return;
    if (!port.askYesNo(kPromptConfirmationTitle, kRestartQuestion) || !releaseFile())
        return;
    // A write-protected recording is refused here as it would be anywhere else.
    const std::vector<std::string> files = filesOfRecording();
    // Pair files are removed only once the main file is gone; when the main file cannot be removed
    // the recording is reopened unchanged.
    bool removed = FileOps::removeFile(files[0]).ok();
    for (size_t i = 1; removed && i < files.size(); ++i)
        if (FileOps::exists(files[i]))
            FileOps::removeFile(files[i]);
    if (!removed) {
        errorBox(kRestartDeleteFailed);
        current.OpenFile(currentFile);
        refreshAll();
        return;
    }
    // Creates an output file for each array slot; one failure drops the file from the view.
    prepareArray(RecordingTypes::filesPerRecording(openType));
    for (int i = 0; i < array.Size(); ++i) {
        if (array[i].CreateOutputFile() != 0) {
            array.CloseFiles();
            forgetFile();
            return;
        }
    }
    array.CloseFiles();
    // Reopens as fresh with the take bounds at 0, ready to record from the start.
    current.SetFreshOpen(true);
    current.OpenFile(currentFile);
    current.SetTakeStart(0);
    current.SetTakeEnd(0);
    readyToRecord = true;
    readyFrames = 0;
    justRecorded = false;
    undoPending = false;
    shared.undoPending.store(false);
    fileState = 1;
    port.showFileName(fileNameOfPath(currentFile));
    port.showDate(fileDateText(currentFile));
    if (notesEnabled()) {
        // The title and labels are kept across the reset of the notes; the notes themselves are
        // discarded.
        const std::string title = primary.recordingTitle();
        const std::vector<std::string> labels = primary.labels();
        resetNotes();
        primary.setRecordingTitle(title);
        primary.setLabels(labels);
        showNotesList();
    }
    shownTime.clear();
    refreshAll();
}

// ---- Undo -------------------------------------------------------------------------------------

bool CSndEditView::mayChangeFile() const
{
    // Changes are allowed on an unprotected file, or on a protected one once allowedToChange is
    // set.
    return !writeProtected || allowedToChange;
}

void CSndEditView::undo()
{
    if (!fileLoaded || recording || shared.playing.load() || !prefs.undoAllowed || !mayChangeFile())
        return;
    if (!justRecorded) {
        warningBox(kNothingToUndo);
        return;
    }
    // highestEnd keeps the longest length reached so far, and the undo limit is the start of the
    // last take.
    highestEnd = std::max(highestEnd, current.GetFrameCount());
    undoLimitFrame = current.GetTakeStart();
    // A rate of 0 or less is taken as 1 so the division is defined; at 44,100 Hz a take starting
    // at frame 441,000 gives a limit of 10 s.
    const double rate = current.GetRate() > 0 ? current.GetRate() : 1.0;
    undoLimitSeconds = undoLimitFrame / rate;
    // Published so the playback tick can stop playback before the undone take.
    shared.undoLimitSeconds.store(undoLimitSeconds);
    undoPending = true;
    shared.undoPending.store(true);
    justRecorded = false;
    if (undoLimitFrame == 128) {
        readyToRecord = true;
        readyFrames = 128;
    }
    // A playback position inside the undone take is pulled back to the limit.
    current.SeekTime(std::min(current.GetCurrentTime(), undoLimitSeconds));
    fileState = 1;
    if (notesEnabled()) {
        // The notes of the undone take are kept aside until the commit.
        const uint32_t limitMs = static_cast<uint32_t>(undoLimitSeconds * 1000.0);
        for (int i = static_cast<int>(primary.count()) - 1; i >= 0; --i) {
            if (primary.note(static_cast<size_t>(i)).timeMs > limitMs) {
                undoneNotes.push_back(primary.note(static_cast<size_t>(i)));
                primary.setCurrent(i);
                primary.deleteCurrentNote();
            }
        }
        showNotesList();
    }
    shownTime.clear();
    refreshAll();
}

void CSndEditView::cancelUndo()
{
    if (!undoPending)
        return;
    undoPending = false;
    shared.undoPending.store(false);
    // justRecorded comes back only when the file has some duration.
    if (current.GetDuration() > 0)
        justRecorded = true;
    // The take is back, so the file is no longer an empty one to delete at close.
    if (current.GetFrameCount() > undoLimitFrame)
        readyToRecord = false;
    // The notes kept aside are added back with their own creation data.
    for (const Note& note : undoneNotes)
        primary.addNoteCreated(note.timeMs, note.key, note.title, note.details, note.dontExport, note.cutAudio,
                               note.newFolder, note.created);
    undoneNotes.clear();
    showNotesList();
    fileState = 1;
    shownTime.clear();
    refreshAll();
}

void CSndEditView::commitUndo(double fileSeconds)
{
    if (!undoPending)
        return;
    // Files longer than 20 seconds get a busy window while they are cut.
    const bool longFile = fileSeconds > 20.0;
    if (longFile)
        port.showBusyWindow(kCleaningUp);
    port.setWaitCursor(true);
    bool ok = true;
    // The existing files of the recording are cut one by one, stopping at the first failure; files
    // already cut stay cut.
    for (const std::string& file : filesOfRecording()) {
        if (!FileOps::exists(file))
            continue;
        AudioHandle probe(AudioObjectOpen(file.c_str()));
        if (!probe.ok()) {
            ok = false;
            break;
        }
        // Each file's own rate is read, because the cut is counted in that file's frames.
        const double fileRate = AudioObjectGetFormat(probe.get())->rate;
        probe.close();
        // Every file of the array ends at the same moment.
        const int64_t frames = static_cast<int64_t>(undoLimitSeconds * fileRate + 0.5);
        if (cutRecordingTo(file, frames) != 0) {
            ok = false;
            break;
        }
    }
    port.setWaitCursor(false);
    if (longFile)
        port.closeBusyWindow();
    // On failure the undo stays pending, so its notes and flags remain for a later commit or
    // cancel.
    if (!ok) {
        errorBox(kUndoBackupFailed);
        return;
    }
    undoneNotes.clear();
    undoPending = false;
    shared.undoPending.store(false);
    justRecorded = false;
}

// ---- Append and properties ---------------------------------------------------------------------

void CSndEditView::append()
{
    if (!fileLoaded || recording || shared.playing.load())
        return;
    // Unlike rename, a protected file that is already allowed to change skips the question.
    if (writeProtected && !allowedToChange && !makeWritable(kAppendProtected))
        return;
    const std::optional<std::string> chosen = port.chooseOpenFile(recordingDir, "Sound Files (*.wav;*.aif;*.aiff;*.au)|*.wav;*.aif;*.aiff;*.au||");
    if (!chosen)
        return;
    // The playback worker pauses before the file grows, and a failed pause is fatal.
    if (playbackThread.pause() != WorkerResult::Ok)
        return fatalHardwareError();
    const int result = current.AppendFile(*chosen);
    // An end-of-file result from the append counts as success.
    if (result != 0 && result != QV_END_OF_FILE) {
        errorBox(kAppendFailed);
        return;
    }
    // As in cancelUndo, a file with added audio is no longer an empty one, so readyToRecord is
    // cleared.
    readyToRecord = false;
    fileState = 1;
    showNotesList();
    shownTime.clear();
    refreshAll();
}

FileProperties CSndEditView::fileProperties() const
{
    FileProperties p;
    if (!fileLoaded)
        return p;
    char text[160];
    p.date = fileDateText(currentFile);
    const int type = current.GetFileType();
    // MP3 files show the bit rate read from the file itself; the other types map to a name, and a
    // type not listed reads "unknown".
    if (type == kFileTypeMp3) {
        std::snprintf(text, sizeof text, "MP3 (BitRate: %d)", mp3BitRateOf(currentFile));
        p.type = text;
    } else {
        p.type = type == kFileTypeAu ? "AU" : type == kFileTypeAiff ? "AIFF" : type == kFileTypeWav ? "WAV" : "unknown";
    }
    const std::vector<std::string> files = filesOfRecording();
    const long long kib = kibOf(currentFile);
    // A multi-file recording reports the main file's size and the sum over its files; a missing
    // file adds 0.
    if (files.size() > 1) {
        long long total = 0;
        for (const std::string& file : files)
            total += kibOf(file);
        std::snprintf(text, sizeof text, "%lld KBytes per file (%lld total)", kib, total);
        p.size = text;
        std::snprintf(text, sizeof text, "%d channels plus stereo mix file", RecordingTypes::arrayChannels(openType));
        p.channels = text;
    } else {
        std::snprintf(text, sizeof text, "%lld KBytes", kib);
        p.size = text;
        p.channels = current.GetChannels() == 1 ? "Mono" : "Stereo";
    }
    std::snprintf(text, sizeof text, "%d samples/sec.", static_cast<int>(current.GetRate()));
    p.rate = text;
    // A sample width other than 1 is reported as 16-bit.
    p.sampleSize = current.GetSampleWidth() == 1 ? "8-bit samples" : "16-bit samples";
    return p;
}

void CSndEditView::showFileProperties()
{
    if (fileLoaded)
        port.filePropertiesDialog(fileProperties());
}
