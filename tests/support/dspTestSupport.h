#pragma once
// Memory streams and synthetic signals for the DSP tests.
//
// The signals are built in the library's 32-bit left-justified domain. The test
// speech, used wherever a test needs "a voice" rather than a tone, is three partials
// at 200, 1300 and 2500 Hz (the chain's band centres) of amplitudes 0.3, 0.15 and
// 0.08 of full scale, gated on and off four times a second like syllables (125 ms of
// voice, 125 ms of silence, with 5 ms ramps), identical in every channel except for a
// per-channel phase shift so that swapped channels would show.

#include "audioTranslate/sndxioApi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace dsptest {

struct ObjectDeleter {
    void operator()(AudioObject* object) const { AudioObjectFree(object); }
};
using Object = std::unique_ptr<AudioObject, ObjectDeleter>;

inline SoundFormat format32(float rate, int channels) { return SoundFormat{rate, 4, kStyleSigned, channels}; }

/// A memory reader over `samples` (not copied: keep them alive).
inline Object reader(std::vector<int32_t>& samples, float rate, int channels)
{
    const SoundFormat f = format32(rate, channels);
    return Object(AudioObjectNewMemoryReader(&f, samples.data(), static_cast<int64_t>(samples.size()) / channels));
}

/// A growing memory writer.
inline Object writer(float rate, int channels)
{
    const SoundFormat f = format32(rate, channels);
    return Object(AudioObjectNewMemoryWriter(&f, nullptr, 0));
}

/// Everything written to a memory writer so far.
inline std::vector<int32_t> contents(const AudioObject* memory)
{
    const auto* data = static_cast<const int32_t*>(AudioObjectGetBuffer(memory));
    return std::vector<int32_t>(data, data + AudioObjectGetSampleCount(memory));
}

/// `frames` frames of a sine of `hz` and peak `amplitude` (fraction of full scale),
/// the same in every channel.
inline std::vector<int32_t> sine(double hz, double amplitude, float rate, int64_t frames, int channels = 1)
{
    std::vector<int32_t> out(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f) {
        const double v = amplitude * 2147483647.0 * std::sin(2.0 * std::numbers::pi * hz * f / rate);
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(f * channels + c)] = static_cast<int32_t>(v);
    }
    return out;
}

/// The test speech described at the top of this file.
inline std::vector<int32_t> testSpeech(float rate, double seconds, int channels)
{
    const auto frames = static_cast<int64_t>(seconds * rate);
    std::vector<int32_t> out(static_cast<size_t>(frames * channels));
    const double pi = std::numbers::pi;
    for (int64_t f = 0; f < frames; ++f) {
        const double t = f / static_cast<double>(rate);
        const double inSyllable = std::fmod(t, 0.25);
        double gate = inSyllable < 0.125 ? 1.0 : 0.0;
        if (inSyllable < 0.005) gate = inSyllable / 0.005;
        else if (inSyllable > 0.120 && inSyllable < 0.125) gate = (0.125 - inSyllable) / 0.005;
        for (int c = 0; c < channels; ++c) {
            const double shift = 0.7 * c;
            const double v = 0.3 * std::sin(2 * pi * 200 * t + shift) + 0.15 * std::sin(2 * pi * 1300 * t + shift) +
                             0.08 * std::sin(2 * pi * 2500 * t + shift);
            out[static_cast<size_t>(f * channels + c)] = static_cast<int32_t>(gate * v * 2147483647.0);
        }
    }
    return out;
}

/// Root mean square of channel `channel` over frames [from, to), as a fraction of full scale.
inline double rms(const std::vector<int32_t>& samples, int channels, int channel, int64_t from, int64_t to)
{
    double sum = 0.0;
    for (int64_t f = from; f < to; ++f) {
        const double v = samples[static_cast<size_t>(f * channels + channel)] / 2147483648.0;
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

/// Largest magnitude of channel `channel` over frames [from, to).
inline int64_t peakOf(const std::vector<int32_t>& samples, int channels, int channel, int64_t from, int64_t to)
{
    int64_t peak = 0;
    for (int64_t f = from; f < to; ++f)
        peak = std::max<int64_t>(peak, std::llabs(static_cast<int64_t>(samples[static_cast<size_t>(f * channels + channel)])));
    return peak;
}

/// Amplitude of the `hz` component of channel `channel` over frames [from, to)
/// (Goertzel), as a fraction of full scale.
inline double toneLevel(const std::vector<int32_t>& samples, int channels, int channel, int64_t from, int64_t to,
                        double hz, float rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double s1 = 0.0, s2 = 0.0;
    for (int64_t f = from; f < to; ++f) {
        const double s0 = samples[static_cast<size_t>(f * channels + channel)] / 2147483648.0 + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(to - from);
}

/// Frequency of channel `channel` over frames [from, to) from its rising zero crossings.
inline double crossingHz(const std::vector<int32_t>& samples, int channels, int channel, int64_t from, int64_t to,
                         float rate)
{
    int64_t first = -1, last = -1, count = 0;
    for (int64_t f = from + 1; f < to; ++f) {
        if (samples[static_cast<size_t>((f - 1) * channels + channel)] < 0 &&
            samples[static_cast<size_t>(f * channels + channel)] >= 0) {
            if (first < 0) first = f;
            else ++count;
            last = f;
        }
    }
    return count > 0 ? count * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
}

} // namespace dsptest
