// CVoiceBoost and its ".vbd" files: presets, the stored layout of every version
// (fixtures built byte by byte), values a chain cannot use, the failure messages,
// the details window's slider mappings and the settings shared with running chains.

#include "record/sharedVoiceBoost.h"
#include "record/vbdFile.h"
#include "record/voiceBoostDetails.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

namespace {

/// Stored values for a fixture: each differs from its default, so that a field read
/// from the wrong place shows.
struct Stored {
    // Indexed in the order of voiceBoostFloatFields(). Entries 0 to 18 are stored from version 1,
    // 19 (rumbleFrequency) from 2, 20 and 21 (the speed factors) from 3, and 22 (reserved) from 4.
    // farMicrophone is 0 because the default is 1.
    float floats[23] = {0.02f, 0.5f,  0.4f,  0.25f, 0.2f,  0.35f, 180.0f, 1200.0f, 2600.0f, 0.3f, 0.6f, 0.1f,
                        1.1f,  0.05f, 20000, 3500,  6000,  0.7f,  0.85f,  90.0f,  0.6f,    1.8f,    7.5f};
    int32_t farMicrophone = 0;
};

// Least significant byte first, as the file stores every field.
void le16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void le32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

/// The bytes of a ".vbd" file of `version`: the version, then 19 floats (version 1),
/// rumbleFrequency and farMicrophone (2), the two speed factors (3), the reserved
/// float (4).
std::vector<unsigned char> fixture(int version, const Stored& s = Stored())
{
    std::vector<unsigned char> out;
    le16(out, static_cast<uint16_t>(version));
    // Floats are stored as their raw IEEE bits, so a value read back compares exactly.
    for (int i = 0; i < 19; ++i) le32(out, std::bit_cast<uint32_t>(s.floats[i]));
    if (version >= 2) {
        le32(out, std::bit_cast<uint32_t>(s.floats[19]));
        // farMicrophone sits between float 19 and float 20 in the file, so the file order differs
        // from the table order here.
        le32(out, static_cast<uint32_t>(s.farMicrophone));
    }
    if (version >= 3) {
        le32(out, std::bit_cast<uint32_t>(s.floats[20]));
        le32(out, std::bit_cast<uint32_t>(s.floats[21]));
    }
    if (version >= 4) le32(out, std::bit_cast<uint32_t>(s.floats[22]));
    return out;
}

/// Settings whose unstored fields are recognisable.
CVoiceBoost before()
{
    // rumbleFrequency 123 and the other values differ from the stored ones. A field an older
    // version lacks therefore shows as left alone.
    CVoiceBoost settings;
    settings.rumbleFrequency = 123.0f;
    settings.farMicrophone = 1;
    settings.speedUpFactor = 0.7f;
    settings.slowDownFactor = 1.5f;
    settings.reserved = 9.0f;
    settings.speedMode = CVoiceBoost::kFast;
    settings.enabled = 1;
    return settings;
}

} // namespace

TEST(VoiceBoost, FactoryDefaultsUseTheFarPresetAndPresetsSetBothFields)
{
    CVoiceBoost settings;
    EXPECT_EQ(settings.farMicrophone, 1);
    EXPECT_FLOAT_EQ(settings.noiseSuppression, 0.3f);
    settings.applyMicrophonePreset(CVoiceBoost::kClose);
    EXPECT_EQ(settings.farMicrophone, 0);
    EXPECT_FLOAT_EQ(settings.noiseSuppression, 0.5f);
    settings.midGain = 2.0f;
    settings.setFactoryDefaults();
    EXPECT_EQ(settings.farMicrophone, 1);
    EXPECT_FLOAT_EQ(settings.noiseSuppression, 0.3f);
    EXPECT_FLOAT_EQ(settings.midGain, 0.5f);
}

