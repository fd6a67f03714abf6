#pragma once
// Voice boost settings as JSON: {"version": N} followed by every field the serial
// form of that version stores, under its name. Shared by the .vbd and preferences
// commands.

#include "settings/voiceBoost.h"

#include <nlohmann/json.hpp>

#include <string>

/// A float as the shortest decimal that reads back as the same float (0.01, not
/// 0.009999999776482582).
double shortestDecimal(float value);

/// The stored fields of `settings` for its version.
nlohmann::ordered_json voiceBoostToJson(const CVoiceBoost& settings);

/// Settings from JSON: missing fields keep their defaults and "version" is ignored.
/// An unknown field, a wrong type or a value out of range throws CommandFailure with
/// a message that starts with `source`.
CVoiceBoost voiceBoostFromJson(const nlohmann::json& document, const std::string& source);
