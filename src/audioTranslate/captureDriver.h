#pragma once
// The capture driver: a ring of buffers on one sound card, polled by the recording
// thread. Completed buffers are handed to the reader as one memory AudioObject.
//
// Threads: one record is used by one thread at a time (the recording thread after
// open). Open and close allocate; start, collect and stop do not.

#include "audioTranslate/sndxioApi.h"
#include "audioTranslate/soundSystem.h"

struct CaptureDevice;

/// Process-wide buffering for capture devices opened from now on: the duration of one
/// buffer in seconds (0.25 by default) and the number of buffers (16; above 80 is
/// stored as 80). Written by the recording engine before it opens a device.
void CaptureSetBuffering(float seconds, int count);
void CaptureGetBuffering(float* seconds, int* count);

/// Opens device `device` (kSoundDefaultDevice for the default) of `sound` for
/// `format`. Returns 0 with the record set up and open; 14 for a null argument;
/// 4 when the buffering is below `minSeconds`, the style cannot be captured or the
/// card has no driver; 2 out of memory; 37 for a format the card refuses; 11 when
/// the device could not be opened; 1 for another refusal.
int CaptureDeviceOpen(CaptureDevice** out, SoundSystem* sound, const SoundFormat* format,
                      float minSeconds, int device);
/// Queues every buffer and starts recording: 4 if not open; 6 if a buffer cannot be
/// prepared or queued; 11 if the device does not start.
int CaptureDeviceStart(CaptureDevice* record);
/// Takes every buffer the card has completed, oldest first, and queues it again.
/// `*block` receives the driver's memory object (readable, the capture format) holding
/// them; it belongs to the record and stays valid until the next collect or close.
/// `*allFull` is set when every queued buffer was complete: samples were lost.
/// Returns 0; 6 when a buffer could not be queued again (`*block` null); 11 when the
/// card has gone.
int CaptureDeviceCollect(CaptureDevice* record, AudioObject** block, bool* allFull);
/// Number of device buffers the last collect took.
int CaptureDeviceLastBuffers(const CaptureDevice* record);
/// Stops recording and releases the buffers from the device: 4 if not running, 5 if
/// not open, 6 if the device refuses.
int CaptureDeviceStop(CaptureDevice* record);
/// Stops a running device, closes it and frees the record: 0, or 6 when the device
/// refused to close (the record is freed all the same). Null is accepted.
int CaptureDeviceClose(CaptureDevice* record);

/// Size of one buffer in bytes, and the number of buffers, of an open record.
uint32_t CaptureDeviceBufferBytes(const CaptureDevice* record);
int CaptureDeviceBufferCount(const CaptureDevice* record);

/// The device format of a library format (3-byte samples stay 24-bit). False for a
/// style a device cannot take.
bool CaptureDeviceFormatFor(const SoundFormat* format, SoundDeviceFormat* device);
