/*
 * Plays an AudioObject through a sound-system playback stream with a ring of device buffers carved
 * from one allocation. PlaybackDeviceOpen sizes the buffers from the process-wide millisecond
 * setting and opens the stream; PlaybackDevicePlay seeks the source and queues the first
 * startCount buffers; PlaybackDevicePump, called repeatedly, refills at most one finished buffer
 * per call. Each fill reads source samples into work, may pass them through the process hook into
 * hooked, converts them for the device and carries over hook output that does not fit. When
 * reading is done and every queued buffer has played, Pump reports the end.
 */
#include "audioTranslate/playbackDriver.h"

#include "audioTranslate/captureDriver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kPlaybackBuffers = 16;

// Process-wide settings: bufferMs is read only when a device opens, startBuffers each time Play
// queues on a stopped device.
std::atomic<int> bufferMs{250};
std::atomic<int> startBuffers{16};

} // namespace

struct PlaybackDevice {
    SoundFormat format;        // the stream's format (3-byte samples kept as 3)
    SoundDeviceFormat deviceFormat;
    bool threeByte = false;
    const SteadyClock* clock = nullptr;
    std::unique_ptr<SoundPlaybackStream> stream;
    bool open = false;
    bool started = false;

    SoundBuffer buffers[kPlaybackBuffers];
    std::vector<uint8_t> data;
    // Bytes in each device buffer, four times the base size computed at open.
    uint32_t deviceBytes = 0;
    // Buffers in rotation; Play and Pump look only at the first startCount.
    int startCount = 2;
    // Receives source samples; its size, base bytes / device sample bytes, bounds every read.
    std::vector<int32_t> work;
    std::vector<int32_t> hooked; // the hook's room: five times the work buffer at least
    int64_t carryOffset = 0;     // hook output that did not fit one device buffer
    int64_t carryCount = 0;

    AudioObject* source = nullptr;
    // Source samples (all channels) to read for the requested span; played counts those read so
    // far, before any hook changes their number.
    int64_t toPlay = 0;
    int64_t played = 0;
    // Copied from the source's readPastEnd: playback then never ends by length or elapsed time.
    bool keepOpen = false;
    // readDone: enough source samples read; ending: that and no carried hook output, so no more
    // buffers will be filled.
    bool readDone = false;
    bool ending = false;
    bool endReported = false;
    // Clock time playback began, used with durationMs to end by elapsed time when fills come up
    // empty; startUnknown defers taking it.
    int64_t startMs = 0;
    bool startUnknown = false;
    int64_t durationMs = 0;

    PlaybackEndHook endHook = nullptr;
    void* caller = nullptr;
    PlaybackProcessHook processHook = nullptr;
    void* processContext = nullptr;
};

void PlaybackSetBufferMs(int milliseconds) { bufferMs.store(milliseconds, std::memory_order_relaxed); }
int PlaybackGetBufferMs() { return bufferMs.load(std::memory_order_relaxed); }
// Clamped to the buffer array: 1 becomes 2, 40 becomes 16.
void PlaybackSetStartBuffers(int count)
{
    startBuffers.store(std::clamp(count, 2, kPlaybackBuffers), std::memory_order_relaxed);
}
int PlaybackGetStartBuffers() { return startBuffers.load(std::memory_order_relaxed); }

