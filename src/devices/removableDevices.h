#pragma once
// Finding the removable (USB) recording card among the recording devices.
//
// The user may list name patterns in "RemovableDevices.txt" beside the preferences
// file, one a line. A device is removable when its name, upper-cased, contains one of
// the patterns or "USB"; patterns are compared as written, so only patterns written in
// capitals can match. When no name matches, the first device whose mixer has exactly one
// recording input and no recording controls (the look of a plain USB microphone) is
// taken.
//
// Main thread only.

#include "devices/mixerControls.h"

#include <string>
#include <string_view>
#include <vector>

/// The patterns file's name, in the folder of the preferences file.
inline constexpr const char* kRemovableDevicesFile = "RemovableDevices.txt";
/// The input line name given when there are no recording devices at all.
inline constexpr const char* kInternalInputName = "internal";
/// Largest patterns file read; the rest is ignored.
inline constexpr size_t kMaxRemovableDevicesFileBytes = 64 * 1024;

/// The patterns of the file's text: each line trimmed of blanks; blank lines are
/// ignored, since an empty pattern would match every card.
std::vector<std::string> parseRemovablePatterns(std::string_view text);

/// Reads kRemovableDevicesFile from `folder` (with or without a trailing "/"). A missing
/// or unreadable file gives no patterns.
std::vector<std::string> readRemovablePatterns(const std::string& folder);

/// Whether a device of this name counts as removable by name.
bool nameLooksRemovable(const std::string& deviceName, const std::vector<std::string>& patterns);

struct RemovableDetection {
    bool found = false;
    std::string deviceName; // the removable recording card
    std::string inputLine;  // its mixer's recording input; "internal" without any device
};

/// Runs the detection over the recording devices of `controls` (whose lists must be
/// built). Selects each device while it looks, so the caller selects its devices again
/// afterwards. Writes each mixer examined to the diagnostic log.
RemovableDetection detectRemovableRecordingDevice(cMixerControls& controls,
                                                  const std::vector<std::string>& patterns);
