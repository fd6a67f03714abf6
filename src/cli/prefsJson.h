#pragma once
// The preferences file as JSON: entries "1" to "99" as the application reads them (the
// reading rules applied, so entry 42 shows the folder entry 81 holds), the voice boost
// settings (entry 43) as an object and the marker list (86) as an array.

#include "prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <string>

nlohmann::ordered_json prefsToJson(const Preferences& prefs);

/// Preferences from JSON: missing entries take their defaults. An unknown entry, a wrong
/// type or a value out of range throws CommandFailure with a message that starts with
/// `source`.
Preferences prefsFromJson(const nlohmann::json& document, const std::string& source);
