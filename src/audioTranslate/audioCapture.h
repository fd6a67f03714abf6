#pragma once
// The capture kind (7) of AudioObject: a sound card being recorded, read like any
// other stream. Reads are polls: each takes what the card has completed since the
// last one, and a poll with nothing completed reads 0 samples with success.

#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"

/// Total buffering a capture object insists on, in seconds.
inline constexpr float kCaptureMinimumSeconds = 0.49f;

/// Opens device `device` of `sound` (kSoundDefaultDevice for the default) for `format`
/// with the process-wide buffering (captureDriver.h). The object comes back open and
/// stopped, or with the driver's open error in `error`. `sound` outlives the object.
AudioObject* AudioObjectNewCapture(const SoundFormat* format, int device, SoundSystem* sound);
/// Starts recording: 4 unless a capture object not yet running, else the driver's error.
int AudioObjectStartCapture(AudioObject* object);
/// Stops recording: 4 unless running. What was not read yet is discarded.
int AudioObjectStopDevice(AudioObject* object);

/// The read of a capture object (AudioObjectReadSamples hands kind 7 here). When the
/// card had filled every buffer, the samples collected are still delivered and the
/// read after them returns 13 "Dropped samples" with nothing read.
int AudioObjectReadCapture(AudioObject* object, int32_t* destination, int64_t count,
                           int64_t* countRead);
/// Stops and closes the device of a capture object (AudioObjectFree calls this first).
void AudioObjectReleaseCapture(AudioObject* object);
