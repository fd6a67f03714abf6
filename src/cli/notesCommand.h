#pragma once
// Shared pieces of `tessark notes dump|build|export`: the "notes" command group, the
// kind of notes file a name stands for, reading one, and its JSON form.

#include "cli/command.h"
#include "notes/bookmarks.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace notescli {

enum class FileKind { Notes, Trailer, Agenda };

/// The "notes" group under `parent`, made by whichever notes command comes first.
CLI::App* group(CLI::App& parent);

/// The kind a file name stands for: ".tkx", ".cf3"/".tf3" or ".agd". Anything else is a
/// usage failure.
FileKind kindOf(const std::string& path);

/// The collections of a notes file or trailer (two) or an agenda (one). Failures throw
/// CommandFailure with the reader's message.
std::vector<CBookmarks> read(const std::string& path);

nlohmann::ordered_json toJson(const CBookmarks& collection);
/// A collection from its JSON form; "version", "compat_flag", the quality record's
/// version and "writer_version" are not taken (a written file is always version 13).
/// Missing fields keep a fresh collection's values; wrong types or ranges throw
/// CommandFailure naming the field.
CBookmarks fromJson(const nlohmann::json& json);

} // namespace notescli
