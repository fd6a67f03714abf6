// Whole and ranged copies between streams, with format conversion through the
// destination's writer, and the channel conversions. Samples move in blocks; the
// progress callback still sees every 1000th sample and `cancel` ends a copy at the
// next block.

#include "audioTranslate/channelMix.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/objectInternal.h"
#include "audioTranslate/pcmCodec.h"
#include "audioTranslate/resample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kBlockSamples = 4000; // a multiple of 1000: progress points fall inside blocks

/// Calls the progress callback (the destination's, else the source's) for every
/// multiple of 1000 in [from, to).
void reportProgress(AudioObject* destination, AudioObject* source, int64_t from, int64_t to, int64_t total)
{
    AudioObject* owner = destination->progressCallback ? destination : source;
    if (!owner->progressCallback || total <= 0) return;
    for (int64_t i = (from + 999) / 1000 * 1000; i < to; i += 1000)
        owner->progressCallback(static_cast<float>(static_cast<double>(i) / static_cast<double>(total)), 0,
                                owner->progressContext);
}

bool cancelled(const AudioObject* destination, const AudioObject* source)
{
    return destination->cancel || source->cancel;
}

/// Ends a copy: runs the destination's finish step (files) and marks it done.
int endCopy(AudioObject* destination, int result)
{
    if (destination->kind == kKindFileWrite && destination->valid) {
        const int err = finishWrittenFile(destination);
        if (!result) result = err;
    }
    destination->done = true;
    return result;
}

/// Readies a destination for a copy: a fresh one starts empty, one opened for
/// appending keeps its data and grows after it.
void startDestination(AudioObject* destination)
{
    destination->done = false;
    if (destination->appendMode) return;
    destination->sampleCount = 0;
    destination->position = 0;
    destination->lastIo = 0;
}

/// Refuses a copy whose result would not fit the destination's header fields.
int checkRoom(const AudioObject* destination, int64_t samplesToWrite)
{
    const int64_t limit = formatMaxDataBytes(destination);
    if (limit < 0) return QV_SUCCESS;
    const int64_t bytes = storedSampleBytes(destination->format->sampleSize);
    return (destination->position + samplesToWrite) * bytes > limit ? QV_INPUT_TOO_BIG : QV_SUCCESS;
}

int writeAll(AudioObject* destination, const int32_t* samples, int64_t count)
{
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(destination, samples, count, &written);
    return err ? err : (written == count ? QV_SUCCESS : QV_FILE_ERROR);
}

/// Maps each block of `inChannels`-sample frames to output samples.
using FrameTransform = int64_t (*)(const AudioObject* source, const int32_t* in, int64_t frames, int32_t* out);

int64_t stereoToMonoTransform(const AudioObject* source, const int32_t* in, int64_t frames, int32_t* out)
{
    stereoToMonoFrames(in, frames, source->monoSource, out);
    return frames;
}

