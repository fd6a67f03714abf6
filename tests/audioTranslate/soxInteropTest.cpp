// Cross-checks with sox: what we write, sox reads with the same format and samples;
// what sox writes, we read with the same samples.

#include "audioTestUtil.h"
#include "audioTranslate/g711.h"
#include "audioTranslate/sndxioApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

/// sox's own decoding of `path`, as 32-bit left-justified samples.
std::vector<int32_t> soxSamples(const TempDir& dir, const std::string& path)
{
    // Every call decodes into the same file name in `dir`, so each call overwrites the last; sox
    // writes headerless signed 32-bit little-endian samples, the same width the library's readers
    // return.
    const std::string raw = dir.file("sox.raw");
    // A failed sox run gives an empty vector, which then fails the caller's comparison rather than
    // stopping the whole test.
    if (run("sox '" + path + "' -t raw -e signed -b 32 -L '" + raw + "'") != 0) return {};
    const std::vector<unsigned char> b = readBytes(raw);
    // Bytes short of a whole sample are dropped by the integer division; for example, 10 bytes
    // give two samples.
    std::vector<int32_t> samples(b.size() / 4);
    std::memcpy(samples.data(), b.data(), samples.size() * 4);
    return samples;
}

std::string soxInfo(const std::string& flag, const std::string& path)
{
    std::string out;
    // soxi's error output is discarded, so an unreadable file gives an empty string; output
    // arrives in pieces of up to 256 bytes, which are joined.
    if (FILE* p = popen(("soxi " + flag + " '" + path + "' 2>/dev/null").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Opens `path` with the library and reports its error code through `error`. Samples are read only
// when the open succeeded, and the object is freed either way.
std::vector<int32_t> ourSamples(const std::string& path, int* error)
{
    AudioObject* o = AudioObjectOpen(path.c_str());
    *error = AudioObjectGetError(o);
    std::vector<int32_t> samples;
    if (!*error) samples = readAll(o);
    AudioObjectFree(o);
    return samples;
}

class SoxInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tools are needed: soxi for header fields, sox for decoding samples.
        if (!haveProgram("sox") || !haveProgram("soxi")) GTEST_SKIP() << "sox is not installed";
    }
    TempDir dir;
};

} // namespace

TEST_F(SoxInterop, SoxReadsWhatWeWrite)
{
    // Each case pairs a file type, byte size and style with the encoding name soxi is expected to
    // print for it.
    struct Case {
        const char* name;
        int fileType, size, style;
        const char* soxEncoding;
    } cases[] = {
        {"u8.wav", kFileTypeWav, 1, kStyleUnsigned, "Unsigned Integer PCM"},
        {"s16.wav", kFileTypeWav, 2, kStyleSigned, "Signed Integer PCM"},
        {"s24.wav", kFileTypeWav, 3, kStyleSigned, "Signed Integer PCM"},
        {"ulaw.wav", kFileTypeWav, 1, kStyleULaw, "u-law"},
        {"alaw.wav", kFileTypeWav, 1, kStyleALaw, "A-law"},
        {"s8.aiff", kFileTypeAiff, 1, kStyleSigned, "Signed Integer PCM"},
        {"s16.aiff", kFileTypeAiff, 2, kStyleSigned, "Signed Integer PCM"},
        {"s24.aiff", kFileTypeAiff, 3, kStyleSigned, "Signed Integer PCM"},
        {"s8.au", kFileTypeAu, 1, kStyleSigned, "Signed Integer PCM"},
        {"s16.au", kFileTypeAu, 2, kStyleSigned, "Signed Integer PCM"},
        {"ulaw.au", kFileTypeAu, 1, kStyleULaw, "u-law"},
    };
    for (const Case& c : cases) {
        for (int channels : {1, 2}) {
            const std::string path = dir.file(c.name);
            // Samples are cut to the case's byte size so the file stores them exactly and sox's
            // decode can equal them bit for bit.
            std::vector<int32_t> samples = truncateTo(signal16(4000), c.size);
            // For companded styles, each sample becomes the linear value of its top byte's code,
            // so encoding and decoding it again loses nothing.
            if (c.style == kStyleULaw || c.style == kStyleALaw)
                for (auto& s : samples) {
                    const auto code = static_cast<uint8_t>(static_cast<uint32_t>(s) >> 24);
                    // Multiplying by 65536 moves the 16-bit linear value into the top half of the
                    // 32-bit sample.
                    s = (c.style == kStyleULaw ? ulawToLinear(code) : alawToLinear(code)) * 65536;
                }
            const SoundFormat f{11025.0f, static_cast<int16_t>(c.size), c.style, channels};
            ASSERT_EQ(writeFile(path, c.fileType, f, samples), 0) << c.name;
            EXPECT_EQ(soxInfo("-r", path), "11025") << c.name;
            EXPECT_EQ(soxInfo("-c", path), std::to_string(channels)) << c.name;
            EXPECT_EQ(soxInfo("-e", path), c.soxEncoding) << c.name;
            // soxi -s counts frames, so the 4000 interleaved samples give 4000 in mono and 2000 in
            // stereo.
            EXPECT_EQ(soxInfo("-s", path), std::to_string(4000 / channels)) << c.name;
            EXPECT_EQ(soxSamples(dir, path), samples) << c.name << " channels " << channels;
        }
    }
}

