// Opens arbitrary bytes for update, the way repair and appending do: length check and
// repair, then an append with a header update mid-way (as a recording does) and a
// read of the result. The input is written to a private temporary file first, so the
// writers only ever change that copy. Any failure must be an error code, never a crash.

#include "audioTranslate/sndxioApi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

/// One temporary file per process, reused for every input and removed at exit. Plain
/// storage, so that it outlives the exit handler that removes the file.
char scratch[4096];

void removeScratch() { std::remove(scratch); }

const char* scratchPath()
{
    if (!scratch[0]) {
        const char* dir = std::getenv("TMPDIR");
        std::snprintf(scratch, sizeof scratch, "%s/tessark-fuzz-update-XXXXXX", dir && *dir ? dir : "/tmp");
        const int fd = mkstemp(scratch);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit(removeScratch);
    }
    return scratch;
}

bool copyInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(scratchPath(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size; // an empty input has no buffer
    return std::fclose(f) == 0 && ok;
}

void readBack()
{
    AudioObject* object = AudioObjectOpen(scratchPath());
    if (object && AudioObjectGetError(object) == 0) {
        int32_t block[4096];
        int64_t n = 0;
        for (int i = 0; i < 16; ++i)
            if (AudioObjectReadSamples(object, block, 4096, &n) != 0 || n == 0) break;
    }
    AudioObjectFree(object);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioLengthCheck check{};
    if (!copyInput(data, size)) return 0;
    AudioFileCheckLength(scratchPath(), &check);
    AudioFileRepairLength(scratchPath(), &check);
    readBack();

    if (!copyInput(data, size)) return 0;
    AudioObject* object = AudioObjectOpenAppend(scratchPath());
    if (object && AudioObjectGetError(object) == 0) {
        int32_t samples[600];
        for (int i = 0; i < 600; ++i) samples[i] = static_cast<int32_t>((i * 2654435761u) & 0xFFFF0000u);
        const int channels = AudioObjectGetChannels(object);
        const int64_t count = channels > 0 ? 300 / channels * channels : 0;
        int64_t written = 0;
        AudioObjectWriteSamples(object, samples, count, &written);
        AudioObjectFlush(object, false);
        AudioObjectWriteSamples(object, samples + 300, count, &written);
    }
    AudioObjectFree(object);
    readBack();
    return 0;
}
