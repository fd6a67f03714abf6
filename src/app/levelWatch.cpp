/*
 * Converts 16-bit peaks to meter values and records, tick by tick, the whole second at which every
 * channel fell below each of two thresholds. LevelNotices later compares those seconds with the
 * current second to raise or withdraw the warning and to open or close the level notes. A "since"
 * of 0 means the level is not low.
 */
#include "app/levelWatch.h"

#include <cmath>

// Example: a peak of 1000 gives 20 × 3 = 60, and a peak of 32767 gives about 90.3, truncated to
// 90.
int meterValue(int peak16)
{
    if (peak16 <= 20)
        return kMeterMinimum;
    return static_cast<int>(20.0 * std::log10(static_cast<double>(peak16)));
}

void LevelWatch::reset()
{
    lowSince.store(0, std::memory_order_release);
    quietFrom.store(0, std::memory_order_release);
}

namespace {

// Keeps the first second of a low run, because later low ticks see a non-zero value and leave it
// alone; any tick that is not low clears it. A low tick at second 0 stores 0, so that run is only
// taken up on the next tick.
void follow(std::atomic<int64_t>& since, bool low, int64_t second)
{
    if (!low)
        since.store(0, std::memory_order_release);
    else if (since.load(std::memory_order_relaxed) == 0)
        since.store(second, std::memory_order_release);
}

} // namespace

void LevelWatch::observe(const int* meters, int count, int64_t second)
{
    const int quiet = quietThreshold.load(std::memory_order_relaxed);
    // With a count of 0 the loop does not run, so both values stay true and both runs start.
    bool low = true;
    bool silent = true;
    for (int i = 0; i < count; ++i) {
        low = low && meters[i] < kLowLevelThreshold;
        silent = silent && meters[i] < quiet;
    }
    follow(lowSince, low, second);
    follow(quietFrom, silent, second);
}

LevelNotices::Warning LevelNotices::warning(int64_t lowLevelSince, int64_t now)
{
    // The test is strictly greater: low since second 5 raises at now 66, not 65. Once raised, this
    // returns Unchanged until the since value drops back to 0.
    if (lowLevelSince > 0 && now - lowLevelSince > kLowLevelWarningSeconds && !warningShown) {
        warningShown = true;
        return Warning::Raise;
    }
    if (lowLevelSince == 0 && warningShown) {
        warningShown = false;
        return Warning::Withdraw;
    }
    return Warning::Unchanged;
}

LevelNotices::Note LevelNotices::note(int64_t quietSince, int64_t now)
{
    if (quietSince > 0 && now - quietSince > quietDuration && !lowNoteOpen) {
        lowNoteOpen = true;
        return Note::LowAudioLevel;
    }
    if (quietSince == 0 && lowNoteOpen) {
        lowNoteOpen = false;
        return Note::NormalAudioLevel;
    }
    return Note::None;
}
