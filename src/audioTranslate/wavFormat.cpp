// WAV (RIFF WAVE): PCM 8/16/24/32-bit, a-law and u-law, and the hand-over of MP3
// data held in a WAV to the MP3 reader.

#include "audioTranslate/byteIo.h"
#include "audioTranslate/dataExtent.h"
#include "audioTranslate/formatCommon.h"
#include "audioTranslate/formatOps.h"
#include "audioTranslate/pcmCodec.h"

#include <cstring>
#include <sys/types.h>

namespace {

constexpr uint32_t kPlaceholderDataBytes = 0x7FFFFFDB; // RIFF size 0x7FFFFFFF until finished
constexpr uint16_t kTagPcm = 1, kTagALaw = 6, kTagULaw = 7, kTagMp3 = 85, kTagExtensible = 0xFFFE;

bool sameTag(const char a[4], const char* b) { return std::memcmp(a, b, 4) == 0; }

/// Skips a chunk body of `size` bytes and its pad byte when the size is odd.
bool skipChunk(std::FILE* f, uint32_t size, int64_t length)
{
    return skipForward(f, static_cast<uint64_t>(size) + (size & 1u), length);
}

int wavReadHeader(AudioObject* object)
{
    std::FILE* f = object->stream;
    const int64_t length = streamLength(f);
    char tag[4];
    uint32_t size;
    if (length < 0 || !readTag(f, tag)) return QV_FILE_ERROR;
    if (!sameTag(tag, "RIFF")) return QV_UNSUPPORTED_FORMAT;
    if (!readU32LE(f, &size) || !readTag(f, tag) || !sameTag(tag, "WAVE")) return QV_FILE_ERROR;

    for (;;) { // chunks until "fmt "
        if (!readTag(f, tag) || !readU32LE(f, &size)) return QV_FILE_ERROR;
        if (sameTag(tag, "fmt ")) break;
        if (!skipChunk(f, size, length)) return QV_FILE_ERROR;
    }
    if (size < 16) return QV_FILE_ERROR;
    uint16_t formatTag, channels, blockAlign, bits;
    uint32_t rate, byteRate;
    if (!readU16LE(f, &formatTag) || !readU16LE(f, &channels) || !readU32LE(f, &rate) ||
        !readU32LE(f, &byteRate) || !readU16LE(f, &blockAlign) || !readU16LE(f, &bits))
        return QV_FILE_ERROR;
    uint32_t extra = size - 16;
    if (formatTag == kTagExtensible && size >= 40) {
        // The sub-format GUID starts with the plain format tag.
        uint8_t ext[10];
        uint16_t subTag;
        if (!readBytes(f, ext, sizeof ext) || !readU16LE(f, &subTag)) return QV_FILE_ERROR;
        formatTag = subTag;
        extra -= 12;
    }

    SoundFormat* fmt = object->format;
    bool mp3 = false;
    switch (formatTag) {
    case kTagPcm:
        if (fmt->style != kStyleUnsigned && fmt->style != kStyleSigned) fmt->style = kStyleUnspecified;
        break;
    case kTagALaw: fmt->style = kStyleALaw; break;
    case kTagULaw: fmt->style = kStyleULaw; break;
    case kTagMp3: mp3 = true; break; // "WAV file containing MP3 data; can read but not write."
    default: return QV_UNSUPPORTED_FORMAT;
    }
    fillTemplateChannels(object, channels);
    fillTemplateRate(object, rate);

    if (!mp3) {
        if (bits >= 1 && bits <= 8) {
            fillTemplateSize(object, 1);
            if (fmt->style == kStyleUnspecified) fmt->style = kStyleUnsigned;
        } else if (bits <= 16) {
            fillTemplateSize(object, 2);
            fillTemplateStyle(object, kStyleSigned);
            if (fmt->style == kStyleULaw || fmt->style == kStyleALaw) return QV_UNSUPPORTED_FORMAT;
        } else if (bits <= 32) {
            fillTemplateSize(object, bits <= 24 ? 3 : 4);
            fillTemplateStyle(object, kStyleSigned);
            if (fmt->style != kStyleSigned) return QV_UNSUPPORTED_FORMAT;
        } else {
            return QV_FILE_ERROR;
        }
    }

    if (!skipForward(f, static_cast<uint64_t>(extra) + (size & 1u), length)) return QV_FILE_ERROR;
    for (;;) { // chunks until "data"
        if (!readTag(f, tag) || !readU32LE(f, &size)) return QV_FILE_ERROR;
        if (sameTag(tag, "data")) break;
        if (!skipChunk(f, size, length)) return QV_FILE_ERROR;
    }
    object->position = 0;
    object->dataStart = ftello(f);
    object->headerSlots[0] = object->dataStart - 4; // data size
    object->headerSlots[1] = 4;                      // RIFF size
    if (mp3) {
        object->fileType = kFileTypeMp3;
        object->ops = formatOpsLookup("mp3");
        return QV_SUCCESS;
    }
    object->fileType = kFileTypeWav;
    object->sampleCount = size / storedSampleBytes(fmt->sampleSize);
    return QV_SUCCESS;
}

/// The format tag and bit width a style and size are written with. Sizes and styles
/// the tag cannot describe were normalised at creation.
uint16_t formatTagFor(const SoundFormat* fmt)
{
    if (fmt->style == kStyleULaw) return kTagULaw;
    if (fmt->style == kStyleALaw) return kTagALaw;
    return kTagPcm;
}

int writeWavHeader(AudioObject* object, uint32_t dataBytes)
{
    const SoundFormat* fmt = object->format;
    std::FILE* f = object->stream;
    const int bytes = storedSampleBytes(fmt->sampleSize);
    const uint32_t rate = static_cast<uint32_t>(fmt->rate);
    int err = writeBytes(f, "RIFF", 4);
    err |= writeU32LE(f, dataBytes + 36);
    err |= writeBytes(f, "WAVEfmt ", 8);
    err |= writeU32LE(f, 16);
    err |= writeU16LE(f, formatTagFor(fmt));
    err |= writeU16LE(f, static_cast<uint32_t>(fmt->channels));
    err |= writeU32LE(f, rate);
    err |= writeU32LE(f, rate * static_cast<uint32_t>(fmt->channels * bytes));
    err |= writeU16LE(f, static_cast<uint32_t>(fmt->channels * bytes));
    err |= writeU16LE(f, static_cast<uint32_t>(8 * bytes));
    err |= writeBytes(f, "data", 4);
    err |= writeU32LE(f, dataBytes);
    return err ? QV_FILE_ERROR : QV_SUCCESS;
}

int wavWriteHeader(AudioObject* object)
{
    SoundFormat* fmt = object->format;
    // A WAV's format tag says only PCM, a-law or u-law: keep the samples' encoding
    // in step with what readers will take from the header.
    if (fmt->sampleSize == 1) {
        if (fmt->style != kStyleULaw && fmt->style != kStyleALaw) fmt->style = kStyleUnsigned;
    } else if (fmt->sampleSize >= 2 && fmt->sampleSize <= 4) {
        fmt->style = kStyleSigned;
    } else {
        return QV_UNSUPPORTED_FORMAT;
    }
    object->headerSlots[0] = 40;
    object->headerSlots[1] = 4;
    return writeWavHeader(object, kPlaceholderDataBytes);
}

int wavFinish(AudioObject* object)
{
    const int64_t dataBytes = dataBytesWritten(object);
    const int64_t riffSize = object->dataStart - 8 + dataBytes + trailingBytesOnDisk(object);
    if (riffSize > UINT32_MAX) return QV_INPUT_TOO_BIG;
    int err = patchU32(object, object->headerSlots[1], static_cast<uint32_t>(riffSize), false);
    if (!err) err = patchU32(object, object->headerSlots[0], static_cast<uint32_t>(dataBytes), false);
    return err;
}

const char* const kNames[] = {"wav", nullptr};

} // namespace

extern const FormatOps kWavFormatOps = {kNames,         2, wavReadHeader, pcmReadSamples, nullptr,
                                        wavWriteHeader, pcmWriteSamples, wavFinish};
