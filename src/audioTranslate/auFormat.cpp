// Sun/NeXT AU: linear 8/16/24-bit, u-law, and the G.721/G.723 ADPCM encodings
// (read only), in both byte orders.

#include "audioTranslate/auFormat.h"

#include "audioTranslate/byteIo.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/g72x.h"
#include "audioTranslate/pcmCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace {

// Values of the header's encoding field.
enum AuEncoding : uint32_t {
    kULaw8 = 1,
    kLinear8 = 2,
    kLinear16 = 3,
    kLinear24 = 4,
    kG721 = 23,
    kG723_24 = 25,
    kG723_40 = 26,
};

/// Decoder state of an ADPCM stream: the G.726 state and the bits not yet used.
struct AdpcmState {
    G72xState codec;
    // 3, 4 or 5, set from the encoding.
    int bitsPerCode;
    int16_t (*decode)(int code, G72xState* state);
    uint32_t bits;    // unused input bits, least significant first
    // Number of valid bits held in `bits`.
    int bitCount;
};

int auReadHeader(AudioObject* object)
{
    std::FILE* f = object->stream;
    const int64_t length = streamLength(f);
    uint8_t magic[4];
    if (length < 0 || !readBytes(f, magic, 4)) return QV_MALFORMED_INPUT;
    bool bigEndian;
    // Four magics are accepted: ".snd" and ".sd" with a zero byte mark big-endian headers; "dns."
    // and a zero byte followed by "ds." mark little-endian ones.
    if (std::memcmp(magic, ".snd", 4) == 0 || (std::memcmp(magic, ".sd", 3) == 0 && magic[3] == 0))
        bigEndian = true;
    else if (std::memcmp(magic, "dns.", 4) == 0 || (magic[0] == 0 && std::memcmp(magic + 1, "ds.", 3) == 0))
        bigEndian = false;
    else
        return QV_MALFORMED_INPUT;
    auto read32 = [&](uint32_t* v) { return bigEndian ? readU32BE(f, v) : readU32LE(f, v); };
    uint32_t headerSize, dataSize, encoding, rate, channels;
    if (!read32(&headerSize) || !read32(&dataSize) || !read32(&encoding) || !read32(&rate) ||
        !read32(&channels))
        return QV_MALFORMED_INPUT;
    // The fixed header is six 32-bit fields, 24 bytes; any rest up to `headerSize` is annotation.
    if (headerSize < 24) return QV_MALFORMED_INPUT;
    // The annotation is skipped, never buffered: its size comes from outside.
    if (!skipForward(f, headerSize - 24, length)) return QV_MALFORMED_INPUT;

    // Defaults are 16-bit signed; the ADPCM cases keep them and set a decoder instead.
    int size = 2, style = kStyleSigned, adpcmBits = 0;
    int16_t (*decode)(int, G72xState*) = nullptr;
    switch (encoding) {
    case kULaw8: size = 1; style = kStyleULaw; break;
    case kLinear8: size = 1; break;
    case kLinear16: size = 2; break;
    case kLinear24: size = 3; break;
    case kG721: adpcmBits = 4; decode = g721Decode; break;
    case kG723_24: adpcmBits = 3; decode = g723_24Decode; break;
    case kG723_40: adpcmBits = 5; decode = g723_40Decode; break;
    // An unknown encoding is treated as malformed input.
    default: return QV_MALFORMED_INPUT;
    }
    fillTemplateChannels(object, channels);
    fillTemplateRate(object, static_cast<double>(rate));
    fillTemplateSize(object, size);
    fillTemplateStyle(object, style);
    object->byteSwap = bigEndian ? 1 : 0;
    object->fileType = kFileTypeAu;
    // The data size field is 8 bytes into the header, where auFinish patches it.
    object->headerSlots[0] = 8;
    // The header's data size is read but not used; the byte count comes from the stream length.
    const int64_t dataBytes = length - static_cast<int64_t>(headerSize);
    if (adpcmBits) {
        // calloc zeroes `bits` and `bitCount`; any previous codec state is freed and replaced.
        auto* state = static_cast<AdpcmState*>(std::calloc(1, sizeof(AdpcmState)));
        if (!state) return QV_OUT_OF_MEMORY;
        g72xInitState(&state->codec);
        state->bitsPerCode = adpcmBits;
        state->decode = decode;
        std::free(object->codecState);
        object->codecState = state;
        object->format->sampleSize = 2;
        object->format->style = kStyleSigned;
        // Each code yields one sample: 1000 bytes of G.721 give 8000 / 4 = 2000 samples, and of
        // G.723 24-bit give 8000 / 3 = 2666.
        object->sampleCount = dataBytes * 8 / adpcmBits;
    } else {
        object->sampleCount = dataBytes / storedSampleBytes(object->format->sampleSize);
    }
    return QV_SUCCESS;
}

