/*
 * Records from a sound card through a ring of equal buffers. Open turns the process-wide buffering
 * setting and the device format into a buffer size. It allocates one contiguous area split into
 * per-buffer blocks, plus a staging area of the same total size wrapped as a memory-reader
 * AudioObject, and then opens the stream. Start prepares and queues every buffer. Each collect
 * services the stream, copies the completed buffers oldest first into the staging area, queues
 * them again and reports whether all were full. The capture AudioObject drives this cycle: a read
 * drains the staging block and then collects again. Calls run in the order open, start, collect
 * repeatedly, stop, close.
 */
#include "audioTranslate/captureDriver.h"

#include "audioTranslate/audioCapture.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Upper bound on the buffer count, applied when the setting is stored.
constexpr int kMaxCaptureBuffers = 80;

// Both settings are read only by CaptureDeviceOpen, so a change affects only devices opened
// afterwards; relaxed order suffices for two independent values.
std::atomic<float> captureSeconds{0.25f};
std::atomic<int> captureCount{16};

} // namespace

// One open capture device. The record owns its stream and both byte areas. It also owns block, a
// raw pointer that is released by hand with AudioObjectFree because the struct has no destructor.
struct CaptureDevice {
    SoundDeviceFormat deviceFormat;
    std::unique_ptr<SoundCaptureStream> stream;
    bool setUp = false;
    bool open = false;
    bool running = false;
    uint32_t bufferBytes = 0;
    int count = 0;
    std::unique_ptr<SoundBuffer[]> buffers;
    std::vector<uint8_t> data; // count x bufferBytes, one block per buffer
    // Number of buffers handed to the stream; after a successful start it equals count and is the
    // ring's modulus.
    int queued = 0;
    // Ring index of the oldest buffer not yet taken by a collect.
    int collectIndex = 0;
    int lastTaken = 0;
    bool overrun = false; // a block from full buffers is being read; 13 follows it
    // The block handed to the reader, reused at every collect.
    std::vector<uint8_t> blockBytes;
    AudioObject* block = nullptr;
};

void CaptureSetBuffering(float seconds, int count)
{
    captureSeconds.store(seconds, std::memory_order_relaxed);
    // Only the upper bound is applied here; a count below 1 is stored as given and then refused by
    // CaptureDeviceOpen.
    captureCount.store(std::min(count, kMaxCaptureBuffers), std::memory_order_relaxed);
}

void CaptureGetBuffering(float* seconds, int* count)
{
    if (seconds) *seconds = captureSeconds.load(std::memory_order_relaxed);
    if (count) *count = captureCount.load(std::memory_order_relaxed);
}

bool CaptureDeviceFormatFor(const SoundFormat* format, SoundDeviceFormat* device)
{
    // The sample size is limited to 1–4 bytes, because the device width is 8 × sampleSize bits.
    // The rate test is written negated so that a NaN rate fails it too.
    if (!format || format->sampleSize < 1 || format->sampleSize > 4 || format->channels < 1 ||
        !(format->rate >= 1.0f && format->rate <= 768000.0f))
        return false;
    int encoding;
    switch (format->style) {
    case kStyleUnsigned:
    case kStyleSigned:
    // All three PCM styles map to the same device encoding; the sign convention of the captured
    // bytes is fixed later, when the staging block's format is set.
    case kStyleUnspecified: encoding = kSoundEncodingPcm; break;
    case kStyleULaw: encoding = kSoundEncodingULaw; break;
    case kStyleALaw: encoding = kSoundEncodingALaw; break;
    default: return false;
    }
    *device = makeSoundDeviceFormat(encoding, format->channels, static_cast<int>(format->rate),
                                    8 * format->sampleSize);
    return true;
}

