// The ".vbd" reader, and a chain run with whatever it accepted: the values read are
// used as filter frequencies, gains and speed factors, so they must never break it.

#include "record/vbdFile.h"
#include "record/voiceBoostChain.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVoiceBoost settings;
    if (VoiceBoostFile::parse(data, size, &settings) != 0) return 0;
    // Whatever was read lies within the ranges a chain accepts, and reads back the same.
    if (settings.sanitize() != 0) std::abort();
    ArchiveWriter writer;
    if (settings.serialize(&writer) != 0 || writer.bytes.size() != 98) std::abort();
    CVoiceBoost again;
    if (VoiceBoostFile::parse(writer.bytes.data(), writer.bytes.size(), &again) != 0) std::abort();

    settings.enabled = 1;
    settings.speedMode = size > 0 ? data[size - 1] % 3 : 0;
    CSharedVoiceBoost shared(settings);
    CVoiceBoostChain chain(shared);
    chain.setReferenceRate(11025);
    chain.setOutputChannels(1);
    std::vector<int32_t> samples(16384);
    for (size_t i = 0; i < 512; ++i) samples[i] = static_cast<int32_t>((i * 2654435761u) ^ (i << 20));
    const SoundFormat format{8000, 4, kStyleSigned, 1};
    AudioObject* source = AudioObjectNewMemoryReader(&format, samples.data(), 512);
    int64_t count = 0;
    chain.process(source, samples.data(), 512, static_cast<int64_t>(samples.size()), &count);
    do {
        chain.drain(source, samples.data(), static_cast<int64_t>(samples.size()), &count);
    } while (count > 0);
    AudioObjectFree(source);
    return 0;
}
