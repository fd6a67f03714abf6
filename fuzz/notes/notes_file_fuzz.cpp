// The notes file reader: both records from untrusted bytes.

#include "exerciseNotes.h"
#include "notes/notesFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBookmarks primary, secondary;
    primary.setClock([] { return int64_t{0}; });
    // Both records get the same fixed clock, so each run of one input behaves alike.
    secondary.setClock([] { return int64_t{0}; });
    int rc = NotesBody::decode(data, size, primary, secondary);
    // Both records are exercised whatever decode returned, since a failed read may leave either
    // one half-filled.
    exerciseCollection(primary);
    exerciseCollection(secondary);
    if (rc != ARCHIVE_OK) return 0;

    // The accepted pair is encoded and decoded again, which must succeed and give equal records.
    std::vector<uint8_t> written = NotesBody::encode(primary, secondary);
    CBookmarks p2, s2;
    if (NotesBody::decode(written.data(), written.size(), p2, s2) != ARCHIVE_OK) std::abort();
    expectSameRecord(primary, p2);
    expectSameRecord(secondary, s2);
    return 0;
}