int CaptureDeviceOpen(CaptureDevice** out, SoundSystem* sound, const SoundFormat* format,
                      float minSeconds, int device)
{
    if (!out) return QV_NULL_POINTER;
    *out = nullptr;
    if (!sound || !format) return QV_NULL_POINTER;
    SoundDeviceFormat wf;
    if (!CaptureDeviceFormatFor(format, &wf)) return QV_CALLER_ERROR;

    float seconds;
    int count;
    CaptureGetBuffering(&seconds, &count);
    const int64_t bytesPerSecond = wf.bytesPerSecond;
    // With 176400 bytes per second, 0.25 s gives 44100 bytes. Rounding down to a multiple of 128
    // gives 44032, and with a blockAlign of 4 that stays 44032. Sixteen such buffers hold 704512
    // bytes, about 3.99 s, which is then compared with minSeconds.
    int64_t bytes = static_cast<int64_t>(static_cast<double>(bytesPerSecond) * seconds);
    bytes -= bytes % 128;
    // A device buffer holds whole frames; every usual format already does at 128.
    bytes -= bytes % wf.blockAlign;
    // A buffer that rounds to zero bytes, one above INT32_MAX / 2, or a ring whose total duration
    // falls short of minSeconds is refused before the card is touched.
    if (count < 1 || bytes <= 0 || bytes > INT32_MAX / 2 ||
        static_cast<double>(bytes) * count / static_cast<double>(bytesPerSecond) < minSeconds)
        return QV_CALLER_ERROR;

    // The format is checked with the card before anything is allocated, so a refusal costs no
    // memory.
    switch (sound->queryFormat(kSoundCapture, device, wf, kSoundOpenDirect)) {
    case kSoundOk: break;
    case kSoundNoDriver: return QV_CALLER_ERROR;
    case kSoundNoMemory: return QV_OUT_OF_MEMORY;
    case kSoundBadFormat: return QV_FORMAT_NOT_SUPPORTED_BY_DEVICE;
    default: return QV_FAILURE;
    }

    auto record = std::unique_ptr<CaptureDevice>(new (std::nothrow) CaptureDevice);
    if (!record) return QV_OUT_OF_MEMORY;
    record->deviceFormat = wf;
    record->bufferBytes = static_cast<uint32_t>(bytes);
    record->count = count;
    // The vector assignments can throw bad_alloc; on this or any later early return, the
    // unique_ptr deletes the partly built record.
    try {
        record->buffers.reset(new SoundBuffer[static_cast<size_t>(count)]);
        record->data.assign(static_cast<size_t>(bytes) * static_cast<size_t>(count), 0);
        record->blockBytes.assign(record->data.size(), 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    // Each SoundBuffer points at its own bufferBytes-long slice of data, at offset i ×
    // bufferBytes.
    for (int i = 0; i < count; ++i) {
        record->buffers[i].data = record->data.data() + static_cast<size_t>(i) * record->bufferBytes;
        record->buffers[i].length = record->bufferBytes;
    }
    // The block reads back what the card delivered: 8-bit PCM is unsigned on a card,
    // wider PCM signed, whatever style the caller asked for.
    SoundFormat blockFormat = *format;
    if (wf.encoding == kSoundEncodingPcm)
        blockFormat.style = format->sampleSize == 1 ? kStyleUnsigned : kStyleSigned;
    // The reader spans the whole staging area, which can hold every buffer of the ring at once.
    const int64_t frames = static_cast<int64_t>(record->blockBytes.size()) / wf.blockAlign;
    record->block = AudioObjectNewMemoryReader(&blockFormat, record->blockBytes.data(), frames);
    if (!record->block || AudioObjectGetError(record->block)) {
        AudioObjectFree(record->block);
        return QV_OUT_OF_MEMORY;
    }
    // The block starts empty; each collect sets its real sample count.
    record->block->sampleCount = 0;
    record->setUp = true;

    if (sound->openCapture(device, wf, kSoundOpenDirect, &record->stream) != kSoundOk) {
        // The record itself is deleted by the unique_ptr, but block has to be freed here.
        AudioObjectFree(record->block);
        return QV_HARDWARE_ERROR;
    }
    record->open = true;
    *out = record.release();
    return QV_SUCCESS;
}

int CaptureDeviceStart(CaptureDevice* record)
{
    if (!record || !record->setUp || !record->open || record->running) return QV_CALLER_ERROR;
    // The ring restarts at buffer 0, and flags are cleared so that done() reads false until the
    // card fills each buffer.
    record->collectIndex = 0;
    record->queued = 0;
    for (int i = 0; i < record->count; ++i) {
        SoundBuffer& b = record->buffers[i];
        b.recorded = 0;
        b.user = 0;
        b.flags.store(0, std::memory_order_relaxed);
        if (record->stream->prepare(&b) != kSoundOk || record->stream->add(&b) != kSoundOk) {
            record->stream->reset();
            return QV_FILE_ERROR;
        }
        ++record->queued;
    }
    if (record->stream->start() != kSoundOk) {
        record->stream->reset();
        return QV_HARDWARE_ERROR;
    }
    record->running = true;
    return QV_SUCCESS;
}

int CaptureDeviceCollect(CaptureDevice* record, AudioObject** block, bool* allFull)
{
    if (!record || !block || !allFull) return QV_NULL_POINTER;
    *block = nullptr;
    *allFull = false;
    if (!record->open || record->queued == 0) return QV_CALLER_ERROR;
    // Servicing the stream first lets buffers the card has just finished count as done in the
    // checks below.
    if (record->stream->service() == kSoundNoDriver) return QV_HARDWARE_ERROR;

    int done = 0;
    // Every queued buffer being done means the card had nowhere left to write, so audio arriving
    // since then was lost.
    for (int i = 0; i < record->queued; ++i) done += record->buffers[i].done();
    *allFull = done == record->queued;

    AudioObject* out = record->block;
    out->position = 0;
    out->sampleCount = 0;
    out->error = QV_SUCCESS;
    const int sampleBytes = record->deviceFormat.bitsPerSample / 8;
    size_t filled = 0;
    int taken = 0;
    // Buffers complete in queue order, so the walk stops at the first one still filling.
    for (int i = 0; i < record->queued; ++i) {
        SoundBuffer& b = record->buffers[(record->collectIndex + i) % record->queued];
        if (!b.done()) break;
        // Stops before overrunning the staging area; the buffer stays done and is taken by the
        // next collect.
        if (filled + b.recorded > record->blockBytes.size()) break;
        record->stream->unprepare(&b);
        std::memcpy(record->blockBytes.data() + filled, b.data, b.recorded);
        filled += b.recorded;
        b.flags.store(0, std::memory_order_relaxed);
        if (record->stream->prepare(&b) != kSoundOk || record->stream->add(&b) != kSoundOk) {
            // collectIndex is left unchanged and *block stays null.
            record->lastTaken = 0;
            return QV_FILE_ERROR;
        }
        ++taken;
    }
    record->collectIndex = (record->collectIndex + taken) % record->queued;
    record->lastTaken = taken;
    // A trailing partial frame is dropped. For 44032 bytes of 16-bit stereo, 4 bytes per frame
    // gives 11008 frames, which is 22016 samples.
    const int64_t frames = static_cast<int64_t>(filled) / (sampleBytes * record->deviceFormat.channels);
    out->sampleCount = frames * record->deviceFormat.channels;
    out->lastCaptureBuffers = taken;
    *block = out;
    return QV_SUCCESS;
}

int CaptureDeviceLastBuffers(const CaptureDevice* record)
{
    return record ? record->lastTaken : 0;
}

int CaptureDeviceStop(CaptureDevice* record)
{
    // running is cleared before the device calls, so a failed stop is not retried by close. Every
    // buffer is unprepared whatever the result.
    if (!record || !record->running) return QV_CALLER_ERROR;
    if (!record->setUp || !record->open) return QV_INTERNAL_ERROR;
    record->running = false;
    int err = QV_SUCCESS;
    if (record->stream->reset() != kSoundOk || record->stream->stop() != kSoundOk)
        err = QV_FILE_ERROR;
    for (int i = 0; i < record->count; ++i) record->stream->unprepare(&record->buffers[i]);
    return err;
}

int CaptureDeviceClose(CaptureDevice* record)
{
    if (!record) return QV_SUCCESS;
    int err = QV_SUCCESS;
    if (record->running) CaptureDeviceStop(record);
    if (record->open) {
        SoundResult r = record->stream->close();
        // A stream still busy is reset once and closed again. The record is freed whatever the
        // outcome.
        if (r == kSoundStillPlaying) {
            record->stream->reset();
            r = record->stream->close();
        }
        if (r != kSoundOk) err = QV_FILE_ERROR;
    }
    record->stream.reset();
    AudioObjectFree(record->block);
    delete record;
    return err;
}

uint32_t CaptureDeviceBufferBytes(const CaptureDevice* record)
{
    return record ? record->bufferBytes : 0;
}

int CaptureDeviceBufferCount(const CaptureDevice* record)
{
    return record ? record->count : 0;
}

// ---- The capture kind of AudioObject ----------------------------------------------

AudioObject* AudioObjectNewCapture(const SoundFormat* format, int device, SoundSystem* sound)
{
    // calloc zeroes every field. Only an allocation failure of the object itself returns null;
    // other failures come back as an object whose error is set and whose valid is false.
    auto* object = static_cast<AudioObject*>(std::calloc(1, sizeof(AudioObject)));
    if (!object) return nullptr;
    object->kind = kKindCapture;
    object->requestedFileType = object->fileType = kFileTypeDetect;
    if (!format || !sound) {
        object->error = QV_CALLER_ERROR;
        return object;
    }
    object->format = static_cast<SoundFormat*>(std::malloc(sizeof(SoundFormat)));
    if (!object->format) {
        object->error = QV_OUT_OF_MEMORY;
        return object;
    }
    *object->format = *format;
    CaptureDevice* record = nullptr;
    // The device is opened here, before any start, with the library's minimum buffering.
    object->error = CaptureDeviceOpen(&record, sound, format, kCaptureMinimumSeconds, device);
    object->device = record;
    object->valid = object->error == QV_SUCCESS;
    return object;
}

int AudioObjectStartCapture(AudioObject* object)
{
    if (!object || object->kind != kKindCapture || !object->device || object->deviceRunning)
        return QV_CALLER_ERROR;
    auto* record = static_cast<CaptureDevice*>(object->device);
    const int err = CaptureDeviceStart(record);
    if (err) return err;
    // A stale overrun or pending block from an earlier run must not leak into the new one.
    record->overrun = false;
    object->pending = nullptr;
    object->deviceRunning = true;
    return QV_SUCCESS;
}

int AudioObjectStopDevice(AudioObject* object)
{
    if (!object || object->kind != kKindCapture || !object->device || !object->deviceRunning)
        return QV_CALLER_ERROR;
    object->pending = nullptr; // the block belongs to the driver
    object->deviceRunning = false;
    return CaptureDeviceStop(static_cast<CaptureDevice*>(object->device));
}

int AudioObjectReadCapture(AudioObject* object, int32_t* destination, int64_t count,
                           int64_t* countRead)
{
    if (countRead) *countRead = 0;
    if (!object || !destination) return QV_NULL_POINTER;
    if (object->kind != kKindCapture || !object->device) return QV_CALLER_ERROR;
    if (count == 0) return QV_SUCCESS;
    if (count < 0) return QV_OUT_OF_RANGE;
    auto* record = static_cast<CaptureDevice*>(object->device);
    // A new block is collected only once the previous one is drained; the overrun flag set at that
    // collect is reported here, after the block it came with has been read.
    if (!object->pending) {
        if (record->overrun) {
            // Every buffer was full: the samples after the block just read are lost.
            record->overrun = false;
            object->error = QV_DROPPED_SAMPLES;
            return QV_DROPPED_SAMPLES;
        }
        AudioObject* block = nullptr;
        bool allFull = false;
        const int err = CaptureDeviceCollect(record, &block, &allFull);
        object->lastCaptureBuffers = CaptureDeviceLastBuffers(record);
        if (err) {
            object->error = err;
            return err;
        }
        // For example, a collect returning 22016 samples read 4096 at a time gives five full
        // reads. The sixth read returns 1536, which clears pending, so the read after that sees
        // the overrun or collects again.
        record->overrun = allFull;
        // No buffer finished since the last poll: countRead stays 0 and pending stays null, so the
        // next call polls again.
        if (block->sampleCount == 0) return QV_SUCCESS; // nothing completed yet
        object->pending = block;
    }
    int64_t n = 0;
    AudioObjectReadSamples(object->pending, destination, count, &n);
    if (countRead) *countRead = n;
    if (n < count) object->pending = nullptr; // drained: the next read polls the card
    return QV_SUCCESS;
}

void AudioObjectReleaseCapture(AudioObject* object)
{
    if (!object || object->kind != kKindCapture) return;
    object->pending = nullptr;
    object->deviceRunning = false;
    // Closing also stops a running device, so release needs no separate stop.
    CaptureDeviceClose(static_cast<CaptureDevice*>(object->device));
    object->device = nullptr;
}
