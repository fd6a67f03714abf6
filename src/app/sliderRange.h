#pragma once
// The position slider's range in whole seconds: the whole file, or with zoom a
// 60-second window around the position. Pure; any thread.

#include <cstdint>

struct SliderRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    bool operator==(const SliderRange&) const = default;
};

/// Seconds on either side of the position in the zoom window.
inline constexpr int32_t kZoomHalfWidth = 30;

/// 0 to the duration (whole seconds, truncated).
SliderRange wholeFileRange(double durationSeconds);
/// [p - 30, p + 30] around the whole second p, or [0, 60] while p is below 30, with
/// the maximum cut to the duration.
SliderRange zoomRange(double positionSeconds, double durationSeconds);
/// True when `seconds` lies outside the window, so the zoom must be rebuilt around it.
bool outsideRange(const SliderRange& range, double seconds);
