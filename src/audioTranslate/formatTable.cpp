// The registered format entries, in lookup order, and the file-type names.

#include "audioTranslate/formatOps.h"

#include "audioTranslate/detect.h"
#include "audioTranslate/mp3Format.h"
#include "audioTranslate/pcmCodec.h"

#include <cstdint>
#include <strings.h>

extern const FormatOps kMemoryFormatOps;
extern const FormatOps kAuFormatOps;
extern const FormatOps kAiffFormatOps;
extern const FormatOps kSfFormatOps;
extern const FormatOps kWavFormatOps;

namespace {

int rawReadHeader(AudioObject* object)
{
    const SoundFormat* fmt = object->format;
    // A headerless file is only readable with a complete description from the caller.
    if (fmt->rate <= 0 || fmt->sampleSize == -1 || fmt->style == -1 || fmt->channels == -1)
        return QV_CALLER_ERROR;
    const off_t here = ftello(object->stream);
    if (here < 0 || fseeko(object->stream, 0, SEEK_END) != 0) return QV_FILE_ERROR;
    const off_t end = ftello(object->stream);
    if (fseeko(object->stream, here, SEEK_SET) != 0) return QV_FILE_ERROR;
    const int bytes = storedSampleBytes(fmt->sampleSize);
    if (bytes == 0) return QV_UNSUPPORTED_FORMAT;
    object->sampleCount = (end - here) / bytes;
    object->fileType = kFileTypeRaw;
    return QV_SUCCESS;
}

const char* const kAutoNames[] = {"auto", nullptr};
const char* const kRawNames[] = {"raw", nullptr};

const FormatOps kAutoFormatOps = {kAutoNames, 2, detectReadHeader, nullptr, nullptr, nullptr, nullptr, nullptr};
// Raw files are written with the same generic writer they are read with.
const FormatOps kRawFormatOps = {kRawNames, 2, rawReadHeader, pcmReadSamples, nullptr,
                                 nullptr,   pcmWriteSamples, nullptr};

const FormatOps* const kTable[] = {&kAutoFormatOps, &kMemoryFormatOps, &kAuFormatOps, &kAiffFormatOps,
                                   &kSfFormatOps,   &kWavFormatOps,    &kMp3FormatOps, &kRawFormatOps};

} // namespace

const FormatOps* formatOpsLookup(const char* name)
{
    if (!name) return nullptr;
    for (const FormatOps* ops : kTable)
        for (const char* const* n = ops->names; *n; ++n)
            if (strcasecmp(*n, name) == 0) return ops;
    return nullptr;
}

const char* formatNameForType(int fileType)
{
    switch (fileType) {
    case kFileTypeAiff: return "aiff";
    case kFileTypeWav: return "wav";
    case kFileTypeAu: return "au";
    case kFileTypeSf: return "sf";
    case kFileTypeAifc: return "aiff";
    case kFileTypeMemory: return "mem";
    case kFileTypeSd2: return "sd2";
    case kFileTypeRa: return "ra";
    case kFileTypeMp3: return "mp3";
    case kFileTypeRaw: return "raw";
    default: return nullptr;
    }
}

int64_t formatMaxDataBytes(const AudioObject* object)
{
    const int64_t u32 = UINT32_MAX;
    // Chunks held for writing back after the data (and their pad byte) share the outer size.
    const int64_t held = object->trailer ? object->trailerBytes + 1 : 0;
    switch (object->fileType) {
    case kFileTypeWav: return u32 - (object->dataStart - 8) - held;  // RIFF size
    case kFileTypeAiff:
    case kFileTypeAifc: return u32 - (object->dataStart - 8) - held; // FORM size
    case kFileTypeAu: return u32 - 1;                          // 0xFFFFFFFF means "unknown"
    default: return -1;
    }
}
