// Recording control: New, Record with its checks, the sound cards for recording, the
// stop sequence and the causes of a forced stop, make writable, the recording folder.
#include "app/sndEditView.h"

#include "app/recordingLimits.h"
#include "app/transportTexts.h"
#include "app/viewTexts.h"
#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"
#include "devices/deviceSelection.h"
#include "notes/standardNotes.h"
#include "platform/diskInfo.h"
#include "platform/fileOps.h"
#include "prefs/recordingTypes.h"
#include "utils/timePositions.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace {

// Drives the recording side of the main view. New checks the typed name, builds one recording
// element per file in `array`, creates the output files and closes them again. Record checks the
// sound cards, the format, write protection and disk room, then opens the files for append or
// fresh, starts the array and resumes the recording thread. stopSequence parks that thread, waits
// for one UI pass, stops the array, reopens the file for reading and writes the closing notes.
// handleStopRecording turns the thread's stop flags and the shared size and sound card flags into
// one stop and one message, while `starting` and `shared.stopping` keep these steps from
// overlapping.
constexpr const char* kNameHasExtension =
    "Invalid Filename:\nThe entered New File Name includes a file extention.  Please let Marivolt pick the "
    "appropriate file extention based on the Recording Type you have selected.";
constexpr const char* kNameHasFolder =
    "Invalid Filename:\nThe entered New File Name includes a directory path. The folder where the recording file "
    "will be stored must be specified in the program preferences.  Use the pulldown menu selection "
    "Edit/Preferences, and enter the path name in the Default Directory section of the Files tab.";
constexpr const char* kCreateFailed = "Error creating new file. May be out of disk space, or disk is read-only (CD-ROM).";
constexpr const char* kNoMp3Recording = "You may not record directly to the MP3 format.";
constexpr const char* kAppendQuestion = "This file is 'write-protected'.  Would you like to append recording to the end?";
constexpr const char* kNoRoom = "You don't have enough room on your hard disk to record!";
constexpr const char* kCannotRecordClosing =
    "Cannot record specified file -- closing it! \nMaybe another application is using it, or it is on a read-only disk?";
constexpr const char* kCannotOpenForPlayback = "Can't open recording file for playback.";
constexpr const char* kDeviceOpenFailed = "Error opening recording device";
constexpr const char* kConfirmStop = "Do you want to stop recording?";
constexpr const char* kDiskFullStop = "Recording failed! May be out of disk space.";
constexpr const char* kFileFailureStop = "Recording failed! Make sure no other application is using the file.";
constexpr const char* kTooLarge =
    "Your file has become too large.  Recording has been stopped.\nYou may start recording to a new file name if you "
    "wish to continue.";
constexpr const char* kDiskRunningOut =
    "You are about to run out of disk space. Recording has been stopped.\n(Delete some files and/or empty your Recycle "
    "Folder to free up more disk space.)";
constexpr const char* kOverrunQuestion =
    "'Buffer Overrun' errors have been encountered while making this recording.\nThe sound will not be accurately "
    "stored on disk.\n\nTo resolve this problem, avoiding use of other\napplications while recording, or decreasing "
    "the recording quality (select\nlower bitrate and/or turn off VoiceBoost).\n\nDo you want to continue recording?";
constexpr const char* kRecordingFailure = "Recording Failure";

/// KiB free to the user on the disk of `folder`; -1 when it cannot be asked.
int64_t freeKiBOf(const std::string& folder)
{
    // Returns -1 when the free space cannot be read. Otherwise the bytes are divided down with
    // truncation, so 1536000 bytes gives 1500 KiB.
    uint64_t bytes = 0;
    if (!DiskInfo::freeSpace(folder, bytes).ok())
        return -1;
    return static_cast<int64_t>(bytes / 1024);
}

} // namespace

// ---- Recording type and array ------------------------------------------------------

void CSndEditView::applyRecordingType(int type)
{
    // An unknown type falls back to kTypeMeeting. The choice is also stored in the preferences, so
    // the next New dialog preselects it.
    openType = RecordingTypes::isValid(type) ? type : kTypeMeeting;
    prefs.recordingType = openType;
}

