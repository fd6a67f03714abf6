/*
 * Encodes and decodes fixed-width integer fields and the 80-bit extended float of AIFF headers on
 * a stdio stream one byte at a time, so the results do not depend on host byte order. Readers
 * succeed only when every requested byte arrived. Writers return 0 or 6 through one shared path.
 * The position helpers use ftello and fseeko, so offsets past 2 GiB fit wherever off_t is 64 bits.
 */
#include "audioTranslate/byteIo.h"

#include <cmath>
#include <sys/types.h>

namespace {
bool readN(std::FILE* f, uint8_t* b, size_t n) { return std::fread(b, 1, n, f) == n; }

// A short write gives 6. So does a stream whose error flag was already set, because ferror reports
// the sticky flag and not only this call.
int writeN(std::FILE* f, const uint8_t* b, size_t n)
{
    if (std::fwrite(b, 1, n, f) != n || std::ferror(f)) return 6;
    return 0;
}
} // namespace

bool readU16LE(std::FILE* f, uint16_t* v)
{
    uint8_t b[2];
    if (!readN(f, b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool readU32LE(std::FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (!readN(f, b, 4)) return false;
    *v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool readU16BE(std::FILE* f, uint16_t* v)
{
    uint8_t b[2];
    if (!readN(f, b, 2)) return false;
    *v = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool readU32BE(std::FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (!readN(f, b, 4)) return false;
    *v = (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return true;
}

bool readBytes(std::FILE* f, void* bytes, size_t count)
{
    return readN(f, static_cast<uint8_t*>(bytes), count);
}

bool readTag(std::FILE* f, char tag[4]) { return readN(f, reinterpret_cast<uint8_t*>(tag), 4); }

int writeU16LE(std::FILE* f, uint32_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return writeN(f, b, 2);
}

int writeU32LE(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return writeN(f, b, 4);
}

int writeU16BE(std::FILE* f, uint32_t v)
{
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return writeN(f, b, 2);
}

int writeU32BE(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return writeN(f, b, 4);
}

int writeBytes(std::FILE* f, const void* bytes, size_t count)
{
    return writeN(f, static_cast<const uint8_t*>(bytes), count);
}

double extendedToDouble(const uint8_t b[10])
{
    const int sign = b[0] & 0x80;
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | b[i];
    double value;
    if (exponent == 0 && mantissa == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        value = HUGE_VAL;
    } else {
        // The mantissa carries an explicit integer bit, so value = mantissa × 2^(exponent − 16383
        // − 63). For 1.0 the bytes hold exponent 0x3FFF and mantissa 2^63, giving 2^63 × 2^−63 =
        // 1.
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    return sign ? -value : value;
}

void doubleToExtended(double value, uint8_t b[10])
{
    int sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int exponent = 0;
    uint64_t mantissa = 0;
    if (value != 0.0) {
        int e2;
        const double fraction = std::frexp(value, &e2); // value = fraction * 2^e2, fraction in [0.5, 1)
        // The fraction lies in [0.5, 1), so the biased exponent is e2 − 1 + 16383. For 1.0, frexp
        // gives 0.5 and e2 = 1, so the exponent is 16383, and the mantissa 0.5 × 2^64 = 2^63 sets
        // the explicit integer bit.
        exponent = e2 - 1 + 16383;
        // NaN and infinity both fail isfinite and land here, as do finite values too large for the
        // format.
        if (!std::isfinite(value) || exponent >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0;
        } else if (exponent <= 0) {
            exponent = 0; // below the smallest normal number: store zero
        } else {
            mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        }
    }
    const int signExp = sign | exponent;
    b[0] = static_cast<uint8_t>(signExp >> 8);
    b[1] = static_cast<uint8_t>(signExp);
    for (int i = 0; i < 8; ++i) b[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
}

int64_t streamLength(std::FILE* f)
{
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0) return -1;
    return end;
}

bool skipForward(std::FILE* f, uint64_t count, int64_t limit)
{
    const off_t here = ftello(f);
    if (here < 0 || limit < here) return false;
    if (count > static_cast<uint64_t>(limit - here)) return false;
    return fseeko(f, here + static_cast<off_t>(count), SEEK_SET) == 0;
}