TEST(VbdFile, ReadsEveryVersionIntoTheFieldsItHolds)
{
    const Stored stored;
    const auto fields = voiceBoostFloatFields();
    for (int version = 1; version <= 4; ++version) {
        const std::vector<unsigned char> bytes = fixture(version);
        // 2 bytes of version plus 19 floats of 4 bytes gives 78. Version 2 adds 8 (86), version 3
        // adds 8 (94) and version 4 adds 4 (98). Index 0 is unused.
        const size_t expectedSize[] = {0, 78, 86, 94, 98};
        ASSERT_EQ(bytes.size(), expectedSize[version]);
        CVoiceBoost settings = before();
        const CVoiceBoost old = settings;
        ASSERT_EQ(VoiceBoostFile::parse(bytes.data(), bytes.size(), &settings), 0) << version;
        EXPECT_EQ(settings.version, version);
        for (size_t i = 0; i < fields.size(); ++i) {
            // A field newer than the file's version must keep its value from before().
            const float expected = fields[i].sinceVersion <= version ? stored.floats[i] : old.*fields[i].member;
            EXPECT_EQ(settings.*fields[i].member, expected) << version << " " << fields[i].name;
        }
        EXPECT_EQ(settings.farMicrophone, version >= 2 ? stored.farMicrophone : old.farMicrophone) << version;
        EXPECT_EQ(settings.speedMode, old.speedMode); // never stored
        EXPECT_EQ(settings.enabled, old.enabled);
    }
}

TEST(VbdFile, WritesVersionFourByteForByteAndReadsItBack)
{
    TempDir dir;
    CVoiceBoost settings;
    const auto fields = voiceBoostFloatFields();
    const Stored stored;
    // Every float takes its distinctive stored value, so the saved file must equal fixture(4) byte
    // for byte.
    for (size_t i = 0; i < fields.size(); ++i) settings.*fields[i].member = stored.floats[i];
    settings.farMicrophone = stored.farMicrophone;
    const std::string path = dir.file("voice.vbd");
    ASSERT_TRUE(VoiceBoostFile::save(path, settings).ok());
    EXPECT_EQ(readBytes(path), fixture(4));

    CVoiceBoost loaded = before();
    ASSERT_TRUE(VoiceBoostFile::load(path, &loaded).ok());
    for (const VoiceBoostFloatField& field : fields) EXPECT_EQ(loaded.*field.member, settings.*field.member);
    EXPECT_EQ(loaded.farMicrophone, 0);
}

TEST(VbdFile, ValuesAChainCannotUseTakeTheirDefaults)
{
    Stored s;
    // Each of these takes a different kind of unusable value: NaN, zero, negative, infinite and
    // huge.
    s.floats[21] = std::nanf("");  // slowDownFactor
    s.floats[20] = 0.0f;           // speedUpFactor
    s.floats[6] = -200.0f;         // bassFrequency
    s.floats[17] = INFINITY;       // ceilingHighRate
    s.floats[3] = 1e30f;           // agc2Gain
    const std::vector<unsigned char> bytes = fixture(4, s);
    CVoiceBoost settings = before();
    ASSERT_EQ(VoiceBoostFile::parse(bytes.data(), bytes.size(), &settings), 0);
    const CVoiceBoost defaults;
    EXPECT_EQ(settings.slowDownFactor, defaults.slowDownFactor);
    EXPECT_EQ(settings.speedUpFactor, defaults.speedUpFactor);
    EXPECT_EQ(settings.bassFrequency, defaults.bassFrequency);
    EXPECT_EQ(settings.ceilingHighRate, defaults.ceilingHighRate);
    EXPECT_EQ(settings.agc2Gain, defaults.agc2Gain);
    // Only the unusable values are replaced. A plausible value such as midFrequency stays as
    // stored.
    EXPECT_EQ(settings.midFrequency, s.floats[7]); // the others as stored
}

TEST(VbdFile, ReportsFailuresWithTheirMessagesAndKeepsTheSettings)
{
    TempDir dir;
    // A path inside a folder that does not exist cannot be created.
    EXPECT_EQ(VoiceBoostFile::save(dir.file("no-such-folder/voice.vbd"), CVoiceBoost()).message,
              "Error attempting to create voice boost data file!");

    CVoiceBoost settings = before();
    EXPECT_EQ(VoiceBoostFile::load(dir.file("missing.vbd"), &settings).message,
              "Error attempting to open voice boost data file!");

    // 50 bytes is short of even the 78 of version 1.
    std::vector<unsigned char> truncated = fixture(4);
    truncated.resize(50);
    std::vector<unsigned char> future = fixture(4);
    // Version 5 is above any version the reader knows.
    future[0] = 5;
    std::vector<unsigned char> zero = fixture(1);
    zero[0] = 0;
    // The truncated file, the unknown versions 5 and 0, and an empty file all give the same read
    // failure.
    for (const auto& bytes : {truncated, future, zero, std::vector<unsigned char>{}}) {
        ASSERT_TRUE(writeBytes(dir.file("bad.vbd"), bytes));
        EXPECT_EQ(VoiceBoostFile::load(dir.file("bad.vbd"), &settings).message,
                  "Failed to read voice boost data file!");
        // A failed load leaves the settings as they were: rumbleFrequency keeps the 123 from
        // before() and the version stays current.
        EXPECT_EQ(settings.rumbleFrequency, 123.0f);
        EXPECT_EQ(settings.version, CVoiceBoost::kCurrentVersion);
    }
}