RecordingPreset CSndEditView::activePreset() const
{
    // Every type except Custom takes its values from the RecordingTypes table, with the forced 44
    // kHz flag passed through.
    if (openType != kTypeCustom)
        return RecordingTypes::preset(openType, CSoundQualities(), prefs.force44kRecording != 0);
    // Custom: the values the recording options keep in the preferences.
    RecordingPreset custom{static_cast<int32_t>(prefs.inputRate), prefs.inputSampleSize, prefs.inputChannels,
                           static_cast<int32_t>(prefs.outputRate), prefs.outputSampleSize, prefs.outputChannels,
                           prefs.fileTypeChoice, prefs.applyVoiceBoost, prefs.voiceBoostSetting, prefs.micPlacement,
                           RecordingTypes::kDefaultMp3BitRate};
    // Forcing changes only the capture rate; the file keeps the output rate from the preferences.
    if (prefs.force44kRecording)
        custom.inputRate = RecordingTypes::kForcedCaptureRate;
    return custom;
}

bool CSndEditView::prepareArray(int files)
{
    const RecordingPreset preset = activePreset();
    // When the old elements cannot be cleared, the method returns before building any new ones.
    if (array.Clear() != 0)
        return false;
    // A negative selection, meaning none, is taken as device 0. SetSoundInID returns one device
    // number for each file of the array.
    const ArrayDeviceNumbers devices =
        SetSoundInID(mixer.selectedRecording() < 0 ? 0 : mixer.selectedRecording(),
                     mixer.GetSoundInIDFromName(prefs.arrayFirstDeviceName), files,
                     static_cast<int>(mixer.recordingDevices().size()));
    for (int i = 0; i < files; ++i) {
        auto element = std::make_unique<CAudioObjectRecord>(sound, port, voiceBoost);
        // Files beyond the returned device list fall back to device 0.
        const int device = i < static_cast<int>(devices.devices.size()) ? devices.devices[static_cast<size_t>(i)] : 0;
        element->SetCaptureDevice(mixer.recordingDeviceNumber(device));
        element->SetCaptureFormat(static_cast<float>(preset.inputRate), preset.inputSampleSize, preset.inputChannels);
        element->SetFileFormat(static_cast<float>(preset.outputRate), preset.outputSampleSize, preset.outputChannels,
                               RecordingTypes::fileTypeCode(preset.fileTypeChoice));
        element->SetMp3BitRate(preset.mp3BitRate);
        element->SetDiskUpdateMs(prefs.diskUpdateTimeMs);
        element->SetMetering(true, false);
        // If an Add fails, the method returns false and the elements added so far stay in the
        // array; the callers then clear the file or refuse the take.
        if (!array.Add(std::move(element)))
            return false;
    }
    // The file paths come from currentFile, so it must be set before prepareArray is called.
    array.SetPaths(currentFile);
    return true;
}

RecordingLimits CSndEditView::limitsOfFirstFile() const
{
    RecordingFormat format;
    // With an empty array the format keeps its defaults. The MP3 bit rate always comes from the
    // active preset.
    if (!array.Empty()) {
        const CAudioObjectRecord& first = array[0];
        format.rate = first.GetFileRate();
        format.channels = first.GetFileChannels();
        format.bytesPerSample = first.GetFileSampleWidth();
        format.mp3 = first.GetFileType() == kFileTypeMp3;
    }
    format.mp3BitRate = activePreset().mp3BitRate;
    return RecordingLimits(format);
}

int64_t CSndEditView::freeDiskSeconds() const
{
    // An empty folder means the current directory, which setRecordingDirectory also changes to.
    const int64_t kib = freeKiBOf(recordingDir.empty() ? "." : recordingDir);
    // When the free space cannot be read, the full kMaxHours limit is returned, so the disk never
    // shortens the take.
    if (kib < 0)
        return RecordingLimits::kMaxHours * 3600;
    // The free space is shared among the files of the array; an empty array counts as one file.
    return limitsOfFirstFile().freeDiskSeconds(kib, std::max(array.Size(), 1));
}

