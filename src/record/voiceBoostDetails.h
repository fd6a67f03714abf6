#pragma once
// The value mappings of the "Reviz Ozadu Details" window: six sliders of range 0 to
// 100, each editing one CVoiceBoost field as offset + position / 100 x span.

#include "settings/voiceBoost.h"

#include <array>
#include <span>

enum class DetailsSlider { NoiseGate, Volume, RumbleFilter, HighFilter, SlowDown, SpeedUp };

struct DetailsSliderMapping {
    DetailsSlider slider;
    const char* label;          // "Noise Gate", "Volume", ...
    float CVoiceBoost::*field;
    double offset;              // value at position 0
    double span;                // value at 100 minus value at 0
    float defaultValue;         // set by the window's "Defaults" button
};

/// The six sliders in the window's order.
std::span<const DetailsSliderMapping> detailsSliderMappings();
const DetailsSliderMapping& detailsSliderMapping(DetailsSlider slider);

/// The field value for slider position `position`.
float detailsSliderValue(DetailsSlider slider, int position);
/// The position showing `value`: the inverse of the mapping truncated to a whole
/// position (a value the mapping produced maps back to its own position), kept
/// within 0..100.
int detailsSliderPosition(DetailsSlider slider, float value);

/// The six field values of `settings` in slider order.
std::array<float, 6> detailsValues(const CVoiceBoost& settings);
/// Writes the six values (slider order) into `settings` at once, as the window does
/// when a slider is released.
void detailsApply(CVoiceBoost* settings, const std::array<float, 6>& values);
/// The "Defaults" button's values in slider order.
std::array<float, 6> detailsDefaults();
