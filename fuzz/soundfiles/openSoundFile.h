#pragma once
// Shared body of the sound-file fuzz targets: open arbitrary bytes as a sound file
// (by detection, or as one requested type), then read, seek and read again, the way
// playback and conversion do. Any failure must be an error code, never a crash.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>
#include <cstdio>

inline void fuzzOpenSoundFile(const uint8_t* data, size_t size, int fileType)
{
    if (size == 0) return; // fmemopen refuses empty buffers
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return;
    AudioObject* object = AudioObjectOpenStream(stream, "fuzz", fileType);
    if (object && AudioObjectGetError(object) == 0) {
        int32_t block[4096];
        int64_t n = 0;
        // Bounded: a hostile length must not turn into an endless read.
        for (int i = 0; i < 64; ++i)
            if (AudioObjectReadSamples(object, block, 4096, &n) != 0 || n == 0) break;
        AudioObjectSeekFrame(object, AudioObjectGetFrameCount(object) / 2);
        AudioObjectReadSamples(object, block, 4096, &n);
        AudioObjectGetDuration(object);
    }
    AudioObjectFree(object);
}
