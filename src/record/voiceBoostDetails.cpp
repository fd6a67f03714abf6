/*
 * Maps the window's six slider positions (0 to 100) to CVoiceBoost field values and back through
 * one table, and reads, writes and resets all six fields in table order. The table is indexed both
 * by DetailsSlider value and by position, so its rows must stay in the enum's order.
 */
#include "record/voiceBoostDetails.h"

#include <algorithm>
#include <cmath>

namespace {

// A negative span makes the value fall as the slider rises: Speed Up at position 90 gives 1.0 +
// 0.9 × −0.5 = 0.55, its default, and Slow Down at 95 gives 1.0 + 0.95 × 1.0 = 1.95.
constexpr DetailsSliderMapping kSliders[] = {
    {DetailsSlider::NoiseGate, "Noise Gate", &CVoiceBoost::noiseSuppression, 0.0, 0.95, 0.3f},
    {DetailsSlider::Volume, "Volume", &CVoiceBoost::agc2Gain, 0.0, 0.66, 0.18f},
    {DetailsSlider::RumbleFilter, "Rumble Filter", &CVoiceBoost::rumbleFrequency, 50.0, 350.0, 100.0f},
    {DetailsSlider::HighFilter, "High Filter", &CVoiceBoost::lowPassLoBitrate, 1000.0, 9000.0, 3800.0f},
    {DetailsSlider::SlowDown, "Slow Down", &CVoiceBoost::slowDownFactor, 1.0, 1.0, 1.95f},
    {DetailsSlider::SpeedUp, "Speed Up", &CVoiceBoost::speedUpFactor, 1.0, -0.5, 0.55f},
};

} // namespace

std::span<const DetailsSliderMapping> detailsSliderMappings() { return kSliders; }

const DetailsSliderMapping& detailsSliderMapping(DetailsSlider slider)
{
    return kSliders[static_cast<int>(slider)];
}

float detailsSliderValue(DetailsSlider slider, int position)
{
    const DetailsSliderMapping& m = detailsSliderMapping(slider);
    return static_cast<float>(m.offset + position / 100.0 * m.span);
}

int detailsSliderPosition(DetailsSlider slider, float value)
{
    const DetailsSliderMapping& m = detailsSliderMapping(slider);
    const double position = (static_cast<double>(value) - m.offset) / m.span * 100.0;
    // A zero span would give an infinite or NaN position; such a value shows as position 0.
    if (!std::isfinite(position)) return 0;
    // A float field holds 0.55 as 0.55000001, which would truncate to 89 instead of
    // 90: allow for that rounding before truncating.
    return static_cast<int>(std::clamp(std::trunc(position + 1e-3), 0.0, 100.0));
}

std::array<float, 6> detailsValues(const CVoiceBoost& settings)
{
    std::array<float, 6> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = settings.*kSliders[i].field;
    return values;
}

void detailsApply(CVoiceBoost* settings, const std::array<float, 6>& values)
{
    for (size_t i = 0; i < values.size(); ++i) settings->*kSliders[i].field = values[i];
}

std::array<float, 6> detailsDefaults()
{
    std::array<float, 6> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = kSliders[i].defaultValue;
    return values;
}
