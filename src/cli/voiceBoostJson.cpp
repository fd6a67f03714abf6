/*
 * Converts voice boost settings to and from JSON, driven by the table that voiceBoostFloatFields
 * returns. Writing puts "version" first, then each float field the settings' version stores, in
 * table order, with farMicrophone placed right after rumbleFrequency. Reading starts from
 * default-constructed settings and overwrites only the keys present, so a missing key keeps its
 * default. Every error throws CommandFailure through fail.
 */
#include "cli/voiceBoostJson.h"

#include "cli/command.h"

#include <charconv>
#include <cstdint>

namespace {

[[noreturn]] void fail(const std::string& message)
{
    throw CommandFailure{message};
}

} // namespace

double shortestDecimal(float value)
{
    char text[32];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // float, and 32 characters hold any float. Parsing that text as a double gives 0.01 rather
    // than the float widened to double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double result = 0;
    std::from_chars(text, end, result);
    return result;
}

nlohmann::ordered_json voiceBoostToJson(const CVoiceBoost& settings)
{
    nlohmann::ordered_json document;
    document["version"] = settings.version;
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields()) {
        // Fields newer than the settings' version are left out, so the dump holds only what that
        // version stores.
        if (field.sinceVersion > settings.version) continue;
        document[field.name] = shortestDecimal(settings.*field.member);
        // In the file farMicrophone comes right after rumbleFrequency, in the same version.
        if (field.member == &CVoiceBoost::rumbleFrequency) document["farMicrophone"] = settings.farMicrophone;
    }
    return document;
}

CVoiceBoost voiceBoostFromJson(const nlohmann::json& document, const std::string& source)
{
    if (!document.is_object()) fail(source + ": expected a JSON object");
    CVoiceBoost settings;
    for (const auto& [key, value] : document.items()) {
        if (key == "version") continue; // always written as the current version
        if (key == "farMicrophone") {
            if (!value.is_number_integer()) fail(source + ": farMicrophone must be an integer");
            const auto far = value.get<int64_t>();
            // The value is read as 64 bits and checked, so a number beyond int32 is refused rather
            // than truncated.
            if (far < INT32_MIN || far > INT32_MAX) fail(source + ": farMicrophone out of range");
            settings.farMicrophone = static_cast<int32_t>(far);
            continue;
        }
        const VoiceBoostFloatField* field = nullptr;
        // There is no break, so if two entries shared a name the last one would be used.
        for (const VoiceBoostFloatField& f : voiceBoostFloatFields())
            if (key == f.name) field = &f;
        if (!field) fail(source + ": unknown field " + key);
        if (!value.is_number()) fail(source + ": " + key + " must be a number");
        // The value is rounded to float before the range check, so the bounds are compared against
        // the stored value.
        const auto number = static_cast<float>(value.get<double>());
        if (!(number >= field->minimum && number <= field->maximum))
            fail(source + ": " + key + " out of range");
        settings.*field->member = number;
    }
    return settings;
}
