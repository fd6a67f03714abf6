/*
 * Works out the bytes written per second from the recording format. From that it derives how many
 * whole hours fit under the file-size limit and whether a running recording has passed that limit.
 * It also derives how many seconds of free disk space remain above the reserve. maximumSeconds
 * combines the size limit and the disk limit into a single duration.
 */
#include "app/recordingLimits.h"

#include <algorithm>
#include <cmath>

double RecordingLimits::bytesPerSecond() const
{
    if (format.mp3)
        return format.mp3BitRate > 0 ? format.mp3BitRate / 8.0 : 0.0;
    const double bytes = format.rate * format.channels * format.bytesPerSample;
    return std::isfinite(bytes) && bytes > 0 ? bytes : 0.0;
}

int64_t RecordingLimits::hoursAllowed() const
{
    const double perSecond = bytesPerSecond();
    if (perSecond <= 0)
        return kMaxHours;
    // Example: 22050 Hz mono 16-bit writes 44100 bytes a second, and 2146435072 / 158760000 =
    // 13.52, so this gives 13 hours.
    const double hours = std::trunc(static_cast<double>(kMaxFileBytes) / (perSecond * 3600.0));
    return std::min<int64_t>(static_cast<int64_t>(hours), kMaxHours);
}

bool RecordingLimits::sizeLimitReached(double recordedSeconds) const
{
    const double perSecond = bytesPerSecond();
    if (perSecond <= 0)
        return false;
    return recordedSeconds > static_cast<double>(hoursAllowed() * 3600) ||
           perSecond * recordedSeconds > static_cast<double>(kMaxFileBytes);
}

double RecordingLimits::kibPerSecond() const
{
    if (format.mp3) {
        // The encoder writes whole blocks of 256 bytes.
        const int64_t bytes = (std::max<int32_t>(format.mp3BitRate, 0) / 8) / 256 * 256;
        return bytes / 1024.0;
    }
    return bytesPerSecond() / 1024.0;
}

int64_t RecordingLimits::freeDiskSeconds(int64_t freeKiB, int files) const
{
    if (freeKiB <= kDiskReserveKiB)
        return 0;
    // A file count below 1 is treated as one file.
    const double perSecond = kibPerSecond() * std::max(files, 1);
    if (perSecond <= 0)
        return kMaxHours * 3600;
    return static_cast<int64_t>(static_cast<double>(freeKiB - kDiskReserveKiB) / perSecond);
}

int64_t RecordingLimits::maximumSeconds(int64_t freeDiskSeconds) const
{
    // For MP3 the size limit is not applied here, so only the 24-hour cap and the free disk time
    // count.
    const int64_t bySize = (format.mp3 ? kMaxHours : hoursAllowed()) * 3600;
    return std::min(bySize, std::max<int64_t>(freeDiskSeconds, 0));
}
