#pragma once
// The table of per-file-type operations behind every file and memory AudioObject.
// Internal to the audio library.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>

struct FormatOps {
    const char* const* names; // null-terminated; compared without regard to case
    int version;              // interface version, always 2
    /// Leaves the stream at the first sample byte; fills format, sampleCount, fileType.
    int (*readHeader)(AudioObject* object);
    /// Returns the number of samples read; may set object->error.
    int64_t (*readSamples)(AudioObject* object, int32_t* destination, int64_t count);
    int (*spare)(AudioObject* object);
    int (*writeHeader)(AudioObject* object);
    /// Returns the number of samples written; sets object->error on failure.
    int64_t (*writeSamples)(AudioObject* object, const int32_t* source, int64_t count);
    /// Rewrites the header with the final length.
    int (*finish)(AudioObject* object);
};

/// The entry listing `name` (case-insensitive), or null.
const FormatOps* formatOpsLookup(const char* name);
/// The table name of a file-type code ("aiff", "wav", ...), or null for an unknown code.
const char* formatNameForType(int fileType);

/// Largest number of data bytes the object's file type can describe in its 32-bit
/// header fields, or -1 when there is no such limit (memory, raw, MP3).
int64_t formatMaxDataBytes(const AudioObject* object);
