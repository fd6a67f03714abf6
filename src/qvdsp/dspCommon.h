#pragma once
// What the processing blocks share: the channel limit of their per-channel tables,
// saturating conversions, smoothing coefficients, and the read-process-write loop
// with its progress and cancel handling.

#include "audioTranslate/sndxioApi.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

/// Most channels any block keeps state for; wider streams are refused with 9.
constexpr int kQvdspMaxChannels = 8;
/// Samples per read of a block's source (rounded down to whole frames).
constexpr int kQvdspReadSamples = 1000;
/// Magnitude below which a recursive filter's or envelope's state is set to zero, so
/// that decaying through silence it never reaches subnormal numbers (on which the
/// processor is many times slower). Far below anything that survives rounding.
constexpr double kQvdspNegligible = 1e-20;

/// `value` or, when it is negligible, zero.
inline double flushNegligible(double value) { return std::fabs(value) < kQvdspNegligible ? 0.0 : value; }

/// Full scale of the 24-bit domain the filters, limiters and AGC work in.
constexpr int32_t kFullScale24 = 8388607;
constexpr double kTwoPow31 = 2147483648.0;

/// `value` truncated toward zero into int32, saturating at the ends; NaN gives 0.
/// Selects only, so that loops storing samples through it are vectorised.
inline int32_t saturateToInt32(double value)
{
    double clamped = value >= 2147483647.0 ? 2147483647.0 : value;
    clamped = clamped <= -2147483648.0 ? -2147483648.0 : clamped;
    return static_cast<int32_t>(value == value ? clamped : 0.0);
}

/// `value` rounded to the nearest integer (halves away from zero) and kept within
/// -2147483647..2147483647; NaN gives 0. No library call on the sample path, and
/// selects instead of branches: the sign of audio samples cannot be predicted.
inline int32_t roundToInt32(double value)
{
    const double half = value >= 0.0 ? 0.5 : -0.5;
    double clamped = value >= 2147483647.0 ? 2147483647.0 : value;
    clamped = clamped <= -2147483647.0 ? -2147483647.0 : clamped;
    return static_cast<int32_t>(value == value ? clamped + half : 0.0);
}

/// ratio^exponent for 0 < ratio <= 1 and a finite exponent, to about 1e-7 relative
/// (far finer than a 16-bit output resolves): the AGC's noise expansion evaluates it
/// for every quiet sample, where pow() would cost more than the rest of the block.
/// 0 for a ratio of 0. Written with selects only and no conversion between doubles
/// and 64-bit integers, so that a loop calling it is vectorised.
inline double expansionGain(double ratio, double exponent)
{
    constexpr double kLn2 = 0.69314718055994530942;
    constexpr double kTwoPow52 = 4503599627370496.0;
    constexpr double kRound = 1.5 * kTwoPow52; // adding it leaves a whole number in the low bits
    const bool usable = ratio >= 2.2250738585072014e-308; // not 0, NaN or subnormal
    // log2(ratio) = e + log2(m) with m in [0.71, 1.42): the odd series of atanh in
    // t = (m-1)/(m+1), |t| < 0.172, to the ninth power.
    const auto bits = std::bit_cast<uint64_t>(usable ? ratio : 1.0);
    double e = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - (kTwoPow52 + 1023.0);
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const bool upper = m > 1.4142135623730951;
    m = upper ? m * 0.5 : m;
    e = upper ? e + 1.0 : e;
    // Both polynomials are evaluated in pairs (Estrin's scheme) rather than by
    // Horner's rule: fewer dependent steps. Their coefficients are multiplied, not
    // divided by: a division by a constant stays a division without fast math, and
    // divisions are what a quiet passage would wait for.
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t, t4 = t2 * t2;
    const double series = t * ((1.0 + t2 * (1.0 / 3)) + t4 * ((1.0 / 5 + t2 * (1.0 / 7)) + t4 * (1.0 / 9)));
    const double exact = exponent * (e + series * (2.0 / kLn2));
    const bool vanishing = !(exact > -1000.0), huge = exact > 1000.0;
    const double y = vanishing || huge ? 0.0 : exact;
    // 2^y = 2^i x sqrt(2) x exp(g) with i = floor(y), g = (y - i - 1/2) ln 2,
    // |g| < 0.35: Taylor to g^6.
    const double nearest = (y + kRound) - kRound;
    const double i = nearest > y ? nearest - 1.0 : nearest;
    const double g = (y - i - 0.5) * kLn2;
    const double g2 = g * g, g4 = g2 * g2;
    const double p =
        ((1.0 + g) + g2 * (0.5 + g * (1.0 / 6))) + g4 * ((1.0 / 24 + g * (1.0 / 120)) + g2 * (1.0 / 720));
    // 2^i built in the exponent field (i >= -1000 keeps it normal).
    const uint64_t whole = std::bit_cast<uint64_t>(i + kRound) - std::bit_cast<uint64_t>(kRound);
    const double power = std::bit_cast<double>((whole + 1023) << 52);
    const double result = 1.4142135623730951 * p * power;
    return !usable || vanishing ? 0.0 : huge ? 1e300 : result;
}

/// exp(-1 / (rate x seconds)), at most 1 and never NaN: the weight of the previous
/// value in a one-pole smoother with that time constant.
inline double onePoleCoefficient(double rate, double seconds)
{
    const double k = std::exp(-1.0 / (rate * seconds));
    if (!(k >= 0.0)) return 0.0;
    return k > 1.0 ? 1.0 : k;
}

/// Channel count of a block's stream: the source's, or the destination's when there
/// is no source. 0 when neither says, or when it is beyond kQvdspMaxChannels.
int qvdspStreamChannels(const AudioObject* source, const AudioObject* destination);

/// Samples per read for `channels`-sample frames: whole frames, at most 1000 samples.
inline int64_t qvdspReadLength(int channels)
{
    return static_cast<int64_t>(kQvdspReadSamples / channels) * channels;
}

/// Reads up to `count` samples. `*ended` is set when the source is exhausted (end of
/// file, or nothing more to read). Returns 0 or the source's error.
int qvdspRead(AudioObject* source, int32_t* samples, int64_t count, int64_t* got, bool* ended);

/// Writes `count` samples; a short write is a file error.
int qvdspWrite(AudioObject* destination, const int32_t* samples, int64_t count);

/// After each write: calls the destination's progress callback with the fraction of
/// the source read so far, and tells whether either object's cancel flag is set.
bool qvdspAfterWrite(AudioObject* source, AudioObject* destination);
