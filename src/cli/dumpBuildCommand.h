#pragma once
// The shape of the settings-file subcommands: `NAME dump FILE` prints the file as
// JSON on standard output, `NAME build JSON OUT` writes one from that JSON. A family
// supplies its texts and the two conversions.

#include "cli/command.h"

#include <nlohmann/json.hpp>

#include <string>

struct DumpBuildTexts {
    const char* name;        // "vbd"
    const char* description; // of the group
    const char* dumpHelp;
    const char* buildHelp;
    const char* fileHelp;    // names the file; OUT's help adds " to write"
    const char* jsonHelp;
};

class DumpBuildCommand : public Command {
public:
    explicit DumpBuildCommand(const DumpBuildTexts& texts) : texts(texts) {}
    CLI::App* addTo(CLI::App& parent) override;
    int run(const CliGlobals& globals, CliStreams& streams) override;

protected:
    /// Prints the file `path` as JSON on `streams.out`; failures throw CommandFailure.
    virtual void dump(const std::string& path, CliStreams& streams) = 0;
    /// Writes `output` from `document`, read from the file `source`.
    virtual void build(const nlohmann::json& document, const std::string& source, const std::string& output) = 0;

private:
    const DumpBuildTexts texts;
    CLI::App* dumpCommand = nullptr;
    std::string path;
    std::string output;
};
