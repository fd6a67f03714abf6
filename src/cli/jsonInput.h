#pragma once
// The JSON input of the build subcommands (notes, preferences, voice boost settings).

#include <nlohmann/json.hpp>

#include <string>

/// The JSON document in the file `path`. Throws CommandFailure ("PATH: cannot be
/// opened", "PATH: not valid JSON").
nlohmann::json readJsonFile(const std::string& path);

/// The JSON document in `text`, read from `source`. Throws CommandFailure ("SOURCE: not
/// valid JSON").
nlohmann::json parseJsonText(const std::string& text, const std::string& source);
