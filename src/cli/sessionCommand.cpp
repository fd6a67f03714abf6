// tessark session [--clock stepped|real] [--prefs FILE] [--dir DIR]: runs the
// application core without a window. Commands come from standard input, one a line;
// every call the view makes on its port is printed as one line. With the stepped clock
// (the default on virtual cards) time moves only by `wait`, so a script prints the same
// on every run.

#include "app/sessionPort.h"
#include "app/sndEditView.h"
#include "cli/cliSoundSystem.h"
#include "cli/recordingTypeWords.h"
#include "platform/fileOps.h"
#include "platform/virtualSoundSystem.h"
#include "utils/timePositions.h"

#include <cmath>
#include <deque>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

/// The pedal of a script: events queued by `pedal ...`, the centre reported while held.
class ScriptedPedal final : public PedalSource {
public:
    // "center" sets the held state and queues CenterUp only on release. Any other name queues an
    // event only on press and ignores the release: "left" gives Left, and every other name gives
    // Right.
    void press(const std::string& pedalName, bool down)
    {
        if (pedalName == "center") {
            held = down;
            if (!down)
                events.push_back(PedalEvent::CenterUp);
        } else if (down) {
            events.push_back(pedalName == "left" ? PedalEvent::Left : PedalEvent::Right);
        }
    }
    // Queued events come out first, one per call and in order; after that, a held centre reports
    // CenterDown on every call. After "pedal center down" and "pedal left down", poll gives Left,
    // then CenterDown again and again.
    PedalEvent poll() override
    {
        if (!events.empty()) {
            const PedalEvent event = events.front();
            events.pop_front();
            return event;
        }
        return held ? PedalEvent::CenterDown : PedalEvent::None;
    }
    bool virtualKeys() const override { return false; }

private:
    std::deque<PedalEvent> events;
    bool held = false;
};

