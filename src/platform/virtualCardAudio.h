#pragma once
// What the virtual cards record and where they put what they play, as the device bytes
// of a stream's format. Sources and sinks are made when a stream opens; after that
// their calls allocate nothing.

#include "audioTranslate/soundSystem.h"
#include "platform/virtualCards.h"

#include <cstdint>
#include <memory>

/// Produces the frames a card records, from frame 0 of the stream on.
class VirtualSource {
public:
    virtual ~VirtualSource() = default;
    /// Writes the next `frames` frames as device bytes into `out`.
    virtual void read(uint8_t* out, int64_t frames) = 0;
    /// Passes over `frames` frames (recorded while no buffer had room).
    virtual void skip(int64_t frames) = 0;
};

/// Takes the frames a card plays.
class VirtualSink {
public:
    virtual ~VirtualSink() = default;
    /// `frames` frames of device bytes. False when the sink failed to keep them.
    virtual bool write(const uint8_t* bytes, int64_t frames) = 0;
    /// Completes the sink (a WAV header gets its length). False on failure.
    virtual bool close() = 0;
};

/// The card's source in `format`, or null with kSoundError (an unreadable WAV file)
/// or kSoundNoMemory in `result`.
std::unique_ptr<VirtualSource> makeVirtualSource(const VirtualCardDescription& card,
                                                 const SoundDeviceFormat& format,
                                                 SoundResult* result);
/// The card's sink in `format` (a WAV file is created now), or null as above.
std::unique_ptr<VirtualSink> makeVirtualSink(const VirtualCardDescription& card,
                                             const SoundDeviceFormat& format, SoundResult* result);
