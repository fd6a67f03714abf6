// SF: a 1024-byte header in the machine's byte order, 16-bit or 32-bit float samples.

#include "audioTranslate/byteIo.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/pcmCodec.h"

#include <cstring>

namespace {

// Checked when reading and written when writing, as the first four header bytes in machine order;
// any other value makes the read fail as malformed input.
constexpr int32_t kMagic = 107364;
// Samples start right after this fixed header, so the sample count is taken from the file length
// minus these bytes.
constexpr int kHeaderBytes = 1024;
// Packing codes stored at header offset 12: code 2 gives sample size 2, code 4 gives sample size 5
// (32-bit float).
constexpr int32_t kPackShort = 2, kPackFloat = 4;

// Every field is copied raw with memcpy and never swapped, so a file written on a machine of the
// other byte order fails the magic check.
int sfReadHeader(AudioObject* object)
{
    std::FILE* f = object->stream;
    const int64_t length = streamLength(f);
    uint8_t header[kHeaderBytes];
    if (length < kHeaderBytes || !readBytes(f, header, sizeof header)) return QV_MALFORMED_INPUT;
    int32_t magic, channels, packing;
    float rate;
    std::memcpy(&magic, header, 4);
    std::memcpy(&rate, header + 4, 4);
    std::memcpy(&channels, header + 8, 4);
    std::memcpy(&packing, header + 12, 4);
    if (magic != kMagic) return QV_MALFORMED_INPUT;
    int size;
    // Any packing code other than these two is refused as unsupported, before the object's format
    // is touched.
    if (packing == kPackShort) size = 2;
    else if (packing == kPackFloat) size = 5;
    else return QV_UNSUPPORTED_FORMAT;
    fillTemplateChannels(object, channels);
    fillTemplateRate(object, rate);
    fillTemplateSize(object, size);
    fillTemplateStyle(object, kStyleSigned);
    object->fileType = kFileTypeSf;
    // Integer division drops a trailing partial sample; the result counts samples, not frames.
    object->sampleCount = (length - kHeaderBytes) / storedSampleBytes(object->format->sampleSize);
    return QV_SUCCESS;
}

// Only sizes 2 and 5 have a packing code; any other size is refused before anything is written.
int sfWriteHeader(AudioObject* object)
{
    SoundFormat* fmt = object->format;
    int32_t packing;
    if (fmt->sampleSize == 2) packing = kPackShort;
    else if (fmt->sampleSize == 5) packing = kPackFloat;
    else return QV_UNSUPPORTED_FORMAT;
    fmt->style = kStyleSigned;
    // Zero-filled so every byte not set below is zero on disk.
    uint8_t header[kHeaderBytes] = {};
    const int32_t magic = kMagic, channels = fmt->channels;
    const float rate = fmt->rate;
    std::memcpy(header, &magic, 4);
    std::memcpy(header + 4, &rate, 4);
    std::memcpy(header + 8, &channels, 4);
    std::memcpy(header + 12, &packing, 4);
    // A comment record (code 2) with no text, then the end record (code 0).
    const uint16_t records[4] = {2, 0, 0, 0};
    std::memcpy(header + 16, records, sizeof records);
    return writeBytes(object->stream, header, sizeof header);
}

// Null-terminated list of names for this format.
const char* const kNames[] = {"sf", nullptr};

} // namespace

extern const FormatOps kSfFormatOps = {kNames,        2, sfReadHeader, pcmReadSamples, nullptr,
                                       sfWriteHeader, pcmWriteSamples, nullptr};
