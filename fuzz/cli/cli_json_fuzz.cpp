// The JSON input of `tessark notes build`, `prefs build` and `vbd build`: whatever the
// text, each reader either takes it or throws CommandFailure (any other exception is a
// reader that missed a check), and what it took prints as JSON that it takes back the
// same, as `dump` then `build` would.

#include "cli/command.h"
#include "cli/jsonInput.h"
#include "cli/notesCommand.h"
#include "cli/prefsJson.h"
#include "cli/voiceBoostJson.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

/// `read` over `document`; when it succeeds, `print` of the result, read again from its
/// text, must print the same.
template <class Read, class Print> void roundTrip(const nlohmann::json& document, Read read, Print print)
{
    try {
        const auto printed = print(read(document)).dump();
        if (print(read(parseJsonText(printed, "printed"))).dump() != printed) std::abort();
    } catch (const CommandFailure&) {
        // Refused with a message: what the tool prints.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nlohmann::json document;
    try {
        document = parseJsonText(std::string(reinterpret_cast<const char*>(data), size), "input");
    } catch (const CommandFailure&) {
        return 0;
    }

    const auto readNotes = [](const nlohmann::json& j) { return notescli::fromJson(j); };
    roundTrip(document, readNotes, notescli::toJson);
    // `notes build` reads each entry of "collections".
    if (document.is_object()) {
        const auto collections = document.find("collections");
        if (collections != document.end() && collections->is_array())
            for (const nlohmann::json& c : *collections) roundTrip(c, readNotes, notescli::toJson);
    }
    roundTrip(document, [](const nlohmann::json& j) { return prefsFromJson(j, "input"); }, prefsToJson);
    roundTrip(document, [](const nlohmann::json& j) { return voiceBoostFromJson(j, "input"); }, voiceBoostToJson);
    return 0;
}
