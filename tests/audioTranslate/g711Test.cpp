// G.711 u-law and a-law against sox, which every other WAV and AU reader agrees with.

#include "audioTestUtil.h"
#include "audioTranslate/g711.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Law {
    const char* soxEncoding;
    int16_t (*expand)(uint8_t);
    uint8_t (*compress)(int16_t);
    int step; // 16-bit units of the law's linear input: 14 bits for u-law, 13 for a-law
};

const Law kLaws[] = {{"u-law", ulawToLinear, linearToUlaw, 4}, {"a-law", alawToLinear, linearToAlaw, 8}};

std::vector<int16_t> asSamples(const std::vector<unsigned char>& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

std::string rawArgs(const char* encoding, int bits)
{
    return " -t raw -r 8000 -c 1 -e " + std::string(encoding) + " -b " + std::to_string(bits) + " ";
}

} // namespace

TEST(G711, EveryCodeExpandsAsSoxDoes)
{
    if (!audiotest::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    std::vector<unsigned char> codes(256);
    for (int c = 0; c < 256; ++c) codes[static_cast<size_t>(c)] = static_cast<unsigned char>(c);
    ASSERT_TRUE(writeBytes(dir.file("codes.raw"), codes));

    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.soxEncoding);
        const std::string out = dir.file("linear.raw");
        ASSERT_EQ(audiotest::run("sox" + rawArgs(law.soxEncoding, 8) + dir.file("codes.raw") +
                                 rawArgs("signed", 16) + out),
                  0);
        const std::vector<int16_t> expected = asSamples(readBytes(out));
        ASSERT_EQ(expected.size(), 256u);
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(law.expand(static_cast<uint8_t>(c)), expected[static_cast<size_t>(c)]) << "code " << c;
    }
}

TEST(G711, EveryLinearValueCompressesAsSoxDoes)
{
    if (!audiotest::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    std::vector<unsigned char> linear;
    for (int v = -32768; v <= 32767; ++v) {
        linear.push_back(static_cast<unsigned char>(v & 0xFF));
        linear.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    ASSERT_TRUE(writeBytes(dir.file("linear.raw"), linear));

    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.soxEncoding);
        const std::string out = dir.file("codes.raw");
        // -D: no dither, so that sox quantizes each value exactly as the law says.
        ASSERT_EQ(audiotest::run("sox -D" + rawArgs("signed", 16) + dir.file("linear.raw") +
                                 rawArgs(law.soxEncoding, 8) + out),
                  0);
        const std::vector<unsigned char> expected = readBytes(out);
        ASSERT_EQ(expected.size(), 65536u);
        // The law is defined on 14-bit (u-law) and 13-bit (a-law) input. sox rounds 16-bit
        // values to that width where the library truncates them, as the classic G.711
        // code does, so the laws are compared on every value both read alike.
        int mismatches = 0;
        for (int v = -32768; v <= 32767; v += law.step) {
            const uint8_t want = expected[static_cast<size_t>(v + 32768)];
            if (law.compress(static_cast<int16_t>(v)) != want && ++mismatches <= 5)
                ADD_FAILURE() << "value " << v << " gives " << int(law.compress(static_cast<int16_t>(v)))
                              << ", sox " << int(want);
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(G711, ExpandedCodesCompressBackToThemselves)
{
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        EXPECT_EQ(linearToAlaw(alawToLinear(code)), code) << "a-law " << c;
        // u-law has a negative zero (0x7F); zero is written as the positive one.
        EXPECT_EQ(linearToUlaw(ulawToLinear(code)), code == 0x7F ? 0xFF : code) << "u-law " << c;
    }
    EXPECT_EQ(ulawToLinear(0x00), -32124); // full scale of each law
    EXPECT_EQ(ulawToLinear(0x80), 32124);
    EXPECT_EQ(alawToLinear(0xAA), 32256);
    EXPECT_EQ(alawToLinear(0x2A), -32256);
}
