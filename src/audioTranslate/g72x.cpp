// ADPCM decoders of the ITU-T G.726 algorithm at 24, 32 and 40 kbit/s. The three rates
// share every block (inverse adaptive quantizer, scale factor adaptation, adaptation
// speed control, tone and transition detectors, the 2-pole 6-zero predictor and its
// floating-point multiplier) and differ only in their tables and in the leak of the
// zero predictor, so one decoder serves them all with a per-rate description.
//
// Word widths follow the recommendation: Y and YU carry 9 fraction bits (log2 of the
// step size), YL 6 more, A and B are 16-bit two's complement with 14 fraction bits,
// and past values of DQ and SR are kept in the 11-bit floating format
// (sign, 4-bit exponent, 6-bit mantissa).

#include "audioTranslate/g72x.h"

#include <array>
#include <cstdlib>

namespace {

/// One rate's tables, indexed by the code word's magnitude |I|.
struct RateTables {
    int bits;
    const int16_t* dqln; // log2 of the normalised quantizer output, 7 fraction bits
    const int32_t* w;    // scale factor multiplier W(|I|), in units of Y
    const int8_t* f;     // transition function F(|I|)
    int zeroLeakShift;   // leak of the zero predictor: 2^-8, or 2^-9 at 40 kbit/s
};

constexpr int16_t kMinusInfinity = -2048; // DQLN of |I| = 0: no output

constexpr int16_t kDqln24[4] = {kMinusInfinity, 135, 273, 373};
constexpr int32_t kW24[4] = {-128, 960, 4384, 18624};
constexpr int8_t kF24[4] = {0, 1, 2, 7};

constexpr int16_t kDqln32[8] = {kMinusInfinity, 4, 135, 213, 273, 323, 373, 425};
constexpr int32_t kW32[8] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904};
constexpr int8_t kF32[8] = {0, 0, 0, 1, 1, 1, 3, 7};

constexpr int16_t kDqln40[16] = {kMinusInfinity, -66, 28, 104, 169, 224, 274, 318,
                                 358, 395, 429, 459, 488, 514, 539, 566};
constexpr int32_t kW40[16] = {448, 448, 768, 1248, 1280, 1312, 1856, 3200,
                              4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272};
