#pragma once
// Helpers the header readers and writers share. Internal.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>

/// Fills a -1 field of the object's format with the header's value; a field the caller
/// set keeps the caller's value (the library's warning hook discards the warning).
void fillTemplateRate(AudioObject* object, double headerRate);
void fillTemplateChannels(AudioObject* object, int64_t headerChannels);
void fillTemplateSize(AudioObject* object, int headerSize);
void fillTemplateStyle(AudioObject* object, int headerStyle);

/// True when rate and channels are usable: channels 1..8, rate finite in 1..768000.
bool formatIsSane(const SoundFormat* format);

/// Writes a 32-bit length field at `offset` (little- or big-endian) and returns to
/// the end of the data. Returns 0 or 6.
int patchU32(AudioObject* object, int64_t offset, uint32_t value, bool bigEndian);

/// Stored bytes of the data written so far (sampleCount x stored sample bytes).
int64_t dataBytesWritten(const AudioObject* object);