/// A private folder for the preferences of a session that names none.
class PrivateFolder {
public:
    // mkdtemp replaces XXXXXX in the pattern and creates the folder; if that fails, path stays
    // empty. The system temp folder is used when FileOps gives no base.
    PrivateFolder()
    {
        std::string base = FileOps::privateTempFolder();
        if (base.empty())
            base = std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/session-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    // Removes the folder with everything written into it, the session's preferences included;
    // removal errors are ignored.
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Returns the text after the words already extracted, with leading spaces (not tabs) stripped and
// trailing text kept: after "open", the line "open  my file" gives "my file".
std::string rest(std::istringstream& words)
{
    std::string text;
    std::getline(words, text);
    const size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Fixed-point with three decimals: 1.5 prints as "1.500".
std::string seconds3(double seconds)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << seconds;
    return text.str();
}

// Reads the script line by line, turns each command into calls on the view or queued port answers,
// and pumps the port after each command so that the view's port calls are printed in order.
class SessionRunner {
public:
    SessionRunner(CliSoundSystem& sound, SessionPort& port, CSndEditView& view, WorkerStepper* stepper,
                  ScriptedPedal& pedal)
        : sound(sound), port(port), view(view), stepper(stepper), pedal(pedal)
    {
    }

    /// Runs the script to its end or `quit`; the error naming the line of a command it
    /// does not know, else empty.
    std::string run(std::istream& in)
    {
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // '#' starts a comment anywhere on a line.
            const size_t hash = line.find('#');
            const std::string text = hash == std::string::npos ? line : line.substr(0, hash);
            // Blank lines and comment-only lines are skipped but still counted, so the line
            // numbers in error messages match the script.
            if (text.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            std::istringstream words(text);
            std::string command;
            words >> command;
            // quit returns at once, without the pump that follows the other commands.
            if (command == "quit")
                return {};
            if (!execute(command, words))
                return "line " + std::to_string(number) + ": unknown command: " + command;
            // A quit the view asked for during the command ends the script like a quit line.
            port.pump(view);
            if (port.quitRequested())
                return {};
        }
        return {};
    }

private:
    // The end time is taken from the current clock, so a negative or zero wait does nothing but
    // pump (on the real clock). A quit request ends the wait early on either clock.
    void wait(double seconds)
    {
        const int64_t end = sound.clock().nowMs() + std::llround(seconds * 1000.0);
        // The stepped clock only moves here: each round advances it by at most 10 ms, runs the
        // worker steps now due and pumps, so "wait 0.025" steps 10, 10 and 5 ms.
        if (SteppedClock* clock = sound.stepClock()) {
            while (clock->nowMs() < end && !port.quitRequested()) {
                clock->advance(std::min<int64_t>(10, end - clock->nowMs()));
                stepper->runDue();
                port.pump(view);
            }
            return;
        }
        // On the real clock the port blocks in waitForWork until work arrives or the end time
        // passes.
        while (sound.clock().nowMs() < end && !port.quitRequested()) {
            port.pump(view);
            port.waitForWork(end);
        }
        // The last pump prints whatever the final wait round produced.
        port.pump(view);
    }

    // Prints two lines: the view's state, then its status text.
    void show()
    {
        const ViewState s = view.state();
        static const char* const modes[] = {"off", "monitor", "readback"};
        static const char* const speeds[] = {"normal", "slow", "fast"};
        // The clamps keep the indexes inside the three-name tables: a mode or speed outside 0 to 2
        // prints the nearest name. "-" stands for no open file.
        port.printLine("show", "file=" + (s.file.empty() ? std::string("-") : fileNameOfPath(s.file)) +
                                   " position=" + seconds3(s.position) + " duration=" + seconds3(s.duration) +
                                   " take=" + seconds3(s.takeStart) + ".." + seconds3(s.takeEnd) +
                                   " playing=" + (s.playing ? "1" : "0") + " recording=" + (s.recording ? "1" : "0") +
                                   " monitor=" + modes[std::clamp(s.monitorMode, 0, 2)] +
                                   " speed=" + speeds[std::clamp(s.speed, 0, 2)] + " notes=" + std::to_string(s.notes));
        port.printLine("show", "status=" + s.status);
    }

    // Returns false only for a command it does not know. Arguments are not checked: a missing
    // number leaves its default of 0 or -1. Commands that ask the user queue the answer on the
    // port before calling the view, because the view asks during the call.
    bool execute(const std::string& command, std::istringstream& words)
    {
        if (command == "new") {
            // The name and type are single words. An omitted type means dictation; an unknown word
            // passes -1 on to the view.
            NewRecordingAnswer answer;
            std::string type;
            words >> answer.name >> type;
            const auto& known = recordingTypeWords();
            // The lookup is case-sensitive, unlike record's --type option.
            const auto found = known.find(type.empty() ? std::string("dictation") : type);
            answer.recordingType = found == known.end() ? -1 : found->second;
            port.queueNewRecording(answer);
            view.newRecording();
        } else if (command == "open") {
            view.openMatching(rest(words));
        } else if (command == "close") {
            view.close();
        } else if (command == "record") {
            view.record();
        } else if (command == "stop") {
            view.stop();
        } else if (command == "stop-playback") {
            view.stopPlayback();
        } else if (command == "play") {
            view.play();
        } else if (command == "play-rewind") {
            view.playThenRewind();
        } else if (command == "rewind") {
            view.rewind();
        } else if (command == "fast-forward") {
            view.fastForward();
        } else if (command == "forward") {
            view.forward();
        } else if (command == "nudge-back") {
            view.nudgeBack();
        } else if (command == "nudge-forward") {
            view.nudgeForward();
        } else if (command == "beginning") {
            view.beginning();
        } else if (command == "end") {
            view.end();
        } else if (command == "take-start") {
            view.takeStart();
        } else if (command == "take-end") {
            view.takeEnd();
        } else if (command == "zoom") {
            view.setZoom(rest(words) == "on");
        } else if (command == "slider") {
            // The seconds are truncated to int32_t, then sent as a grab, a move and a release,
            // like a drag to one place.
            double seconds = 0;
            words >> seconds;
            view.sliderGrab();
            view.sliderMove(static_cast<int32_t>(seconds));
            view.sliderRelease(static_cast<int32_t>(seconds));
        } else if (command == "monitor") {
            const std::string mode = rest(words);
            // Any word other than "off" or "monitor" selects mode 2, readback.
            view.setMonitorMode(mode == "off" ? 0 : mode == "monitor" ? 1 : 2);
        } else if (command == "speed") {
            const std::string speed = rest(words);
            // Any word other than "slow" or "fast" selects normal speed.
            view.setSpeed(speed == "slow" ? 1 : speed == "fast" ? 2 : 0);
        } else if (command == "voiceboost") {
            view.setPlaybackVoiceBoost(rest(words) == "on");
        } else if (command == "note") {
            port.queueNoteTitle(rest(words));
            view.addNoteWithEditor();
        } else if (command == "quick-note") {
            view.noteTextChanged();
            view.commitQuickNote(rest(words));
        } else if (command == "fkey") {
            int key = 0;
            words >> key;
            view.functionKey(key);
        } else if (command == "select-note") {
            int line = -1;
            words >> line;
            view.selectNote(line);
        } else if (command == "edit-note") {
            int line = -1;
            words >> line;
            port.queueNoteTitle(rest(words));
            view.editNote(line);
        } else if (command == "delete-note") {
            int line = -1;
            words >> line;
            view.deleteNote(line);
        } else if (command == "find") {
            view.findNote(rest(words), 1);
        } else if (command == "undo") {
            view.undo();
        } else if (command == "cancel-undo") {
            view.cancelUndo();
        } else if (command == "rename") {
            view.rename();
        } else if (command == "delete") {
            view.deleteFile();
        } else if (command == "restart") {
            view.restart();
        } else if (command == "append") {
            port.queueAnswer(rest(words));
            view.append();
        } else if (command == "properties") {
            view.showFileProperties();
        } else if (command == "speakers") {
            view.setSpeakers(rest(words) == "on");
        } else if (command == "hand-over") {
            view.openHandedOver(rest(words));
        } else if (command == "suspend") {
            port.printLine("suspend", view.suspendQuery() ? "allowed" : "refused");
        } else if (command == "add-marker") {
            port.queueAnswer(rest(words));
            view.addMarker();
        } else if (command == "edit-marker") {
            int key = 0;
            words >> key;
            port.queueAnswer(rest(words));
            view.editMarker(key);
        } else if (command == "agenda-load") {
            view.loadAgenda(rest(words));
        } else if (command == "agenda-save") {
            view.saveAgenda(rest(words));
        } else if (command == "agenda-note") {
            int line = -1;
            words >> line;
            view.agendaItemToNote(line);
        } else if (command == "copy-name") {
            view.copyFileName();
        } else if (command == "pedal") {
            std::string which, direction;
            words >> which >> direction;
            pedal.press(which, direction == "down");
        } else if (command == "unplug" || command == "plug") {
            // The cast succeeds only on virtual cards; otherwise, or when the card refuses, a line
            // is printed and the script goes on.
            auto* cards = dynamic_cast<VirtualSoundSystem*>(&sound.get());
            const std::string card = rest(words);
            const bool done = cards && (command == "unplug" ? cards->unplug(card) : cards->plug(card));
            if (!done)
                port.printLine("session", "cannot " + command + " " + card + " (virtual removable cards only)");
        } else if (command == "stall") {
            // stall CARD SECONDS: the card delivers nothing that long, then all at once.
            std::string text = rest(words);
            // The last space separates the card from the seconds, so card names may hold spaces:
            // "USB Mic 1.5" stalls "USB Mic" for 1500 ms. Without a space, the whole text is the
            // card and the time is 0; atof also gives 0 for text that is not a number.
            const size_t blank = text.find_last_of(' ');
            const double seconds = blank == std::string::npos ? 0.0 : std::atof(text.c_str() + blank + 1);
            const std::string card = blank == std::string::npos ? text : text.substr(0, blank);
            auto* cards = dynamic_cast<VirtualSoundSystem*>(&sound.get());
            if (!cards || !cards->stall(card, std::llround(seconds * 1000.0)))
                port.printLine("session", "cannot stall " + card + " (virtual cards only)");
        } else if (command == "answer") {
            port.queueAnswer(rest(words));
        } else if (command == "wait") {
            double seconds = 0;
            words >> seconds;
            wait(seconds);
        } else if (command == "show") {
            show();
        } else if (command == "list-notes") {
            // Prints one line for each note, in the notes list's order.
            for (size_t i = 0; i < view.notes().count(); ++i)
                port.printLine("note", view.notes().textLine(static_cast<int>(i)));
        } else {
            return false;
        }
        return true;
    }

    // These references point to objects that SessionCommand::run owns and keeps alive for the
    // runner's whole life.
    CliSoundSystem& sound;
    SessionPort& port;
    CSndEditView& view;
    // Null on the real clock.
    WorkerStepper* stepper;
    ScriptedPedal& pedal;
};

class SessionCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* command =
            parent.add_subcommand("session", "Run the program's core from a script on standard input");
        command->add_option("--clock", clockName, "stepped (default on virtual cards) or real")
            ->check(CLI::IsMember({"stepped", "real"}));
        command->add_option("--prefs", prefsFile, "Preferences file (default: a fresh one in a private folder)")
            ->type_name("FILE");
        command->add_option("--dir", directory, "Recording directory")->type_name("DIR");
        return command;
    }

