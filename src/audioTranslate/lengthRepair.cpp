// Finding and mending a header whose data length disagrees with the data on disk,
// as an interrupted recording leaves it.

#include "audioTranslate/dataExtent.h"
#include "audioTranslate/objectInternal.h"
#include "audioTranslate/pcmCodec.h"
#include "audioTranslate/sndxioApi.h"

namespace {

int checkOpen(AudioObject* object, AudioLengthCheck* check)
{
    const int fileType = object->fileType;
    if (fileType != kFileTypeWav && fileType != kFileTypeAiff && fileType != kFileTypeAifc &&
        fileType != kFileTypeAu)
        return QV_UNSUPPORTED_FORMAT;
    if (object->codecState) return QV_UNSUPPORTED_FORMAT;
    const int frameBytes = storedSampleBytes(object->format->sampleSize) * object->format->channels;
    DataExtent extent;
    if (const int err = measureDataExtent(object, &extent)) return err;
    // Chunks after the declared data (LIST, ID3, ANNO, COMT) are metadata, not audio the
    // header forgot: measureDataExtent ends the audio before them.
    if (extent.audioEnd < object->dataStart) return QV_FILE_ERROR;
    check->fileType = fileType;
    check->declaredFrames = extent.declaredBytes < 0 ? -1 : extent.declaredBytes / frameBytes;
    check->actualFrames = (extent.audioEnd - object->dataStart) / frameBytes;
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
    AudioObject* object = openForUpdate(path, true);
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
