// The notes trailer at the end of a conference recording: location and body.

#include "exerciseNotes.h"
#include "notes/notesTrailer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Searches the whole buffer for a trailer; with none found there is nothing more to check.
    auto found = NotesTrailer::locate(data, size);
    if (!found) return 0;
    // A trailer that was found must claim the buffer's own length, and its body must end exactly
    // four bytes before the buffer ends.
    if (found->fileLength != size || found->bodyStart() + found->bodySize() + 4 != size) std::abort();
    CBookmarks primary, secondary;
    primary.setClock([] { return int64_t{0}; });
    secondary.setClock([] { return int64_t{0}; });
    // The decode result is ignored, because the records are exercised either way.
    NotesBody::decode(data + found->bodyStart(), static_cast<size_t>(found->bodySize()), primary, secondary);
    exerciseCollection(primary);
    exerciseCollection(secondary);
    return 0;
}
