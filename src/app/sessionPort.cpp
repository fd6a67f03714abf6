/*
 * Acts as a ViewPort for scripted sessions that writes each message, question, dialog and display
 * change as one "kind: text" line on the output stream. Questions and dialogs take answers in
 * order from queues filled beforehand. When a queue is empty they use a fixed default and mark it
 * "(default)". A display prints only when its text differs from the last one printed for the same
 * kind. Posted messages pass through the one mutex-guarded queue; pump hands them, and then the
 * due timers, to the view, and waitForWork sleeps until a message, a timer or a deadline.
 */
#include "app/sessionPort.h"

#include "audioTranslate/soundSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

// Escapes line breaks so that each record stays on one output line: text with a newline prints as
// a backslash followed by "n".
std::string oneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

SessionPort::SessionPort(std::ostream& out, const SteadyClock& clock) : out(out), clock(clock) {}

void SessionPort::printLine(const std::string& kind, const std::string& text)
{
    out << kind << ": " << oneLine(text) << '\n';
    // Flushing after every line lets a reader of the stream see each record as soon as it is
    // written.
    out.flush();
}

void SessionPort::printChanged(const std::string& kind, const std::string& text)
{
    // For a kind not yet seen, try_emplace stores the text and the line is printed, even if the
    // text is empty. For a known kind, the line prints only when the text changed.
    auto [it, inserted] = lastShown.try_emplace(kind, text);
    if (!inserted) {
        if (it->second == text)
            return;
        it->second = text;
    }
    printLine(kind, text);
}

std::string SessionPort::takeAnswer(const std::string& fallback, bool* defaulted)
{
    *defaulted = answers.empty();
    if (answers.empty())
        return fallback;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
}

// ---- Messages and questions ---------------------------------------------------------

void SessionPort::showMessage(const std::string& title, const std::string& text)
{
    printLine("message", title + " | " + text);
}

void SessionPort::showWarning(const std::string& title, const std::string& text)
{
    printLine("message", title + " | " + text);
}

void SessionPort::showFatal(const std::string& title, const std::string& text)
{
    printLine("message", title + " | " + text);
}

bool SessionPort::askYesNo(const std::string& title, const std::string& text)
{
    bool defaulted = false;
    // Only the exact answer "yes" counts as yes, so "y" or "Yes" is taken as no.
    const std::string answer = takeAnswer("yes", &defaulted);
    const bool yes = answer == "yes";
    printLine("question", title + " | " + text + " -> " + (yes ? "yes" : "no") + (defaulted ? " (default)" : ""));
    return yes;
}

ViewPort::Answer SessionPort::askYesNoCancel(const std::string& title, const std::string& text)
{
    bool defaulted = false;
    const std::string answer = takeAnswer("yes", &defaulted);
    // Any answer other than "yes" or "no" becomes Cancel.
    const Answer result = answer == "yes" ? Answer::Yes : answer == "no" ? Answer::No : Answer::Cancel;
    const char* word = result == Answer::Yes ? "yes" : result == Answer::No ? "no" : "cancel";
    printLine("question", title + " | " + text + " -> " + word + (defaulted ? " (default)" : ""));
    return result;
}

void SessionPort::showBusyWindow(const std::string& text)
{
    printLine("busy", text);
}

// ---- Displays ---------------------------------------------------------------------

void SessionPort::showStatus(const std::string& text) { printChanged("status", text); }
void SessionPort::showTime(const std::string& text) { printChanged("time", text); }
void SessionPort::showFileName(const std::string& text) { printChanged("file", text); }
void SessionPort::showDate(const std::string& text) { printChanged("date", text); }
void SessionPort::showTitle(const std::string& text) { printChanged("title", text); }
void SessionPort::showPendingNoteTime(const std::string& text) { printChanged("pending", text); }
void SessionPort::showSearchStatus(const std::string& text) { printChanged("search", text); }

void SessionPort::showSlider(int32_t minimum, int32_t maximum, int32_t position)
{
    printChanged("slider", std::to_string(minimum) + " " + std::to_string(maximum) + " " + std::to_string(position));
}

void SessionPort::showZoom(bool on) { printChanged("zoom", on ? "on" : "off"); }

