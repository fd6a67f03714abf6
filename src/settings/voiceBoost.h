#pragma once
// CVoiceBoost: the settings of the voice boost ("Reviz Ozadu") chain. Stored in the
// preferences file and in ".vbd" files (record/vbdFile.h), edited by the settings dialog
// and the details window, read by every running chain at block boundaries through
// CSharedVoiceBoost (record/sharedVoiceBoost.h).
//
// A plain value: copying copies every field. Not thread-safe by itself.

#include "utils/archive.h"

#include <cstdint>
#include <span>

class CVoiceBoost {
public:
    /// The layout written: 98 bytes.
    static constexpr int16_t kCurrentVersion = 4;

    /// Microphone placement, as the recording options store it.
    enum Placement : int { kClose = 0, kFar = 1 };
    enum SpeedMode : int32_t { kNormal = 0, kSlow = 1, kFast = 2 };

    /// Factory defaults with the far-microphone preset.
    CVoiceBoost() = default;

    /// Every field back to its factory default (the "Factory Defaults" button).
    void setFactoryDefaults() { *this = CVoiceBoost(); }
    /// Close (0): bass band on, rumble filter off, noise suppression 0.5. Far (any
    /// other value): rumble filter on, bass band off, noise suppression 0.3.
    void applyMicrophonePreset(int placement);

    /// Replaces every value a chain cannot use safely (not finite, or outside its
    /// field's range) by its default; a speed mode other than 0..2 becomes Normal.
    /// Returns the number of values replaced.
    int sanitize();

    /// Writes the stored fields in the current layout (always version 4).
    int serialize(ArchiveWriter* writer) const;
    /// Reads versions 1 to 4 over this object: fields a version does not hold keep
    /// their values, `version` takes the version read, and values out of range take
    /// their defaults. Returns 0, or 7 for an unknown version, or the archive's error
    /// for data that end early (the object is then unchanged).
    int deserialize(ArchiveReader* reader);

    int16_t version = kCurrentVersion;
    float dcTimeConstant = 0.01f;   // seconds
    float deEsser = 0.6f;
    float noiseSuppression = 0.3f;  // expansion exponent; 0.5 with the close preset
    float agc2Gain = 0.18f;
    float agcTimeConstant = 0.15f;  // seconds
    float agcThreshold = 0.3f;
    float bassFrequency = 200.0f;   // Hz
    float midFrequency = 1300.0f;   // Hz
    float highFrequency = 2500.0f;  // Hz
    float agc1Gain = 0.2f;          // bass band
    float midGain = 0.5f;
    float highGainHiBitrate = 0.0f;
    float highGainLoBitrate = 1.0f;
    float highGainMedBitrate = 0.0f;
    float lowPassHiBitrate = 22000.0f; // Hz
    float lowPassLoBitrate = 3800.0f;  // Hz
    float lowPassMedBitrate = 6700.0f; // Hz
    float ceilingHighRate = 0.8f;   // fraction of full scale
    float ceilingLowRate = 0.9f;    // fraction of full scale
    float rumbleFrequency = 100.0f; // Hz
    float speedUpFactor = 0.55f;    // output length / input length
    float slowDownFactor = 1.95f;   // output length / input length
    float reserved = 0.0f;
    int32_t farMicrophone = 1;      // non-zero: rumble filter on, bass band off
    int32_t speedMode = kNormal;    // never stored in files
    int32_t enabled = 0;            // never stored in files
};

/// One float field of CVoiceBoost with its stored name, the first file version that
/// holds it, its default and the range a chain can use.
struct VoiceBoostFloatField {
    const char* name;
    float CVoiceBoost::*member;
    int sinceVersion;
    float minimum;
    float maximum;
};

/// The float fields in file order (dcTimeConstant .. rumbleFrequency, then the two
/// speed factors and the reserved float).
std::span<const VoiceBoostFloatField> voiceBoostFloatFields();

/// The speed factors a chain accepts (output length / input length).
constexpr float kMinSpeedFactor = 0.25f;
constexpr float kMaxSpeedFactor = 4.0f;

/// The first file version holding farMicrophone.
constexpr int kFarMicrophoneSinceVersion = 2;
