// Construction, release, sample transfer and positioning of AudioObjects.

#include "audioTranslate/audioCapture.h"
#include "audioTranslate/auFormat.h"
#include "audioTranslate/byteIo.h"
#include "audioTranslate/dataExtent.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/mp3Format.h"
#include "audioTranslate/objectInternal.h"
#include "audioTranslate/pcmCodec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies a C string into malloc'd memory that the caller frees. It returns null both for a null
// input and when allocation fails, so a caller that cares must tell the two apart itself, as
// setFileTypeName does.
char* duplicate(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

/// A zero-filled object of `kind` owning a copy of `format` (or an all-unspecified
/// format). Null only when memory is exhausted.
AudioObject* newObject(const SoundFormat* format, int kind)
{
    // calloc zeroes every field, so flags such as valid, appendMode, ownsBuffer and readPastEnd
    // start false, and all pointers stay null until set below.
    auto* object = static_cast<AudioObject*>(std::calloc(1, sizeof(AudioObject)));
    if (!object) return nullptr;
    object->kind = kind;
    object->requestedFileType = kFileTypeDetect;
    object->fileType = kFileTypeDetect;
    object->format = static_cast<SoundFormat*>(std::malloc(sizeof(SoundFormat)));
    // When the format copy cannot be allocated, the object is still returned carrying
    // QV_OUT_OF_MEMORY and its format stays null. Callers therefore check error as well as null.
    if (!object->format) {
        object->error = QV_OUT_OF_MEMORY;
    } else if (format) {
        *object->format = *format;
    } else {
        *object->format = SoundFormat{-1.0f, -1, kStyleUnspecified, -1};
    }
    return object;
}

// Builds a memory reader or writer over `buffer`, or over a zeroed buffer of its own when none is
// given. Capacity counts samples: 100 stereo frames give 200 samples, and a zero frame count
// without a buffer still allocates 1024 samples. A reader starts holding the whole buffer as data,
// while a writer starts empty. Errors stay in the returned object; null means only that the object
// itself could not be allocated.
AudioObject* newMemory(const SoundFormat* format, void* buffer, int64_t frames, int kind)
{
    AudioObject* object = newObject(format, kind);
    if (!object || object->error) return object;
    object->requestedFileType = object->fileType = kFileTypeMemory;
    setFileTypeName(object, "mem");
    object->ops = formatOpsLookup("mem");
    // storedSampleBytes gives 0 for a size it cannot store. The check below turns that into
    // QV_CALLER_ERROR, as it does for a missing format, negative frames or fewer than one channel.
    const int bytes = format ? storedSampleBytes(format->sampleSize) : 0;
    if (!format || frames < 0 || bytes == 0 || format->channels < 1) {
        object->error = QV_CALLER_ERROR;
        return object;
    }
    const int64_t samples = frames * format->channels;
    // A caller's buffer is used in place and never freed here, because ownsBuffer stays false. Its
    // size is assumed to be frames × channels samples.
    if (buffer) {
        object->buffer = static_cast<uint8_t*>(buffer);
        object->bufferCapacity = samples;
    } else {
        const int64_t capacity = frames == 0 ? 1024 : samples;
        object->buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), static_cast<size_t>(bytes)));
        if (!object->buffer) {
            object->error = QV_OUT_OF_MEMORY;
            return object;
        }
        object->ownsBuffer = true;
        object->bufferCapacity = capacity;
    }
    object->sampleCount = kind == kKindMemoryRead ? samples : 0;
    object->valid = true;
    return object;
}

