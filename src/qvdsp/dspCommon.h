#pragma once
// What the processing blocks share: the channel limit of their per-channel tables,
// saturating conversions, smoothing coefficients, and the read-process-write loop
// with its progress and cancel handling.

#include "audioTranslate/sndxioApi.h"

#include <cmath>
#include <cstdint>
#include <limits>

/// Most channels any block keeps state for; wider streams are refused with 9.
constexpr int kQvdspMaxChannels = 8;
/// Samples per read of a block's source (rounded down to whole frames).
constexpr int kQvdspReadSamples = 1000;
/// Full scale of the 24-bit domain the filters, limiters and AGC work in.
constexpr int32_t kFullScale24 = 8388607;
constexpr double kTwoPow31 = 2147483648.0;

/// `value` truncated toward zero into int32, saturating at the ends; NaN gives 0.
inline int32_t saturateToInt32(double value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

/// exp(-1 / (rate x seconds)), at most 1 and never NaN: the weight of the previous
/// value in a one-pole smoother with that time constant.
inline double onePoleCoefficient(double rate, double seconds)
{
    const double k = std::exp(-1.0 / (rate * seconds));
    if (!(k >= 0.0)) return 0.0;
    return k > 1.0 ? 1.0 : k;
}

/// Channel count of a block's stream: the source's, or the destination's when there
/// is no source. 0 when neither says, or when it is beyond kQvdspMaxChannels.
int qvdspStreamChannels(const AudioObject* source, const AudioObject* destination);

/// Samples per read for `channels`-sample frames: whole frames, at most 1000 samples.
inline int64_t qvdspReadLength(int channels)
{
    return static_cast<int64_t>(kQvdspReadSamples / channels) * channels;
}

/// Reads up to `count` samples. `*ended` is set when the source is exhausted (end of
/// file, or nothing more to read). Returns 0 or the source's error.
int qvdspRead(AudioObject* source, int32_t* samples, int64_t count, int64_t* got, bool* ended);

/// Writes `count` samples; a short write is a file error.
int qvdspWrite(AudioObject* destination, const int32_t* samples, int64_t count);

/// After each write: calls the destination's progress callback with the fraction of
/// the source read so far, and tells whether either object's cancel flag is set.
bool qvdspAfterWrite(AudioObject* source, AudioObject* destination);
