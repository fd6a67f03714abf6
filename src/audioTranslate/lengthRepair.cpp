// Finding and mending a header whose data length disagrees with the data on disk,
// as an interrupted recording leaves it.

#include "audioTranslate/byteIo.h"
#include "audioTranslate/pcmCodec.h"
#include "audioTranslate/sndxioApi.h"

#include <cctype>
#include <sys/types.h>

namespace {

/// Data bytes the header declares, or -1 when it does not say (AU's "unknown").
int64_t declaredDataBytes(AudioObject* object)
{
    std::FILE* f = object->stream;
    uint32_t value;
    switch (object->fileType) {
    case kFileTypeWav:
        if (fseeko(f, object->headerSlots[0], SEEK_SET) != 0 || !readU32LE(f, &value)) return -1;
        return value;
    case kFileTypeAiff:
    case kFileTypeAifc:
        if (fseeko(f, object->headerSlots[1], SEEK_SET) != 0 || !readU32BE(f, &value)) return -1;
        return static_cast<int64_t>(value) - (object->dataStart - object->headerSlots[1] - 4);
    case kFileTypeAu:
        if (fseeko(f, object->headerSlots[0], SEEK_SET) != 0 || !readU32BE(f, &value)) return -1;
        return value == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(value);
    default:
        return -1;
    }
}

/// True when a plausible chunk header stands at `offset`: the bytes after the declared
/// data are then another chunk (metadata), not audio the header forgot.
bool chunkFollows(std::FILE* f, int64_t offset, int64_t length)
{
    char tag[4];
    uint32_t size;
    if (offset + 8 > length || fseeko(f, offset, SEEK_SET) != 0 || !readTag(f, tag)) return false;
    for (char c : tag)
        if (!std::isprint(static_cast<unsigned char>(c))) return false;
    if (!readU32LE(f, &size)) return false;
    return size <= static_cast<uint64_t>(length - offset - 8);
}

int checkOpen(AudioObject* object, AudioLengthCheck* check)
{
    const int fileType = object->fileType;
    if (fileType != kFileTypeWav && fileType != kFileTypeAiff && fileType != kFileTypeAifc &&
        fileType != kFileTypeAu)
        return QV_UNSUPPORTED_FORMAT;
    if (object->codecState) return QV_UNSUPPORTED_FORMAT;
    const int frameBytes = storedSampleBytes(object->format->sampleSize) * object->format->channels;
    const int64_t length = streamLength(object->stream);
    if (length < object->dataStart) return QV_FILE_ERROR;
    const int64_t actual = (length - object->dataStart) / frameBytes;
    const int64_t declaredBytes = declaredDataBytes(object);
    int64_t declared = declaredBytes < 0 ? -1 : declaredBytes / frameBytes;
    if (declared >= 0 && declared < actual && fileType != kFileTypeAu) {
        const int64_t end = object->dataStart + declaredBytes + (declaredBytes & 1);
        if (chunkFollows(object->stream, end, length)) {
            // Trailing chunks, not audio: the header is right about the data.
            check->fileType = fileType;
            check->declaredFrames = check->actualFrames = declared;
            object->lastIo = 0;
            return QV_SUCCESS;
        }
    }
    object->lastIo = 0;
    check->fileType = fileType;
    check->declaredFrames = declared;
    check->actualFrames = actual;
    return QV_SUCCESS;
}

} // namespace

int AudioFileCheckLength(const char* path, AudioLengthCheck* check)
{
    if (!path || !check) return QV_NULL_POINTER;
    AudioObject* object = AudioObjectOpen(path);
    if (!object) return QV_OUT_OF_MEMORY;
    int err = object->error;
    if (!err) err = checkOpen(object, check);
    AudioObjectFree(object);
    return err;
}

int AudioFileRepairLength(const char* path, AudioLengthCheck* check)
{
    int err = AudioFileCheckLength(path, check);
    if (err) return err;
    if (check->declaredFrames == check->actualFrames) return QV_SUCCESS;
    AudioObject* object = AudioObjectOpenAppend(path);
    if (!object) return QV_FILE_ERROR;
    err = object->error;
    if (!err) {
        // Freeing a file opened for update rewrites its header for this length.
        object->sampleCount = check->actualFrames * object->format->channels;
        return AudioObjectFree(object);
    }
    AudioObjectFree(object);
    return err;
}