void SessionPort::showLevels(int left, int right)
{
    // The meters move every tick; a script sees them at most once a second.
    const int64_t now = clock.nowMs();
    // A negative levelShownMs places no limit on the first reading.
    if (levelShownMs >= 0 && now - levelShownMs < 1000)
        return;
    const std::string text = std::to_string(left) + " " + std::to_string(right);
    // The clock restarts only for a changed reading, so repeating the same values does not push
    // the next printed line back. operator[] first inserts an empty entry, so the first reading
    // counts as changed, and printChanged then finds the entry and still prints it.
    if (lastShown["level"] != text)
        levelShownMs = now;
    printChanged("level", text);
}

void SessionPort::showEnables(const CommandEnables& enables)
{
    printChanged("enable", std::string("record=") + (enables.record ? "1" : "0") + " play=" +
                               (enables.play ? "1" : "0") + " stop=" + (enables.stop ? "1" : "0"));
}

void SessionPort::showNotes(const std::vector<NoteRow>& rows, int current)
{
    // The count is kept so that showCurrentNote can rebuild the same "count current" line.
    notesCount = rows.size();
    printChanged("notes", std::to_string(notesCount) + " " + std::to_string(current));
}

void SessionPort::showCurrentNote(int current)
{
    printChanged("notes", std::to_string(notesCount) + " " + std::to_string(current));
}

void SessionPort::showMonitorMode(int mode)
{
    static const char* const names[] = {"off", "monitor", "readback"};
    // Modes 0 to 2 print by name, and any other mode prints as its number.
    printChanged("monitor", mode >= 0 && mode <= 2 ? names[mode] : std::to_string(mode));
}

void SessionPort::showSpeed(int speed)
{
    static const char* const names[] = {"normal", "slow", "fast"};
    printChanged("speed", speed >= 0 && speed <= 2 ? names[speed] : std::to_string(speed));
}

void SessionPort::showVoiceBoost(bool on) { printChanged("voiceboost", on ? "on" : "off"); }

void SessionPort::showChannels(const std::vector<std::string>& entries, int selected)
{
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    // Example: entries a, b, c with selected 1 print "a,b,c -> b"; an out-of-range selection
    // prints "none".
    printChanged("channels", text + " -> " +
                                 (selected >= 0 && selected < static_cast<int>(entries.size()) ? entries[selected]
                                                                                                : std::string("none")));
}

// ---- Choosers and dialogs -------------------------------------------------------------

std::optional<std::string> SessionPort::chosenPath(const std::string& what)
{
    bool defaulted = false;
    const std::string answer = takeAnswer("cancel", &defaulted);
    printLine("dialog", what + " -> " + answer + (defaulted ? " (default)" : ""));
    // Any answer other than "cancel" is returned unchanged as the chosen path.
    if (answer == "cancel")
        return std::nullopt;
    return answer;
}

std::optional<std::string> SessionPort::chooseOpenFile(const std::string&, const std::string& filter)
{
    return chosenPath("Open " + filter);
}

std::optional<std::string> SessionPort::chooseSaveFile(const std::string& title, const std::string&,
                                                       const std::string& name, const std::string&,
                                                       const std::string&)
{
    return chosenPath(title + " " + name);
}

std::optional<std::string> SessionPort::chooseFolder(const std::string& title, const std::string&)
{
    return chosenPath(title);
}

std::optional<NewRecordingAnswer> SessionPort::newRecordingDialog(const std::vector<std::string>& types,
                                                                  int)
{
    // New-recording answers come from their own queue of structured answers, not from the text
    // answers.
    if (newAnswers.empty()) {
        printLine("dialog", "New -> cancel (default)");
        return std::nullopt;
    }
    NewRecordingAnswer answer = newAnswers.front();
    newAnswers.pop_front();
    // An out-of-range type index is printed as a number, but the answer is still returned
    // unchanged.
    const std::string type = answer.recordingType >= 0 && answer.recordingType < static_cast<int>(types.size())
                                 ? types[answer.recordingType]
                                 : std::to_string(answer.recordingType);
    printLine("dialog", "New -> " + answer.name + " (" + type + ")");
    return answer;
}

bool SessionPort::editNoteDialog(EditNoteForm& form, NoteDialogTransport&)
{
    const std::string opened = "Edit Note " + form.timeText + " " + form.title;
    // This always reports OK. An answer replaces only the note's title.
    if (noteAnswers.empty()) {
        printLine("dialog", opened + " -> ok (default)");
        return true;
    }
    form.title = noteAnswers.front();
    noteAnswers.pop_front();
    printLine("dialog", opened + " -> " + form.title);
    return true;
}

