#pragma once
// CSndEditView: the main view of the program without its widgets. It owns the open
// recording (the current recording object and the recording array), its notes, the
// mixer controls and the three worker threads, and runs the transport, the recording
// control and the file operations. What it shows and asks goes through its ViewPort.
//
// Threads: every public operation runs on the main thread. The worker threads share
// TransportShared with the view and reach it only by posting messages through the
// port, which the main thread hands to handleMessage.

#include "app/levelWatch.h"
#include "app/playbackThread.h"
#include "app/sliderRange.h"
#include "app/transportShared.h"
#include "app/uiThread.h"
#include "app/viewPort.h"
#include "devices/mixerControls.h"
#include "notes/bookmarks.h"
#include "notes/markers.h"
#include "notes/noteEditing.h"
#include "notes/notesFile.h"
#include "prefs/preferences.h"
#include "prefs/recordingTypes.h"
#include "record/audioObjectRecord.h"
#include "record/recordArray.h"
#include "record/recordingThread.h"
#include "record/sharedVoiceBoost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SoundSystem;

/// What the view runs on. Everything outlives the view.
struct ViewEnvironment {
    SoundSystem& sound;
    ViewPort& port;
    /// Runs the three threads' passes on the caller's clock (sessions and tests); null
    /// for real threads.
    WorkerStepper* stepper = nullptr;
    /// The preferences file read at start-up and written back.
    std::string preferencesPath;
    /// When not empty, the recording directory instead of the preferences' one.
    std::string recordingDirectory;
    /// The foot pedal (hardware or virtual keys); null without one.
    PedalSource* pedal = nullptr;
    /// Wall-clock seconds since 1970 for the notes' times of day; empty for the system's
    /// (a stepped session gives its own, so that its notes read the same on every run).
    std::function<int64_t()> wallClock;
};

/// The transport's state, as `tessark session`'s show prints it.
struct ViewState {
    std::string file;
    double position = 0;
    double duration = 0;
    double takeStart = 0;
    double takeEnd = 0;
    bool playing = false;
    bool recording = false;
    int monitorMode = 2;
    int speed = 0;
    std::string status;
    int notes = 0;
};

class CSndEditView final : public ViewEvents {
public:
    explicit CSndEditView(const ViewEnvironment& environment);
    ~CSndEditView() override;
    CSndEditView(const CSndEditView&) = delete;
    CSndEditView& operator=(const CSndEditView&) = delete;

    // ---- Start-up and shutdown ------------------------------------------------------
    /// Reads the preferences, matches the sound cards, starts the threads and the
    /// one-second timer, reopens the last file when asked to, and opens `file` (may be
    /// empty) through the notes matching. False when the program cannot run (the
    /// preferences path is too long; the message was shown).
    bool startUp(const std::string& file);
    /// Stops recording (without asking) and playback, writes the preferences, stops the
    /// threads and closes the file. Safe to call twice.
    void shutDown();

    /// A second start handed `path` over: playback stops, a recording is left alone (the
    /// request is ignored), else the file is opened through the notes matching.
    void openHandedOver(const std::string& path);
    /// The system asks whether it may sleep: while recording a note is added, recording
    /// and playback stop, and the answer is no (false). True when it may.
    bool suspendQuery();
    /// The system goes to sleep now: a recording gets its note and is stopped.
    void suspending();
    /// The preferences changed the sound cards: threads, mixer and devices afresh.
    void restartAudioSystem();

    // ---- Transport ---------------------------------------------------------------------
    /// Play from the current position, or from `startSeconds` when it is not 0.
    void play(double startSeconds = 0);
    void playThenRewind();
    /// The Stop button: ends a recording (asking first when the preference says so).
    void stop();
    /// The second stop button: playback only.
    void stopPlayback(bool keepReadback = false);
    void rewind();
    void fastForward();
    void forward();
    void nudgeBack();
    void nudgeForward();
    void beginning();
    void end();
    void takeStart();
    void takeEnd();
    /// The position slider: grabbed, moved to `seconds`, let go.
    void sliderGrab();
    void sliderMove(int32_t seconds);
    void sliderRelease(int32_t seconds);
    void setZoom(bool on);
    /// 0 Off, 1 Monitor, 2 Readback.
    void setMonitorMode(int mode);
    /// 0 Normal, 1 Slow, 2 Fast.
    void setSpeed(int speed);
    void setPlaybackVoiceBoost(bool on);
    /// The "Speakers" box: playback moves between the playing card and the speaker card.
    void setSpeakers(bool on);

