#pragma once
// Plain text files of one entry per line: type names, marker lists, agenda text files.
// Written with "\n"; read accepting "\r\n", in UTF-8 or else Windows-1252.

#include "platform/fileOps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TextLinesFile {
public:
    /// The lines of `path` (at most `maxLines`), or nothing when it cannot be read.
    static std::optional<std::vector<std::string>> read(const std::string& path, size_t maxLines = SIZE_MAX);
    /// The lines of a file's `size` bytes at `bytes` (at most `maxLines`), as read()
    /// takes them: a line ends at "\n" with any "\r" before it dropped, and a last line
    /// needs no "\n".
    static std::vector<std::string> parse(const uint8_t* bytes, size_t size, size_t maxLines = SIZE_MAX);
    /// Replaces `path` with the lines, each followed by "\n" (atomically).
    static FileResult write(const std::string& path, const std::vector<std::string>& lines);
    /// The bytes write() stores for `lines`.
    static std::vector<uint8_t> format(const std::vector<std::string>& lines);
};
