// G.711 companding. The encoders work on the 14-bit (u-law) and 13-bit (a-law) linear
// ranges the recommendation defines, taken from the top of a 16-bit sample; the
// decoders return those values scaled back to 16 bits, so expansion of every code is
// exactly the value other WAV and AU readers produce.

#include "audioTranslate/g711.h"

#include <array>
#include <cstddef>

namespace {

constexpr int kSignBit = 0x80;
constexpr int kSegmentShift = 4;
constexpr int kSegmentMask = 0x70;
constexpr int kQuantMask = 0x0F;

constexpr int kUlawBias = 0x84; // 33 in the 14-bit domain, kept in 16-bit units
constexpr int kUlawClip = 8159; // largest 14-bit magnitude that u-law represents

constexpr int kSegments = 8;
constexpr int kUlawSegmentEnds[kSegments] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kAlawSegmentEnds[kSegments] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

/// Segment (chord) of a magnitude: the first i with value <= ends[i], or 8 when above all.
int segmentOf(int value, const int (&ends)[kSegments])
{
    int segment = 0;
    while (segment < kSegments && value > ends[segment]) ++segment;
    return segment;
}

constexpr int16_t expandUlaw(uint8_t code)
{
    const int inverted = ~code & 0xFF; // u-law codes are transmitted inverted
    int t = ((inverted & kQuantMask) << 3) + kUlawBias;
    t <<= (inverted & kSegmentMask) >> kSegmentShift;
    return static_cast<int16_t>((inverted & kSignBit) ? kUlawBias - t : t - kUlawBias);
}

constexpr int16_t expandAlaw(uint8_t code)
{
    const int toggled = code ^ 0x55; // even bits are inverted on the line
    int t = (toggled & kQuantMask) << 4;
    const int segment = (toggled & kSegmentMask) >> kSegmentShift;
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    // In a-law a set sign bit means a positive value.
    return static_cast<int16_t>((toggled & kSignBit) ? t : -t);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> expansionTable()
{
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = Expand(static_cast<uint8_t>(code));
    return table;
}

// Decoding is on every sample of every u-law/a-law read, so it is a table lookup.
constexpr auto kUlawTable = expansionTable<expandUlaw>();
constexpr auto kAlawTable = expansionTable<expandAlaw>();

} // namespace

int16_t ulawToLinear(uint8_t code)
{
    return kUlawTable[code];
}

int16_t alawToLinear(uint8_t code)
{
    return kAlawTable[code];
}

uint8_t linearToUlaw(int16_t sample)
{
    int value = sample >> 2; // 14-bit domain
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kUlawClip) value = kUlawClip;
    value += kUlawBias >> 2;
    const int segment = segmentOf(value, kUlawSegmentEnds);
    if (segment >= kSegments) return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (segment << kSegmentShift) | ((value >> (segment + 1)) & kQuantMask);
    return static_cast<uint8_t>(code ^ mask);
}

uint8_t linearToAlaw(int16_t sample)
{
    int value = sample >> 3; // 13-bit domain
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1; // one's complement magnitude: -1 sits in the first step
    }
    const int segment = segmentOf(value, kAlawSegmentEnds);
    if (segment >= kSegments) return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << kSegmentShift;
    code |= (value >> (segment < 2 ? 1 : segment)) & kQuantMask;
    return static_cast<uint8_t>(code ^ mask);
}
