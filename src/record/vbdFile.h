#pragma once
// ".vbd" files: one CVoiceBoost in its stored form (98 bytes for version 4; versions
// 1 to 3 are read). Saves replace the file atomically, so a failed save keeps the old
// one. Main thread; every call blocks on the disk.

#include "settings/voiceBoost.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The outcome of a save or load: empty `message` on success, else the text the user
/// is shown (caption "Tessark Transcriber error").
struct VoiceBoostFileResult {
    std::string message;
    bool ok() const { return message.empty(); }
};

class VoiceBoostFile {
public:
    /// Largest file accepted on loading; a settings file is 98 bytes.
    static constexpr size_t kMaxBytes = 65536;

    /// Writes `settings` to `path` in the current layout.
    static VoiceBoostFileResult save(const std::string& path, const CVoiceBoost& settings);
    /// Reads `path` into `settings`, which is left unchanged on failure.
    static VoiceBoostFileResult load(const std::string& path, CVoiceBoost* settings);
    /// Reads the stored form from `size` bytes at `data` (extra bytes after it are
    /// ignored). Returns 0 or the archive's error; `settings` is unchanged on failure.
    static int parse(const uint8_t* data, size_t size, CVoiceBoost* settings);
};
