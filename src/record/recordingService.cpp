// The service loop of CAudioObjectRecord, run by the recording thread: capture chunks
// are metered, optionally passed through the voice boost chain, converted to the file's
// channels and rate and appended to the file; the file is flushed on request and at
// every disk update.

#include "record/audioObjectRecord.h"

#include "audioTranslate/channelMix.h"
#include "audioTranslate/resample.h"
#include "record/voiceBoostChain.h"
#include "utils/diagLog.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

/// Keeps the first failure of a take for StopRecording, which must then bring the
/// header in line with what reached the disk. Recording thread (and the stop).
int noteWriteError(std::atomic<int>& first, int err)
{
    int none = 0;
    if (err) first.compare_exchange_strong(none, err, std::memory_order_acq_rel);
    return err;
}

} // namespace

void CAudioObjectRecord::releaseChunkState()
{
    if (chain) chain->release();
    resampleStateFree(resampler);
    resampler = nullptr;
    AudioObjectFree(chunkSource);
    chunkSource = nullptr;
}

int CAudioObjectRecord::prepareFirstChunk()
{
    releaseChunkState();
    firstChunk.store(false, std::memory_order_release);

    const int64_t chunkFrames = kChunkSamples / std::max(1, captureChannels);
    if (!chunk) chunk.reset(new (std::nothrow) int32_t[kChunkSamples]);
    SoundFormat captureFormat;
    SoundFormatSet(&captureFormat, captureRate, 4, kStyleSigned, captureChannels);
    chunkSource = AudioObjectNewMemoryReader(&captureFormat, chunk.get(), chunkFrames);
    if (!chunk || !chunkSource || AudioObjectGetError(chunkSource)) return QV_OUT_OF_MEMORY;

    // The chain delivers in the capture rate and channels, so that one conversion
    // path below serves recordings with and without it.
    int64_t need = static_cast<int64_t>(kChunkSamples) * std::max(1, fileChannels) / std::max(1, captureChannels) +
                   kChunkSamples;
    if (voiceBoostOn) {
        if (!chain) chain = std::make_unique<CVoiceBoostChain>(voiceBoostSettings, VoiceBoostUse::Processing);
        chain->setReferenceRate(captureRate);
        chain->setOutputChannels(captureChannels == 1 ? 1 : 2);
        chain->markForReinit();
        need = std::max(need, chain->outputBound(kChunkSamples, captureRate, captureChannels) * 2);
    }
    if (need > workCapacity) {
        work.reset(new (std::nothrow) int32_t[static_cast<size_t>(need)]);
        workCapacity = work ? need : 0;
        if (!work) return QV_OUT_OF_MEMORY;
    }
    if (fileRate != captureRate) {
        if (const int err = resampleStateNew(captureRate, fileRate, fileChannels, 1.0, 1.0, 1.0, &resampler))
            return err;
        const int64_t bound = resampleOutputBound(resampler, need);
        if (bound > resampledCapacity) {
            resampled.reset(new (std::nothrow) int32_t[static_cast<size_t>(bound)]);
            resampledCapacity = resampled ? bound : 0;
            if (!resampled) return QV_OUT_OF_MEMORY;
        }
    }
    return 0;
}

void CAudioObjectRecord::meter(const int32_t* samples, int64_t count)
{
    const int channels = std::max(1, captureChannels);
    const int64_t frames = count / channels;
    if (frames == 0) return;
    const int shift = captureWidth == 1 ? 24 : 16;
    for (int c = 0; c < std::min(channels, 2); ++c) {
        int32_t peak = 0;
        double squares = 0;
        for (int64_t f = 0; f < frames; ++f) {
            const int32_t v = samples[f * channels + c] >> shift;
            peak = std::max(peak, std::abs(v));
            squares += static_cast<double>(v) * v;
        }
        int level = rmsMetering ? static_cast<int>(std::sqrt(squares / static_cast<double>(frames))) : peak;
        if (level > 0) --level;
        levels[c].store(level, std::memory_order_relaxed);
    }
}

int CAudioObjectRecord::writeFileSamples(const int32_t* samples, int64_t count)
{
    if (count <= 0) return 0;
    int64_t written = 0;
    int err = AudioObjectWriteSamples(fileStream, samples, count, &written);
    if (!err && written != count) err = QV_FILE_ERROR;
    return noteWriteError(takeWriteError, err);
}

