// The "mem" entry: samples in a buffer, in the stored format, no header.

#include "audioTranslate/formatOps.h"
#include "audioTranslate/pcmCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Reads stop at whichever is smaller, the recorded sample count or the buffer capacity; with
// sampleCount 100, capacity 80 and position 70 only 10 samples remain, so a request for 32 decodes
// 10 and leaves position at 80, and the next call sets QV_END_OF_FILE and returns 0.
int64_t memoryRead(AudioObject* object, int32_t* destination, int64_t count)
{
    const int bytes = storedSampleBytes(object->format->sampleSize);
    const int64_t available = std::min(object->sampleCount, object->bufferCapacity) - object->position;
    const int64_t n = std::min(count, available);
    if (n <= 0 || bytes == 0) {
        object->error = QV_END_OF_FILE;
        return 0;
    }
    pcmDecode(object->format->sampleSize, object->format->style, false,
              object->buffer + object->position * bytes, destination, static_cast<size_t>(n));
    object->position += n;
    return n;
}

// Writes at the current position; an owned buffer grows to 2 * (count + capacity) samples, so
// capacity 100, position 90 and count 20 need 110 and grow it to 240, while a failed check or
// realloc writes nothing and returns 0.
int64_t memoryWrite(AudioObject* object, const int32_t* source, int64_t count)
{
    const int bytes = storedSampleBytes(object->format->sampleSize);
    if (bytes == 0) {
        object->error = QV_UNSUPPORTED_FORMAT;
        return 0;
    }
    const int64_t needed = object->position + count;
    if (needed > object->bufferCapacity) {
        if (!object->ownsBuffer) {
            object->error = QV_OUT_OF_RANGE; // a caller's buffer never grows
            return 0;
        }
        const int64_t grown = 2 * (count + object->bufferCapacity);
        auto* moved = static_cast<uint8_t*>(std::realloc(object->buffer, static_cast<size_t>(grown * bytes)));
        if (!moved) {
            object->error = QV_OUT_OF_MEMORY;
            return 0;
        }
        object->buffer = moved;
        object->bufferCapacity = grown;
    }
    pcmEncode(object->format->sampleSize, object->format->style, false, source,
              object->buffer + object->position * bytes, static_cast<size_t>(count));
    object->position += count;
    // The count only grows, so rewriting earlier samples after moving the position back keeps the
    // length.
    object->sampleCount = std::max(object->sampleCount, object->position);
    return count;
}

// The name list ends with a null entry.
const char* const kNames[] = {"mem", nullptr};

} // namespace

extern const FormatOps kMemoryFormatOps = {kNames, 2, nullptr, memoryRead, nullptr, nullptr, memoryWrite, nullptr};
