// The transport's pure rules: status texts, recording limits, meters and the level
// watch, the slider's zoom window.
#include "app/levelWatch.h"
#include "app/recordingLimits.h"
#include "app/sliderRange.h"
#include "app/transportTexts.h"

#include <gtest/gtest.h>

TEST(TransportTexts, RemainingTimeSaysHourAndMinuteInTheSingularOnlyForOne)
{
    EXPECT_EQ(remainingTimeText(3600 + 60), "1 hour 1 minute max.");
    EXPECT_EQ(remainingTimeText(2 * 3600 + 59 * 60 + 59), "2 hours 59 mins. max.");
    EXPECT_EQ(remainingTimeText(59), "0 hours 0 mins. max.");
    EXPECT_EQ(remainingTimeText(-5), "0 hours 0 mins. max.");
}

TEST(TransportTexts, StatusLineTakesTheFirstMatchingState)
{
    TransportStatus s;
    s.recording = s.playing = s.readyToRecord = s.endOfFile = true;
    EXPECT_EQ(statusLineText(s), "NO FILE LOADED");
    s.fileLoaded = true;
    s.remainingSeconds = 7200;
    EXPECT_EQ(statusLineText(s), "          RECORDING         2 hours 0 mins. max.");
    s.lowLevelWarning = true;
    EXPECT_EQ(statusLineText(s), "          RECORDING         Check Low Level!");
    s.recording = false;
    EXPECT_EQ(statusLineText(s), "          PLAYING          ");
    s.playing = false;
    EXPECT_EQ(statusLineText(s), "   READY TO RECORD    2 hours 0 mins. max.");
    s.readyToRecord = false;
    EXPECT_EQ(statusLineText(s), "    End Of File      ");
    s.endOfFile = false;
    EXPECT_EQ(statusLineText(s), "      READY          ");
}

TEST(RecordingLimits, SizeLimitAndHours)
{
    const RecordingLimits mono22k({22050.0, 1, 2, false, 0});
    EXPECT_EQ(mono22k.bytesPerSecond(), 44100.0);
    EXPECT_EQ(mono22k.hoursAllowed(), 13);
    EXPECT_FALSE(mono22k.sizeLimitReached(13 * 3600.0));
    EXPECT_TRUE(mono22k.sizeLimitReached(13 * 3600.0 + 1));

    // CD quality reaches 0x7FF00000 bytes before a whole hour's boundary.
    const RecordingLimits cd({44100.0, 2, 2, false, 0});
    EXPECT_EQ(cd.hoursAllowed(), 3);
    EXPECT_TRUE(cd.sizeLimitReached(3 * 3600.0 + 1));

    // A slow MP3 stream is capped at 24 hours.
    const RecordingLimits mp3({44100.0, 2, 2, true, 48000});
    EXPECT_EQ(mp3.hoursAllowed(), 24);
    EXPECT_EQ(mp3.maximumSeconds(1000000000), 24 * 3600);

    // Nothing written per second: no limit, and no division by zero.
    const RecordingLimits none({0.0, 1, 2, false, 0});
    EXPECT_FALSE(none.sizeLimitReached(1e9));
}

TEST(RecordingLimits, FreeDiskSecondsKeepTheReserve)
{
    const RecordingLimits mono22k({22050.0, 1, 2, false, 0});
    // 480 MiB free is below the 500000 KiB reserve.
    EXPECT_EQ(mono22k.freeDiskSeconds(480 * 1024, 1), 0);
    // 44100 bytes a second are 43.07 KiB; two files take twice as much.
    EXPECT_EQ(mono22k.freeDiskSeconds(500000 + 43066, 1), 999);
    EXPECT_EQ(mono22k.freeDiskSeconds(500000 + 43066, 2), 499);
    EXPECT_EQ(mono22k.maximumSeconds(1000), 1000);
    EXPECT_EQ(mono22k.maximumSeconds(100000000), 13 * 3600);

    // 8 kbit/s MP3 writes three 256-byte blocks a second (0.75 KiB), which integer
    // KiB would make 0; a stream below one block a second sets no disk limit.
    const RecordingLimits slowMp3({8000.0, 1, 2, true, 8000});
    EXPECT_EQ(slowMp3.freeDiskSeconds(600000, 1), 133333);
    const RecordingLimits tinyMp3({8000.0, 1, 2, true, 2000});
    EXPECT_EQ(tinyMp3.freeDiskSeconds(600000, 1), 24 * 3600);
}

