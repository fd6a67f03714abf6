#pragma once
// The main view's one way to the screen and the user. CSndEditView holds every rule of
// the transport, the recording control and the file operations; whatever it shows or
// asks goes through this port. The Qt main window implements it, `tessark session`
// prints each call as a line, and the tests script it.
//
// Threads: every call is made on the main thread, except post(), which the worker
// threads (user-interface tick, recording, playback) call to hand a message to the main
// thread. A call that asks the user blocks until the answer is known.

#include "notes/noteEditing.h"
#include "platform/userPrompts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The messages the worker threads post to the view; the main thread handles each with
/// CSndEditView::handleMessage in the order posted.
enum class ViewMessage {
    UpdateMeBaby,        // push the display texts into the controls
    UpdateRecordingUi,   // recording time, status line and level meters
    UpdatePlaybackUi,    // the playback display time
    StopRecording,       // a stop cause was raised (the causes are in shared flags)
    StopPlayback,        // end of file, a device change, or the pedal
    StartPlayback,       // the pedal
    StopPlaybackFootPedal,
    RewindAudio,
    FastForwardAudio,
    ToggleLeftRight,
    AddNoteWithEditor,
    QuickNote,           // a pedal's quick note, taken at the time carried in the queue
    StopContinue,        // registered, never sent
};

/// The view's two timers.
enum class ViewTimer {
    Housekeeping = 9,    // every second: note following, slider, level watch, meters
    MonitorStart = 10,   // one shot: "Monitor" playback once enough has been recorded
};

/// The command enables the transport's buttons and menus follow.
struct CommandEnables {
    bool record = false;
    bool play = false;     // play and every navigation
    bool stop = false;
    bool operator==(const CommandEnables&) const = default;
};

/// One line of the notes list: time text, two blanks, title.
struct NoteRow {
    std::string text;
    int64_t timeMs = 0;
};

/// The New dialog's answer: the name typed (no folder, no extension) and the recording
/// type index chosen.
struct NewRecordingAnswer {
    std::string name;
    int recordingType = 0;
};

/// What the Edit Note dialog's Play, Stop, << and >> buttons ask of the view while it is
/// open. Main thread.
class NoteDialogTransport {
public:
    virtual ~NoteDialogTransport() = default;
    /// Seconds of the recording; a time at or past it is refused by the dialog.
    virtual double recordingEnd() const = 0;
    virtual void playFrom(double seconds) = 0;
    virtual void stopPlaying() = 0;
};

/// The "Missing Sound Card" dialog's three choices.
enum class MissingCardAnswer {
    CardBack,        // plugged in again (the dialog rechecked the device lists)
    UseInternal,     // fall back to the internal card (result 99)
    ExitNow,         // end the program; the view stops any recording first
};

/// The file properties the dialog lists, as texts.
struct FileProperties {
    std::string date;
    std::string type;
    std::string size;
    std::string rate;
    std::string channels;
    std::string sampleSize;
};

/// The way back: what the port's timers and posted messages call on the main thread.
class ViewEvents {
public:
    virtual ~ViewEvents() = default;
    virtual void handleMessage(ViewMessage message) = 0;
    virtual void handleTimer(ViewTimer timer) = 0;
};

