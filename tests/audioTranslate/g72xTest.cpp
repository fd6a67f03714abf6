// G.726 ADPCM decoders (AU encodings 23, 25 and 26): pinned output, sox as a peer, and
// AU files read through the library.

#include "audioTestUtil.h"
#include "audioTranslate/g72x.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Rate {
    const char* name;
    int auEncoding;
    int bits;
    int16_t (*decode)(int, G72xState*);
    uint64_t pinnedHash; // see PinnedOutput
};

const Rate kRates[] = {
    {"G.723 24 kbit/s", 25, 3, g723_24Decode, 0x7a5860e7f439fd2eull},
    {"G.721 32 kbit/s", 23, 4, g721Decode, 0xd5079ebe6c50da55ull},
    {"G.723 40 kbit/s", 26, 5, g723_40Decode, 0xd4f3e11edb715a6bull},
};

std::vector<int> randomCodes(const Rate& rate, size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> codes(count);
    for (int& c : codes) c = static_cast<int>(rng() & ((1u << rate.bits) - 1));
    return codes;
}

std::vector<int16_t> decodeAll(const Rate& rate, const std::vector<int>& codes)
{
    G72xState state;
    g72xInitState(&state);
    std::vector<int16_t> out;
    out.reserve(codes.size());
    for (int c : codes) out.push_back(rate.decode(c, &state));
    return out;
}

void putU32BE(std::vector<unsigned char>& bytes, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
}

/// A mono 8000 Hz AU file holding `codes` packed least significant bits first.
std::vector<unsigned char> auFile(const Rate& rate, const std::vector<int>& codes)
{
    std::vector<unsigned char> bytes{'.', 's', 'n', 'd'};
    putU32BE(bytes, 24);
    putU32BE(bytes, static_cast<uint32_t>((codes.size() * static_cast<size_t>(rate.bits) + 7) / 8));
    putU32BE(bytes, static_cast<uint32_t>(rate.auEncoding));
    putU32BE(bytes, 8000);
    putU32BE(bytes, 1);
    uint32_t pending = 0;
    int pendingBits = 0;
    for (int c : codes) {
        pending |= static_cast<uint32_t>(c) << pendingBits;
        pendingBits += rate.bits;
        for (; pendingBits >= 8; pendingBits -= 8, pending >>= 8) bytes.push_back(static_cast<unsigned char>(pending));
    }
    if (pendingBits > 0) bytes.push_back(static_cast<unsigned char>(pending));
    return bytes;
}

} // namespace

// The hashes were taken from this decoder's output after checking it sample for sample
// against an independent G.726 implementation that passes the ITU test sequences; they
// pin every block of the algorithm (random code words drive all of them, including the
// transition resets and the output saturation).
TEST(G72x, PinnedOutput)
{
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        uint64_t hash = 1469598103934665603ull; // FNV-1a over the little-endian samples
        for (int16_t v : decodeAll(rate, randomCodes(rate, 8192, 2024))) {
            const auto u = static_cast<uint16_t>(v);
            hash = (hash ^ (u & 0xFFu)) * 1099511628211ull;
            hash = (hash ^ (u >> 8)) * 1099511628211ull;
        }
        EXPECT_EQ(hash, rate.pinnedHash);
    }
}

TEST(G72x, InitialStateAndCodeMasking)
{
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        G72xState a;
        G72xState b;
        g72xInitState(&a);
        g72xInitState(&b);
        // Bits above the code word are ignored; the smallest codes of a fresh decoder
        // are near silence.
        for (int c : randomCodes(rate, 200, 7)) EXPECT_EQ(rate.decode(c, &a), rate.decode(c | (~0 << rate.bits), &b));
        g72xInitState(&a);
        EXPECT_LT(std::abs(rate.decode(0, &a)), 64);
    }
}

/// Code words that keep the decoded signal at speech-like levels: mostly the smallest
/// magnitudes, with every code word of the rate mixed in now and then.
std::vector<int> quietCodes(const Rate& rate, size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int mask = (1 << rate.bits) - 1;
    const int magnitudes = 1 << (rate.bits - 1);
    std::vector<int> codes(count);
    for (int& c : codes) {
        const uint32_t r = rng();
        const int magnitude = static_cast<int>((r >> 8) % (r % 8 == 0 ? magnitudes : 2));
        c = (r >> 20) & 1 ? mask - magnitude : magnitude; // negative codes are one's complements
    }
    return codes;
}

// sox decodes these AU encodings with the same algorithm except in one place: its
// bit-length helper counts a zero predictor coefficient as one bit, so such a
// coefficient multiplies a large past value into a product twice the recommendation's.
// That only shows once past values reach 2048 (a quarter of the 14-bit range) and then
// shifts the estimate by a step now and then, which can flip a sign the adaptation
// follows. Below that level both must agree sample for sample, so sox is given
// speech-level streams; the loud, uniformly random streams are covered by PinnedOutput.
TEST(G72x, AgreesWithSoxOnAuFiles)
{
    if (!audiotest::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        const std::vector<int> codes = quietCodes(rate, 16000, 99);
        std::vector<bool> seen(size_t{1} << rate.bits);
        for (int c : codes) seen[static_cast<size_t>(c)] = true;
        ASSERT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "every code word is exercised";

        const std::string au = dir.file("adpcm.au");
        const std::string raw = dir.file("adpcm.raw");
        ASSERT_TRUE(writeBytes(au, auFile(rate, codes)));
        ASSERT_EQ(audiotest::run("sox " + au + " -t raw -e signed -b 16 " + raw), 0);
        const std::vector<unsigned char> bytes = readBytes(raw);
        ASSERT_EQ(bytes.size(), codes.size() * 2);

        const std::vector<int16_t> ours = decodeAll(rate, codes);
        for (size_t i = 0; i < ours.size(); ++i) {
            const auto theirs = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            ASSERT_EQ(ours[i], theirs) << "sample " << i;
        }
    }
}

TEST(G72x, AuFilesReadThroughTheLibrary)
{
    TempDir dir;
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        // An odd count leaves unused bits in the last byte for 3- and 5-bit words; the
        // reader decodes every whole code word the data bytes hold, those bits included.
        std::vector<int> codes = randomCodes(rate, 1001, 5);
        const std::string path = dir.file("adpcm.au");
        ASSERT_TRUE(writeBytes(path, auFile(rate, codes)));
        AudioObject* object = AudioObjectOpen(path.c_str());
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(AudioObjectGetError(object), 0);
        EXPECT_EQ(AudioObjectGetSampleSize(object), 2);
        EXPECT_EQ(AudioObjectGetChannels(object), 1);
        const size_t dataBytes = (codes.size() * static_cast<size_t>(rate.bits) + 7) / 8;
        codes.resize(dataBytes * 8 / static_cast<size_t>(rate.bits), 0);
        EXPECT_EQ(AudioObjectGetSampleCount(object), static_cast<int64_t>(codes.size()));
        const std::vector<int32_t> samples = audiotest::readAll(object);
        const std::vector<int16_t> expected = decodeAll(rate, codes);
        ASSERT_EQ(samples.size(), static_cast<size_t>(AudioObjectGetSampleCount(object)));
        for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], expected[i] * 65536) << "sample " << i;
        AudioObjectFree(object);
    }
}
