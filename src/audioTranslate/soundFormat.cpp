/*
 * Creates, fills, compares and names SoundFormat records. SoundFormatNew takes zeroed memory from
 * calloc and runs it through SoundFormatSet, so a new format is clamped by the same rules as one
 * set later. SoundFormatFree releases with free, so it pairs with SoundFormatNew. The name
 * functions return fixed strings.
 */
#include "audioTranslate/sndxioApi.h"

#include <cstdlib>

SoundFormat* SoundFormatNew(float rate, int sampleSize, int style, int channels)
{
    auto* format = static_cast<SoundFormat*>(std::calloc(1, sizeof(SoundFormat)));
    if (format) SoundFormatSet(format, rate, sampleSize, style, channels);
    return format;
}

void SoundFormatFree(SoundFormat* format) { std::free(format); }

int SoundFormatSet(SoundFormat* format, float rate, int sampleSize, int style, int channels)
{
    if (!format) return QV_CALLER_ERROR;
    format->rate = rate;
    // Out-of-range sizes become -1, including 5, so this cannot produce the float size that SF
    // files use.
    format->sampleSize = static_cast<int16_t>(sampleSize >= 1 && sampleSize <= 4 ? sampleSize : -1);
    // Only signed survives; unsigned, u-law and a-law (1, 3, 4) all become -1.
    format->style = style == kStyleSigned ? kStyleSigned : kStyleUnspecified;
    // Three channels, for example, becomes -1.
    format->channels = channels == 1 || channels == 2 || channels == 4 ? channels : -1;
    return QV_SUCCESS;
}

bool SoundFormatEqual(const SoundFormat* a, const SoundFormat* b)
{
    // Two nulls are equal; one null against a format is not.
    if (!a || !b) return a == b;
    // Rates compare with float ==, so a NaN rate never matches, not even itself.
    return a->rate == b->rate && a->sampleSize == b->sampleSize && a->style == b->style &&
           a->channels == b->channels;
}

const char* SoundFormatSizeName(int sampleSize)
{
    switch (sampleSize) {
    case 1: return "bytes";
    case 2: return "shorts";
    case 3: return "NONSENSE";
    case 4: return "longs";
    case 5: return "32-bit floats";
    case 6: return "64-bit floats";
    case 7: return "IEEE floats";
    default: return "NONSENSE!";
    }
}

const char* SoundFormatStyleName(int style)
{
    switch (style) {
    case 1: return "unsigned";
    case 2: return "signed (2's complement)";
    case 3: return "u-law";
    case 4: return "a-law";
    default: return "NONSENSE!";
    }
}
