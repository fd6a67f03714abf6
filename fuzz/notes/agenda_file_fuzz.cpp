// The agenda file reader: one record from untrusted bytes.

#include "exerciseNotes.h"
#include "notes/notesFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBookmarks agenda;
    // Pins the collection's clock at zero, so each run of one input behaves alike.
    agenda.setClock([] { return int64_t{0}; });
    int rc = AgendaFile::decode(data, size, agenda);
    // Exercised before the result is checked, since a half-read record must be usable too.
    exerciseCollection(agenda);
    if (rc != ARCHIVE_OK) return 0;

    ArchiveWriter writer;
    agenda.store(&writer);
    CBookmarks back;
    // Whatever was accepted must decode again from its own encoding.
    if (AgendaFile::decode(writer.bytes.data(), writer.bytes.size(), back) != ARCHIVE_OK) std::abort();
    expectSameRecord(agenda, back);
    return 0;
}