bool CSndEditView::selectCardsForRecording()
{
    // The default card names, when set, take precedence over the names of the cards used last.
    const std::string recordingCard = prefs.defaultRecordingCard.empty() ? prefs.recordingDeviceName
                                                                         : prefs.defaultRecordingCard;
    const std::string playingCard = prefs.defaultPlayingCard.empty() ? prefs.playbackDeviceName : prefs.defaultPlayingCard;
    mixer.buildLists();
    // The result is a bit mask of the names that were not found; 0 means both cards are present.
    const int missing = mixer.selectByNames(recordingCard, playingCard);
    if (missing == 0) {
        current.SetPlaybackDevice(mixer.playbackDeviceNumber(mixer.selectedPlayback()));
        return true;
    }
    // When both cards are missing, the recording card is named, because its bit is tested first.
    const std::string device = (missing & kRecordingNameMissing) ? recordingCard : playingCard;
    const MissingCardAnswer answer = port.missingSoundCardDialog(
        device, [&] { return mixer.recheck(recordingCard, playingCard); });
    if (answer == MissingCardAnswer::CardBack) {
        mixer.selectByNames(recordingCard, playingCard);
        current.SetPlaybackDevice(mixer.playbackDeviceNumber(mixer.selectedPlayback()));
        return true;
    }
    if (answer == MissingCardAnswer::UseInternal) {
        // Falls back to device 0 for both recording and playback.
        mixer.selectDevices(0, 0);
        current.SetPlaybackDevice(mixer.playbackDeviceNumber(0));
        return true;
    }
    // Leaving from here ends the program the orderly way: nothing is recording yet.
    port.quit(0);
    return false;
}

// ---- New ---------------------------------------------------------------------------------

void CSndEditView::newRecording()
{
    // New is refused while a take is recording or the file is playing.
    if (recording || shared.playing.load())
        return;
    std::vector<std::string> labels;
    for (int type = 0; type < RecordingTypes::kTypeCount; ++type)
        labels.emplace_back(RecordingTypes::label(type));
    std::optional<NewRecordingAnswer> answer;
    // The dialog comes back after each rejected name. Cancel returns an empty answer and leaves
    // everything unchanged.
    for (;;) {
        answer = port.newRecordingDialog(labels, prefs.recordingType);
        if (!answer)
            return;
        // Any dot counts as an extension, so a name like "talk.v2" is rejected as well.
        if (answer->name.find('.') != std::string::npos)
            warningBox(kNameHasExtension);
        else if (answer->name.find_first_of(":\\/") != std::string::npos)
            warningBox(kNameHasFolder);
        else
            break;
    }
    // This runs before the name is built and the files are created, so a failure further down does
    // not return to the earlier file.
    close();
    resetNotes();
    applyRecordingType(answer->recordingType);
    const RecordingPreset preset = activePreset();

    // recordingDir always ends in a slash once setRecordingDirectory has run, so plain joining
    // gives a full path.
    const DefaultFileName name = RecordingTypes::defaultFileName(recordingDir + answer->name, prefs.fileSuffix,
                                                                 openType, preset.fileTypeChoice);
    if (!name.ok()) {
        errorBox(name.message);
        return;
    }
    currentFile = name.path;
    // The number of files per recording comes from the type, and each file gets its own element.
    if (!prepareArray(RecordingTypes::filesPerRecording(openType))) {
        currentFile.clear();
        return;
    }
    current.SetFilePath(currentFile);
    // A nonzero result means two element paths would collide. The new array is then dropped.
    if (array.CheckDistinctPaths(port) != 0) {
        currentFile.clear();
        array.Clear();
        return;
    }
    for (int i = 0; i < array.Size(); ++i) {
        // Each output file is only created here and then closed again. Record opens the files
        // later through OpenForAppend or PrepareFiles.
        if (array[i].CreateOutputFile() != 0) {
            errorBox(kCreateFailed);
            array.CloseFiles();
            currentFile.clear();
            refreshAll();
            return;
        }
    }
    array.CloseFiles();

    fileLoaded = true;
    readyToRecord = true;
    readyFrames = 0;
    // fileState is 1 for a loaded file that is not recording, 2 while recording and 0 when no file
    // is loaded.
    fileState = 1;
    writeProtected = false;
    allowedToChange = false;
    justRecorded = false;
    endOfFile = false;
    current.SetTakeStart(0);
    current.SetTakeEnd(0);
    port.showFileName(fileNameOfPath(currentFile));
    port.setClipboardText(currentFile);
    // The maximum length of the take is the format's limit shortened to what the free disk can
    // hold.
    shared.maximumSeconds.store(limitsOfFirstFile().maximumSeconds(freeDiskSeconds()));
    // The fresh-open mark is set before reopen opens the new file for reading.
    current.SetFreshOpen(true);
    reopen();
    shownTime.clear();
    port.showTime(timeTextTenths(0));
    port.showDate(fileDateText(currentFile));
    // The notes check runs with no notes loaded yet, because the file is new.
    if (NotesFile::typeCarriesNotes(openType, false)) {
        // The title is the file name without its extension.
        const std::string title = fileNameOfPath(replaceExtension(currentFile, ""));
        primary.setRecordingTitle(title);
        port.showTitle(title);
        std::vector<std::string> texts(prefs.texts.begin(), prefs.texts.end());
        primary.setLabels(texts);
        secondary.setLabels(texts);
        showNotesList();
    }
    refreshAll();
}