/// Selects the entry for a requested type (-1: detection) and reads the header, then
/// checks what the header said before anything relies on it.
int readHeader(AudioObject* object, int fileType)
{
    // "auto" is the detecting entry; any explicit type is looked up by its table name.
    const char* entry = "auto";
    if (fileType != kFileTypeDetect) {
        entry = formatNameForType(fileType);
        // Memory objects have a table name but no file header, so a request to read one as a file
        // is refused.
        if (!entry || fileType == kFileTypeMemory) return QV_UNSUPPORTED_FORMAT;
        // For AIFC only the recorded type name differs; the ops lookup below still uses the table
        // entry.
        if (!setFileTypeName(object, fileType == kFileTypeAifc ? "aifc (uncompressed)" : entry))
            return QV_OUT_OF_MEMORY;
    }
    object->ops = formatOpsLookup(entry);
    if (!object->ops || !object->ops->readHeader) return QV_UNSUPPORTED_FORMAT;
    int err = object->ops->readHeader(object);
    if (err) return err;

    SoundFormat* fmt = object->format;
    if (object->fileType != kFileTypeMp3 && object->fileType != kFileTypeWav) {
        // WAV and MP3 readers set the data start themselves (MP3 decoders read ahead).
        object->dataStart = ftello(object->stream);
    }
    // For AU files wider than one byte, the style is forced to signed before the sanity check,
    // whatever the header reader set.
    if (object->fileType == kFileTypeAu && fmt->sampleSize > 1) fmt->style = kStyleSigned;
    if (!formatIsSane(fmt)) return QV_MALFORMED_INPUT;
    const int bytes = storedSampleBytes(fmt->sampleSize);
    if (bytes == 0) return QV_UNSUPPORTED_FORMAT;

    // MP3 data and data with a codec state have no fixed byte count per sample, so their sample
    // count is kept as the header reader set it.
    if (object->fileType != kFileTypeMp3 && !object->codecState) {
        // An interrupted recording still carries its placeholder length: count only
        // the whole frames really on disk.
        const int64_t length = streamLength(object->stream);
        if (length < object->dataStart) return QV_FILE_ERROR;
        // Example: a 1050-byte file with data at byte 44 and 2-byte stereo samples gives 1006 / 2
        // = 503 samples. That is cut to 502 so no half frame counts. A header claiming more is
        // clamped to 502, and a negative count is clamped to 0.
        const int64_t onDisk = (length - object->dataStart) / bytes / fmt->channels * fmt->channels;
        object->sampleCount = std::clamp<int64_t>(object->sampleCount, 0, onDisk);
    }
    // Every successful header read leaves the object at the first sample.
    object->position = 0;
    object->lastIo = 0;
    return QV_SUCCESS;
}

