/*
 * Describes CVoiceBoost's float fields in one table that holds each field's first file version and
 * the range a chain can use, and drives both checking and the file layout from it. sanitize resets
 * out-of-range values to factory defaults. serialize writes every field in table order, with
 * farMicrophone slotted in before the speed factors. deserialize reads only the fields the stored
 * version holds and then sanitizes the result.
 */
#include "settings/voiceBoost.h"

#include <cmath>
#include <limits>

namespace {

// Using the largest float as both bounds lets the reserved field hold any finite value.
constexpr float kAny = std::numeric_limits<float>::max();

// The ranges keep every value a chain can work with, so that settings files written
// from the dialog read the same; they exclude what breaks it: non-positive speed
// factors and frequencies, ceilings beyond full scale, negative time constants.
constexpr VoiceBoostFloatField kFields[] = {
    {"dcTimeConstant", &CVoiceBoost::dcTimeConstant, 1, 0.0f, 100.0f},
    {"deEsser", &CVoiceBoost::deEsser, 1, 0.0f, 1.0f},
    {"noiseSuppression", &CVoiceBoost::noiseSuppression, 1, 0.0f, 10.0f},
    {"agc2Gain", &CVoiceBoost::agc2Gain, 1, 0.0f, 100.0f},
    {"agcTimeConstant", &CVoiceBoost::agcTimeConstant, 1, 0.0f, 100.0f},
    {"agcThreshold", &CVoiceBoost::agcThreshold, 1, 0.0f, 100.0f},
    {"bassFrequency", &CVoiceBoost::bassFrequency, 1, 1.0f, 100000.0f},
    {"midFrequency", &CVoiceBoost::midFrequency, 1, 1.0f, 100000.0f},
    {"highFrequency", &CVoiceBoost::highFrequency, 1, 1.0f, 100000.0f},
    {"agc1Gain", &CVoiceBoost::agc1Gain, 1, 0.0f, 100.0f},
    {"midGain", &CVoiceBoost::midGain, 1, 0.0f, 100.0f},
    {"highGainHiBitrate", &CVoiceBoost::highGainHiBitrate, 1, 0.0f, 100.0f},
    {"highGainLoBitrate", &CVoiceBoost::highGainLoBitrate, 1, 0.0f, 100.0f},
    {"highGainMedBitrate", &CVoiceBoost::highGainMedBitrate, 1, 0.0f, 100.0f},
    {"lowPassHiBitrate", &CVoiceBoost::lowPassHiBitrate, 1, 1.0f, 100000.0f},
    {"lowPassLoBitrate", &CVoiceBoost::lowPassLoBitrate, 1, 1.0f, 100000.0f},
    {"lowPassMedBitrate", &CVoiceBoost::lowPassMedBitrate, 1, 1.0f, 100000.0f},
    {"ceilingHighRate", &CVoiceBoost::ceilingHighRate, 1, 0.01f, 1.0f},
    {"ceilingLowRate", &CVoiceBoost::ceilingLowRate, 1, 0.01f, 1.0f},
    {"rumbleFrequency", &CVoiceBoost::rumbleFrequency, 2, 1.0f, 100000.0f},
    {"speedUpFactor", &CVoiceBoost::speedUpFactor, 3, kMinSpeedFactor, kMaxSpeedFactor},
    {"slowDownFactor", &CVoiceBoost::slowDownFactor, 3, kMinSpeedFactor, kMaxSpeedFactor},
    {"reserved", &CVoiceBoost::reserved, 4, -kAny, kAny},
};

// In the file farMicrophone sits between rumbleFrequency and the speed factors.
constexpr size_t kFieldsBeforeFarMicrophone = 20;

// A value passes only when it is finite and inside the field's closed range; for example, a
// speedUpFactor of 0.25 passes and 0.2 does not.
bool inRange(const VoiceBoostFloatField& field, float value)
{
    return std::isfinite(value) && value >= field.minimum && value <= field.maximum;
}

} // namespace

std::span<const VoiceBoostFloatField> voiceBoostFloatFields() { return kFields; }

void CVoiceBoost::applyMicrophonePreset(int placement)
{
    // Any placement other than kClose counts as far, so a placement of 2 also gets the far preset.
    const bool far = placement != kClose;
    farMicrophone = far ? 1 : 0;
    noiseSuppression = far ? 0.3f : 0.5f;
}

int CVoiceBoost::sanitize()
{
    // Replacements come from the factory defaults, not from the values held before; farMicrophone
    // is not checked here.
    const CVoiceBoost defaults;
    int replaced = 0;
    for (const VoiceBoostFloatField& field : kFields) {
        if (inRange(field, this->*field.member)) continue;
        this->*field.member = defaults.*field.member;
        ++replaced;
    }
    if (speedMode < kNormal || speedMode > kFast) {
        speedMode = kNormal;
        ++replaced;
    }
    return replaced;
}

int CVoiceBoost::serialize(ArchiveWriter* writer) const
{
    if (!writer) return ARCHIVE_NULL_POINTER;
    // The layout written is always version 4: two version bytes, 23 floats and farMicrophone, 98
    // bytes in all. Writing stops at the first error.
    int err = archiveWriteU16(writer, static_cast<uint16_t>(kCurrentVersion));
    for (size_t i = 0; i < std::size(kFields) && !err; ++i) {
        // farMicrophone is written just before the field at index 20, speedUpFactor, inside the
        // same loop as the floats.
        if (i == kFieldsBeforeFarMicrophone) err = archiveWriteI32(writer, farMicrophone);
        if (!err) err = archiveWriteFloat(writer, this->*kFields[i].member);
    }
    return err;
}

int CVoiceBoost::deserialize(ArchiveReader* reader)
{
    if (!reader) return ARCHIVE_NULL_POINTER;
    // The whole reader state is saved, so an out-of-range version or a short record rewinds to
    // where the version began.
    const ArchiveReader start = *reader;
    uint16_t stored = 0;
    if (const int err = archiveReadU16(reader, &stored)) return err;
    if (stored < 1 || stored > kCurrentVersion) {
        *reader = start;
        return ARCHIVE_MALFORMED;
    }
    // Reading into a copy leaves this object unchanged on failure, and fields the stored version
    // lacks keep their current values.
    CVoiceBoost read = *this;
    read.version = static_cast<int16_t>(stored);
    int err = 0;
    for (size_t i = 0; i < std::size(kFields) && !err; ++i) {
        // Version 1 holds only the first nineteen floats (78 bytes); version 2 adds farMicrophone
        // and rumbleFrequency (86), version 3 the speed factors (94), and version 4 the reserved
        // float (98).
        if (i == kFieldsBeforeFarMicrophone && stored >= kFarMicrophoneSinceVersion)
            err = archiveReadI32(reader, &read.farMicrophone);
        if (!err && kFields[i].sinceVersion <= stored) err = archiveReadFloat(reader, &(read.*kFields[i].member));
    }
    if (err) {
        *reader = start;
        return err;
    }
    // Values a chain cannot use take their defaults; speedMode and enabled are not
    // stored and keep what they were.
    read.sanitize();
    *this = read;
    return 0;
}