TEST_F(SoxInterop, WeReadWhatSoxWrites)
{
    const std::string source = dir.file("source.wav");
    // sox synthesizes half a second of 16 kHz stereo 16-bit audio, one sine per channel, which is
    // 8000 frames per channel.
    ASSERT_EQ(run("sox -n -r 16000 -c 2 -b 16 '" + source + "' synth 0.5 sine 300 sine 1234 gain -3"), 0);
    struct Case {
        const char* name;
        const char* options;
        int fileType, size, style;
    } cases[] = {
        {"u8.wav", "-b 8", kFileTypeWav, 1, kStyleUnsigned},
        {"s16.wav", "-b 16", kFileTypeWav, 2, kStyleSigned},
        {"ulaw.wav", "-e u-law", kFileTypeWav, 1, kStyleULaw},
        {"alaw.wav", "-e a-law", kFileTypeWav, 1, kStyleALaw},
        {"s16.aiff", "", kFileTypeAiff, 2, kStyleSigned},
        {"s16.aifc", "", kFileTypeAifc, 2, kStyleSigned},
        {"be.au", "-B", kFileTypeAu, 2, kStyleSigned},
        {"le.au", "-L", kFileTypeAu, 2, kStyleSigned},
        {"ulaw.au", "-e u-law", kFileTypeAu, 1, kStyleULaw},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        // The case's options come just before the output path; sox takes the container from the
        // file extension.
        ASSERT_EQ(run("sox '" + source + "' " + c.options + " '" + path + "'"), 0) << c.name;
        int error = 0;
        const std::vector<int32_t> ours = ourSamples(path, &error);
        ASSERT_EQ(error, 0) << c.name;
        AudioObject* o = AudioObjectOpen(path.c_str());
        EXPECT_EQ(AudioObjectGetFileType(o), c.fileType) << c.name;
        EXPECT_EQ(AudioObjectGetSampleSize(o), c.size) << c.name;
        EXPECT_EQ(AudioObjectGetStyle(o), c.style) << c.name;
        EXPECT_EQ(AudioObjectGetChannels(o), 2) << c.name;
        EXPECT_EQ(AudioObjectGetRate(o), 16000.0f) << c.name;
        AudioObjectFree(o);
        // 8000 frames × 2 channels = 16000 interleaved samples.
        EXPECT_EQ(ours.size(), 16000u) << c.name;
        // Both sides decode to 32-bit left-justified samples, so they must match exactly.
        EXPECT_EQ(ours, soxSamples(dir, path)) << c.name;
    }
}
