#pragma once
// The playback driver: pulls samples from any readable AudioObject, optionally passes
// them through a processing hook (the voice boost chain), converts them to the device
// format and queues them on one sound card. The playback thread pumps it every few
// milliseconds; nothing runs between pumps.
//
// Threads: one record is used by one thread at a time. Open and close allocate; play,
// pump and stop do not (the hook must not either).

#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"

struct PlaybackDevice;

/// Called once when a playback has ended, with code 12 and the caller's value, on the
/// thread that pumps.
using PlaybackEndHook = void (*)(PlaybackDevice* device, int code, void* caller);

/// What a processing hook is given and gives back.
struct PlaybackHookResult {
    int64_t count;    // in: the samples given; out: the samples the hook left
    int64_t capacity; // in: room in the sample buffer; the hook never writes beyond it
};
/// Rewrites `samples` (interleaved, `count` samples) in place. `context` is the value
/// given with the hook (the owner of the processing state, so that none of it is
/// process-wide). Runs on the thread that plays and pumps. Returns 0 or an error code,
/// which the driver reports.
using PlaybackProcessHook = int (*)(void* context, AudioObject* source, int32_t* samples, int64_t count,
                                    PlaybackHookResult* result);

/// Process-wide settings for devices opened from now on: the nominal buffer length in
/// milliseconds (250) and the buffers queued when playing starts (16, kept in 2..16).
void PlaybackSetBufferMs(int milliseconds);
int PlaybackGetBufferMs();
void PlaybackSetStartBuffers(int count);
int PlaybackGetStartBuffers();

/// Opens device `device` of `sound` for `format` (3-byte samples play as 16-bit).
/// Returns 0; 14 for a null argument; 4 for a format the card refuses, a style it
/// cannot play, or no driver; 2 out of memory; 1 for another refusal; 6 when the
/// device cannot be opened.
int PlaybackDeviceOpen(PlaybackDevice** out, SoundSystem* sound, const SoundFormat* format,
                       PlaybackEndHook endHook, void* caller, int device);
/// Installs the processing hook (null: none) and the context it is called with. Main
/// thread, while not playing. 0; 14 for a null record.
int PlaybackDeviceSetProcessHook(PlaybackDevice* record, PlaybackProcessHook hook, void* context);
/// The most samples the processing hook is given in one call.
int64_t PlaybackDeviceHookInputSamples(const PlaybackDevice* record);
/// Gives the processing hook room for `samples` of output per call (five times its
/// input at least, the room it has from the open). Main thread, while not playing.
/// 0; 2 out of memory (the room stays as it was); 14 for a null record.
int PlaybackDeviceReserveHookRoom(PlaybackDevice* record, int64_t samples);
/// Plays `source` from `startSeconds` for `durationSeconds` (both clamped to the
/// source). `queued` receives the samples queued. A read error other than 12 is
/// returned.
int PlaybackDevicePlay(PlaybackDevice* record, AudioObject* source, int64_t* queued,
                       double startSeconds, double durationSeconds);
/// Plays the whole of `source`.
int PlaybackDevicePlayAll(PlaybackDevice* record, AudioObject* source, int64_t* queued);
/// Refills what the card has finished. Returns 0 while playing or draining; once the
/// playback has ended it calls the end hook once, or without one returns 12 (unless
/// the source is read past its end, which never ends by itself). 11 when the card has
/// gone; a read or hook error is returned as it came.
int PlaybackDevicePump(PlaybackDevice* record, int64_t* queued);
/// Stops at once: 5 if not open, 11 if the card refuses.
int PlaybackDeviceStop(PlaybackDevice* record);
/// Closes the device and frees the record: 0, or 11 when the card refused (the record
/// is freed all the same). Null is accepted.
int PlaybackDeviceClose(PlaybackDevice* record);

/// Bytes of one device buffer (four times the nominal length).
uint32_t PlaybackDeviceBufferBytes(const PlaybackDevice* record);
