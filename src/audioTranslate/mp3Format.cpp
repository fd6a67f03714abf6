// The "mp3" format entry: MP3 files, and MP3 data inside a WAV "data" chunk, read
// through the decoder adapter; MP3 files are written through the encoder.

#include "audioTranslate/mp3Format.h"

#include "audioTranslate/byteIo.h"
#include "audioTranslate/mp3Decoder.h"
#include "audioTranslate/mp3Writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kReadChunk = 4608; // two stereo frames of 16-bit samples

/// The decoder context of `object`, created when absent. 0, 2 or 25.
int ensureContext(AudioObject* object)
{
    if (object->mp3Decoder) return QV_SUCCESS;
    return mp3DecoderCreate(&object->mp3Decoder);
}

/// Where the MP3 data of `object` end: the end of the WAV "data" chunk that holds
/// them, so that chunks after it are not decoded as audio; -1 (the end of the file)
/// for a plain MP3 file.
int64_t dataEnd(AudioObject* object)
{
    std::FILE* f = object->stream;
    if (object->dataStart < 8) return -1;
    const off_t saved = ftello(f);
    char tag[4] = {};
    uint32_t size = 0;
    const bool isChunk = saved >= 0 && fseeko(f, static_cast<off_t>(object->dataStart - 8), SEEK_SET) == 0 &&
                         readBytes(f, tag, 4) && std::memcmp(tag, "data", 4) == 0 && readU32LE(f, &size);
    if (saved >= 0) fseeko(f, saved, SEEK_SET);
    return isChunk ? object->dataStart + static_cast<int64_t>(size) : -1;
}

int64_t mp3ReadSamples(AudioObject* object, int32_t* destination, int64_t count)
{
    if (!object->mp3Decoder) {
        object->error = QV_CALLER_ERROR;
        return 0;
    }
    int16_t block[kReadChunk];
    int64_t done = 0;
    int err = QV_SUCCESS;
    while (done < count) {
        int64_t got = 0;
        err = mp3DecoderRead(object->mp3Decoder, block, std::min(kReadChunk, count - done), &got);
        for (int64_t i = 0; i < got; ++i) destination[done + i] = static_cast<int32_t>(block[i]) * 65536;
        done += got;
        if (err || got == 0) break;
    }
    object->position += done;
    // Reaching the end (or a failure) after some samples delivers them; the next read
    // reports it.
    if (done == 0 && err) object->error = err;
    return done;
}

const char* const kMp3Names[] = {"mp3", nullptr};

} // namespace

// Written through the MP3 encoder (mp3Writer.h).
const FormatOps kMp3FormatOps = {kMp3Names,      2,               mp3ReadHeader, mp3ReadSamples, nullptr,
                                 mp3WriteHeader, mp3WriteSamples, mp3WriteFinish};

int mp3Probe(AudioObject* object)
{
    const int err = ensureContext(object);
    if (err) return err;
    return mp3DecoderProbe(object->stream, object->dataStart);
}

int mp3ReadHeader(AudioObject* object)
{
    // Opening probes the stream again: a requested MP3 type skips detection.
    int err = ensureContext(object);
    if (err) return err;
    Mp3StreamInfo info{};
    err = mp3DecoderOpen(object->mp3Decoder, object->stream, object->dataStart, dataEnd(object), &info);
    if (err) return err;

    // The decoder's facts describe the samples it delivers, so they are taken as they
    // are rather than merged with a caller's template.
    SoundFormat* fmt = object->format;
    fmt->rate = static_cast<float>(info.rate);
    fmt->channels = info.channels;
    fmt->sampleSize = 2;
    fmt->style = kStyleSigned;
    object->userValue = info.bitRate;
    object->sampleCount = info.frames * info.channels;
    object->position = 0;
    object->fileType = kFileTypeMp3;
    return QV_SUCCESS;
}

int mp3SeekTime(AudioObject* object, double seconds)
{
    if (!object->mp3Decoder || !std::isfinite(seconds) || seconds < 0) return QV_FILE_ERROR;
    const SoundFormat* fmt = object->format;
    const int64_t frames = fmt->channels > 0 ? object->sampleCount / fmt->channels : 0;
    // Rounded, so that a time computed as frame / rate comes back as that frame.
    const double wanted = seconds * fmt->rate;
    const int64_t frame = wanted >= static_cast<double>(frames) ? frames : std::llround(wanted);
    const int err = mp3DecoderSeek(object->mp3Decoder, frame);
    if (err) return QV_FILE_ERROR;
    object->position = frame * fmt->channels;
    return QV_SUCCESS;
}

void mp3ContextFree(AudioObject* object)
{
    mp3DecoderFree(object->mp3Decoder);
    object->mp3Decoder = nullptr;
}