    // ---- Recording -----------------------------------------------------------------------
    /// File New: the New dialog, then a new empty recording ready to record.
    void newRecording();
    /// Record: a take into the current file (appended when it exists).
    void record();

    // ---- Files ---------------------------------------------------------------------------
    /// File Open: the chooser, then openMatching.
    void open();
    /// Opens a sound file, or the sound file a notes file belongs to.
    void openMatching(const std::string& path);
    /// Opens a sound file; `quiet` shows no message for a missing file. False on failure.
    bool openFile(const std::string& path, bool quiet = false);
    void close();
    void copyFileName();
    /// Rename..., Delete..., Restart...: each asks first.
    void rename();
    void deleteFile();
    void restart();
    /// The Undo button hides the last take; Cancel Undo brings it back; closing the file
    /// cuts it off for good.
    void undo();
    void cancelUndo();
    /// Append...: a chosen sound file after the recording's data.
    void append();
    FileProperties fileProperties() const;
    void showFileProperties();

    // ---- Notes ---------------------------------------------------------------------------------
    /// The note command: through the Edit Note dialog when the preference says so, else at once.
    void addNote();
    void addNoteWithEditor();
    /// The Edit and Delete buttons on line `line` of the notes list.
    void editNote(int line);
    void deleteNote(int line);
    /// Choosing a line: the note becomes current and the position moves to it.
    void selectNote(int line);
    /// The quick entry: its first keystroke starts the pending time; Enter commits `text`.
    void noteTextChanged();
    void commitQuickNote(const std::string& text);
    /// Searches the titles from the current line on; `direction` +1 down, -1 up.
    void findNote(const std::string& text, int direction);
    /// F1-F12 (1-12) and shift-F1-F12 (13-24); `pendingText` is the quick entry's text.
    void functionKey(int key, const std::string& pendingText = {});

    // ---- Markers and the agenda ------------------------------------------------------------
    /// The marker table the function keys use (the preferences' copy).
    MarkerTable markers() const;
    /// "Add Marker" and editing the marker of `key` in the Current Markers window: the
    /// three copies (preferences, the view's table, the open notes) change together.
    void addMarker();
    void editMarker(int key);
    /// The agenda beside the recording: loaded from and saved to ".agd" templates.
    const CBookmarks& agendaItems() const { return agenda; }
    void loadAgenda(const std::string& path);
    void saveAgenda(const std::string& path);
    void clearAgenda();
    /// Agenda item `line` becomes a note at the current time, with its title and details.
    void agendaItemToNote(int line);

    // ---- Events ----------------------------------------------------------------------------
    void handleMessage(ViewMessage message) override;
    void handleTimer(ViewTimer timer) override;

    // ---- State ------------------------------------------------------------------------------
    ViewState state() const;
    const CBookmarks& notes() const { return primary; }
    const Preferences& preferences() const { return prefs; }
    Preferences& preferences() { return prefs; }
    const std::string& recordingDirectory() const { return recordingDir; }

private:
    // Start-up pieces.
    void readPreferences();
    void matchSoundCards();
    void startThreads();
    void stopThreads();
    void fatalHardwareError();
    void applyPedalPreferences();
    void setRecordingDirectory(const std::string& folder);

    // Transport pieces.
    void reopen();
    /// Brings the files being recorded up to date on disk, for a reopen that reads them.
    void flushRecording();
    bool testForReplay();
    void navigate(int result, const char* failure, bool clearEnd);
    /// False without a file; otherwise makes sure the file is open for reading.
    bool readyToNavigate();
    /// Rewind, fast forward, Beginning and End: false without a file or while a
    /// recording starts or stops; else playback is stopped, `wasPlaying` tells whether.
    bool stopForJump(bool& wasPlaying);
    /// The channel selector's entries for the open recording type.
    std::vector<std::string> channelEntries() const;
    /// Rewind and fast forward: playback stops, the position moves, playback goes on.
    void stepBy(int seconds, const char* failure);
    void refreshTime();
    void refreshSlider();
    void refreshStatus();
    void refreshEnables();
    void refreshAll();
    void showPlaybackTime();
    void errorBox(const std::string& text);
    void warningBox(const std::string& text);
    double effectiveDuration() const;
    void noteCountsOfDevices();
    void pauseRecordingThread();
    void resumeRecordingThread();
    void pedalStop();
    /// STOP_PLAYBACK from a thread: the end of the file, a device change, or the pedal.
    void playbackEnded();
    void toggleChannel();
    void housekeeping();
    void monitorStart();

