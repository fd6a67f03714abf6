/*
 * Checks the recording-type tables: the label and file-name word of type indices, the preset each
 * fixed type loads and how Custom takes its preset from the saved CSoundQualities, which types are
 * channel arrays and how many files they write, file-type codes and extensions per format choice,
 * the two menu lists and their index mappings, MP3 bit-rate lists and selection, and the
 * default-file-name rule. Most tests pass plain values; the name-rule tests inject an existence
 * check, except the last, which fills a real temporary folder.
 */
#include "prefs/recordingTypes.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RecordingTypes, NamesOfEveryType)
{
    // The vector index is the type number, so the loop below reads past the end if kTypeCount
    // exceeds 13. Types 7 and 9 share the file word "2-Channel".
    const std::vector<std::pair<const char*, const char*>> names = {{"JavaAU", "JavaAU"},
                                                                    {"Meeting", "Meeting"},
                                                                    {"Dictation", "Dictation"},
                                                                    {"Lecture", "Lecture"},
                                                                    {"CD (Compact Disc)", "CD_Quality"},
                                                                    {"Custom", "Custom"},
                                                                    {"Meeting (stereo)", "Meeting Stereo"},
                                                                    {"Meeting (2-channel)", "2-Channel"},
                                                                    {"Conference", "Conference"},
                                                                    {"2-Channel", "2-Channel"},
                                                                    {"4-Channel", "4-Channel"},
                                                                    {"6-Channel", "6-Channel"},
                                                                    {"8-Channel", "8-Channel"}};
    for (int type = 0; type < RecordingTypes::kTypeCount; ++type) {
        EXPECT_STREQ(RecordingTypes::label(type), names[type].first) << type;
        EXPECT_STREQ(RecordingTypes::fileNameWord(type), names[type].second) << type;
    }
    // 13 is one past the last listed type; out-of-range indices fall back to "Recording" and an
    // empty label.
    for (int other : {-1, 13, 1000}) {
        EXPECT_STREQ(RecordingTypes::fileNameWord(other), "Recording");
        EXPECT_STREQ(RecordingTypes::label(other), "");
    }
}

TEST(RecordingTypes, PresetsOfEveryType)
{
    // A default set, passed to fixed types whose expected presets come only from the table below.
    const CSoundQualities custom;
    struct Case {
        int type;
        RecordingPreset preset;
    } cases[] = {
        {kTypeDictation, {22050, 2, 1, 22050, 2, 1, kChoiceWAV, 1, 2, 0, 48000}},
        {kTypeMeeting, {22050, 2, 1, 22050, 2, 1, kChoiceWAV, 1, 2, 1, 48000}},
        {kTypeLecture, {22050, 2, 1, 22050, 2, 1, kChoiceWAV, 1, 2, 1, 48000}},
        {kTypeCD, {44100, 2, 2, 44100, 2, 2, kChoiceWAV, 0, 2, 0, 48000}},
        {kTypeJavaAU, {32000, 2, 1, 8000, 1, 1, kChoiceAU, 1, 0, 0, 48000}},
        {kTypeMeetingStereo, {22050, 2, 2, 22050, 2, 2, kChoiceWAV, 1, 2, 1, 48000}},
        {kTypeMeeting2Channel, {22050, 2, 2, 22050, 2, 2, kChoiceWAV, 1, 2, 1, 48000}},
        {kTypeConference, {22050, 2, 1, 22050, 1, 1, kChoiceMP3, 1, 2, 1, 48000}},
        {kType2Channel, {22050, 2, 2, 22050, 2, 2, kChoiceWAV, 1, 2, 1, 48000}},
        {kType8Channel, {22050, 2, 2, 22050, 2, 2, kChoiceWAV, 1, 2, 1, 48000}},
    };
    // Compares whole presets, so any field the table disagrees on fails the case.
    for (const Case& c : cases) EXPECT_EQ(RecordingTypes::preset(c.type, custom), c.preset) << c.type;

    // JavaAU: 32 kHz 16-bit from the card, an 8 kHz 8-bit AU file on disk.
    const RecordingPreset java = RecordingTypes::preset(kTypeJavaAU, custom);
    EXPECT_EQ(RecordingTypes::fileTypeCode(java.fileTypeChoice), 4);

    // With the third argument set, CD keeps 44100 and JavaAU's input rises to 44100 while its file
    // rate stays 8000.
    EXPECT_EQ(RecordingTypes::preset(kTypeCD, custom, true).inputRate, 44100);
    EXPECT_EQ(RecordingTypes::preset(kTypeJavaAU, custom, true).inputRate, 44100);
    EXPECT_EQ(RecordingTypes::preset(kTypeJavaAU, custom, true).outputRate, 8000);
}

