#pragma once
// The view's port for `tessark session` and the core's tests: every call becomes one
// printed line ("kind: text"), questions and dialogs take the answers the script queued
// (an unanswered one takes its default and says so), and the timers and posted
// messages are delivered by pump() on the clock the session runs on.
//
// Threads: post() may be called from any thread; everything else on the main thread.

#include "app/viewPort.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>

class SteadyClock;

class SessionPort final : public ViewPort {
public:
    /// `out` receives the lines; `clock` times the timers. Both outlive the port.
    SessionPort(std::ostream& out, const SteadyClock& clock);

    // ---- What the script queues ------------------------------------------------------
    /// The next question, chooser or simple dialog answers with `text` ("yes", "no",
    /// "cancel", a path, "internal" ...).
    void queueAnswer(const std::string& text) { answers.push_back(text); }
    /// The next New dialog answers with this name and type.
    void queueNewRecording(const NewRecordingAnswer& answer) { newAnswers.push_back(answer); }
    /// The next Edit Note dialog gets this title typed and closes with OK.
    void queueNoteTitle(const std::string& title) { noteAnswers.push_back(title); }

    // ---- What the session loop drives ------------------------------------------------
    /// Delivers every message posted so far (and those posted meanwhile), then every
    /// timer due at the clock's time, each as often as it is due.
    void pump(ViewEvents& view);
    /// Real time: waits until a message is posted, the next timer is due, or `untilMs`.
    void waitForWork(int64_t untilMs);
    /// The exit code asked for by quit(), once asked.
    bool quitRequested() const { return quitAsked; }
    int exitCode() const { return quitCode; }
    /// Prints one line of the session itself (the state `show` prints, comments).
    void printLine(const std::string& kind, const std::string& text);

    // ---- ViewPort ------------------------------------------------------------------
    void showMessage(const std::string& title, const std::string& text) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    void showStatus(const std::string& text) override;
    void showTime(const std::string& text) override;
    void showFileName(const std::string& text) override;
    void showDate(const std::string& text) override;
    void showTitle(const std::string& text) override;
    void showSlider(int32_t minimum, int32_t maximum, int32_t position) override;
    void showZoom(bool on) override;
    void showLevels(int left, int right) override;
    void showEnables(const CommandEnables& enables) override;
    void showNotes(const std::vector<NoteRow>& rows, int current) override;
    void showCurrentNote(int current) override;
    void showPendingNoteTime(const std::string& text) override;
    void showSearchStatus(const std::string& text) override;
    void showMonitorMode(int mode) override;
    void showSpeed(int speed) override;
    void showVoiceBoost(bool on) override;
    void showChannels(const std::vector<std::string>& entries, int selected) override;
    void setWaitCursor(bool) override {}
    void showWarning(const std::string& title, const std::string& text) override;
    Answer askYesNoCancel(const std::string& title, const std::string& text) override;
    void showFatal(const std::string& title, const std::string& text) override;
    void showBusyWindow(const std::string& text) override;
    void closeBusyWindow() override {}
    std::optional<std::string> chooseOpenFile(const std::string& folder, const std::string& filter) override;
    std::optional<std::string> chooseSaveFile(const std::string& title, const std::string& folder,
                                              const std::string& name, const std::string& filter,
                                              const std::string& defaultExtension) override;
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<NewRecordingAnswer> newRecordingDialog(const std::vector<std::string>& types,
                                                         int selectedType) override;
    bool editNoteDialog(EditNoteForm& form, NoteDialogTransport& transport) override;
    std::optional<std::pair<std::string, int>> editMarkerDialog(const std::string& title, const std::string& text,
                                                                int key) override;
    MissingCardAnswer missingSoundCardDialog(const std::string& device,
                                             const std::function<bool()>& recheck) override;
    void filePropertiesDialog(const FileProperties& properties) override;
    void openPreferences(bool hardwarePage) override;
    void setClipboardText(const std::string& text) override;
    void startTimer(ViewTimer timer, int periodMs) override;
    void killTimer(ViewTimer timer) override;
    void post(ViewMessage message) override;
    void quit(int exitCode) override;

private:
    /// Prints `kind: text` unless it repeats the last line of that kind.
    void printChanged(const std::string& kind, const std::string& text);
    /// The next queued answer, or `fallback` (the line then says "(default)").
    std::string takeAnswer(const std::string& fallback, bool* defaulted);
    std::optional<std::string> chosenPath(const std::string& what);

    struct Timer {
        int periodMs = 0;
        int64_t dueMs = 0;
    };

    std::ostream& out;
    const SteadyClock& clock;
    std::map<std::string, std::string> lastShown;
    std::deque<std::string> answers;
    std::deque<NewRecordingAnswer> newAnswers;
    std::deque<std::string> noteAnswers;
    std::map<ViewTimer, Timer> timers;
    std::mutex queueLock; // guards posted only: workers post from their threads
    std::condition_variable posted;
    std::deque<ViewMessage> messages;
    int64_t levelShownMs = -1;
    size_t notesCount = 0; // of the list shown last
    bool quitAsked = false;
    int quitCode = 0;
};

/// A text on one line: "\n" and "\r" shown as the two characters "\n" and "\r".
std::string oneLine(const std::string& text);
