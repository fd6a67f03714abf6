// The marker list and type-name files: whatever a file holds, the loaders take at most
// their 24 texts or nine names, and what they took writes and reads back the same.

#include "notes/markers.h"
#include "notes/textLines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// The lines a file of `bytes` gives, at most `maxLines`, as the loaders read them.
std::vector<std::string> linesOf(const std::vector<uint8_t>& bytes, size_t maxLines)
{
    return TextLinesFile::parse(bytes.data(), bytes.size(), maxLines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);

    const std::vector<std::string> markerLines = linesOf(file, MarkerTable::kKeys);
    if (markerLines.size() > MarkerTable::kKeys) std::abort();
    MarkerTable table;
    table.takeTexts(markerLines);
    (void)table.listLines();
    (void)table.firstFreeKey();
    MarkerTable again;
    again.takeTexts(linesOf(TextLinesFile::format({table.texts().begin() + 1, table.texts().end()}),
                            MarkerTable::kKeys));
    if (again.texts() != table.texts()) std::abort();

    const size_t names = CBookmarks::kLabelCount - 1;
    CBookmarks notes;
    MarkerTable::takeTypeNames(linesOf(file, names), notes);
    CBookmarks reread;
    MarkerTable::takeTypeNames(linesOf(TextLinesFile::format({notes.labels().begin() + 1, notes.labels().end()}),
                                       names),
                               reread);
    if (reread.labels() != notes.labels()) std::abort();
    return 0;
}
