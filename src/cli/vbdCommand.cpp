// tessark vbd dump FILE / tessark vbd build JSON OUT: voice boost settings files as
// JSON, {"version": N} followed by every field the file stores under its name, and
// back (always written as the current version).

#include "cli/dumpBuildCommand.h"
#include "cli/voiceBoostJson.h"
#include "record/vbdFile.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

[[noreturn]] void fail(const std::string& message) { throw CommandFailure{message}; }

class VbdCommand : public DumpBuildCommand {
public:
    VbdCommand()
        : DumpBuildCommand({"vbd", "Voice boost settings files (.vbd)", "Print a voice boost settings file as JSON",
                            "Write a voice boost settings file from JSON", "settings file (.vbd)",
                            "JSON as printed by vbd dump; missing fields take their defaults"})
    {
    }

protected:
    void dump(const std::string& path, CliStreams& streams) override
    {
        CVoiceBoost settings;
        const VoiceBoostFileResult loaded = VoiceBoostFile::load(path, &settings);
        if (!loaded.ok()) fail(loaded.message);
        streams.out << voiceBoostToJson(settings).dump(2) << "\n";
    }

    void build(const nlohmann::json& document, const std::string& source, const std::string& output) override
    {
        const VoiceBoostFileResult saved = VoiceBoostFile::save(output, voiceBoostFromJson(document, source));
        if (!saved.ok()) fail(saved.message);
    }
};

} // namespace

std::unique_ptr<Command> makeVbdCommand() { return std::make_unique<VbdCommand>(); }
