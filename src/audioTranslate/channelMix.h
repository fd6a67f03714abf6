#pragma once
// The one stereo-to-mono rule of the library, shared by copies, conversions, the
// resampler, the MP3 export, the playback chain and recording: take the upper 16 bits
// of each channel and write left, right, or their average (the sum shifted right by
// one, so halves round towards minus infinity), shifted back left by 16. The sum of
// two 16-bit halves always fits, so nothing clips.
//
// Inline so that hot loops pay no call: real-time safe, no allocation, any thread.

#include <cstdint>

/// `monoSource` 1 takes the left channel, 2 the right, any other value the average.
/// Samples are the library's left-justified 32-bit form; the result has its low 16 bits
/// clear.
inline int32_t stereoToMonoSample(int32_t left, int32_t right, int monoSource)
{
    const int32_t l = left >> 16, r = right >> 16;
    const int32_t mono = monoSource == 1 ? l : monoSource == 2 ? r : (l + r) >> 1;
    return static_cast<int32_t>(static_cast<uint32_t>(mono) << 16);
}

/// Mixes `frames` interleaved stereo frames of `in` into `frames` samples of `out` by
/// the rule above. `out` may be `in` (each frame is read before its sample is written).
inline void stereoToMonoFrames(const int32_t* in, int64_t frames, int monoSource, int32_t* out)
{
    // One loop per choice keeps the branch out of the loop body.
    if (monoSource == 1) {
        for (int64_t f = 0; f < frames; ++f) out[f] = stereoToMonoSample(in[2 * f], 0, 1);
    } else if (monoSource == 2) {
        for (int64_t f = 0; f < frames; ++f) out[f] = stereoToMonoSample(0, in[2 * f + 1], 2);
    } else {
        for (int64_t f = 0; f < frames; ++f) out[f] = stereoToMonoSample(in[2 * f], in[2 * f + 1], 0);
    }
}
