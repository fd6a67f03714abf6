#pragma once
// Small helpers for the audio library's tests: write a file from samples, read a
// stream whole, run a peer program.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiotest {

/// Every sample of `object` from its current position.
inline std::vector<int32_t> readAll(AudioObject* object, int* error = nullptr)
{
    std::vector<int32_t> samples;
    int32_t block[1000];
    int err = 0;
    for (;;) {
        int64_t n = 0;
        err = AudioObjectReadSamples(object, block, 1000, &n);
        samples.insert(samples.end(), block, block + n);
        if (err || n == 0) break;
    }
    if (error) *error = err;
    return samples;
}

/// Writes `samples` to a new file of `fileType`; returns the free/finish result.
inline int writeFile(const std::string& path, int fileType, SoundFormat format,
                     const std::vector<int32_t>& samples)
{
    AudioObject* object = AudioObjectCreate(&format, path.c_str(), fileType);
    if (!object) return -1;
    int err = AudioObjectGetError(object);
    if (!err && !samples.empty()) err = AudioObjectWriteSamples(object, samples.data(), static_cast<int64_t>(samples.size()), nullptr);
    const int freeErr = AudioObjectFree(object);
    return err ? err : freeErr;
}

/// Deterministic test signal: `count` samples whose upper 16 bits vary over the full
/// range (lower bits zero, as 16-bit sources give them).
inline std::vector<int32_t> signal16(size_t count, uint32_t seed = 12345)
{
    std::vector<int32_t> samples(count);
    uint32_t x = seed;
    for (auto& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int32_t>(x & 0xFFFF0000u);
    }
    return samples;
}

/// Keeps only the bits a stored sample size holds (what a round trip returns).
inline std::vector<int32_t> truncateTo(const std::vector<int32_t>& samples, int sampleSize)
{
    std::vector<int32_t> out(samples);
    const uint32_t mask = sampleSize >= 4 ? 0xFFFFFFFFu : ~((1u << (32 - 8 * sampleSize)) - 1);
    for (auto& s : out) s = static_cast<int32_t>(static_cast<uint32_t>(s) & mask);
    return out;
}

inline bool haveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

inline int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

} // namespace audiotest