// ---- Record --------------------------------------------------------------------------------

void CSndEditView::record()
{
    // The stop flags and level watchers are cleared before the guard below, so they are reset even
    // when Record is refused.
    recordingThread.ClearFlags();
    shared.soundCardError.store(false);
    shared.sizeLimit.store(false);
    levelWatch.reset();
    levelNotices.reset();
    if (shared.stopping.load() || starting || recording || !fileLoaded)
        return;
    // Zoom is turned off only for a file that has not been recorded into yet.
    if (readyToRecord && zoom)
        setZoom(false);
    bool pausedPlayback = false;
    // Playback is only paused here. Every refusal below returns through resumePlayback, and a
    // failed pause is treated as a hardware failure.
    if (shared.playing.load()) {
        if (playbackThread.pause() != WorkerResult::Ok)
            return fatalHardwareError();
        pausedPlayback = true;
    }
    const auto resumePlayback = [&] {
        if (pausedPlayback && playbackThread.resume() != WorkerResult::Ok)
            fatalHardwareError();
    };
    if (!selectCardsForRecording())
        return resumePlayback();
    // The extension must equal ".mp3" exactly, so the case of the letters matters.
    if (extensionOfPath(currentFile) == ".mp3") {
        warningBox(kNoMp3Recording);
        return resumePlayback();
    }
    // A write-protected file needs the user's consent to append, unless consent was already given
    // earlier.
    if (writeProtected && !allowedToChange && !makeWritable(kAppendQuestion))
        return resumePlayback();

    // A failure to save the preferences only warns; the recording still goes ahead.
    const PreferencesWriteResult written = prefs.write(prefsPath);
    if (!written.ok())
        warningBox(written.message);
    // starting blocks stop, play and navigation while the take is being set up. Every failing
    // branch below sets it back to false.
    starting = true;
    // The array is rebuilt for each take, so recording options changed since New apply to it.
    if (!prepareArray(RecordingTypes::filesPerRecording(openType)) || array.CheckDistinctPaths(port) != 0) {
        starting = false;
        fileState = 1;
        return resumePlayback();
    }

    // When every file already exists, the take is appended. Otherwise new files are prepared and
    // the playback reader opens the first one.
    if (array.AllFilesExist()) {
        current.CloseFile();
        if (array.OpenForAppend() != 0) {
            errorBox(kCannotRecordFileMessage);
            array.CloseFiles();
            fileState = 1;
            starting = false;
            reopen();
            return resumePlayback();
        }
        // Room is checked after the files are open. A take that would leave no more than the stop
        // margin is refused.
        if (freeDiskSeconds() <= RecordingLimits::kStopMarginSeconds) {
            warningBox(kNoRoom);
            array.CloseFiles();
            fileState = 1;
            starting = false;
            reopen();
            return resumePlayback();
        }
    } else {
        // If the new files cannot be prepared, the file is given up entirely and nothing stays
        // loaded.
        if (array.PrepareFiles() != 0) {
            errorBox(kCannotRecordClosing);
            array.CloseFiles();
            currentFile.clear();
            fileLoaded = false;
            starting = false;
            port.showFileName("");
            refreshAll();
            return resumePlayback();
        }
        if (current.OpenFile(currentFile) != 0)
            warningBox(kCannotOpenForPlayback);
    }

    port.showFileName(fileNameOfPath(currentFile));
    // With an undo pending, the take starts at the undo limit frame; -1 asks for no special
    // position.
    array.PositionForTake(undoPending ? undoLimitFrame : -1);
    noteCountsOfDevices();
    const RecordingLimits limits = limitsOfFirstFile();
    uiThread.setLimits(limits);
    shared.maximumSeconds.store(limits.maximumSeconds(freeDiskSeconds()));
    shared.recordedChannels.store(array[0].GetCaptureChannels());
    startTick = sound.clock().nowMs();
    shared.recordingTime.store(0.0);
    shared.recordingTimeMs.store(0);
    navigatedSinceRecord = false;
    shared.stopPosted.store(false);

    // A nonzero result means the capture device could not be started. Voice boost is applied only
    // when the preset asks for it.
    if (array.StartRecording(0, activePreset().applyVoiceBoost != 0) != 0) {
        (void)array.StopRecording(); // nothing was recorded; the device failure is what is said
        errorBox(kDeviceOpenFailed);
        array.CloseFiles();
        fileState = 1;
        starting = false;
        reopen();
        resumePlayback();
        // The threads are restarted around a fresh build of the device lists, so a changed set of
        // cards is seen by the next attempt.
        stopThreads();
        mixer.buildLists();
        startThreads();
        return;
    }
    // Frames already in the file, which is nonzero when appending; the take start is placed after
    // them.
    const int64_t firstFrames = array[0].RecordedFrames();
    // The release store makes the element visible to the other threads before the recording thread
    // is resumed.
    shared.firstElement.store(&array[0], std::memory_order_release);
    if (recordingThread.Resume() != WorkerResult::Ok)
        return fatalHardwareError();
    // recording becomes true only after the thread runs; a failed resume ends the program through
    // fatalHardwareError first.
    recording = true;
    resumePlayback();
    shared.uiRecording.store(true, std::memory_order_release);
    current.SetTakeStart(firstFrames);
    readyToRecord = false;
    starting = false;
    setMonitorMode(2);
    fileState = 2;
    shownTime.clear();
    refreshAll();
    if (NotesFile::typeCarriesNotes(openType, notesFile.notesLoaded())) {
        // A zero rate is replaced by 1 to avoid dividing by zero. The note time is firstFrames /
        // rate * 1000 + 1, so 88200 frames at 44100 Hz gives 2001 ms.
        const double rate = array[0].GetFileRate() > 0 ? array[0].GetFileRate() : 1.0;
        StandardNotes::startRecording(primary, static_cast<uint32_t>(firstFrames / rate * 1000.0) + 1);
        showNotesList();
    }
}

