// MP3 reading over arbitrary bytes: the probe, the header read, a full read and a seek,
// on the library's MP3 entry with a stream over the input.

#include "audioTranslate/formatOps.h"
#include "audioTranslate/mp3Format.h"

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size); // fmemopen wants writable memory
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return 0;

    SoundFormat format{-1, -1, -1, -1};
    AudioObject object{};
    object.format = &format;
    object.stream = stream;
    object.kind = kKindFileRead;
    if (mp3Probe(&object) == 0 && mp3ReadHeader(&object) == 0) {
        int32_t block[4096];
        while (kMp3FormatOps.readSamples(&object, block, 4096) > 0) {
        }
        const double seconds = format.rate > 0 ? static_cast<double>(object.sampleCount) / format.channels / format.rate : 0;
        if (mp3SeekTime(&object, seconds / 2) == 0) kMp3FormatOps.readSamples(&object, block, 4096);
    }
    mp3ContextFree(&object);
    std::fclose(stream);
    return 0;
}
