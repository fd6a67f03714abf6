/*
 * Converts stored sample bytes to and from the library's 32-bit left-justified samples and moves
 * them between an object's stream and the caller in 16 KB chunks. pcmReadSamples and
 * pcmWriteSamples first call pcmPrepareStream, which uses object->lastIo (1 after a read, 2 after
 * a write, 3 after a seek, 0 unknown) to seek only when the stream may not sit at dataStart +
 * position x stored bytes. Each chunk is decoded with pcmDecode after fread or encoded with
 * pcmEncode before fwrite. Positions and counts are in samples, not frames; failures go to
 * object->error and the return value is the samples moved.
 */
#include "audioTranslate/pcmCodec.h"

#include "audioTranslate/formatOps.h"
#include "audioTranslate/g711.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sys/types.h>

namespace {

// Size of the stack buffer each chunk passes through: 16384 / stored bytes samples per chunk, e.g.
// 5461 for 3-byte samples.
constexpr size_t kChunkBytes = 16384;
constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Maps a float in [-1, 1) onto the int32 range: 0.5 gives 1073741824, while 1.0 and above saturate
// to INT32_MAX; the final cast truncates toward zero.
int32_t saturateFloat(float f)
{
    const double scaled = static_cast<double>(f) * 2147483648.0;
    if (!(scaled > -2147483648.0)) return INT32_MIN; // also NaN
    if (scaled >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

// Assembles n bytes into the low bits of the result, the first byte most significant when
// big-endian: 0x12 0x34 read little-endian gives 0x3412.
uint32_t loadBytes(const uint8_t* p, int n, bool bigEndian)
{
    uint32_t v = 0;
    if (bigEndian)
        for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    else
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void storeBytes(uint8_t* p, uint32_t v, int n, bool bigEndian)
{
    for (int i = 0; i < n; ++i) {
        const int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

} // namespace

int storedSampleBytes(int sampleSize)
{
    if (sampleSize >= 1 && sampleSize <= 4) return sampleSize;
    if (sampleSize == 5) return 4;
    return 0;
}

void pcmDecode(int sampleSize, int style, bool bigEndian, const uint8_t* in, int32_t* out,
               size_t count)
{
    switch (sampleSize) {
    case 1:
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = in[i];
            switch (style) {
            // 8-bit values go to the top byte; signed 0xFF gives 0xFF000000, which is -1 in 8 bits
            // scaled up.
            case kStyleSigned: out[i] = static_cast<int32_t>(static_cast<uint32_t>(b) << 24); break;
            case kStyleULaw: out[i] = static_cast<int32_t>(ulawToLinear(b)) * 65536; break;
            case kStyleALaw: out[i] = static_cast<int32_t>(alawToLinear(b)) * 65536; break;
            // Any other style is taken as unsigned 8-bit: flipping the top bit maps 0x80 to 0 and
            // 0x00 to the most negative value.
            default: out[i] = static_cast<int32_t>(static_cast<uint32_t>(b ^ 0x80) << 24); break;
            }
        }
        break;
    case 2:
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = loadBytes(in + 2 * i, 2, bigEndian);
            // Unsigned 16-bit is re-centred, so 0 gives -32768; otherwise the two bytes are read
            // as int16. Both are then scaled by 65536.
            const int32_t s = style == kStyleUnsigned ? static_cast<int32_t>(v) - 32768
                                                      : static_cast<int16_t>(v);
            out[i] = s * 65536;
        }
        break;
    case 3:
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<int32_t>(loadBytes(in + 3 * i, 3, bigEndian) << 8);
        break;
    case 4:
        // Stored as they are held (memory objects, native WAV): a plain copy.
        if (bigEndian == kHostBigEndian) std::memcpy(out, in, count * sizeof(int32_t));
        else
            for (size_t i = 0; i < count; ++i)
                out[i] = static_cast<int32_t>(loadBytes(in + 4 * i, 4, bigEndian));
        break;
    case 5:
        for (size_t i = 0; i < count; ++i) {
            const uint32_t bits = loadBytes(in + 4 * i, 4, bigEndian);
            float f;
            std::memcpy(&f, &bits, 4);
            out[i] = saturateFloat(f);
        }
        break;
    default:
        std::memset(out, 0, count * sizeof(int32_t));
        break;
    }
}

void pcmEncode(int sampleSize, int style, bool bigEndian, const int32_t* in, uint8_t* out,
               size_t count)
{
    switch (sampleSize) {
    case 1:
        for (size_t i = 0; i < count; ++i) {
            const int32_t s = in[i];
            switch (style) {
            case kStyleSigned: out[i] = static_cast<uint8_t>(s >> 24); break;
            case kStyleULaw: out[i] = linearToUlaw(static_cast<int16_t>(s >> 16)); break;
            case kStyleALaw: out[i] = linearToAlaw(static_cast<int16_t>(s >> 16)); break;
            default: out[i] = static_cast<uint8_t>((s >> 24) ^ 0x80); break;
            }
        }
        break;
    case 2:
        for (size_t i = 0; i < count; ++i) {
            // Unsigned output flips bit 15, so -32768 is stored as 0 and 0 as 0x8000.
            uint32_t v = static_cast<uint32_t>(in[i] >> 16) & 0xFFFF;
            if (style == kStyleUnsigned) v ^= 0x8000;
            storeBytes(out + 2 * i, v, 2, bigEndian);
        }
        break;
    case 3:
        for (size_t i = 0; i < count; ++i)
            storeBytes(out + 3 * i, static_cast<uint32_t>(in[i] >> 8), 3, bigEndian);
        break;
    case 4:
        if (bigEndian == kHostBigEndian) std::memcpy(out, in, count * sizeof(int32_t));
        else
            for (size_t i = 0; i < count; ++i)
                storeBytes(out + 4 * i, static_cast<uint32_t>(in[i]), 4, bigEndian);
        break;
    case 5:
        for (size_t i = 0; i < count; ++i) {
            // Divided in double and then narrowed, INT32_MIN gives -1.0 and INT32_MAX rounds to
            // 1.0.
            const float f = static_cast<float>(in[i] / 2147483648.0);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            storeBytes(out + 4 * i, bits, 4, bigEndian);
        }
        break;
    default:
        break;
    }
}

bool pcmPrepareStream(AudioObject* object, bool forWrite)
{
    const int8_t wanted = forWrite ? 2 : 1;
    // Same direction as the last transfer: the stream already sits after it, so no seek. A switch
    // between reading and writing always seeks, which C streams require between output and input.
    if (object->lastIo == wanted) return true;
    if (object->lastIo == 3) { // just seeked: the stream is where the position says
        object->lastIo = wanted;
        return true;
    }
    const int bytes = storedSampleBytes(object->format->sampleSize);
    const off_t offset = static_cast<off_t>(object->dataStart + object->position * bytes);
    if (fseeko(object->stream, offset, SEEK_SET) != 0) return false;
    object->lastIo = wanted;
    return true;
}

int64_t pcmReadSamples(AudioObject* object, int32_t* destination, int64_t count)
{
    const SoundFormat* fmt = object->format;
    const int bytes = storedSampleBytes(fmt->sampleSize);
    if (bytes == 0) {
        object->error = QV_UNSUPPORTED_FORMAT;
        return 0;
    }
    // Reads stop at sampleCount unless readPastEnd; then only the physical end limits them.
    if (!object->readPastEnd) count = std::min(count, object->sampleCount - object->position);
    if (count <= 0) {
        object->error = QV_END_OF_FILE;
        return 0;
    }
    if (!pcmPrepareStream(object, false)) {
        object->error = QV_FILE_ERROR;
        return 0;
    }
    uint8_t chunk[kChunkBytes];
    const int64_t perChunk = static_cast<int64_t>(kChunkBytes) / bytes;
    int64_t done = 0;
    while (done < count) {
        const int64_t want = std::min(perChunk, count - done);
        // fread counts whole samples only, so a trailing fragment shorter than one sample is never
        // decoded.
        const size_t got = std::fread(chunk, static_cast<size_t>(bytes), static_cast<size_t>(want),
                                      object->stream);
        pcmDecode(fmt->sampleSize, fmt->style, object->byteSwap != 0, chunk, destination + done, got);
        done += static_cast<int64_t>(got);
        // A short read is the end of the file unless ferror says otherwise.
        if (static_cast<int64_t>(got) < want) {
            if (std::ferror(object->stream)) object->error = QV_FILE_ERROR;
            // A partial sample at the end leaves the stream mid-sample: seek before the next read.
            object->lastIo = 0;
            break;
        }
    }
    object->position += done;
    // A stream error recorded above is kept rather than replaced by end of file.
    if (done == 0 && object->error == 0) object->error = QV_END_OF_FILE;
    return done;
}

int64_t pcmWriteSamples(AudioObject* object, const int32_t* source, int64_t count)
{
    const SoundFormat* fmt = object->format;
    const int bytes = storedSampleBytes(fmt->sampleSize);
    if (bytes == 0) {
        object->error = QV_UNSUPPORTED_FORMAT;
        return 0;
    }
    const int64_t limit = formatMaxDataBytes(object);
    // The whole write is refused before any byte is written: limit 1000, 2-byte samples, position
    // 400 and count 101 give 1002 > 1000. A negative limit means there is none.
    if (limit >= 0 && (object->position + count) * bytes > limit) {
        object->error = QV_INPUT_TOO_BIG;
        return 0;
    }
    if (!pcmPrepareStream(object, true)) {
        object->error = QV_FILE_ERROR;
        return 0;
    }
    uint8_t chunk[kChunkBytes];
    const int64_t perChunk = static_cast<int64_t>(kChunkBytes) / bytes;
    int64_t done = 0;
    while (done < count) {
        const int64_t n = std::min(perChunk, count - done);
        pcmEncode(fmt->sampleSize, fmt->style, object->byteSwap != 0, source + done, chunk,
                  static_cast<size_t>(n));
        const size_t put = std::fwrite(chunk, static_cast<size_t>(bytes), static_cast<size_t>(n),
                                       object->stream);
        done += static_cast<int64_t>(put);
        if (static_cast<int64_t>(put) < n) {
            object->error = QV_FILE_ERROR;
            // After a short write the stream position is unknown, so the next transfer seeks.
            object->lastIo = 0;
            break;
        }
    }
    object->position += done;
    object->sampleCount = std::max(object->sampleCount, object->position);
    return done;
}
