// tessark vbd dump FILE / tessark vbd build JSON OUT: voice boost settings files as
// JSON, {"version": N} followed by every field the file stores under its name, and
// back (always written as the current version).

#include "cli/command.h"
#include "record/vbdFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

/// A float as the shortest decimal that reads back as the same float (0.01, not
/// 0.009999999776482582).
double shortestDecimal(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double result = 0;
    std::from_chars(text, end, result);
    return result;
}

Json toJson(const CVoiceBoost& settings)
{
    Json document;
    document["version"] = settings.version;
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields()) {
        if (field.sinceVersion > settings.version) continue;
        document[field.name] = shortestDecimal(settings.*field.member);
        // In the file farMicrophone comes right after rumbleFrequency, in the same version.
        if (field.member == &CVoiceBoost::rumbleFrequency) document["farMicrophone"] = settings.farMicrophone;
    }
    return document;
}

[[noreturn]] void fail(const std::string& message) { throw CommandFailure{message}; }

CVoiceBoost fromJson(const nlohmann::json& document, const std::string& source)
{
    if (!document.is_object()) fail(source + ": expected a JSON object");
    CVoiceBoost settings;
    for (const auto& [key, value] : document.items()) {
        if (key == "version") continue; // always written as the current version
        if (key == "farMicrophone") {
            if (!value.is_number_integer()) fail(source + ": farMicrophone must be an integer");
            const auto far = value.get<int64_t>();
            if (far < INT32_MIN || far > INT32_MAX) fail(source + ": farMicrophone out of range");
            settings.farMicrophone = static_cast<int32_t>(far);
            continue;
        }
        const VoiceBoostFloatField* field = nullptr;
        for (const VoiceBoostFloatField& f : voiceBoostFloatFields())
            if (key == f.name) field = &f;
        if (!field) fail(source + ": unknown field " + key);
        if (!value.is_number()) fail(source + ": " + key + " must be a number");
        const auto number = static_cast<float>(value.get<double>());
        if (!(number >= field->minimum && number <= field->maximum)) fail(source + ": " + key + " out of range");
        settings.*field->member = number;
    }
    return settings;
}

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
            streams.out << toJson(settings).dump(2) << "\n";
            return 0;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) fail(path + ": cannot be opened");
        std::stringstream text;
        text << in.rdbuf();
        const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
        if (document.is_discarded()) fail(path + ": not valid JSON");
        const VoiceBoostFileResult saved = VoiceBoostFile::save(output, fromJson(document, path));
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
