#pragma once
// Shared pieces of the notes, trailer and agenda file code.

#include "notes/notesFile.h"
#include "platform/fileOps.h"

#include <cstddef>
#include <string>

namespace notesio {

/// Larger notes data than this is refused before it is read: far above any real
/// collection (65534 notes with long texts), far below what would exhaust memory.
constexpr size_t kMaxFileBytes = size_t{512} << 20;

/// The message of a failed save: a full disk at any stage, a file that could not be
/// created, or one that could not be written.
inline NotesIoResult saveFailure(const FileResult& r, const std::string& diskFull,
                                 const std::string& createFailed, const std::string& writeFailed)
{
    if (r.diskFull()) return {NotesIoResult::Failed, diskFull};
    return {NotesIoResult::Failed, r.stage == FileResult::Create ? createFailed : writeFailed};
}

} // namespace notesio
