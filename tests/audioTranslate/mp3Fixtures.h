#pragma once
// MP3 fixtures made at test time: a two-tone source made by sox (440 Hz left, 660 Hz
// right, so a channel swap shows), encoded by lame. Tests skip when either is missing.

#include "audioTestUtil.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mp3test {

inline bool haveEncoders()
{
    return audiotest::haveProgram("sox") && audiotest::haveProgram("lame");
}

struct Source {
    int rate;
    int channels;
    std::vector<int16_t> samples; // interleaved
    std::string wavPath;
};

/// A half-scale tone pair of `seconds`, written as `name`.wav beside its samples.
inline Source makeSource(const TempDir& dir, const std::string& name, int rate, int channels, double seconds)
{
    Source source{rate, channels, {}, dir.file(name + ".wav")};
    const std::string raw = dir.file(name + ".raw");
    const std::string format = " -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 -e signed ";
    const std::string tones = channels == 2 ? " sine 440 sine 660" : " sine 440";
    if (audiotest::run("sox -n" + format + "-t raw " + raw + " synth " + std::to_string(seconds) + tones + " vol 0.5") != 0 ||
        audiotest::run("sox -t raw" + format + raw + " " + source.wavPath) != 0)
        return source;
    const std::vector<unsigned char> bytes = readBytes(raw);
    source.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < source.samples.size(); ++i)
        source.samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return source;
}

/// Encodes `source` with lame `options` ("-b 64", "-V 5", ...) into `name`.mp3; empty
/// on failure.
inline std::string encode(const TempDir& dir, const Source& source, const std::string& name, const std::string& options)
{
    const std::string path = dir.file(name + ".mp3");
    return audiotest::run("lame --quiet " + options + " " + source.wavPath + " " + path) == 0 ? path : std::string();
}

/// How `decoded` compares with the source over the frames both hold, skipping the
/// first and last `margin` frames where the codec fades in and out.
struct Comparison {
    double gain;     // least-squares level of the decoded signal against the source
    double residual; // RMS of what the gain does not explain, relative to the source
};

/// A one-sample misalignment of the 440/660 Hz tones leaves a residual of 6 % or more
/// at 44.1 kHz, so a small residual means the same signal at the same position.
inline Comparison compare(const std::vector<int16_t>& decoded, const Source& source, size_t margin)
{
    const size_t channels = static_cast<size_t>(source.channels);
    const size_t frames = std::min(decoded.size(), source.samples.size()) / channels;
    double cross = 0;
    double level = 0;
    for (size_t i = margin * channels; i + margin * channels < frames * channels; ++i) {
        cross += static_cast<double>(decoded[i]) * source.samples[i];
        level += static_cast<double>(source.samples[i]) * source.samples[i];
    }
    if (level <= 0) return {0, 1};
    const double gain = cross / level;
    double error = 0;
    for (size_t i = margin * channels; i + margin * channels < frames * channels; ++i) {
        const double d = decoded[i] - gain * source.samples[i];
        error += d * d;
    }
    return {gain, std::sqrt(error / level)};
}

/// An ID3v2.3 tag of `padding` zero bytes (a valid, empty tag as taggers leave them).
inline std::vector<unsigned char> id3v2Tag(uint32_t padding)
{
    std::vector<unsigned char> tag{'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<unsigned char>((padding >> shift) & 0x7F));
    tag.resize(tag.size() + padding, 0);
    return tag;
}

} // namespace mp3test
