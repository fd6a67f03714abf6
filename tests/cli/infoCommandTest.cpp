// tessark info over every file type, against checked-in expected output.

#include "cliTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct InfoCase {
    const char* name; // the golden file, named after the fixture's parameters
    std::function<std::vector<std::string>(const TempDir&)> makeArgs;
};

std::vector<std::string> written(const TempDir& dir, const std::string& name, int type, float rate,
                                 int size, int style, int channels, int64_t frames)
{
    const std::string path = dir.file(name);
    writeSound(path, type, rate, size, style, channels, testSignal(frames, channels));
    return {"info", path};
}

std::vector<std::string> fromSox(const TempDir& dir, const std::string& name,
                                 const std::string& soxOutput)
{
    const std::string path = dir.file(name);
    if (!runShell("sox -n -r 16000 -c 1 -b 16 " + soxOutput + " '" + path +
                  "' synth 0.25 sine 440 2>/dev/null"))
        return {};
    return {"info", path};
}

const InfoCase kInfoCases[] = {
    {"info-wav-22050-1-16.txt",
     [](const TempDir& d) { return written(d, "22050-1-16.wav", kFileTypeWav, 22050, 2, kStyleSigned, 1, 11025); }},
    {"info-wav-11025-2-8.txt",
     [](const TempDir& d) { return written(d, "11025-2-8.wav", kFileTypeWav, 11025, 1, kStyleUnsigned, 2, 3000); }},
    {"info-wav-8000-1-ulaw.txt",
     [](const TempDir& d) { return written(d, "8000-1-ulaw.wav", kFileTypeWav, 8000, 1, kStyleULaw, 1, 8000); }},
    {"info-aiff-44100-2-16.txt",
     [](const TempDir& d) { return written(d, "44100-2-16.aiff", kFileTypeAiff, 44100, 2, kStyleSigned, 2, 44100 * 3 + 4410); }},
    {"info-aifc-16000-1-16.txt", [](const TempDir& d) { return fromSox(d, "16000-1-16.aifc", "-t aifc"); }},
    {"info-au-8000-1-ulaw.txt",
     [](const TempDir& d) { return written(d, "8000-1-ulaw.au", kFileTypeAu, 8000, 1, kStyleULaw, 1, 800); }},
    {"info-au-le-16000-1-16.txt",
     [](const TempDir& d) { return fromSox(d, "16000-1-16-le.au", "-L -t au"); }},
    {"info-sf-22050-1-16.txt",
     [](const TempDir& d) { return written(d, "22050-1-16.sf", kFileTypeSf, 22050, 2, kStyleSigned, 1, 2205); }},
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
