// Parsing, dispatch and exit codes of the tessark tool.

#include "audioTranslate/audioErrors.h"
#include "cli/command.h"
#include "utils/diagLog.h"

#include <exception>
#include <ostream>

namespace {

/// Closes the diagnostic log on every way out of a run that opened it.
class LogSession {
public:
    bool open(const std::string& path)
    {
        opened = diagLogOpen(path.c_str());
        return opened;
    }
    ~LogSession()
    {
        if (opened) diagLogClose();
    }

private:
    bool opened = false;
};

} // namespace

int runTessark(int argc, const char* const* argv, CliStreams& streams)
{
    CLI::App app{"Sound files from the command line.", "tessark"};
    app.require_subcommand(1);
    CliGlobals globals;
    app.add_option("--virtual-cards", globals.virtualCardsFile,
                   "Use the virtual sound cards described in FILE instead of ALSA")
        ->type_name("FILE");
    app.add_option("--log", globals.logFile, "Append the diagnostic log to FILE")->type_name("FILE");

    const auto commands = makeCommands();
    std::vector<CLI::App*> subcommands;
    for (const auto& command : commands) subcommands.push_back(command->addTo(app));

    // help() follows the subcommand that was reached, so a usage error inside a
    // subcommand shows that subcommand's usage.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        streams.out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        streams.out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& e) {
        streams.err << "tessark: " << e.what() << "\n" << app.help();
        return 2;
    }

    Command* chosen = nullptr;
    CLI::App* chosenApp = nullptr;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (subcommands[i]->parsed()) {
            chosen = commands[i].get();
            chosenApp = subcommands[i];
        }
    }
    if (!chosen) { // require_subcommand makes this unreachable; keep the contract anyway
        streams.err << "tessark: A subcommand is required\n" << app.help();
        return 2;
    }

    LogSession log;
    if (!globals.logFile.empty() && !log.open(globals.logFile)) {
        streams.err << "tessark: Failed to open " << globals.logFile << "\n";
        return 1;
    }
    diagLog("tessark %s\n", chosenApp->get_name().c_str());

    int code = 0;
    try {
        code = chosen->run(globals, streams);
    } catch (const CommandFailure& failure) {
        streams.err << "tessark: " << failure.message << "\n";
        code = 1;
    } catch (const UsageFailure& failure) {
        streams.err << "tessark: " << failure.message << "\n" << app.help();
        code = 2;
    } catch (const std::exception& e) {
        streams.err << "tessark: " << e.what() << "\n";
        code = 1;
    }
    // Output that never arrived (a full disk behind a redirection) is a failure.
    streams.out.flush();
    if (code == 0 && !streams.out) {
        streams.err << "tessark: " << AudioObjectErrorText(QV_FILE_ERROR) << "\n";
        code = 1;
    }
    if (code != 0) diagLog("tessark: exit %d\n", code);
    return code;
}