int PlaybackDeviceOpen(PlaybackDevice** out, SoundSystem* sound, const SoundFormat* format,
                       PlaybackEndHook endHook, void* caller, int device)
{
    if (!out) return QV_NULL_POINTER;
    *out = nullptr;
    if (!sound || !format) return QV_NULL_POINTER;
    SoundFormat asPlayed = *format;
    const bool threeByte = format->sampleSize == 3;
    if (threeByte) asPlayed.sampleSize = 2;
    SoundDeviceFormat wf;
    if (!CaptureDeviceFormatFor(&asPlayed, &wf)) return QV_CALLER_ERROR;

    const int sampleBytes = wf.bitsPerSample / 8;
    // Base bytes per buffer period, rounded down to multiples of 128 and of blockAlign: 176400
    // bytes per second with blockAlign 4 at 250 ms gives 44100, then 44032; buffers are then
    // 176128 bytes and work holds 22016 16-bit samples.
    int64_t base = static_cast<int64_t>(wf.bytesPerSecond * (PlaybackGetBufferMs() * 0.001));
    base -= base % 128;
    base -= base % wf.blockAlign;
    if (base <= 0 || base > INT32_MAX / 8) return QV_CALLER_ERROR;

    // The format is checked before anything is allocated; no driver and a bad format both count as
    // a caller error.
    switch (sound->queryFormat(kSoundPlayback, device, wf, kSoundOpenDirect)) {
    case kSoundOk: break;
    case kSoundNoDriver:
    case kSoundBadFormat: return QV_CALLER_ERROR;
    case kSoundNoMemory: return QV_OUT_OF_MEMORY;
    default: return QV_FAILURE;
    }

    // Owned by the unique_ptr until the end, so every failure below frees the record along with
    // any stream it holds.
    auto record = std::unique_ptr<PlaybackDevice>(new (std::nothrow) PlaybackDevice);
    if (!record) return QV_OUT_OF_MEMORY;
    record->format = *format;
    record->deviceFormat = wf;
    record->threeByte = threeByte;
    record->clock = &sound->clock();
    record->deviceBytes = static_cast<uint32_t>(4 * base);
    const size_t workSamples = static_cast<size_t>(base / sampleBytes);
    try {
        record->data.assign(static_cast<size_t>(record->deviceBytes) * kPlaybackBuffers, 0);
        record->work.assign(workSamples, 0);
        record->hooked.assign(5 * workSamples, 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    for (int i = 0; i < kPlaybackBuffers; ++i) {
        record->buffers[i].data = record->data.data() + static_cast<size_t>(i) * record->deviceBytes;
        record->buffers[i].length = record->deviceBytes;
    }
    record->endHook = endHook;
    record->caller = caller;
    if (sound->openPlayback(device, wf, kSoundOpenDirect, &record->stream) != kSoundOk)
        return QV_FILE_ERROR;
    record->open = true;
    *out = record.release();
    return QV_SUCCESS;
}

int PlaybackDeviceSetProcessHook(PlaybackDevice* record, PlaybackProcessHook hook, void* context)
{
    if (!record) return QV_NULL_POINTER;
    record->processHook = hook;
    record->processContext = context;
    return QV_SUCCESS;
}

// The work buffer size; reads take at most half of it, so no hook call gets more input.
int64_t PlaybackDeviceHookInputSamples(const PlaybackDevice* record)
{
    return record ? static_cast<int64_t>(record->work.size()) : 0;
}

int PlaybackDeviceReserveHookRoom(PlaybackDevice* record, int64_t samples)
{
    if (!record) return QV_NULL_POINTER;
    // Only grows; a request within the current size succeeds unchanged.
    if (samples <= static_cast<int64_t>(record->hooked.size())) return QV_SUCCESS;
    try {
        record->hooked.assign(static_cast<size_t>(samples), 0);
    } catch (const std::bad_alloc&) {
        return QV_OUT_OF_MEMORY;
    }
    return QV_SUCCESS;
}

namespace {

void reportEnd(PlaybackDevice* r)
{
    if (r->endHook && !r->endReported) {
        r->endReported = true;
        r->endHook(r, QV_END_OF_FILE, r->caller);
    }
}

void releaseAll(PlaybackDevice* r)
{
    // Used after a failed write: the stream is reset, every buffer unprepared and started cleared,
    // so the next Play queues from scratch.
    r->stream->reset();
    for (SoundBuffer& b : r->buffers) {
        r->stream->unprepare(&b);
        b.flags.store(0, std::memory_order_relaxed);
    }
    r->started = false;
}

// Fills `b` with the next samples: first any hook output left over, else `readCount`
// samples read from the source. `*produced` is the samples placed in the buffer (0 when
// the source had nothing). A read error other than 12, or a hook error, is returned.
int fill(PlaybackDevice* r, SoundBuffer& b, int64_t readCount, int64_t* produced)
{
    *produced = 0;
    const int channels = std::max(1, r->format.channels);
    // At most a quarter of the device buffer in samples, and whole frames that fit.
    int64_t limit = std::min<int64_t>(r->deviceBytes / 4, r->deviceBytes / (r->deviceFormat.bitsPerSample / 8));
    limit -= limit % channels;
    const int32_t* samples = nullptr;
    int64_t count = 0;
    if (r->carryCount > 0) {
        samples = r->hooked.data() + r->carryOffset;
        count = r->carryCount;
    } else {
        int64_t got = 0;
        const int err = AudioObjectReadSamples(r->source, r->work.data(), readCount, &got);
        // End of file only means fewer samples; got 0 leaves produced 0, which callers take as
        // nothing more to play.
        if (err && err != QV_END_OF_FILE) return err;
        if (got <= 0) return QV_SUCCESS;
        // The source's own samples count towards the length asked for, whatever
        // length the hook makes of them (slowed playback lengthens them).
        r->played += got;
        samples = r->work.data();
        count = got;
        if (r->processHook) {
            // The hook works on a copy in hooked; its count is clamped to its capacity and the
            // room, then cut to whole frames, e.g. 10001 stereo samples become 10000.
            std::copy(r->work.begin(), r->work.begin() + got, r->hooked.begin());
            PlaybackHookResult result{got, static_cast<int64_t>(r->hooked.size())};
            if (const int err = r->processHook(r->processContext, r->source, r->hooked.data(), got, &result)) return err;
            count = std::clamp<int64_t>(result.count, 0, result.capacity);
            count = std::min<int64_t>(count, static_cast<int64_t>(r->hooked.size()));
            count -= count % channels;
            samples = r->hooked.data();
            r->carryOffset = 0;
        }
    }
    const int64_t n = std::min(count, limit);
    if (n > 0)
        AudioObjectConvertToDevice(&r->format, r->source->channelCopy, r->threeByte, samples, n, b.data);
    // Hook output not placed stays for the next fills, which take it before reading again: 100000
    // samples with a limit of 44032 leave 55968.
    if (samples != r->work.data()) {
        r->carryOffset += n;
        r->carryCount = count - n;
    }
    b.length = static_cast<uint32_t>(r->deviceFormat.bitsPerSample * n / 8);
    *produced = n;
    // With keepOpen the read never counts as done, so playback goes on while the source delivers.
    if (r->played >= r->toPlay && !r->keepOpen) r->readDone = true;
    r->ending = r->readDone && r->carryCount == 0;
    return QV_SUCCESS;
}

} // namespace

int PlaybackDevicePlay(PlaybackDevice* r, AudioObject* source, int64_t* queued,
                       double startSeconds, double durationSeconds)
{
    if (queued) *queued = 0;
    if (!r || !source) return QV_NULL_POINTER;
    if (!r->open) return QV_CALLER_ERROR;
    const double length = AudioObjectGetDuration(source);
    // Start is clamped into the source and duration to what remains after it; toPlay is in
    // samples, e.g. 2 s at 44100 Hz stereo is 176400.
    const double start = std::clamp(startSeconds, 0.0, length);
    const double duration = std::clamp(durationSeconds, 0.0, length - start);
    r->source = source;
    r->durationMs = static_cast<int64_t>(duration * 1000.0);
    r->toPlay = static_cast<int64_t>(static_cast<double>(r->format.rate) * r->format.channels * duration);
    r->played = 0;
    r->ending = r->readDone = r->endReported = false;
    r->carryCount = r->carryOffset = 0;
    r->keepOpen = source->readPastEnd;
    AudioObjectSeekTime(source, start);

    // Nothing to play: the end is reported at once.
    if (r->toPlay <= 0) {
        r->ending = true;
        reportEnd(r);
        return QV_SUCCESS;
    }
    // Buffers are already queued: the new source continues through Pump, and startUnknown makes
    // Pump take the clock time on its first empty fill.
    if (r->started) {
        r->ending = false;
        r->startUnknown = true;
        return PlaybackDevicePump(r, queued);
    }

    r->startCount = PlaybackGetStartBuffers();
    int prepared = 0;
    int64_t total = 0;
    for (int i = 0; i < r->startCount; ++i) {
        SoundBuffer& b = r->buffers[i];
        b.length = r->deviceBytes;
        int64_t n = 0;
        // The first fills read half the work buffer each; an empty source or a fill that ends the
        // read stops queuing early.
        if (const int err = fill(r, b, static_cast<int64_t>(r->work.size() / 2), &n)) return err;
        if (n == 0) {
            r->ending = true;
            break;
        }
        if (r->stream->prepare(&b) != kSoundOk) break;
        total += n;
        ++prepared;
        if (r->ending) break;
    }
    // All buffers are prepared before any is written, so the start time is taken just before
    // queuing.
    r->startMs = r->clock->nowMs();
    r->startUnknown = false;
    for (int i = 0; i < prepared; ++i)
        if (r->stream->write(&r->buffers[i]) != kSoundOk) {
            releaseAll(r);
            return QV_FILE_ERROR;
        }
    r->started = true;
    if (queued) *queued = total;
    return QV_SUCCESS;
}

int PlaybackDevicePlayAll(PlaybackDevice* record, AudioObject* source, int64_t* queued)
{
    if (!source) return QV_NULL_POINTER;
    return PlaybackDevicePlay(record, source, queued, 0.0, AudioObjectGetDuration(source));
}

int PlaybackDevicePump(PlaybackDevice* r, int64_t* queued)
{
    if (queued) *queued = 0;
    if (!r) return QV_NULL_POINTER;
    if (!r->open || !r->source) return QV_CALLER_ERROR;
    if (r->stream->service() == kSoundNoDriver) return QV_HARDWARE_ERROR;

    if (r->ending) {
        // Every queued buffer must have played, the first as much as the others, or
        // whoever stops on the end hook cuts the tail.
        for (int i = 0; i < r->startCount; ++i)
            if (r->buffers[i].prepared() && !r->buffers[i].done()) return QV_SUCCESS;
        if (r->endHook) {
            reportEnd(r);
            return QV_SUCCESS;
        }
        // Without an end hook the end is returned on each call, unless keepOpen.
        return r->keepOpen ? QV_SUCCESS : QV_END_OF_FILE;
    }

    SoundBuffer* free = nullptr;
    // Finished buffers are unprepared and emptied; the first of them is refilled.
    for (int i = 0; i < r->startCount; ++i) {
        SoundBuffer& b = r->buffers[i];
        if (!b.done()) continue;
        if (b.prepared()) {
            r->stream->unprepare(&b);
            b.length = 0;
        }
        if (!free) free = &b;
    }
    if (!free) return QV_SUCCESS;

    free->length = r->deviceBytes;
    int64_t n = 0;
    // About half the work buffer, rounded down to a multiple of 128 samples: 22016 gives 11008.
    if (const int err = fill(r, *free, static_cast<int64_t>(r->work.size() / 256) * 128, &n)) return err;
    if (n == 0) {
        const int64_t now = r->clock->nowMs();
        if (r->startUnknown) {
            r->startMs = now;
            r->startUnknown = false;
        }
        // Nothing came from the source: the end is declared once durationMs has passed since
        // startMs, unless keepOpen.
        if (now - r->startMs >= r->durationMs && !r->keepOpen) r->ending = true;
        return QV_SUCCESS;
    }
    if (r->stream->prepare(free) != kSoundOk || r->stream->write(free) != kSoundOk) {
        releaseAll(r);
        return QV_FILE_ERROR;
    }
    if (queued) *queued = n;
    r->started = true;
    return QV_SUCCESS;
}

int PlaybackDeviceStop(PlaybackDevice* r)
{
    if (!r) return QV_NULL_POINTER;
    if (!r->open) return QV_INTERNAL_ERROR;
    // Clearing started makes the next Play queue from scratch; the source is kept.
    const SoundResult result = r->stream->reset();
    r->started = false;
    return result == kSoundOk ? QV_SUCCESS : QV_HARDWARE_ERROR;
}

int PlaybackDeviceClose(PlaybackDevice* r)
{
    if (!r) return QV_SUCCESS;
    int err = QV_SUCCESS;
    if (r->open) {
        SoundResult result = r->stream->close();
        // A stream still playing is reset and closed again; buffers are unprepared after the
        // close.
        if (result == kSoundStillPlaying) {
            r->stream->reset();
            result = r->stream->close();
        }
        if (result != kSoundOk) err = QV_HARDWARE_ERROR;
        for (SoundBuffer& b : r->buffers) r->stream->unprepare(&b);
    }
    r->stream.reset();
    delete r;
    return err;
}

uint32_t PlaybackDeviceBufferBytes(const PlaybackDevice* record)
{
    return record ? record->deviceBytes : 0;
}
