#pragma once
// The speech corpus the benchmark programs run on: a WAV file named by an
// environment variable (the peer scripts make them with espeak-ng), read once as
// 32-bit samples.

#include "audioTranslate/sndxioApi.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

struct Speech {
    SoundFormat format{};
    std::vector<int32_t> samples;
};

/// The file named by `variable`, read once; empty when it is not there, cannot be
/// read, or has another channel count than `channels` (0: any).
inline const Speech& speechFile(const std::string& variable, int channels = 0)
{
    static std::map<std::string, Speech> loaded;
    auto [it, fresh] = loaded.try_emplace(variable);
    Speech& s = it->second;
    if (!fresh) return s;
    const char* path = std::getenv(variable.c_str());
    AudioObject* in = path ? AudioObjectOpen(path) : nullptr;
    if (in && AudioObjectGetError(in) == 0 && (channels == 0 || AudioObjectGetChannels(in) == channels)) {
        s.format = *AudioObjectGetFormat(in);
        s.format.sampleSize = 4;
        s.samples.resize(static_cast<size_t>(AudioObjectGetSampleCount(in)));
        int64_t got = 0;
        AudioObjectReadSamples(in, s.samples.data(), static_cast<int64_t>(s.samples.size()), &got);
        s.samples.resize(static_cast<size_t>(got));
    }
    AudioObjectFree(in);
    return s;
}