TEST(LevelMeter, ScaleFromSilenceToFullScale)
{
    EXPECT_EQ(meterValue(0), kMeterMinimum);
    EXPECT_EQ(meterValue(20), kMeterMinimum);
    EXPECT_EQ(meterValue(21), 26); // 20 log10(21) = 26.4: below the meter's range, as read
    EXPECT_EQ(meterValue(317), 50);
    EXPECT_EQ(meterValue(32767), 90);
}

TEST(LevelWatch, LowLevelWarningAfterAMinuteAndWithdrawnByOnePeak)
{
    LevelWatch watch;
    LevelNotices notices;
    const int quiet[2] = {45, 49};
    const int loud[2] = {45, 70};
    for (int64_t second = 1; second <= 61; ++second)
        watch.observe(quiet, 2, second);
    EXPECT_EQ(watch.lowLevelSince(), 1);
    EXPECT_EQ(notices.warning(watch.lowLevelSince(), 61), LevelNotices::Warning::Unchanged);
    EXPECT_EQ(notices.warning(watch.lowLevelSince(), 62), LevelNotices::Warning::Raise);
    EXPECT_EQ(notices.warning(watch.lowLevelSince(), 63), LevelNotices::Warning::Unchanged);
    watch.observe(loud, 2, 63);
    EXPECT_EQ(watch.lowLevelSince(), 0);
    EXPECT_EQ(notices.warning(watch.lowLevelSince(), 63), LevelNotices::Warning::Withdraw);
}

TEST(LevelWatch, AutomaticNotesFollowTheQuietThreshold)
{
    LevelWatch watch;
    watch.setQuietThreshold(60);
    LevelNotices notices;
    notices.setQuietDuration(15);
    const int moderate[1] = {55}; // above the warning threshold, below the notes' one
    watch.observe(moderate, 1, 10);
    EXPECT_EQ(watch.lowLevelSince(), 0);
    EXPECT_EQ(watch.quietSince(), 10);
    EXPECT_EQ(notices.note(watch.quietSince(), 25), LevelNotices::Note::None);
    EXPECT_EQ(notices.note(watch.quietSince(), 26), LevelNotices::Note::LowAudioLevel);
    EXPECT_EQ(notices.note(watch.quietSince(), 27), LevelNotices::Note::None);
    const int loud[1] = {80};
    watch.observe(loud, 1, 30);
    EXPECT_EQ(notices.note(watch.quietSince(), 30), LevelNotices::Note::NormalAudioLevel);
    EXPECT_EQ(notices.note(watch.quietSince(), 31), LevelNotices::Note::None);
}

TEST(SliderRange, ZoomWindowAroundThePosition)
{
    struct Case {
        double position, duration;
        SliderRange expected;
    } cases[] = {
        {10.0, 600.0, {0, 60}},    // near the start: the first minute
        {29.9, 600.0, {0, 60}},
        {30.0, 600.0, {0, 60}},
        {100.7, 600.0, {70, 130}},
        {590.0, 600.0, {560, 600}}, // cut at the end
        {10.0, 20.0, {0, 20}},
        {0.0, 0.0, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoomRange(c.position, c.duration), c.expected) << c.position << " of " << c.duration;
    EXPECT_EQ(wholeFileRange(3725.9), (SliderRange{0, 3725}));
    EXPECT_TRUE(outsideRange({70, 130}, 130.5));
    EXPECT_FALSE(outsideRange({70, 130}, 130.0));
}
