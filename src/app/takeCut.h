#pragma once
// Cutting a recording back to its first frames, as the commit of an undone take does:
// the kept frames are copied into a new file beside the recording, checked, flushed and
// renamed over it, so the recording is replaced in one step and never deleted first.
// Main thread; blocks on the disk.

#include <cstdint>
#include <string>

/// Cuts the sound file at `path` to its first `frames` frames (its format and type
/// kept, and its permissions). 0 on success; otherwise the library's error or -1, and
/// `path` is untouched.
int cutRecordingTo(const std::string& path, int64_t frames);
