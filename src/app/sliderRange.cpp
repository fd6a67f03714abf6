/*
 * Turns seconds into the position slider's whole-second range. Bad or non-positive input becomes
 * 0, and large values are capped at the int32 maximum.
 */
#include "app/sliderRange.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<int32_t>(std::min(seconds, 2147483647.0));
}

} // namespace

SliderRange wholeFileRange(double durationSeconds)
{
    return {0, wholeSeconds(durationSeconds)};
}

SliderRange zoomRange(double positionSeconds, double durationSeconds)
{
    const int32_t p = wholeSeconds(positionSeconds);
    const int32_t duration = wholeSeconds(durationSeconds);
    // For example, position 100.7 and duration 110.2 give p 100 and duration 110. That makes
    // [70,130], cut to [70,110]. Position 10 and duration 20 give [0,60], cut to [0,20].
    SliderRange range = p < kZoomHalfWidth ? SliderRange{0, 2 * kZoomHalfWidth}
                                           : SliderRange{p - kZoomHalfWidth, p + kZoomHalfWidth};
    range.maximum = std::min(range.maximum, duration);
    // When the duration lies below the window, the minimum drops to the maximum. Position 100 with
    // duration 50 gives [50,50] instead of an inverted range.
    range.minimum = std::min(range.minimum, range.maximum);
    return range;
}

bool outsideRange(const SliderRange& range, double seconds)
{
    return seconds < range.minimum || seconds > range.maximum;
}
