// tessark info over every file type, against checked-in expected output.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

struct InfoCase {
    const char* name; // the golden file, named after the fixture's parameters
    std::function<std::vector<std::string>(const TempDir&)> makeArgs;
};

// The fixtures come from sox or are built byte by byte here, never from our own writer,
// so that a writer fault cannot hide a reader fault.

/// `frames` frames at `rate` of a 440 Hz sine made by sox with the output options `format`.
std::vector<std::string> fromSox(const TempDir& dir, const std::string& name, int rate, const std::string& format,
                                 int frames)
{
    const std::string path = dir.file(name);
    // The rate is the generator's, so that the length in samples counts at it.
    if (!runShell("sox -r " + std::to_string(rate) + " -n " + format + " '" + path + "' synth " +
                  std::to_string(frames) + "s sine 440 2>/dev/null"))
        return {};
    return {"info", path};
}

/// An SF file by hand: the 1024-byte header (magic, rate, channels, packing 2 for 16-bit
/// samples, an empty record list) in little-endian order, then `frames` silent frames.
std::vector<std::string> handMadeSf(const TempDir& dir, const std::string& name, float rate, uint32_t channels,
                                    int frames)
{
    std::vector<unsigned char> bytes(1024 + static_cast<size_t>(frames * channels * 2), 0);
    putLe32(bytes, 0, 107364);
    putLe32(bytes, 4, std::bit_cast<uint32_t>(rate));
    putLe32(bytes, 8, channels);
    putLe32(bytes, 12, 2);
    const std::string path = dir.file(name);
    if (!writeBytes(path, bytes)) return {};
    return {"info", path};
}

const InfoCase kInfoCases[] = {
    {"info-wav-22050-1-16.txt",
     [](const TempDir& d) { return fromSox(d, "22050-1-16.wav", 22050, "-c 1 -b 16 -e signed-integer", 11025); }},
    {"info-wav-11025-2-8.txt",
     [](const TempDir& d) { return fromSox(d, "11025-2-8.wav", 11025, "-c 2 -b 8 -e unsigned-integer", 3000); }},
    {"info-wav-8000-1-ulaw.txt",
     [](const TempDir& d) { return fromSox(d, "8000-1-ulaw.wav", 8000, "-c 1 -e u-law", 8000); }},
    {"info-aiff-44100-2-16.txt",
     [](const TempDir& d) { return fromSox(d, "44100-2-16.aiff", 44100, "-c 2 -b 16", 44100 * 3 + 4410); }},
    {"info-aifc-16000-1-16.txt",
     [](const TempDir& d) { return fromSox(d, "16000-1-16.aifc", 16000, "-c 1 -b 16 -t aifc", 4000); }},
    {"info-au-8000-1-ulaw.txt",
     [](const TempDir& d) { return fromSox(d, "8000-1-ulaw.au", 8000, "-c 1 -e u-law -t au", 800); }},
    {"info-au-le-16000-1-16.txt",
     [](const TempDir& d) { return fromSox(d, "16000-1-16-le.au", 16000, "-c 1 -b 16 -L -t au", 4000); }},
    {"info-sf-22050-1-16.txt", [](const TempDir& d) { return handMadeSf(d, "22050-1-16.sf", 22050, 1, 2205); }},
    {"info-raw-8000-1-8.txt",
     [](const TempDir& d) {
         const std::string path = d.file("8000-1-8.raw");
         writeBytes(path, std::vector<unsigned char>(12000, 0x80));
         return std::vector<std::string>{"info", path, "--in-type", "raw", "--in-rate", "8000",
                                         "--in-bits", "8", "--in-channels", "1"};
     }},
    {"info-mp3-22050-1-48k.txt",
     [](const TempDir& d) {
         const std::string wav = d.file("22050-1.wav");
         const std::string mp3 = d.file("22050-1-48k.mp3");
         if (!runShell("sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth 2 sine 440 2>/dev/null") ||
             !runShell("lame --silent -b 48 '" + wav + "' '" + mp3 + "'"))
             return std::vector<std::string>{};
         return std::vector<std::string>{"info", mp3};
     }},
};

class InfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoTest, PrintsTheFormatOfEachType)
{
    TempDir dir;
    const std::vector<std::string> args = GetParam().makeArgs(dir);
    if (args.empty()) GTEST_SKIP() << "sox or lame could not make the fixture";
    const CliResult result = runCli(args);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, golden(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Types, InfoTest, testing::ValuesIn(kInfoCases),
                         [](const testing::TestParamInfo<InfoCase>& info) {
                             std::string name = info.param.name;
                             name = name.substr(5, name.size() - 9); // drop "info-" and ".txt"
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
