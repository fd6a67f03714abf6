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
    ArchiveReader reader = archiveReaderOver(bytes.data(), bytes.size());
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < maxLines && archiveReadTextLine(&reader, &line) == ARCHIVE_OK) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

FileResult TextLinesFile::write(const std::string& path, const std::vector<std::string>& lines)
{
    std::vector<uint8_t> bytes;
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back('\n');
    }
    return FileOps::replaceAtomically(path, bytes);
}