    int run(const CliGlobals& globals, CliStreams& streams) override
    {
        // The stepped clock is the default only with virtual cards. Asking for it without them is
        // a usage error, which the runner reports with the help text and exit code 2.
        const bool stepped = clockName.empty() ? !globals.virtualCardsFile.empty() : clockName == "stepped";
        if (stepped && globals.virtualCardsFile.empty())
            throw UsageFailure{"the stepped clock needs --virtual-cards"};
        CliSoundSystem sound(globals, stepped);
        // Made even when --prefs names a file. It is declared before the view, so it is destroyed
        // after the view.
        PrivateFolder privateFolder;
        // port() creates the sessionPort member as a side effect; the environment holds a
        // reference to it.
        ViewEnvironment environment{sound.get(), port(streams, sound), nullptr, prefsFile, directory, nullptr, {}};
        if (environment.preferencesPath.empty())
            environment.preferencesPath = privateFolder.path + "/Tessark_53.prefs";
        // Only the stepped clock gets a stepper; wait drives it.
        std::unique_ptr<WorkerStepper> stepper;
        if (stepped)
            stepper = std::make_unique<WorkerStepper>(sound.clock());
        environment.stepper = stepper.get();
        ScriptedPedal pedal;
        environment.pedal = &pedal;
        if (SteppedClock* clock = sound.stepClock()) {
            // Notes read the same on every run: the wall clock starts on 5 January 2026,
            // 9:00 UTC, and moves with the session's clock.
            environment.wallClock = [clock] { return int64_t{1767603600} + clock->nowMs() / 1000; };
        }

        CSndEditView view(environment);
        // When start-up fails, the command ends with success without running the script.
        if (!view.startUp(""))
            return 0;
        // Prints the port calls made during start-up before the first script line runs.
        sessionPort->pump(view);
        SessionRunner runner(sound, *sessionPort, view, stepper.get(), pedal);
        const std::string error = runner.run(streams.in ? *streams.in : std::cin);
        // The view shuts down, and its last calls are printed, before a script error is thrown, so
        // even a failing script closes the view.
        view.shutDown();
        sessionPort->pump(view);
        // A script error becomes a usage failure (exit code 2 with help); a quit with a nonzero
        // exit code becomes a command failure (exit code 1).
        if (!error.empty())
            throw UsageFailure{error};
        if (sessionPort->quitRequested() && sessionPort->exitCode() != 0)
            throw CommandFailure{"the program ended with a fatal error"};
        return 0;
    }

private:
    // Replaces any earlier port with one bound to this run's output stream and clock.
    SessionPort& port(CliStreams& streams, CliSoundSystem& sound)
    {
        sessionPort = std::make_unique<SessionPort>(streams.out, sound.clock());
        return *sessionPort;
    }

    std::string clockName;
    std::string prefsFile;
    std::string directory;
    // A member rather than a local, so it can be created inside the environment's initializer and
    // outlive the view.
    std::unique_ptr<SessionPort> sessionPort;
};

} // namespace

std::unique_ptr<Command> makeSessionCommand()
{
    return std::make_unique<SessionCommand>();
}