// lstat does not follow links, so a symbolic link counts as not regular even when it points to a
// regular file. createFile then opens it without unlinking.
bool isRegularFile(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// ---- Internal helpers -------------------------------------------------------

bool setFileTypeName(AudioObject* object, const char* name)
{
    // Returns false only when a non-null name cannot be copied, and in that case the old name
    // stays. A null name clears the stored one.
    char* copy = duplicate(name);
    if (name && !copy) return false;
    std::free(object->fileTypeName);
    object->fileTypeName = copy;
    return true;
}

bool isStreamKind(const AudioObject* object)
{
    // Both kind checks rely on the kind constants being ordered: stream kinds run from
    // kKindMemoryWrite to kKindFileRead, and writable kinds from kKindMemoryWrite to
    // kKindFileUpdate.
    return object && object->kind >= kKindMemoryWrite && object->kind <= kKindFileRead;
}

bool isWritableKind(const AudioObject* object)
{
    return object && object->kind >= kKindMemoryWrite && object->kind <= kKindFileUpdate;
}

int finishWrittenFile(AudioObject* object)
{
    // Memory writers have no stream and nothing to finish.
    if (!object->stream) return QV_SUCCESS;
    int err = QV_SUCCESS;
    // The format's finish step runs before the flush, and its error takes precedence over a flush
    // error.
    if (object->ops && object->ops->finish) err = object->ops->finish(object);
    object->lastIo = 0;
    if (std::fflush(object->stream) != 0 && !err) err = QV_FILE_ERROR;
    return err;
}

// ---- Construction and release ------------------------------------------------

AudioObject* AudioObjectNewMemoryReader(const SoundFormat* format, void* buffer, int64_t frames)
{
    return newMemory(format, buffer, frames, kKindMemoryRead);
}

AudioObject* AudioObjectNewMemoryWriter(const SoundFormat* format, void* buffer, int64_t frames)
{
    return newMemory(format, buffer, frames, kKindMemoryWrite);
}

// Takes ownership of `stream`. It is closed here when no object can be made; otherwise it is
// stored so AudioObjectFree closes it, even after a failed header read. On every other failure the
// object comes back with error set and valid false.
AudioObject* AudioObjectOpenStream(std::FILE* stream, const char* name, int fileType,
                                   const SoundFormat* format)
{
    AudioObject* object = newObject(format, kKindFileRead);
    if (!object) {
        if (stream) std::fclose(stream);
        return nullptr;
    }
    object->stream = stream;
    object->name = duplicate(name);
    if (object->error) return object;
    // A failed fopen in AudioObjectOpenAs arrives here as a null stream and becomes QV_FILE_ERROR
    // in the returned object.
    if (!stream) {
        object->error = QV_FILE_ERROR;
        return object;
    }
    object->requestedFileType = static_cast<int16_t>(fileType);
    object->error = readHeader(object, fileType);
    object->valid = object->error == QV_SUCCESS;
    return object;
}

AudioObject* AudioObjectOpen(const char* path)
{
    return AudioObjectOpenAs(path, kFileTypeDetect, nullptr);
}

AudioObject* AudioObjectOpenAs(const char* path, int fileType, const SoundFormat* format)
{
    std::FILE* stream = path ? std::fopen(path, "rb") : nullptr;
    return AudioObjectOpenStream(stream, path, fileType, format);
}

namespace {

AudioObject* createFile(const SoundFormat* format, const char* path, int fileType, bool exclusive)
{
    // Without a format no object is made and null is returned. Every later failure returns an
    // object with error set and valid false.
    if (!format) return nullptr;
    AudioObject* object = newObject(format, kKindFileWrite);
    if (!object || object->error) return object;
    object->name = duplicate(path);
    object->requestedFileType = static_cast<int16_t>(fileType);
    SoundFormat* fmt = object->format;

    const char* entry = formatNameForType(fileType);
    // AIFC and memory types have table names but are refused for creation. AIFC is only read, or
    // reopened through openForUpdate.
    if (!entry || fileType == kFileTypeAifc || fileType == kFileTypeMemory) {
        object->error = QV_UNSUPPORTED_FORMAT;
        return object;
    }
    object->ops = formatOpsLookup(entry);
    if (!object->ops || !object->ops->writeSamples) {
        // MP3 is written through the MP3 encoder, which is not part of this build.
        object->error = fileType == kFileTypeMp3 ? QV_NOT_IMPLEMENTED : QV_UNSUPPORTED_FORMAT;
        return object;
    }
    // Sample sizes 1 to 4 are accepted for every type, and size 5 only for kFileTypeSf.
    const bool sizeOk = (fmt->sampleSize >= 1 && fmt->sampleSize <= 4) ||
                        (fmt->sampleSize == 5 && fileType == kFileTypeSf);
    if (!path || !sizeOk || !formatIsSane(fmt)) {
        object->error = QV_CALLER_ERROR;
        return object;
    }
    object->fileType = static_cast<int16_t>(fileType);
    setFileTypeName(object, entry);
    if (fileType == kFileTypeAu && fmt->sampleSize > 1) fmt->style = kStyleSigned;

    // Only a regular file is replaced; a device or pipe named as output is written to.
    // An exclusive creation never replaces anything: an existing name fails.
    if (!exclusive && isRegularFile(path)) unlink(path);
    object->stream = std::fopen(path, exclusive ? "wbx" : "wb");
    if (!object->stream) {
        object->error = QV_FILE_ERROR;
        return object;
    }
    // A format without a header writer starts its data at the current position of the fresh file.
    int err = object->ops->writeHeader ? object->ops->writeHeader(object) : QV_SUCCESS;
    if (!err) {
        const off_t here = ftello(object->stream);
        object->dataStart = here < 0 ? 0 : here; // pipes have no position
    }
    object->lastIo = 2;
    object->error = err;
    object->valid = err == QV_SUCCESS;
    return object;
}

} // namespace

AudioObject* AudioObjectCreate(const SoundFormat* format, const char* path, int fileType)
{
    return createFile(format, path, fileType, false);
}

AudioObject* AudioObjectCreateNew(const SoundFormat* format, const char* path, int fileType)
{
    return createFile(format, path, fileType, true);
}

// Reopens an existing file read-write with detection, then prepares it so new samples go after its
// data. MP3 appends at the end of the file; WAV, AIFF, AIFC and AU set aside chunks that follow
// the data; compressed or unwritable formats are refused. `lengthsOnly` is the only way an AIFC
// file gets through, and AudioObjectOpenAppend always passes false. Null is returned only when the
// file cannot be opened or positioned, or the object cannot be allocated.
AudioObject* openForUpdate(const char* path, bool lengthsOnly)
{
    std::FILE* stream = path ? std::fopen(path, "rb+") : nullptr;
    if (!stream) return nullptr;
    if (fseeko(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    AudioObject* object = newObject(nullptr, kKindFileUpdate);
    if (!object) {
        std::fclose(stream);
        return nullptr;
    }
    object->stream = stream;
    object->name = duplicate(path);
    // Switched to the file-writer kind so that Finish, Flush and Free run the finish step on it as
    // on a created file.
    object->kind = kKindFileWrite;
    object->error = readHeader(object, kFileTypeDetect);
    const int type = object->fileType;
    if (!object->error) {
        if (type == kFileTypeMp3) {
            // New samples become a second MP3 stream after the last byte of the file, at
            // the bit rate read (players and our reader take concatenated streams).
            mp3ContextFree(object);
            if (fseeko(stream, 0, SEEK_END) != 0) object->error = QV_FILE_ERROR;
        } else if (object->codecState || (type == kFileTypeAifc && !lengthsOnly) || !object->ops->writeSamples) {
            object->error = QV_UNSUPPORTED_FORMAT; // never rewrite what we only read
        } else if (type == kFileTypeWav || type == kFileTypeAiff || type == kFileTypeAifc || type == kFileTypeAu) {
            // Chunks after the sample data are held so new samples can take their place.
            // AudioObjectWriteSamples detaches them before writing and AudioObjectFree restores
            // them before finishing.
            object->error = holdTrailingChunks(object);
        }
    }
    if (!object->error) {
        object->appendMode = true;
        // position counts samples, so a 500-frame stereo file resumes at sample 1000.
        object->position = object->sampleCount; // new samples go after the existing data
    }
    object->valid = object->error == QV_SUCCESS;
    return object;
}

AudioObject* AudioObjectOpenAppend(const char* path) { return openForUpdate(path, false); }

int AudioObjectFinish(AudioObject* object)
{
    if (!object) return QV_NULL_POINTER;
    // Readers, memory objects and invalid objects have nothing to finish, so success is returned
    // without any action.
    if (!object->valid || object->kind != kKindFileWrite) return QV_SUCCESS;
    return finishWrittenFile(object);
}

int AudioObjectFlush(AudioObject* object, bool sync)
{
    if (!object) return QV_NULL_POINTER;
    if (!object->valid || object->kind != kKindFileWrite || !object->stream) return QV_SUCCESS;
    int err = QV_SUCCESS;
    if (object->fileType == kFileTypeMp3) {
        // Ending the encoder here would start a new MP3 stream with the next write: only
        // the bytes encoded so far go to the file.
        if (std::fflush(object->stream) != 0) err = QV_FILE_ERROR;
    } else {
        err = finishWrittenFile(object);
    }
    // fdatasync runs only after a clean flush. EINVAL, which it gives for descriptors that cannot
    // be synchronized, is not counted as a failure.
    if (!err && sync && fdatasync(fileno(object->stream)) != 0 && errno != EINVAL) err = QV_FILE_ERROR;
    return err;
}

// Releases everything the object holds and returns the first error from finishing a written file.
// Trailing chunks held for an append are put back before the finish step, then the stream is
// flushed and closed. A null object returns success, so AudioHandle's destructor and close work on
// an empty handle.
int AudioObjectFree(AudioObject* object)
{
    if (!object) return QV_SUCCESS;
    // A capture device is stopped and closed first; its block is the driver's own.
    if (object->kind == kKindCapture) AudioObjectReleaseCapture(object);
    int err = QV_SUCCESS;
    if (object->valid && object->kind == kKindFileWrite) {
        err = restoreTrailingChunks(object);
        const int finished = finishWrittenFile(object);
        if (!err) err = finished;
    }
    // The pending object is freed recursively, and its result is discarded.
    if (object->pending) AudioObjectFree(object->pending);
    if (object->mp3Decoder) mp3ContextFree(object);
    // stdin and stdout are never closed. A failed fclose is reported only for file writers.
    if (object->stream && object->stream != stdin && object->stream != stdout) {
        if (std::fclose(object->stream) != 0 && !err && object->kind == kKindFileWrite) err = QV_FILE_ERROR;
    }
    if (object->ownsBuffer) std::free(object->buffer);
    std::free(object->codecState);
    std::free(object->trailer);
    std::free(object->format);
    std::free(object->name);
    std::free(object->fileTypeName);
    std::free(object);
    return err;
}

// ---- Samples ---------------------------------------------------------------

int AudioObjectReadSamples(AudioObject* object, int32_t* destination, int64_t count, int64_t* countRead)
{
    // countRead is cleared first, so it reads 0 on every early return.
    if (countRead) *countRead = 0;
    if (!object || !destination) return QV_NULL_POINTER;
    if (count == 0) return QV_SUCCESS;
    if (count < 0) return QV_OUT_OF_RANGE;
    if (object->kind == kKindCapture) return AudioObjectReadCapture(object, destination, count, countRead);
    if (object->kind != kKindMemoryRead && object->kind != kKindFileRead) return QV_CALLER_ERROR;
    if (!object->ops || !object->ops->readSamples) return QV_UNSUPPORTED_FORMAT;
    object->error = QV_SUCCESS;
    const int64_t n = object->ops->readSamples(object, destination, count);
    if (countRead) *countRead = n;
    const int err = object->error;
    // The format reader reports trouble through object->error. With stop-at-end on (readPastEnd
    // false, the default), any error is returned, even after part of the block arrived, and
    // countRead still gives that part. With it off, only an end of file that yielded no samples is
    // returned, and every other error is cleared. Example: asking for 4000 and getting 1200 before
    // the end returns QV_END_OF_FILE with countRead 1200 in the first case, and success in the
    // second.
    if (err && (!object->readPastEnd || (err == QV_END_OF_FILE && n == 0))) return err;
    object->error = QV_SUCCESS;
    return QV_SUCCESS;
}

int AudioObjectReadSample(AudioObject* object, int32_t* destination)
{
    int64_t n = 0;
    const int err = AudioObjectReadSamples(object, destination, 1, &n);
    if (err) return err;
    // Success with no sample read is still reported as QV_END_OF_FILE.
    return n == 1 ? QV_SUCCESS : QV_END_OF_FILE;
}

int AudioObjectWriteSamples(AudioObject* object, const int32_t* source, int64_t count,
                            int64_t* countWritten)
{
    if (countWritten) *countWritten = 0;
    if (!object || !source) return QV_NULL_POINTER;
    if (!isWritableKind(object)) return QV_CALLER_ERROR;
    if (count < 0) return QV_OUT_OF_RANGE;
    if (count == 0) return QV_SUCCESS;
    if (!object->ops || !object->ops->writeSamples) return QV_UNSUPPORTED_FORMAT;
    // Chunks after the data of a file being appended to make room for the new samples.
    if (const int err = detachTrailingChunks(object)) return object->error = err;
    object->error = QV_SUCCESS;
    const int64_t n = object->ops->writeSamples(object, source, count);
    if (countWritten) *countWritten = n;
    // A short write that the format left unreported becomes QV_FILE_ERROR. The return is the
    // object's stored error, so AudioObjectGetError can still read it afterwards.
    if (!object->error && n < count) object->error = QV_FILE_ERROR;
    return object->error;
}

int AudioObjectWriteSample(AudioObject* object, int32_t sample)
{
    return AudioObjectWriteSamples(object, &sample, 1, nullptr);
}

// ---- Position and length ----------------------------------------------------

int AudioObjectSeekFrame(AudioObject* object, int64_t frame)
{
    if (!object) return QV_NULL_POINTER;
    if (!isStreamKind(object)) return QV_CALLER_ERROR;
    const SoundFormat* fmt = object->format;
    if (object->fileType == kFileTypeMp3) {
        if (frame < 0 || fmt->rate <= 0) return object->error = QV_FAILURE;
        if (object->kind == kKindFileWrite) {
            // New MP3 frames only ever go after the last byte: the end is the one place.
            if (frame != AudioObjectGetFrameCount(object)) return object->error = QV_FAILURE;
            object->position = object->sampleCount;
            return object->error = QV_SUCCESS;
        }
        // MP3 readers are positioned by time: frame / rate seconds go to the decoder's seek.
        return object->error = mp3SeekTime(object, static_cast<double>(frame) / fmt->rate);
    }
    const int64_t frames = AudioObjectGetFrameCount(object);
    // The end frame itself is a valid target; one frame past it is not.
    if (frame < 0 || frame > frames) return object->error = QV_FAILURE;
    const int64_t sample = frame * fmt->channels;
    if (object->codecState) {
        const int err = auAdpcmSeek(object, sample);
        return object->error = err ? QV_FAILURE : QV_SUCCESS;
    }
    if (object->stream) {
        // Example: data at byte 44, stereo, 2 stored bytes per sample, frame 10 gives sample 20,
        // which is byte 84.
        const int64_t offset = object->dataStart + sample * storedSampleBytes(fmt->sampleSize);
        if (fseeko(object->stream, static_cast<off_t>(offset), SEEK_SET) != 0)
            return object->error = QV_FAILURE;
        object->lastIo = 3; // just positioned: either direction may follow
    }
    // Memory objects only move position, which counts samples rather than frames.
    object->position = sample;
    return QV_SUCCESS;
}

int AudioObjectSeekTime(AudioObject* object, double seconds)
{
    if (!object) return QV_NULL_POINTER;
    const double frame = seconds * object->format->rate;
    // 9.0e18 stays below the int64_t maximum of about 9.22e18, so the conversion cannot overflow,
    // and isfinite rejects NaN and infinity. The cast truncates: 1.5 s at 44100 Hz becomes frame
    // 66150.
    if (!std::isfinite(frame) || frame < 0 || frame > 9.0e18) return object->error = QV_FAILURE;
    return AudioObjectSeekFrame(object, static_cast<int64_t>(frame));
}

int64_t AudioObjectTellFrame(AudioObject* object)
{
    if (!object || object->format->channels < 1) return 0;
    // Integer division drops a partial frame: position 7 in stereo reads as frame 3.
    return object->position / object->format->channels;
}

double AudioObjectTellTime(AudioObject* object)
{
    if (!object || object->format->rate <= 0) return 0.0;
    return static_cast<double>(AudioObjectTellFrame(object)) / object->format->rate;
}

double AudioObjectGetDuration(const AudioObject* object)
{
    // !(rate > 0) also rejects a NaN rate, which rate <= 0 would let through. Example: 88200
    // stereo samples at 44100 Hz give 1.0 s.
    if (!object || object->format->channels < 1 || !(object->format->rate > 0)) return 0.0;
    return static_cast<double>(object->sampleCount) / object->format->channels / object->format->rate;
}

int64_t AudioObjectGetFrameCount(const AudioObject* object)
{
    if (!object || object->format->channels < 1) return 0;
    return object->sampleCount / object->format->channels;
}

int64_t AudioObjectGetSampleCount(const AudioObject* object) { return object ? object->sampleCount : 0; }

// ---- Getters and settings ---------------------------------------------------

const SoundFormat* AudioObjectGetFormat(const AudioObject* object) { return object ? object->format : nullptr; }
// With a null object the integer getters give -1 and the others 0 or null, except GetError, which
// reports QV_NULL_POINTER.
float AudioObjectGetRate(const AudioObject* object) { return object ? object->format->rate : 0.0f; }
int AudioObjectGetSampleSize(const AudioObject* object) { return object ? object->format->sampleSize : -1; }
int AudioObjectGetStyle(const AudioObject* object) { return object ? object->format->style : -1; }
int AudioObjectGetChannels(const AudioObject* object) { return object ? object->format->channels : -1; }
int AudioObjectGetError(const AudioObject* object) { return object ? object->error : QV_NULL_POINTER; }
void AudioObjectClearError(AudioObject* object)
{
    if (object) object->error = QV_SUCCESS;
}
const char* AudioObjectGetName(const AudioObject* object) { return object ? object->name : nullptr; }
int AudioObjectGetKind(const AudioObject* object) { return object ? object->kind : -1; }
int AudioObjectGetFileType(const AudioObject* object) { return object ? object->fileType : -1; }
const char* AudioObjectGetFileTypeName(const AudioObject* object)
{
    return object ? object->fileTypeName : nullptr;
}

void* AudioObjectGetBuffer(const AudioObject* object)
{
    // Only memory readers and writers expose a buffer; file objects give null.
    if (!object || (object->kind != kKindMemoryWrite && object->kind != kKindMemoryRead)) return nullptr;
    return object->buffer;
}

// The clone is a second view of the same buffer. newMemory receives the original's pointer, so the
// clone never owns or frees it, and that buffer must stay allocated while the clone is used.
int AudioObjectCloneMemory(const AudioObject* memory, AudioObject** clone)
{
    if (!memory || !clone) return QV_NULL_POINTER;
    *clone = nullptr;
    if (memory->kind != kKindMemoryWrite && memory->kind != kKindMemoryRead) return QV_CALLER_ERROR;
    AudioObject* copy = newMemory(memory->format, memory->buffer,
                                  memory->bufferCapacity / std::max(1, memory->format->channels), memory->kind);
    if (!copy) return QV_OUT_OF_MEMORY;
    if (copy->error) {
        const int err = copy->error;
        AudioObjectFree(copy);
        return err;
    }
    // Capacity and count are set exactly after construction, because dividing by channels can drop
    // a sample. For example, capacity 1025 with 2 channels rebuilds as 512 frames, or 1024
    // samples, and is then set back to 1025.
    copy->bufferCapacity = memory->bufferCapacity;
    copy->sampleCount = memory->sampleCount;
    *clone = copy;
    return QV_SUCCESS;
}

int AudioObjectSetFileType(AudioObject* object, int fileType)
{
    // Changes only the requested type, not the detected fileType, and returns the previous
    // request. A null object returns kFileTypeDetect.
    if (!object) return kFileTypeDetect;
    const int previous = object->requestedFileType;
    object->requestedFileType = static_cast<int16_t>(fileType);
    return previous;
}

// The copy functions call the destination's callback in preference to the source's, at every
// thousandth sample.
int AudioObjectSetProgressCallback(AudioObject* object, AudioProgressCallback callback, void* context)
{
    if (!object) return QV_NULL_POINTER;
    object->progressCallback = callback;
    object->progressContext = context;
    return QV_SUCCESS;
}

// Copy loops read this flag after each block, so a copy stops at the next block boundary.
int AudioObjectSetCancel(AudioObject* object, bool cancel)
{
    if (!object) return QV_NULL_POINTER;
    object->cancel = cancel;
    return QV_SUCCESS;
}

int AudioObjectSetChannelCopy(int mode, AudioObject* object)
{
    if (!object) return QV_NULL_POINTER;
    // Modes other than 1 and 2 are stored as 0.
    object->channelCopy = mode == 1 || mode == 2 ? mode : 0;
    return QV_SUCCESS;
}

int AudioObjectSetStopAtEnd(AudioObject* object, bool stopAtEnd)
{
    if (!object) return QV_NULL_POINTER;
    // Stored inverted: stopAtEnd true means readPastEnd false, which is the state of a fresh
    // object.
    object->readPastEnd = !stopAtEnd;
    return QV_SUCCESS;
}

int AudioObjectSetUserValue(AudioObject* object, int32_t value)
{
    // A null object gives QV_FAILURE here rather than QV_NULL_POINTER, as in
    // AudioObjectGetUserValue.
    if (!object) return QV_FAILURE;
    object->userValue = value;
    return QV_SUCCESS;
}

int AudioObjectGetUserValue(const AudioObject* object, int32_t* value)
{
    if (!object || !value) return QV_FAILURE;
    *value = object->userValue;
    return QV_SUCCESS;
}

int AudioObjectSetMonoSource(AudioObject* object, int monoSource)
{
    if (!object) return QV_NULL_POINTER;
    // Stored as given. Stereo-to-mono copies pass it to stereoToMonoFrames for each block.
    object->monoSource = monoSource;
    return QV_SUCCESS;
}
