#include "notes/textLines.h"

#include "utils/archive.h"

namespace {

// A text file of lines is small; anything larger is not one of ours.
constexpr size_t kMaxTextFileBytes = size_t{16} << 20;

} // namespace

std::optional<std::vector<std::string>> TextLinesFile::read(const std::string& path, size_t maxLines)
{
    std::vector<uint8_t> bytes;
    if (!FileOps::readAll(path, bytes, kMaxTextFileBytes).ok()) return std::nullopt;
    return parse(bytes.data(), bytes.size(), maxLines);
}

std::vector<std::string> TextLinesFile::parse(const uint8_t* bytes, size_t size, size_t maxLines)
{
    ArchiveReader reader = archiveReaderOver(bytes, size);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < maxLines && archiveReadTextLine(&reader, &line) == ARCHIVE_OK) {
        // "\r\r\n" is what a second newline conversion leaves: no text ends in "\r", so
        // what is read writes back and reads the same.
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

FileResult TextLinesFile::write(const std::string& path, const std::vector<std::string>& lines)
{
    return FileOps::replaceAtomically(path, format(lines));
}

std::vector<uint8_t> TextLinesFile::format(const std::vector<std::string>& lines)
{
    std::vector<uint8_t> bytes;
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\n');
    }
    return bytes;
}
