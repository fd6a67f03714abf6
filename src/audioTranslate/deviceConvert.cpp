// Internal samples to a sound device's stored format, for the playback driver.
// Called on the playback thread: no allocation.

#include "audioTranslate/g711.h"
#include "audioTranslate/sndxioApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes the upper 16 bits of a left-justified sample and adds 8 before companding, capped so the
// sum cannot wrap: 0x7FFF0000 gives 32767, not 32775.
int16_t roundedUpper16(int32_t s) { return static_cast<int16_t>(std::min((s >> 16) + 8, 32767)); }

// On interleaved pairs, 1 copies each first sample onto the second and 2 the reverse; other values
// change nothing, and an odd last sample is left alone.
void copyChannels(int16_t* samples, int64_t count, int channelCopy)
{
    if (channelCopy == 1)
        for (int64_t i = 0; i + 1 < count; i += 2) samples[i + 1] = samples[i];
    else if (channelCopy == 2)
        for (int64_t i = 0; i + 1 < count; i += 2) samples[i] = samples[i + 1];
}

} // namespace

// Source samples are 32-bit left-justified; destination must hold count samples at the device's
// sample size, or 2 bytes each when threeByteAs16 is set.
int AudioObjectConvertToDevice(const SoundFormat* deviceFormat, int channelCopy, bool threeByteAs16,
                               const int32_t* source, int64_t count, void* destination)
{
    if (!deviceFormat || !source || !destination) return QV_NULL_POINTER;
    const int style = deviceFormat->style;
    auto* bytes = static_cast<uint8_t*>(destination);
    auto* shorts = static_cast<int16_t*>(destination);
    switch (deviceFormat->sampleSize) {
    case 1:
        for (int64_t i = 0; i < count; ++i) {
            const int32_t s = source[i];
            switch (style) {
            case kStyleSigned: bytes[i] = static_cast<uint8_t>(s >> 24); break;
            case kStyleULaw: bytes[i] = linearToUlaw(roundedUpper16(s)); break;
            case kStyleALaw: bytes[i] = linearToAlaw(roundedUpper16(s)); break;
            // Unsigned and any other style offset the top byte by 128: a source 0 becomes 0x80.
            default: bytes[i] = static_cast<uint8_t>((s >> 24) - 128); break;
            }
        }
        return QV_SUCCESS;
    case 2:
        if (style == kStyleULaw || style == kStyleALaw) return QV_UNSUPPORTED_FORMAT;
        for (int64_t i = 0; i < count; ++i) {
            const int32_t upper = source[i] >> 16;
            // For unsigned 16-bit, flipping the top bit maps 0 to 0x8000 and -32768 to 0.
            shorts[i] = static_cast<int16_t>(style == kStyleUnsigned ? (upper ^ 0x8000) : upper);
        }
        copyChannels(shorts, count, channelCopy);
        return QV_SUCCESS;
    case 3:
        if (threeByteAs16) {
            for (int64_t i = 0; i < count; ++i) shorts[i] = static_cast<int16_t>(source[i] >> 16);
            copyChannels(shorts, count, channelCopy);
            return QV_SUCCESS;
        }
        // Three-byte samples are held left-justified: the device takes the upper 24 bits.
        for (int64_t i = 0; i < count; ++i) {
            // Written low byte first: 0x12345600 becomes the bytes 0x56, 0x34, 0x12.
            const uint32_t v = static_cast<uint32_t>(source[i]) >> 8;
            bytes[3 * i] = static_cast<uint8_t>(v);
            bytes[3 * i + 1] = static_cast<uint8_t>(v >> 8);
            bytes[3 * i + 2] = static_cast<uint8_t>(v >> 16);
        }
        return QV_SUCCESS;
    case 4:
        if (style != kStyleSigned && style != kStyleUnspecified) return QV_UNSUPPORTED_FORMAT;
        // Four-byte samples are copied unchanged, in host byte order, and channelCopy is not
        // applied.
        std::memcpy(destination, source, static_cast<size_t>(count) * sizeof(int32_t));
        return QV_SUCCESS;
    default:
        return QV_UNSUPPORTED_FORMAT;
    }
}