int64_t monoToStereoFrames(const AudioObject*, const int32_t* in, int64_t frames, int32_t* out)
{
    for (int64_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = in[f];
    return 2 * frames;
}

/// The block loop behind every single-destination copy: reads `frames` frames
/// (-1: to the end of the source) from the source's position, transforms them
/// (null: unchanged) and writes them. Progress counts `progressUnit` samples per frame.
int pumpFrames(AudioObject* source, AudioObject* destination, int64_t frames, FrameTransform transform,
               int progressUnit)
{
    const int inChannels = source->format->channels;
    const int64_t totalFrames = frames >= 0 ? frames : AudioObjectGetFrameCount(source) - AudioObjectTellFrame(source);
    const int64_t blockFrames = std::max<int64_t>(1, kBlockSamples / inChannels);
    int32_t in[kBlockSamples];
    int32_t out[2 * kBlockSamples];
    int64_t copied = 0;
    while (copied < totalFrames) {
        const int64_t want = std::min(blockFrames, totalFrames - copied) * inChannels;
        int64_t got = 0;
        const int err = AudioObjectReadSamples(source, in, want, &got);
        if (err == QV_END_OF_FILE) {
            // MP3 lengths are estimates; any other source ending early is reported.
            return source->fileType == kFileTypeMp3 ? QV_SUCCESS : QV_END_OF_FILE;
        }
        if (err) return err;
        const int64_t gotFrames = got / inChannels;
        int writeErr;
        if (transform) {
            const int64_t n = transform(source, in, gotFrames, out);
            writeErr = writeAll(destination, out, n);
        } else {
            writeErr = writeAll(destination, in, got);
        }
        if (writeErr) return writeErr;
        reportProgress(destination, source, copied * progressUnit, (copied + gotFrames) * progressUnit,
                       totalFrames * progressUnit);
        copied += gotFrames;
        if (cancelled(destination, source)) break;
        if (got < want) break; // the source ran out
    }
    return QV_SUCCESS;
}

bool writableType(const AudioObject* destination) { return destination->fileType != kFileTypeRa; }

/// Converts between one and two channels at equal rates, from the source's position.
int convertChannels(AudioObject* source, AudioObject* destination, int64_t frames)
{
    if (source->format->rate != destination->format->rate) return QV_CALLER_ERROR;
    if (source->format->channels == 2 && destination->format->channels == 1)
        return pumpFrames(source, destination, frames, stereoToMonoTransform, 1);
    if (source->format->channels == 1 && destination->format->channels == 2)
        return pumpFrames(source, destination, frames, monoToStereoFrames, 1);
    return QV_CALLER_ERROR;
}

/// Copies frames start..end (inclusive; end < 0: to the end of the source).
int copyRange(AudioObject* source, AudioObject* destination, int64_t startFrame, int64_t endFrame)
{
    if (!source || !destination) return QV_NULL_POINTER;
    if (!isStreamKind(source) || !isStreamKind(destination)) {
        destination->done = true;
        return QV_CALLER_ERROR;
    }
    if (!writableType(destination)) return QV_UNSUPPORTED_FORMAT;
    startDestination(destination);
    int err = AudioObjectSeekFrame(source, startFrame);
    if (err) return endCopy(destination, err);

    const int64_t sourceFrames = AudioObjectGetFrameCount(source);
    const int64_t lastFrame = endFrame < 0 ? sourceFrames - 1 : std::min(endFrame, sourceFrames - 1);
    const int64_t frames = std::max<int64_t>(0, lastFrame - startFrame + 1);
    if (source->format->rate != destination->format->rate) {
        // Different rates go through the resampler, which also maps one channel to two
        // or two to one; the output length follows the rate ratio.
        const double ratio = destination->format->rate / source->format->rate;
        if (ratio > 0 && std::isfinite(ratio)) {
            err = checkRoom(destination, static_cast<int64_t>(std::ceil(frames * ratio)) *
                                             destination->format->channels);
            if (err) return endCopy(destination, err);
        }
        return endCopy(destination, resample(source, destination, 1.0, 1.0, destination->format->rate,
                                             1.0, nullptr, frames));
    }
    err = checkRoom(destination, frames * destination->format->channels);
    if (err) return endCopy(destination, err);
    if (source->format->channels != destination->format->channels)
        return endCopy(destination, convertChannels(source, destination, frames));
    return endCopy(destination, pumpFrames(source, destination, frames, nullptr, source->format->channels));
}

/// Checks and prepares a channel conversion entry point.
int channelEntry(AudioObject* source, AudioObject* destination)
{
    if (!source || !destination) return QV_NULL_POINTER;
    if (!isStreamKind(source) || !isStreamKind(destination)) return QV_CALLER_ERROR;
    if (!writableType(destination)) return QV_UNSUPPORTED_FORMAT;
    startDestination(destination);
    return AudioObjectSeekFrame(source, 0);
}

bool samePcm(const SoundFormat* a, const SoundFormat* b)
{
    return a->rate == b->rate && a->style == b->style && a->sampleSize == b->sampleSize;
}

} // namespace

int AudioObjectCopy(AudioObject* source, AudioObject* destination)
{
    return copyRange(source, destination, 0, -1);
}

int AudioObjectCopyRange(AudioObject* source, AudioObject* destination, int64_t startFrame, int64_t endFrame)
{
    return copyRange(source, destination, startFrame, endFrame <= 0 ? -1 : endFrame);
}

