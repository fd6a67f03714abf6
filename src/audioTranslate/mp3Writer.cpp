// Writing MP3 files: samples are cut to 16 bits, encoded a frame at a time and the
// encoded bytes appended to the file as they come.

#include "audioTranslate/mp3Writer.h"

#include "audioTranslate/mp3Encoder.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kOutputBytes = 8192;
// Cut to 16 bits this many sample frames at a time; the pcm buffer holds that many frames of two
// channels.
constexpr int64_t kStepFrames = 1152;
// Used when the user value is 0; it must be in the encoder's list for the rate and channels, or
// the first write fails with QV_OUT_OF_RANGE.
constexpr int32_t kDefaultBitRate = 48000;

// Zero bytes, as an encode call that made no frame returns, writes nothing and succeeds.
int appendBytes(AudioObject* object, const uint8_t* bytes, int count)
{
    if (count <= 0) return QV_SUCCESS;
    return std::fwrite(bytes, 1, static_cast<size_t>(count), object->stream) == static_cast<size_t>(count)
               ? QV_SUCCESS
               : QV_FILE_ERROR;
}

/// Creates the encoder for the object's rate and channels at its bit rate.
int openEncoder(AudioObject* object)
{
    // The rate cast loses nothing, as mp3WriteHeader checked; only entries with the input's own
    // channel count are chosen, so a stereo input is never downmixed.
    const int channels = object->format->channels;
    Mp3EncoderContext* encoder = mp3EncOpen(static_cast<int>(object->format->rate), channels, 0);
    if (!encoder) return QV_UNSUPPORTED_FORMAT;
    const int32_t bitRate = object->userValue ? object->userValue : kDefaultBitRate;
    const Mp3EncFormatList* formats = mp3EncGetOutputFormats(encoder);
    for (int i = 0; i < formats->count; ++i) {
        const Mp3EncFormat& f = formats->entries[i];
        if (f.bitRate == bitRate && f.channels == channels && mp3EncSetOutputFormat(encoder, &f)) {
            object->mp3Encoder = encoder;
            return QV_SUCCESS;
        }
    }
    // No entry matched or the choice was refused: the encoder is closed, not kept.
    mp3EncClose(encoder);
    return QV_OUT_OF_RANGE;
}

/// Feeds `frames` 16-bit frames to the encoder and appends what it makes.
int encode(AudioObject* object, const int16_t* pcm, int frames)
{
    // Each call gets all remaining bytes and takes at most one MPEG frame's worth of whole sample
    // frames, reported in consumed, so the loop advances by that until the block is used.
    const int frameBytes = 2 * object->format->channels;
    uint8_t out[kOutputBytes];
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm);
    int offset = 0;
    const int total = frames * frameBytes;
    while (offset < total) {
        int consumed = 0;
        const int made = mp3EncEncodeFrame(object->mp3Encoder, reinterpret_cast<const int16_t*>(bytes + offset),
                                           total - offset, &consumed, out, kOutputBytes);
        if (made < 0) return QV_FILE_ERROR;
        if (const int err = appendBytes(object, out, made)) return err;
        offset += consumed;
    }
    return QV_SUCCESS;
}

} // namespace

int mp3WriteHeader(AudioObject* object)
{
    const float rate = object->format->rate;
    const int channels = object->format->channels;
    // 22050.0 passes; 22050.5 fails, as its int cast is 22050.
    const bool accepted = rate == static_cast<float>(static_cast<int>(rate)) &&
                          mp3EncRateAccepted(static_cast<int>(rate)) && (channels == 1 || channels == 2);
    return accepted ? QV_SUCCESS : QV_UNSUPPORTED_FORMAT;
}

int64_t mp3WriteSamples(AudioObject* object, const int32_t* source, int64_t count)
{
    // Opened on the first write, so a user value set after the header still picks the bit rate.
    if (!object->mp3Encoder) {
        const int err = openEncoder(object);
        if (err) {
            object->error = err;
            return 0;
        }
    }
    const int channels = object->format->channels;
    int16_t pcm[kStepFrames * 2];
    int64_t done = 0;
    // Whole frames only: count 5 in stereo takes 4 samples, then stops and returns 4.
    while (done + channels <= count) {
        const int64_t frames = std::min<int64_t>(kStepFrames, (count - done) / channels);
        // The shift keeps the upper 16 bits of each left-justified sample; the lower bits are
        // dropped, not rounded.
        for (int64_t i = 0; i < frames * channels; ++i) pcm[i] = static_cast<int16_t>(source[done + i] >> 16);
        const int err = encode(object, pcm, static_cast<int>(frames));
        if (err) {
            object->error = err;
            break;
        }
        done += frames * channels;
    }
    object->position += done;
    object->sampleCount = std::max(object->sampleCount, object->position);
    return done;
}

int mp3WriteFinish(AudioObject* object)
{
    if (!object->mp3Encoder) return QV_SUCCESS;
    int err = QV_SUCCESS;
    uint8_t out[kOutputBytes];
    for (;;) {
        int consumed = 0;
        // No input ends the stream: the first such call returns the last frames and later ones 0,
        // which ends the loop.
        const int made = mp3EncEncodeFrame(object->mp3Encoder, nullptr, 0, &consumed, out, kOutputBytes);
        if (made < 0) err = QV_FILE_ERROR;
        if (made <= 0) break;
        if ((err = appendBytes(object, out, made))) break;
    }
    // Released even after a failure; clearing the pointer makes a later write open a new encoder.
    mp3EncClose(object->mp3Encoder);
    object->mp3Encoder = nullptr;
    return err;
}