    // Recording pieces.
    bool selectCardsForRecording();
    /// The preset of the open recording's type (Custom: the preferences' values).
    RecordingPreset activePreset() const;
    bool prepareArray(int files);
    void applyPlayChannel();
    void showStopFailure(const RecordStopResult& stopped);
    void applyRecordingType(int type);
    int64_t freeDiskSeconds() const;
    RecordingLimits limitsOfFirstFile() const;
    void stopSequence(bool ask);
    void handleStopRecording();
    bool makeWritable(const std::string& question);
    void addAutomaticNote(const char* kind, uint32_t timeMs);

    // Note pieces.
    class DialogTransport;
    bool notesEnabled() const;
    uint32_t nowSeconds() const;
    double noteEndSeconds() const;
    double positionSeconds() const;
    bool unlockNotes();
    void showNotesChange(int line);
    void pedalQuickNote();
    void setMarkers(const MarkerTable& table);
    /// Runs the Edit Note dialog on `form`; the note it accepted, or none.
    std::optional<EditNoteForm::Values> runNoteDialog(EditNoteForm& form);

    // File pieces.
    void cleanUpFile();
    void saveNotes();
    void showNotesList();
    void resetNotes();
    std::vector<std::string> filesOfRecording() const;
    void forgetFile();
    bool releaseFile();
    bool mayChangeFile() const;
    /// Cuts every file of the recording at the undo limit; `fileSeconds` is its length.
    void commitUndo(double fileSeconds);
    void rememberPosition();

    SoundSystem& sound;
    ViewPort& port;
    WorkerStepper* stepper;
    std::string prefsPath;
    std::string recordingDirOverride;
    PedalSource* pedal;
    std::function<int64_t()> wallClock;

    Preferences prefs;
    CSharedVoiceBoost voiceBoost;
    cMixerControls mixer;
    CAudioObjectRecord current;
    CRecordArray array;
    CBookmarks primary;
    CBookmarks secondary;
    CBookmarks agenda;
    NotesFile notesFile;

    TransportShared shared;
    LevelWatch levelWatch;
    LevelNotices levelNotices;
    CRecordingThread recordingThread;
    CPlaybackThread playbackThread;
    CMarivoltUIThread uiThread;

    // ---- Main thread state ----
    bool initialised = false;
    bool shutDownDone = false;
    bool threadsRunning = false;
    std::string recordingDir;
    std::string currentFile;
    int openType = kTypeMeeting;      // the recording type of the open file
    bool fileLoaded = false;
    bool recording = false;
    bool starting = false;
    bool readyToRecord = false;
    int64_t readyFrames = 0;          // frames the file held when it was marked ready
    bool endOfFile = false;
    bool resumeAfterDrag = false;
    bool returnAfterPlay = false;
    bool zoom = false;
    bool justRecorded = false;
    bool navigatedSinceRecord = false;
    bool overrunQuestionOpen = false;
    bool writeProtected = false;
    bool allowedToChange = false;
    bool notesUnlocked = false;       // the notes of a write-protected file may change
    QuickNoteEntry quickEntry;
    bool readbackActive = false;
    bool speakers = true;             // the "Speakers" box
    bool recordingThreadPaused = false;
    int fileState = 0;
    int speed = 0;
    bool playbackVoiceBoost = false;
    int playChannel = 0;              // 0 stereo, 1 left, 2 right, 3.. channel n - 2
    int64_t startTick = 0;
    int stopCount = 0;
    SliderRange slider;
    int32_t sliderPosition = 0;
    std::string shownTime;
    std::string shownStatus;
    CommandEnables enables;
    // Undo of the last take.
    bool undoPending = false;
    int64_t undoLimitFrame = 0;
    double undoLimitSeconds = 0;
    int64_t highestEnd = 0;
    std::vector<Note> undoneNotes; // notes of the hidden take, back on Cancel Undo
};
