// tessark vbd dump FILE / tessark vbd build JSON OUT: voice boost settings files as
// JSON, {"version": N} followed by every field the file stores under its name, and
// back (always written as the current version).

#include "cli/command.h"
#include "cli/jsonInput.h"
#include "cli/voiceBoostJson.h"
#include "record/vbdFile.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

[[noreturn]] void fail(const std::string& message) { throw CommandFailure{message}; }

class VbdCommand : public Command {
public:
    CLI::App* addTo(CLI::App& parent) override
    {
        CLI::App* group = parent.add_subcommand("vbd", "Voice boost settings files (.vbd)");
        group->require_subcommand(1);
        dump = group->add_subcommand("dump", "Print a voice boost settings file as JSON");
        dump->add_option("FILE", path, "settings file (.vbd)")->required();
        build = group->add_subcommand("build", "Write a voice boost settings file from JSON");
        build->add_option("JSON", path, "JSON as printed by vbd dump; missing fields take their defaults")
            ->required();
        build->add_option("OUT", output, "settings file (.vbd) to write")->required();
        return group;
    }

    int run(const CliGlobals&, CliStreams& streams) override
    {
        if (dump->parsed()) {
            CVoiceBoost settings;
            const VoiceBoostFileResult loaded = VoiceBoostFile::load(path, &settings);
            if (!loaded.ok()) fail(loaded.message);
            streams.out << voiceBoostToJson(settings).dump(2) << "\n";
            return 0;
        }
        const VoiceBoostFileResult saved = VoiceBoostFile::save(output, voiceBoostFromJson(readJsonFile(path), path));
        if (!saved.ok()) fail(saved.message);
        return 0;
    }

private:
    CLI::App* dump = nullptr;
    CLI::App* build = nullptr;
    std::string path;
    std::string output;
};

} // namespace

std::unique_ptr<Command> makeVbdCommand() { return std::make_unique<VbdCommand>(); }