std::optional<std::pair<std::string, int>> SessionPort::editMarkerDialog(const std::string& title,
                                                                           const std::string& text, int key)
{
    // Answered "KEY TEXT": the key chosen, then the text typed.
    bool defaulted = false;
    const std::string answer = takeAnswer("cancel", &defaulted);
    printLine("dialog", title + " " + std::to_string(key) + " " + text + " -> " + answer +
                            (defaulted ? " (default)" : ""));
    if (answer == "cancel")
        return std::nullopt;
    // Example: "3 Intro text" gives key 3 and text "Intro text"; "5" gives key 5 and an empty
    // text. atoi gives 0 for a key that is not a number.
    const size_t blank = answer.find(' ');
    const int chosen = std::atoi(answer.substr(0, blank).c_str());
    return std::make_pair(blank == std::string::npos ? std::string() : answer.substr(blank + 1), chosen);
}

MissingCardAnswer SessionPort::missingSoundCardDialog(const std::string& device,
                                                      const std::function<bool()>& recheck)
{
    // Each "ok" re-checks the card and, while it is still missing, prints a warning and takes the
    // next answer. An empty queue answers "internal", so the loop ends when the answers run out.
    for (;;) {
        bool defaulted = false;
        const std::string answer = takeAnswer("internal", &defaulted);
        printLine("dialog", "Missing Sound Card " + device + " -> " + answer + (defaulted ? " (default)" : ""));
        if (answer == "exit")
            return MissingCardAnswer::ExitNow;
        if (answer != "ok")
            return MissingCardAnswer::UseInternal;
        if (recheck())
            return MissingCardAnswer::CardBack;
        printLine("message", std::string(kPromptWarningTitle) + " | Can't find the missing sound card yet.");
    }
}

void SessionPort::filePropertiesDialog(const FileProperties& p)
{
    printLine("dialog", "File Properties: " + p.date + " | " + p.type + " | " + p.size + " | " + p.rate + " | " +
                            p.channels + " | " + p.sampleSize);
}

void SessionPort::openPreferences(bool hardwarePage)
{
    printLine("dialog", hardwarePage ? "Preferences (Hardware)" : "Preferences");
}

void SessionPort::setClipboardText(const std::string& text)
{
    printLine("clipboard", text);
}

// ---- Timers, messages, quitting -----------------------------------------------------------

void SessionPort::startTimer(ViewTimer timer, int periodMs)
{
    // The period is at least 1 ms, and the first firing is one period from now. Starting a timer
    // that already exists replaces its schedule.
    timers[timer] = Timer{std::max(periodMs, 1), clock.nowMs() + std::max(periodMs, 1)};
}

void SessionPort::killTimer(ViewTimer timer)
{
    timers.erase(timer);
}

void SessionPort::post(ViewMessage message)
{
    {
        std::lock_guard<std::mutex> guard(queueLock);
        messages.push_back(message);
    }
    // Notifying after the guard is released keeps the woken waiter from blocking on the mutex
    // again at once.
    posted.notify_one();
}

void SessionPort::quit(int exitCode)
{
    quitAsked = true;
    quitCode = exitCode;
}

void SessionPort::pump(ViewEvents& view)
{
    for (;;) {
        ViewMessage message;
        {
            // Only the pop happens under the lock, and the handler runs unlocked, so a handler can
            // post without deadlocking. Messages it posts are delivered within the same pump.
            std::lock_guard<std::mutex> guard(queueLock);
            if (messages.empty())
                break;
            message = messages.front();
            messages.pop_front();
        }
        view.handleMessage(message);
    }
    // The time is read once, so a late timer fires once for each period it missed. Example: 10 ms
    // period, first due 35 ms ago → fires four times.
    const int64_t now = clock.nowMs();
    for (;;) {
        // The earliest due timer first; a handler may start or kill timers.
        auto due = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) {
            return a.second.dueMs < b.second.dueMs;
        });
        if (due == timers.end() || due->second.dueMs > now)
            break;
        const ViewTimer timer = due->first;
        // The due time advances before the handler runs, because the handler may erase this entry
        // or restart it with a new schedule that must not be overwritten.
        due->second.dueMs += due->second.periodMs;
        view.handleTimer(timer);
    }
}

void SessionPort::waitForWork(int64_t untilMs)
{
    int64_t wake = untilMs;
    // The wake time is the earliest of the deadline and every timer's due time.
    for (const auto& [timer, state] : timers)
        wake = std::min(wake, state.dueMs);
    const int64_t waitMs = wake - clock.nowMs();
    std::unique_lock<std::mutex> guard(queueLock);
    if (waitMs > 0 && messages.empty())
        posted.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return !messages.empty(); });
}