// ---- Stop ------------------------------------------------------------------------------------

void CSndEditView::stopSequence(bool ask)
{
    // Does nothing while a stop is already running or a take is being started.
    if (shared.stopping.load() || starting)
        return;
    const RecordingStopFlags& flags = recordingThread.Flags();
    // When the thread or the shared flags already hold a stop cause, the user is not asked to
    // confirm the stop.
    const bool causePending = flags.stopWanted.load() || shared.sizeLimit.load() || shared.soundCardError.load();
    if (recording && ask && prefs.confirmStop && !causePending &&
        !port.askYesNo(kPromptConfirmationTitle, kConfirmStop))
        return;
    // Playback is stopped before anything else, even when no take is recording.
    if (shared.playing.load())
        stopPlayback();
    if (!recording) {
        refreshAll();
        return;
    }

    // The thread is parked, and the UI thread's element is cleared and one UI pass awaited, before
    // the array is stopped, so no other thread still uses the element.
    shared.stopping.store(true);
    port.setWaitCursor(true);
    pauseRecordingThread();
    shared.uiRecording.store(false, std::memory_order_release);
    shared.firstElement.store(nullptr, std::memory_order_release);
    if (!uiThread.waitForPass())
        return fatalHardwareError();
    const RecordStopResult stopped = array.StopRecording();
    recordingThreadPaused = false; // stays parked until the next take resumes it
    port.setWaitCursor(false);
    showStopFailure(stopped);
    // A take that recorded no frames into a file that does not exist leaves no file loaded.
    if (stopped.frames == 0 && !FileOps::exists(currentFile)) {
        port.showFileName("");
        currentFile.clear();
        fileLoaded = false;
    }
    array.CloseFiles();
    if (fileLoaded) {
        reopen();
        // The reader is placed at the end of the file, and that end becomes the end of the take.
        current.SeekEnd();
        current.SetTakeEnd(current.GetFrameCount());
    }

    if (NotesFile::typeCarriesNotes(openType, notesFile.notesLoaded()) && fileLoaded) {
        const uint32_t endMs = static_cast<uint32_t>(current.GetDuration() * 1000.0);
        // The first cause that matches is noted: disk full, then file too big, then buffer
        // overruns. With none of them, the standard stop note is written.
        const char* failure = flags.diskFull.load()        ? "Stop Recording (Out of Disk Space!)"
                              : shared.sizeLimit.load()    ? "Stop Recording (File Too Big!)"
                              : flags.droppedSamples.load() ? "Stop Recording (Buffer Overruns!)"
                                                            : nullptr;
        if (failure)
            primary.addNote(endMs, 0, kRecordingFailure, failure);
        else
            StandardNotes::stopRecording(primary, endMs);
        showNotesList();
    }
    if (shared.soundCardError.load())
        errorBox(kSoundCardErrorText);

    // shared.stopping is cleared only after recording and readyToRecord are reset, so the guards
    // hold until the state is consistent.
    recording = false;
    readyToRecord = false;
    endOfFile = false;
    shared.stopping.store(false);
    justRecorded = true;
    // If the file is still shorter than highestEnd, the undo limit moves to the new end. Otherwise
    // the pending undo is dropped.
    if (undoPending) {
        if (current.GetFrameCount() < highestEnd) {
            undoLimitFrame = current.GetFrameCount();
            undoLimitSeconds = current.GetDuration();
            shared.undoLimitSeconds.store(undoLimitSeconds);
        } else {
            undoPending = false;
            shared.undoPending.store(false);
        }
    }
    rememberPosition();
    fileState = fileLoaded ? 1 : 0;
    if (shared.monitorMode.load() == 1)
        setMonitorMode(2);
    // Selects the last note, which is the one this stop has just written.
    if (primary.count() > 0) {
        primary.setCurrent(static_cast<int>(primary.count()) - 1);
        port.showCurrentNote(primary.current());
    }
    shownTime.clear();
    refreshAll();
}