// Decodes ADPCM codes into 32-bit samples, keeping leftover bits in the state between calls.
int64_t adpcmRead(AudioObject* object, int32_t* destination, int64_t count)
{
    auto* state = static_cast<AdpcmState*>(object->codecState);
    // Unless reading past the end is allowed, the count is clamped to the samples left; nothing
    // left sets end of file.
    if (!object->readPastEnd) count = std::min(count, object->sampleCount - object->position);
    if (count <= 0) {
        object->error = QV_END_OF_FILE;
        return 0;
    }
    // A 3-bit code gives mask 7.
    const uint32_t mask = (1u << state->bitsPerCode) - 1;
    int64_t done = 0;
    while (done < count) {
        // One byte is enough because a code is at most 5 bits; new bytes go above the bits left
        // over, so codes are taken from the least significant end.
        if (state->bitCount < state->bitsPerCode) {
            const int byte = std::fgetc(object->stream);
            if (byte == EOF) break;
            state->bits |= static_cast<uint32_t>(byte) << state->bitCount;
            state->bitCount += 8;
        }
        const int code = static_cast<int>(state->bits & mask);
        state->bits >>= state->bitsPerCode;
        state->bitCount -= state->bitsPerCode;
        // The 16-bit decoded value is scaled to the 32-bit sample range.
        destination[done++] = static_cast<int32_t>(state->decode(code, &state->codec)) * 65536;
    }
    if (std::ferror(object->stream)) object->error = QV_FILE_ERROR;
    object->position += done;
    // A read that stopped on the stream's end with nothing decoded reports end of file.
    if (done == 0 && object->error == 0) object->error = QV_END_OF_FILE;
    return done;
}

int64_t auReadSamples(AudioObject* object, int32_t* destination, int64_t count)
{
    // The presence of codec state alone chooses ADPCM decoding over plain PCM.
    if (object->codecState) return adpcmRead(object, destination, count);
    return pcmReadSamples(object, destination, count);
}

// Returns 0 for any format AU cannot hold, which makes auWriteHeader fall back to u-law.
uint32_t encodingFor(const SoundFormat* fmt)
{
    if (fmt->sampleSize == 1 && fmt->style == kStyleULaw) return kULaw8;
    if (fmt->style != kStyleSigned) return 0;
    switch (fmt->sampleSize) {
    case 1: return kLinear8;
    case 2: return kLinear16;
    case 3: return kLinear24;
    default: return 0;
    }
}

// Writes the 24-byte big-endian header with no annotation, so data starts at byte 24.
int writeAuHeader(AudioObject* object, uint32_t dataSize)
{
    const SoundFormat* fmt = object->format;
    std::FILE* f = object->stream;
    int err = writeBytes(f, ".snd", 4);
    err |= writeU32BE(f, 24);
    err |= writeU32BE(f, dataSize);
    err |= writeU32BE(f, encodingFor(fmt));
    // The rate is truncated to a whole number of hertz.
    err |= writeU32BE(f, static_cast<uint32_t>(fmt->rate));
    err |= writeU32BE(f, static_cast<uint32_t>(fmt->channels));
    return err ? QV_FILE_ERROR : QV_SUCCESS;
}

int auWriteHeader(AudioObject* object)
{
    SoundFormat* fmt = object->format;
    if (encodingFor(fmt) == 0) {
        // AU holds no unsigned, a-law or 32-bit samples: the stream becomes 8-bit
        // u-law at 8000 Hz and the copy that fills it converts to that.
        fmt->sampleSize = 1;
        fmt->style = kStyleULaw;
        fmt->rate = 8000.0f;
    }
    // Written files are always big-endian.
    object->byteSwap = 1;
    object->headerSlots[0] = 8;
    // 0xFFFFFFFF stands in for the data size until auFinish patches it.
    return writeAuHeader(object, 0xFFFFFFFFu);
}

int auFinish(AudioObject* object)
{
    const int64_t dataBytes = dataBytesWritten(object);
    // 0xFFFFFFFF is the placeholder value, so a data size of exactly that is refused too.
    if (dataBytes >= 0xFFFFFFFF) return QV_INPUT_TOO_BIG;
    // A little-endian ("dns.") file keeps its byte order.
    return patchU32(object, object->headerSlots[0], static_cast<uint32_t>(dataBytes), object->byteSwap != 0);
}

const char* const kNames[] = {"au", nullptr};

} // namespace

// Resets the decoder and bit buffer, returns to the first data byte and decodes forward in
// 1024-sample steps.
int auAdpcmSeek(AudioObject* object, int64_t sample)
{
    auto* state = static_cast<AdpcmState*>(object->codecState);
    g72xInitState(&state->codec);
    state->bits = 0;
    state->bitCount = 0;
    object->position = 0;
    object->lastIo = 0;
    if (fseeko(object->stream, static_cast<off_t>(object->dataStart), SEEK_SET) != 0) return QV_FILE_ERROR;
    // The decoder's state depends on every code before the target: decode up to it.
    int32_t scratch[1024];
    while (object->position < sample) {
        const int64_t n = std::min<int64_t>(1024, sample - object->position);
        // A short read, as for a target past the end, fails the seek.
        if (adpcmRead(object, scratch, n) < n) return QV_FAILURE;
    }
    // Clears the end-of-file error the reads may have set.
    object->error = QV_SUCCESS;
    return QV_SUCCESS;
}

// The same read hook serves both encodings; auReadSamples chooses ADPCM or PCM.
extern const FormatOps kAuFormatOps = {kNames,        2, auReadHeader, auReadSamples, nullptr,
                                       auWriteHeader, pcmWriteSamples, auFinish};
