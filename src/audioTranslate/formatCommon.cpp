/*
 * Shared header helpers: the fillTemplate functions copy header values into format fields the
 * caller left unset, formatIsSane then checks the result, and the writers use patchU32 and
 * dataBytesWritten to put final lengths into the header.
 */
#include "audioTranslate/formatCommon.h"

#include "audioTranslate/byteIo.h"
#include "audioTranslate/pcmCodec.h"

#include <cmath>
#include <sys/types.h>

void fillTemplateRate(AudioObject* object, double headerRate)
{
    // The rate counts as unset when it is zero, negative, NaN or infinite, unlike the other
    // fields, which are unset only at -1.
    if (object->format->rate <= 0 || !std::isfinite(object->format->rate))
        object->format->rate = static_cast<float>(headerRate);
}

void fillTemplateChannels(AudioObject* object, int64_t headerChannels)
{
    // A header count outside 1..65535 is stored as 0 rather than truncated into int32_t.
    if (object->format->channels == -1)
        object->format->channels = headerChannels > 0 && headerChannels < 65536
                                       ? static_cast<int32_t>(headerChannels)
                                       : 0; // refused later by formatIsSane
}

void fillTemplateSize(AudioObject* object, int headerSize)
{
    if (object->format->sampleSize == -1) object->format->sampleSize = static_cast<int16_t>(headerSize);
}

void fillTemplateStyle(AudioObject* object, int headerStyle)
{
    if (object->format->style == -1) object->format->style = headerStyle;
}

bool formatIsSane(const SoundFormat* f)
{
    return f->channels >= 1 && f->channels <= 8 && std::isfinite(f->rate) && f->rate >= 1.0f &&
           f->rate <= 768000.0f;
}

int patchU32(AudioObject* object, int64_t offset, uint32_t value, bool bigEndian)
{
    // The stream is left just past the four bytes written, so any later access must seek first.
    object->lastIo = 0; // the next sample access seeks back to its own position
    if (fseeko(object->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return QV_FILE_ERROR;
    return bigEndian ? writeU32BE(object->stream, value) : writeU32LE(object->stream, value);
}

int64_t dataBytesWritten(const AudioObject* object)
{
    // Example: with 1000 samples and a storedSampleBytes of 2 this gives 2000; a size that
    // storedSampleBytes maps to 0 gives 0.
    return object->sampleCount * storedSampleBytes(object->format->sampleSize);
}