constexpr int8_t kF40[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

constexpr RateTables kRate24{3, kDqln24, kW24, kF24, 8};
constexpr RateTables kRate32{4, kDqln32, kW32, kF32, 8};
constexpr RateTables kRate40{5, kDqln40, kW40, kF40, 9};

constexpr int16_t kFloatZero = 0x20; // +0 in the floating format: exponent 0, mantissa 1.0
constexpr int kFloatSign = 0x400;

/// Number of significant bits of a non-negative magnitude (0 for 0).
int bitLength(int magnitude)
{
    int bits = 0;
    while (magnitude >> bits) ++bits;
    return bits;
}

/// FLOAT_A / FLOAT_B: sign and 15-bit magnitude to the 11-bit floating format.
int16_t toFloat(bool negative, int magnitude)
{
    const int exponent = bitLength(magnitude);
    const int mantissa = magnitude == 0 ? 1 << 5 : (magnitude << 6) >> exponent;
    return static_cast<int16_t>((negative ? kFloatSign : 0) | (exponent << 6) | mantissa);
}

/// FMULT: a predictor coefficient (16-bit, 14 fraction bits) times a past value in the
/// floating format, as a signed 16-bit product with the recommendation's truncations.
int floatMultiply(int16_t coefficient, int16_t value)
{
    const int scaled = coefficient >> 2; // 14-bit word
    const bool coefficientNegative = scaled < 0;
    const int coefficientMagnitude = (coefficientNegative ? -scaled : scaled) & 0x1FFF;
    const int coefficientExponent = bitLength(coefficientMagnitude);
    const int coefficientMantissa =
        coefficientMagnitude == 0 ? 1 << 5 : (coefficientMagnitude << 6) >> coefficientExponent;

    const bool valueNegative = (value & kFloatSign) != 0;
    const int valueExponent = (value >> 6) & 0xF;
    const int valueMantissa = value & 0x3F;

    const int exponent = valueExponent + coefficientExponent;
    const int mantissa = (valueMantissa * coefficientMantissa + 48) >> 4;
    const int magnitude = exponent <= 26 ? (mantissa << 7) >> (26 - exponent)
                                         : ((mantissa << 7) << (exponent - 26)) & 0x7FFF;
    return coefficientNegative != valueNegative ? -magnitude : magnitude;
}

/// Sign-extends the low 16 bits: sums of the recommendation are 16-bit words.
int wrap16(int value)
{
    return static_cast<int16_t>(value);
}

/// The quantizer scale factor Y: a mix of the fast and slow factors weighted by AP.
int scaleFactor(const G72xState& s)
{
    const int locked = s.yl >> 6;
    if (s.ap >= 256) return s.yu;
    const int weight = s.ap >> 2;
    const int difference = s.yu - locked;
    // The product is formed on the magnitude, so it truncates towards zero.
    const int product = difference >= 0 ? (difference * weight) >> 6 : -((-difference * weight) >> 6);
    return locked + product;
}

/// Inverse adaptive quantizer: magnitude of the quantized difference DQ (15 bits).
int dequantize(int dqln, int y)
{
    const int dql = (dqln + (y >> 2)) & 0xFFF; // 12-bit log domain
    if (dql & 0x800) return 0;                   // negative log: below the smallest step
    const int exponent = (dql >> 7) & 0xF;
    const int mantissa = 128 + (dql & 127);
    return (mantissa << 7) >> (14 - exponent);
}

int16_t decode(int code, G72xState* state, const RateTables& rate)
{
    G72xState& s = *state;
    const int codeMask = (1 << rate.bits) - 1;
    code &= codeMask;
    const bool negative = (code >> (rate.bits - 1)) != 0;
    const int index = negative ? codeMask - code : code; // one's complement code words

    // Signal estimate from the zeros (past DQ) and the poles (past SR).
    int zeroSum = 0;
    for (int i = 0; i < 6; ++i) zeroSum += floatMultiply(s.b[i], s.dq[i]);
    zeroSum = wrap16(zeroSum);
    const int poleSum = wrap16(zeroSum + floatMultiply(s.a[0], s.sr[0]) + floatMultiply(s.a[1], s.sr[1]));
    const int sez = zeroSum >> 1;
    const int se = poleSum >> 1;

    const int y = scaleFactor(s);
    const int dqMagnitude = dequantize(rate.dqln[index], y);
    const int dq = negative ? -(dqMagnitude & 0x7FFF) : dqMagnitude;
    const int sr = wrap16(se + dq);
    const int dqsez = wrap16(dq + sez);

    // Transition detector: a large difference while a tone is suspected resets the predictor.
    const int ylInteger = s.yl >> 15;
    const int ylFraction = (s.yl >> 10) & 0x1F;
    const int threshold = ylInteger > 9 ? 31 << 10 : (32 + ylFraction) << ylInteger;
    const int differenceThreshold = (threshold + (threshold >> 1)) >> 1;
    const bool transition = s.td != 0 && dqMagnitude > differenceThreshold;

    // Quantizer scale factor adaptation.
    int yu = y + ((rate.w[index] - y) >> 5);
    yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
    s.yu = static_cast<int16_t>(yu);
    s.yl += yu + ((-s.yl) >> 6);

    // Adaptive predictor coefficients.
    const int pk0 = dqsez < 0 ? 1 : 0;
    int a2 = 0;
    if (transition) {
        s.a[0] = s.a[1] = 0;
        for (int16_t& b : s.b) b = 0;
    } else {
        const bool sigpk = dqsez == 0;
        const bool pks1 = (pk0 ^ s.pk[0]) != 0;
        const bool pks2 = (pk0 ^ s.pk[1]) != 0;

        a2 = s.a[1] - (s.a[1] >> 7); // leak
        if (!sigpk) {
            int a1 = s.a[0];
            a1 = a1 > 8191 ? 8191 : (a1 < -8191 ? -8191 : a1);
            const int fa = pks1 ? 4 * a1 : -4 * a1;
            a2 += (fa + (pks2 ? -16384 : 16384)) >> 7;
        }
        a2 = a2 > 12288 ? 12288 : (a2 < -12288 ? -12288 : a2);
        s.a[1] = static_cast<int16_t>(a2);

        int a1 = s.a[0] - (s.a[0] >> 8);
        if (!sigpk) a1 += pks1 ? -192 : 192;
        const int a1Limit = 15360 - a2;
        a1 = a1 > a1Limit ? a1Limit : (a1 < -a1Limit ? -a1Limit : a1);
        s.a[0] = static_cast<int16_t>(a1);

        for (int i = 0; i < 6; ++i) {
            int b = s.b[i] - (s.b[i] >> rate.zeroLeakShift);
            if (dqMagnitude != 0) b += negative == ((s.dq[i] & kFloatSign) != 0) ? 128 : -128;
            s.b[i] = static_cast<int16_t>(b); // a 16-bit word: wraps as the recommendation's adders do
        }
    }

    for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
    s.dq[0] = toFloat(negative, dqMagnitude);
    s.sr[1] = s.sr[0];
    s.sr[0] = toFloat(sr < 0, sr < 0 ? (-sr) & 0x7FFF : sr);
    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    // Tone detector: a strongly negative second pole marks a possible modem tone.
    s.td = static_cast<int8_t>(!transition && a2 < -11776);

    // Adaptation speed control.
    const int f = rate.f[index] << 9;
    s.dms = static_cast<int16_t>(s.dms + ((f - s.dms) >> 5));
    s.dml = static_cast<int16_t>(s.dml + (((f << 2) - s.dml) >> 7));
    if (transition) {
        s.ap = 256;
    } else {
        const bool fast = y < 1536 || s.td != 0 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3);
        s.ap = static_cast<int16_t>(s.ap + (((fast ? 0x200 : 0) - s.ap) >> 4));
    }

    // SR is a 14-bit signal scaled to 16 bits. Overshoot near full scale can leave that
    // range; it saturates rather than wrapping into a full-scale click of the other sign.
    const int sample = sr * 4;
    return static_cast<int16_t>(sample > 32767 ? 32767 : (sample < -32768 ? -32768 : sample));
}

} // namespace

void g72xInitState(G72xState* state)
{
    *state = G72xState{};
    state->yl = 34816;
    state->yu = 544;
    for (int16_t& v : state->dq) v = kFloatZero;
    for (int16_t& v : state->sr) v = kFloatZero;
}

int16_t g721Decode(int code, G72xState* state)
{
    return decode(code, state, kRate32);
}

int16_t g723_24Decode(int code, G72xState* state)
{
    return decode(code, state, kRate24);
}

int16_t g723_40Decode(int code, G72xState* state)
{
    return decode(code, state, kRate40);
}