void CSndEditView::showStopFailure(const RecordStopResult& stopped)
{
    // A take that failed while it ended (the last flush, the header, the close) is said;
    // the recording thread's own failures have their stop cause and message already.
    if (stopped.error == 0 || recordingThread.Flags().stopWanted.load())
        return;
    warningBox(kDiskFullStop);
}

void CSndEditView::stop()
{
    stopSequence(true);
}

void CSndEditView::handleStopRecording()
{
    // The flags are read before the recording check, so a cause seen here is the one the stop then
    // reports.
    const RecordingStopFlags& flags = recordingThread.Flags();
    const bool diskFull = flags.diskFull.load();
    // A write failure that comes with dropped samples is handled as an overrun, not as a file
    // failure.
    const bool writeFailure = flags.writeFailure.load() && !flags.droppedSamples.load();
    const bool sizeLimit = shared.sizeLimit.load();
    const bool soundCard = shared.soundCardError.load();
    const bool overrun = flags.droppedSamples.load();
    if (!recording)
        return;
    // With no stop posted and no stop wanted by the thread, this is a plain stop without a
    // message.
    if (!shared.stopPosted.load() && !flags.stopWanted.load()) {
        stopSequence(false);
        return;
    }
    // Causes are handled in a fixed order: sound card, disk full, write failure, size limit, then
    // overrun.
    if (soundCard) {
        // Its own message, shown by the stop sequence; never taken for an overrun.
        stopSequence(false);
    } else if (diskFull) {
        stopSequence(false);
        warningBox(kDiskFullStop);
    } else if (writeFailure) {
        stopSequence(false);
        warningBox(kFileFailureStop);
    } else if (sizeLimit) {
        // The free time is read while the files are still open. More than 1 second left means the
        // file size limit was reached, and less means the disk ran out.
        const int64_t freeSeconds = freeDiskSeconds();
        stopSequence(false);
        warningBox(freeSeconds > 1 ? kTooLarge : kDiskRunningOut);
    } else if (overrun) {
        // On an overrun the take is stopped and started again at once, which appends because the
        // files exist. The question is asked only if no other copy of it is open, and No stops the
        // new take.
        if (shared.stopping.load())
            return;
        stopSequence(false);
        record();
        if (!overrunQuestionOpen) {
            overrunQuestionOpen = true;
            const bool goOn = port.askYesNo(kPromptConfirmationTitle, kOverrunQuestion);
            overrunQuestionOpen = false;
            if (!goOn)
                stopSequence(false);
        }
    } else {
        stopSequence(false);
    }
}