class ViewPort : public UserPrompts {
public:
    // ---- Displays -------------------------------------------------------------------
    virtual void showStatus(const std::string& text) = 0;
    virtual void showTime(const std::string& text) = 0;        // the position box
    virtual void showFileName(const std::string& text) = 0;    // empty: no file
    virtual void showDate(const std::string& text) = 0;
    virtual void showTitle(const std::string& text) = 0;
    /// Whole seconds.
    virtual void showSlider(int32_t minimum, int32_t maximum, int32_t position) = 0;
    virtual void showZoom(bool on) = 0;
    /// Meter values 40 to 91 of the left and right channel.
    virtual void showLevels(int left, int right) = 0;
    virtual void showEnables(const CommandEnables& enables) = 0;
    /// The whole notes list and the current line (-1: none).
    virtual void showNotes(const std::vector<NoteRow>& rows, int current) = 0;
    /// The current line only, and the list scrolled to show it.
    virtual void showCurrentNote(int current) = 0;
    /// The quick entry's pending time (empty when none) and the search status.
    virtual void showPendingNoteTime(const std::string& text) = 0;
    virtual void showSearchStatus(const std::string& text) = 0;
    /// 0 "Off", 1 "Monitor", 2 "Readback".
    virtual void showMonitorMode(int mode) = 0;
    /// 0 "Normal", 1 "Slow", 2 "Fast".
    virtual void showSpeed(int speed) = 0;
    virtual void showVoiceBoost(bool on) = 0;
    /// The channel selector's entries and the selected one.
    virtual void showChannels(const std::vector<std::string>& entries, int selected) = 0;
    virtual void setWaitCursor(bool on) = 0;

    // ---- Messages and questions (besides UserPrompts' error box and Yes/No) --------
    /// A warning box without an icon.
    virtual void showWarning(const std::string& title, const std::string& text) = 0;
    enum class Answer { Yes, No, Cancel };
    virtual Answer askYesNoCancel(const std::string& title, const std::string& text) = 0;
    /// The fatal hardware error box; the view ends the program after it.
    virtual void showFatal(const std::string& title, const std::string& text) = 0;
    /// A window that stays up until closeBusyWindow(), e.g. while an undo is committed.
    virtual void showBusyWindow(const std::string& text) = 0;
    virtual void closeBusyWindow() = 0;

    // ---- Choosers and dialogs ------------------------------------------------------
    /// An existing file in `folder`; `filter` in the form "TKX Files (*.tkx)|*.tkx||".
    virtual std::optional<std::string> chooseOpenFile(const std::string& folder, const std::string& filter) = 0;
    /// A file to write, proposed as `name` in `folder`.
    virtual std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& folder,
                                                      const std::string& name, const std::string& filter,
                                                      const std::string& defaultExtension) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) = 0;
    /// The New dialog with the recording type list and the type preselected.
    virtual std::optional<NewRecordingAnswer> newRecordingDialog(const std::vector<std::string>& types,
                                                                 int selectedType) = 0;
    /// The Edit Note dialog on `form`, which holds the fields, the Type list, the rules of
    /// the export flags and the checks of Play, <<, >> and OK. True when closed with OK
    /// (the form's time then parses); the view takes the note from the form.
    virtual bool editNoteDialog(EditNoteForm& form, NoteDialogTransport& transport) = 0;
    /// The Edit Marker dialog titled `title`: a text and the "Assign to key:" list (keys
    /// 1-24, `key` selected; 0 selects none). The text and key chosen, or none on Cancel.
    virtual std::optional<std::pair<std::string, int>> editMarkerDialog(const std::string& title,
                                                                       const std::string& text, int key) = 0;
    /// "Missing Sound Card" for the named missing device. Its OK calls `recheck`, which
    /// tells whether the device is back; while it is not, the dialog says "Can't find
    /// the missing sound card yet." and stays open.
    virtual MissingCardAnswer missingSoundCardDialog(const std::string& device,
                                                     const std::function<bool()>& recheck) = 0;
    virtual void filePropertiesDialog(const FileProperties& properties) = 0;
    /// Opens the preferences, on the Hardware page when `hardwarePage`.
    virtual void openPreferences(bool hardwarePage) = 0;

    // ---- Desktop -------------------------------------------------------------------
    virtual void setClipboardText(const std::string& text) = 0;
    /// Starts (or restarts) a timer that calls CSndEditView::handleTimer every
    /// `periodMs`; a one-shot timer is killed by the view in its handler.
    virtual void startTimer(ViewTimer timer, int periodMs) = 0;
    virtual void killTimer(ViewTimer timer) = 0;
    /// Any thread: hands `message` to the main thread.
    virtual void post(ViewMessage message) = 0;
    /// Ends the program with `exitCode` once the current handler returns.
    virtual void quit(int exitCode) = 0;
};
