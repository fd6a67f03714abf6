#pragma once
// One subcommand of the tessark tool. Each subcommand is a small class in a file of
// its own that declares its options on a CLI11 sub-app and runs over the library.
// Streams are injected so that commands can be tested in-process.

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

/// Options every subcommand sees.
struct CliGlobals {
    std::string virtualCardsFile; // --virtual-cards FILE: use the virtual sound cards
    std::string logFile;          // --log FILE: enable the diagnostic log
};

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    std::istream* in = nullptr; // the commands that read a script; standard input when null
};

/// Thrown by a command to fail with `message`: printed as "tessark: message", exit 1.
struct CommandFailure {
    std::string message;
};

/// Thrown by a command whose arguments parsed but do not fit together (raw input
/// without its format, an output type that cannot be told): printed as
/// "tessark: message" followed by the subcommand's usage, exit 2.
struct UsageFailure {
    std::string message;
};

class Command {
public:
    virtual ~Command() = default;
    /// Adds the subcommand with its options and positionals to `parent`, binding them
    /// to this object's members. Called once, before parsing.
    virtual CLI::App* addTo(CLI::App& parent) = 0;
    /// Runs the parsed subcommand. Returns 0; failures throw CommandFailure or
    /// UsageFailure.
    virtual int run(const CliGlobals& globals, CliStreams& streams) = 0;
};

/// Every subcommand of the tool, in the order of its help text (commandList.cpp).
std::vector<std::unique_ptr<Command>> makeCommands();

/// Parses `argv` and runs the chosen subcommand: 0 success, 1 failure (message on
/// err as "tessark: ..."), 2 usage error (usage on err). Help asked for with --help
/// goes to out with 0.
int runTessark(int argc, const char* const* argv, CliStreams& streams);
