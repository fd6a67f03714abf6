#pragma once
// How long a recording may run: the file-size limit (1 MiB below 2 GiB, at most 24
// hours) and the free disk space kept above a reserve. Pure arithmetic in 64 bits and
// doubles, so a long MP3 recording never wraps and a zero rate disables a limit instead
// of dividing by it. Any thread.

#include <cstdint>

/// The format of the first card's file.
struct RecordingFormat {
    double rate = 22050.0;     // frames per second
    int channels = 1;
    int bytesPerSample = 2;
    bool mp3 = false;          // the file is written as MP3 (the Conference type)
    int32_t mp3BitRate = 0;    // bits per second, for MP3
};

class RecordingLimits {
public:
    /// The largest file a recording may make, in bytes.
    static constexpr int64_t kMaxFileBytes = 0x7FF00000;
    /// Free space always left on the disk, in KiB.
    static constexpr int64_t kDiskReserveKiB = 500000;
    /// A recording stops when no more than this many seconds are left.
    static constexpr int64_t kStopMarginSeconds = 50;
    static constexpr int64_t kMaxHours = 24;

    explicit RecordingLimits(const RecordingFormat& format) : format(format) {}

    /// Bytes written per second of recording; 0 disables the size limit.
    double bytesPerSecond() const;
    /// Whole hours the size limit allows, at most 24.
    int64_t hoursAllowed() const;
    /// True when `recordedSeconds` passed the hours allowed or the size limit.
    bool sizeLimitReached(double recordedSeconds) const;
    /// Seconds that fit in `freeKiB` for `files` files while keeping the reserve: 0 with
    /// the reserve or less free; no limit (the 24-hour cap) when nothing is written per
    /// second.
    int64_t freeDiskSeconds(int64_t freeKiB, int files) const;
    /// The hours allowed in seconds (24 hours for MP3), lowered to the free disk seconds.
    int64_t maximumSeconds(int64_t freeDiskSeconds) const;

private:
    double kibPerSecond() const;

    RecordingFormat format;
};