// ---- Make writable and the recording folder --------------------------------------------------

bool CSndEditView::makeWritable(const std::string& question)
{
    // A running take is stopped first, with the usual confirmation.
    if (enables.stop)
        stopSequence(true);
    // A file on a CD-ROM can never be made writable. The error is shown only when a question was
    // given; an empty question makes the whole call silent.
    if (DiskInfo::isOnCdRom(currentFile)) {
        if (!question.empty())
            errorBox(kOnCdRomModifyText);
        return false;
    }
    if (!question.empty() && !port.askYesNo(kPromptConfirmationTitle, question))
        return false;
    // The files are closed before their read-only marks are cleared on the sound file and its
    // notes file.
    array.CloseFiles();
    FileOps::setReadOnly(currentFile, false);
    FileOps::setReadOnly(NotesFile::pathFor(currentFile), false);
    allowedToChange = true;
    return true;
}

void CSndEditView::setRecordingDirectory(const std::string& folder)
{
    // An empty folder means the default recording folder. A slash is appended when missing, so
    // "/data/rec" becomes "/data/rec/".
    std::string candidate = folder.empty() ? PreferencesLocation::defaultRecordingDirectory() : folder;
    if (candidate.empty() || candidate.back() != '/')
        candidate += '/';
    // If the folder cannot be entered, the default folder is tried. If that also fails,
    // recordingDir keeps its old value.
    if (chdir(candidate.c_str()) != 0) {
        warningBox("An error occurred while trying to change your default directory to:\n" + candidate);
        candidate = PreferencesLocation::defaultRecordingDirectory();
        if (chdir(candidate.c_str()) != 0) {
            warningBox("WARNING - Could not set your default directory!  \nGo to Edit-Preferences to reset your Default "
                       "Directory.");
            return;
        }
    }
    // A folder on a CD-ROM only draws a warning and is still kept.
    if (DiskInfo::isOnCdRom(candidate))
        warningBox("Your current directory is on a CD-ROM and can't be used to save files.\nPlease change the "
                   "current directory to a writable disk.");
    recordingDir = candidate;
}

void CSndEditView::noteCountsOfDevices()
{
    // The number of capture and playback devices at this moment is stored in the shared state.
    shared.notedInputDevices.store(sound.deviceCount(kSoundCapture));
    shared.notedOutputDevices.store(sound.deviceCount(kSoundPlayback));
}