TEST(VoiceBoostDetails, SlidersMapPositionsToValuesAndBack)
{
    struct Case {
        DetailsSlider slider;
        int position;
        float value;
    };
    const Case cases[] = {
        {DetailsSlider::NoiseGate, 100, 0.95f},   {DetailsSlider::Volume, 50, 0.33f},
        {DetailsSlider::RumbleFilter, 0, 50.0f},  {DetailsSlider::HighFilter, 30, 3700.0f},
        {DetailsSlider::SlowDown, 95, 1.95f},     {DetailsSlider::SpeedUp, 90, 0.55f},
    };
    // Each case pairs a slider position with the value it maps to, for example position 95 of
    // SlowDown gives 1.95.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(detailsSliderValue(c.slider, c.position), c.value);

    // Every position survives the trip through its float field.
    for (const DetailsSliderMapping& m : detailsSliderMappings())
        for (int p = 0; p <= 100; ++p)
            ASSERT_EQ(detailsSliderPosition(m.slider, detailsSliderValue(m.slider, p)), p) << m.label;

    // The "Defaults" button places each slider at the truncated inverse.
    const int defaultPositions[] = {31, 27, 14, 31, 95, 90};
    const std::array<float, 6> defaults = detailsDefaults();
    for (size_t i = 0; i < defaults.size(); ++i)
        EXPECT_EQ(detailsSliderPosition(detailsSliderMappings()[i].slider, defaults[i]), defaultPositions[i]) << i;

    CVoiceBoost settings;
    // The six values go in slider order. The fourth is the high filter and lands in
    // lowPassLoBitrate.
    detailsApply(&settings, {0.5f, 0.6f, 150.0f, 5000.0f, 1.5f, 0.75f});
    EXPECT_EQ(detailsValues(settings), (std::array<float, 6>{0.5f, 0.6f, 150.0f, 5000.0f, 1.5f, 0.75f}));
    EXPECT_EQ(settings.lowPassLoBitrate, 5000.0f);
}

TEST(SharedVoiceBoost, EveryFieldOfTheTableHasAWordAndComesBack)
{
    // The version, each float of the table, then three integers: a field added to the
    // table without a word would be written past the shared words.
    ASSERT_EQ(voiceBoostFloatFields().size() + 4, static_cast<size_t>(CSharedVoiceBoost::kWords));
    CVoiceBoost settings;
    float value = 1.0f;
    // Distinct values 1, 2, 3 and so on make any swapped or shifted word show up.
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields()) settings.*field.member = value++;
    // Building from the settings and then loading must give back each float of the table.
    const CVoiceBoost back = CSharedVoiceBoost(settings).load();
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields())
        EXPECT_EQ(back.*field.member, settings.*field.member) << field.name;
}

TEST(SharedVoiceBoost, ReadersNeverSeeHalfOfAStore)
{
    CVoiceBoost a, b;
    b.applyMicrophonePreset(CVoiceBoost::kClose);
    // b differs from a in every float, in the preset, in speedMode and in enabled, so a load
    // mixing parts of both matches neither.
    for (const VoiceBoostFloatField& field : voiceBoostFloatFields()) b.*field.member += 1.0f;
    b.speedMode = CVoiceBoost::kSlow;
    b.enabled = 1;
    // The file bytes plus speedMode and enabled cover the fields a store writes, so the comparison
    // sees any mix.
    const auto bytesOf = [](const CVoiceBoost& s) {
        ArchiveWriter w;
        s.serialize(&w);
        w.bytes.push_back(static_cast<uint8_t>(s.speedMode));
        w.bytes.push_back(static_cast<uint8_t>(s.enabled));
        return w.bytes;
    };
    const auto bytesA = bytesOf(a), bytesB = bytesOf(b);

    CSharedVoiceBoost shared(a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The writer alternates b and a as fast as it can while the main thread loads 20000
            // times.
            shared.store(i % 2 ? a : b);
            std::this_thread::yield();
        }
    });
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto seen = bytesOf(shared.load());
        if (seen != bytesA && seen != bytesB) ++torn;
    }
    // The stop flag must be set before the join, or the writer never ends.
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}