int CAudioObjectRecord::processChunk(int32_t* samples, int64_t count)
{
    int inChannels = std::max(1, captureChannels);
    const int32_t* data = samples;
    if (voiceBoostOn && chain) {
        std::copy(samples, samples + count, work.get());
        int64_t produced = 0;
        // The chain takes its input gain stage itself; only the capture format is given.
        const int err = chain->process(chunkSource, work.get(), count, workCapacity, &produced);
        if (err) return err;
        data = work.get();
        count = produced;
        inChannels = chain->outputChannels();
    }

    // Channels: mono from stereo by the library's one rule; other counts repeat or drop
    // channels in order.
    const int outChannels = std::max(1, fileChannels);
    const int64_t frames = count / inChannels;
    int32_t* converted = work.get();
    if (outChannels != inChannels) {
        // The chain's output is converted where it lies: fewer channels are written
        // front to back, more channels back to front, so no frame is overwritten unread.
        auto convertFrame = [&](int64_t f) {
            int32_t in[8];
            std::copy(data + f * inChannels, data + f * inChannels + std::min(inChannels, 8), in);
            int32_t* out = converted + f * outChannels;
            if (outChannels == 1 && inChannels == 2)
                out[0] = stereoToMonoSample(in[0], in[1], 0);
            else
                for (int c = 0; c < outChannels; ++c) out[c] = in[c % std::min(inChannels, 8)];
        };
        if (outChannels < inChannels)
            for (int64_t f = 0; f < frames; ++f) convertFrame(f);
        else
            for (int64_t f = frames - 1; f >= 0; --f) convertFrame(f);
        data = converted;
        count = frames * outChannels;
    }

    if (!resampler) return writeFileSamples(data, count);
    int64_t offset = 0;
    while (offset < count) {
        int64_t used = 0, made = 0;
        if (const int err = resampleProcess(resampler, data + offset, count - offset, &used, resampled.get(),
                                            resampledCapacity, &made))
            return err;
        if (const int err = writeFileSamples(resampled.get(), made)) return err;
        offset += used;
        if (used == 0 && made == 0) break;
    }
    return 0;
}

int CAudioObjectRecord::drainResampler()
{
    if (!resampler || !resampled) return 0;
    for (;;) {
        int64_t made = 0;
        if (const int err = resampleFlush(resampler, resampled.get(), resampledCapacity, &made)) return err;
        if (made == 0) return 0;
        if (const int err = writeFileSamples(resampled.get(), made)) return err;
    }
}

int CAudioObjectRecord::flushFile(bool sync)
{
    if (!fileStream) return QV_FILE_ERROR;
    const int64_t here = AudioObjectTellFrame(fileStream);
    if (AudioObjectFlush(fileStream, sync)) return noteWriteError(takeWriteError, QV_FILE_ERROR);
    // The header rewrite moved the stream: the next chunk goes where the take stands.
    if (AudioObjectSeekFrame(fileStream, here)) return noteWriteError(takeWriteError, QV_FILE_ERROR);
    lastDiskUpdate = sound.clock().nowMs();
    return 0;
}

int CAudioObjectRecord::Service()
{
    const PresenceScope scope(inService);
    if (!started.load(std::memory_order_seq_cst) || !captureStream || !fileStream) return 0;
    if (firstChunk.load(std::memory_order_acquire)) {
        if (const int err = prepareFirstChunk()) return err;
    }

    int64_t total = 0;
    int result = 0;
    for (bool last = false; !last;) {
        int64_t count = 0;
        const int err = AudioObjectReadSamples(captureStream, chunk.get(), kChunkSamples, &count);
        if (err == QV_DROPPED_SAMPLES) {
            // What was collected before the overrun has already been delivered.
            result = err;
            break;
        }
        if (err && err != QV_END_OF_FILE) return err;
        if (!started.load(std::memory_order_seq_cst)) {
            if (chain) chain->markForReinit();
            break;
        }
        if (count <= 0) break;
        if (count < kChunkSamples) last = true;
        if (meteringOn) meter(chunk.get(), count);
        // Only the samples actually read are wrapped and written.
        chunkSource->sampleCount = count;
        if (const int werr = processChunk(chunk.get(), count)) return werr;
        total += count;
        publishFrames();
        if (flushRequest.load(std::memory_order_acquire)) {
            const int ferr = flushFile(false);
            flushRequest.store(false, std::memory_order_release);
            if (ferr) return QV_FILE_ERROR;
        }
    }
    if (flushRequest.load(std::memory_order_acquire)) {
        const int ferr = flushFile(false);
        flushRequest.store(false, std::memory_order_release);
        if (ferr) return QV_FILE_ERROR;
    }
    if (diskUpdateMs > 0 && sound.clock().nowMs() - lastDiskUpdate >= diskUpdateMs) {
        if (flushFile(false)) return QV_FILE_ERROR;
    }
    if (total > kChunkSamples) diagLog("InlineDspProcessed %d samples\n", static_cast<int>(total));
    return result;
}