TEST(RecordingTypes, CustomUsesTheSavedSetAndResetLoadsAPreset)
{
    CSoundQualities custom;
    // Loads the Conference preset (MP3, output sample size 1), then changes one preset field and
    // one field outside the preset.
    RecordingTypes::applyPreset(RecordingTypes::fixedPreset(kTypeConference), custom);
    custom.mp3BitRate = 32000;
    custom.enableUndo = 0;
    const RecordingPreset p = RecordingTypes::preset(kTypeCustom, custom);
    EXPECT_EQ(p.fileTypeChoice, kChoiceMP3);
    EXPECT_EQ(p.mp3BitRate, 32000);
    EXPECT_EQ(p.outputSampleSize, 1);
    EXPECT_EQ(custom.enableUndo, 0); // members a preset does not describe stay
    // presetOf reads back the same preset from the set that Custom uses.
    EXPECT_EQ(RecordingTypes::presetOf(custom), p);
}

TEST(RecordingTypes, ArrayTypesAndFileCounts)
{
    // Types 0 to 8 each write a single file.
    for (int type = 0; type < 9; ++type) {
        EXPECT_FALSE(RecordingTypes::isArrayType(type));
        EXPECT_EQ(RecordingTypes::filesPerRecording(type), 1);
    }
    // Array types 9 to 12 write one file more than half their channels: 2 gives 2 files, 8 gives
    // 5.
    const int channels[] = {2, 4, 6, 8}, files[] = {2, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RecordingTypes::arrayChannels(kType2Channel + i), channels[i]);
        EXPECT_EQ(RecordingTypes::filesPerRecording(kType2Channel + i), files[i]);
    }
}

TEST(RecordingTypes, FileTypeCodesAndExtensions)
{
    // Unknown choices (4, -1) give code -1 and fall back to ".wav". Choice 3 gives ".tf3", the
    // extension the name test gets for MP3.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {0, 4, ".au"}, {1, 2, ".wav"}, {2, 1, ".aiff"}, {3, 256, ".tf3"}, {4, -1, ".wav"}, {-1, -1, ".wav"}};
    for (const auto& [choice, code, ext] : cases) {
        EXPECT_EQ(RecordingTypes::fileTypeCode(choice), code) << choice;
        EXPECT_EQ(RecordingTypes::extension(choice), ext) << choice;
    }
}

TEST(RecordingTypes, TypeListMapsBothWays)
{
    // Maps list positions to types; position 4, "Meeting 2-Channel", is type 7.
    const int toType[] = {2, 8, 1, 6, 7, 3, 0, 4};
    ASSERT_EQ(RecordingTypes::typeList().size(), 8u);
    EXPECT_EQ(RecordingTypes::typeList()[4], "Meeting 2-Channel");
    for (int position = 0; position < 8; ++position) {
        EXPECT_EQ(RecordingTypes::typeFromListPosition(position), toType[position]);
        EXPECT_EQ(RecordingTypes::listPositionFromType(toType[position]), position);
    }
    // Types missing from the list map to position 2, which holds type 1.
    for (int other : {5, 9, 12, -1, 99}) EXPECT_EQ(RecordingTypes::listPositionFromType(other), 2) << other;

    EXPECT_EQ(RecordingTypes::arrayTypeList().front(), "2-Channel");
    // Type 7 heads the array list as "2-Channel"; type 9 also maps to position 0, and a non-array
    // type gives -1.
    const int arrayTypes[] = {7, 10, 11, 12};
    for (int position = 0; position < 4; ++position) {
        EXPECT_EQ(RecordingTypes::typeFromArrayListPosition(position), arrayTypes[position]);
        EXPECT_EQ(RecordingTypes::arrayListPositionFromType(arrayTypes[position]), position);
    }
    EXPECT_EQ(RecordingTypes::arrayListPositionFromType(9), 0);
    EXPECT_EQ(RecordingTypes::arrayListPositionFromType(2), -1);
}

