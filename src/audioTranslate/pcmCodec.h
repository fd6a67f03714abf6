#pragma once
// Stored sample encodings <-> the library's 32-bit left-justified samples, and the
// generic PCM reader and writer every uncompressed file type uses. Internal.

#include "audioTranslate/sndxioApi.h"

#include <cstddef>
#include <cstdint>

/// Bytes one stored sample occupies: sampleSize, except 5 (32-bit float) = 4.
/// 0 for a size the library cannot store.
int storedSampleBytes(int sampleSize);

/// Decodes `count` stored samples. `bigEndian` applies to multi-byte samples.
void pcmDecode(int sampleSize, int style, bool bigEndian, const uint8_t* in, int32_t* out,
               size_t count);
/// Encodes `count` samples into the stored form.
void pcmEncode(int sampleSize, int style, bool bigEndian, const int32_t* in, uint8_t* out,
               size_t count);

/// Reads up to `count` samples from the object's stream at `position`, stopping at
/// sampleCount (unless readPastEnd) and at the physical end of file. Returns the count
/// read; sets object->error 12 at the end with nothing read, 6 on a stream error.
int64_t pcmReadSamples(AudioObject* object, int32_t* destination, int64_t count);
/// Writes at `position`, raising sampleCount past it. Returns the count written; a
/// stream failure records 6, a file that would outgrow its header fields records 45.
int64_t pcmWriteSamples(AudioObject* object, const int32_t* source, int64_t count);

/// Puts the stream at dataStart + position x stored bytes before a read (`forWrite`
/// false) or a write, seeking only when needed. Returns false on a seek failure.
bool pcmPrepareStream(AudioObject* object, bool forWrite);