int AudioObjectTranscode(AudioObject* source, AudioObject* destination)
{
    if (source && source->fileType == kFileTypeMp3) return QV_UNSUPPORTED_FORMAT;
    return copyRange(source, destination, 0, -1);
}

int AudioObjectStereoToMono(AudioObject* source, AudioObject* destination)
{
    int err = channelEntry(source, destination);
    if (!err && (source->format->channels != 2 || destination->format->channels != 1)) err = QV_CALLER_ERROR;
    if (!err) err = convertChannels(source, destination, -1);
    return destination ? endCopy(destination, err) : err;
}

int AudioObjectMonoToStereo(AudioObject* source, AudioObject* destination)
{
    int err = channelEntry(source, destination);
    if (!err && (source->format->channels != 1 || destination->format->channels != 2)) err = QV_CALLER_ERROR;
    if (!err) err = convertChannels(source, destination, -1);
    return destination ? endCopy(destination, err) : err;
}

int AudioObjectSplitStereo(AudioObject* source, AudioObject* left, AudioObject* right)
{
    if (!left || !right) return QV_NULL_POINTER;
    int err = channelEntry(source, left);
    if (err) return err;
    if (!isStreamKind(right) || !writableType(right)) return QV_UNSUPPORTED_FORMAT;
    if (!samePcm(source->format, left->format) || !samePcm(source->format, right->format) ||
        source->format->channels != 2)
        return QV_UNSUPPORTED_FORMAT;
    startDestination(right);
    const int64_t total = source->sampleCount;
    int32_t in[kBlockSamples], l[kBlockSamples / 2], r[kBlockSamples / 2];
    int64_t copied = 0;
    for (;;) {
        int64_t got = 0;
        err = AudioObjectReadSamples(source, in, kBlockSamples, &got);
        if (err == QV_END_OF_FILE) {
            err = QV_SUCCESS;
            break;
        }
        if (err) break;
        const int64_t frames = got / 2;
        for (int64_t f = 0; f < frames; ++f) {
            l[f] = in[2 * f];
            r[f] = in[2 * f + 1];
        }
        err = writeAll(left, l, frames);
        if (!err) err = writeAll(right, r, frames);
        if (err) break;
        reportProgress(left, source, copied, copied + got, total);
        copied += got;
        if (cancelled(left, source) || got < kBlockSamples) break;
    }
    const int rightErr = endCopy(right, QV_SUCCESS);
    err = endCopy(left, err);
    return err ? err : rightErr;
}

int AudioObjectJoinStereo(AudioObject* left, AudioObject* right, AudioObject* destination)
{
    if (!right) return QV_NULL_POINTER;
    int err = channelEntry(left, destination);
    if (err) return err;
    if (!isStreamKind(right)) return QV_CALLER_ERROR;
    if (!samePcm(left->format, right->format) || !samePcm(left->format, destination->format) ||
        left->sampleCount != right->sampleCount || left->format->channels != 1 ||
        right->format->channels != 1 || destination->format->channels != 2)
        return endCopy(destination, QV_UNSUPPORTED_FORMAT);
    err = AudioObjectSeekFrame(right, 0);
    const int64_t total = left->sampleCount;
    constexpr int64_t kFrames = kBlockSamples / 2;
    int32_t l[kFrames], r[kFrames], out[kBlockSamples];
    int64_t copied = 0;
    while (!err && copied < total) {
        const int64_t want = std::min(kFrames, total - copied);
        int64_t gotLeft = 0, gotRight = 0;
        err = AudioObjectReadSamples(left, l, want, &gotLeft);
        if (!err) err = AudioObjectReadSamples(right, r, want, &gotRight);
        if (err) break;
        const int64_t frames = std::min(gotLeft, gotRight);
        for (int64_t f = 0; f < frames; ++f) {
            out[2 * f] = l[f];
            out[2 * f + 1] = r[f];
        }
        err = writeAll(destination, out, 2 * frames);
        reportProgress(destination, left, copied, copied + frames, total);
        copied += frames;
        if (cancelled(destination, left) || frames < want) break;
    }
    if (err == QV_END_OF_FILE) err = QV_SUCCESS;
    return endCopy(destination, err);
}