TEST(RecordingTypes, Mp3BitRateListComesFromTheEncoder)
{
    std::vector<int32_t> rates;
    ASSERT_TRUE(RecordingTypes::mp3BitRates(22050, 1, &rates));
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front(), 8000); // MPEG-2 rates start at 8 kbit/s
    EXPECT_EQ(std::set<int32_t>(rates.begin(), rates.end()).count(48000), 1u);
    EXPECT_EQ(RecordingTypes::mp3BitRateText(rates.front()), "8 kbps");

    std::vector<int32_t> oddChannels;
    // Six channels get the mono list, so the two vectors must match.
    ASSERT_TRUE(RecordingTypes::mp3BitRates(22050, 6, &oddChannels)); // counts as mono
    EXPECT_EQ(oddChannels, rates);

    // An unsupported rate returns false and leaves the vector's old contents.
    std::vector<int32_t> untouched = {1};
    EXPECT_FALSE(RecordingTypes::mp3BitRates(12345, 1, &untouched));
    EXPECT_EQ(untouched, std::vector<int32_t>{1});

    // 48999 is not offered, yet it resolves to the same index as 48000.
    EXPECT_EQ(RecordingTypes::selectMp3BitRate(rates, 48000), RecordingTypes::selectMp3BitRate(rates, 48999));
    EXPECT_EQ(rates[RecordingTypes::selectMp3BitRate(rates, 48000)], 48000);
    // A rate above every offered one yields index 0; an empty list yields -1.
    EXPECT_EQ(RecordingTypes::selectMp3BitRate(rates, 320000), 0); // not offered: the first
    EXPECT_EQ(RecordingTypes::selectMp3BitRate({}, 48000), -1);
}

TEST(RecordingTypes, DefaultFileNameRule)
{
    std::set<std::string> existing;
    const auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    // Keeps only the path from the result and drops any message.
    const auto name = [&](const std::string& path, const std::string& suffix, int type, int choice) {
        return RecordingTypes::defaultFileName(path, suffix, type, choice, exists).path;
    };

    EXPECT_EQ(name("/rec/", "", kTypeConference, kChoiceMP3), "/rec/Conference.tf3");
    existing.insert("/rec/Conference.tf3");
    // A taken name gets " (2)" before the extension.
    EXPECT_EQ(name("/rec/", "", kTypeConference, kChoiceMP3), "/rec/Conference (2).tf3");

    EXPECT_EQ(name("/rec/", "", kTypeCD, kChoiceAIFF), "/rec/CD_Quality.aiff");
    EXPECT_EQ(name("/rec/", "", 77, kChoiceWAV), "/rec/Recording.wav");
    // With a folder path, a non-empty suffix replaces the type word.
    EXPECT_EQ(name("/rec/", "Smith", kTypeDictation, kChoiceWAV), "/rec/Smith.wav");
    // With a file path, the suffix goes in parentheses after the stem, and the extension becomes
    // that of the choice.
    EXPECT_EQ(name("/rec/talk.wav", "Smith", kTypeDictation, kChoiceAU), "/rec/talk (Smith).au");
    // Only the last dot counts, and a matching extension is kept.
    EXPECT_EQ(name("/rec/talk.old.wav", "", kTypeDictation, kChoiceWAV), "/rec/talk.old.wav");
    // A dot in a folder name is not taken for an extension.
    EXPECT_EQ(name("/rec.d/talk", "", kTypeDictation, kChoiceWAV), "/rec.d/talk.wav");
}

TEST(RecordingTypes, NoFreeNameIsAnErrorNotTheLastName)
{
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    writeBytes(folder + "Dictation.wav", {1});
    // Takes the plain name and every number from 2 to 999, so no candidate is free.
    for (int n = 2; n <= 999; ++n) writeBytes(folder + "Dictation (" + std::to_string(n) + ").wav", {1});

    // Without an injected check, the call tests the real folder.
    const DefaultFileName full = RecordingTypes::defaultFileName(folder, "", kTypeDictation, kChoiceWAV);
    EXPECT_FALSE(full.ok());
    EXPECT_EQ(full.path, "");
    EXPECT_EQ(full.message, kNoFreeNameMessage);

    // Freeing a middle number shows that the search takes the first gap, not a number after the
    // highest.
    std::filesystem::remove(folder + "Dictation (640).wav");
    const DefaultFileName gap = RecordingTypes::defaultFileName(folder, "", kTypeDictation, kChoiceWAV);
    EXPECT_TRUE(gap.ok());
    EXPECT_EQ(gap.path, folder + "Dictation (640).wav");
}

} // namespace
