#pragma once
// The system's current voice boost settings as every running chain sees them. The
// main thread (the dialogs, the details window, the view's check box and speed
// buttons) stores whole settings; the chains load a consistent copy at the start of
// each block. A sequence lock over atomic words: the reader never blocks the writer,
// and retries in the rare case that a store ran while it copied.

#include "settings/voiceBoost.h"

#include <atomic>
#include <cstdint>

class CSharedVoiceBoost {
public:
    explicit CSharedVoiceBoost(const CVoiceBoost& initial = CVoiceBoost());
    CSharedVoiceBoost(const CSharedVoiceBoost&) = delete;
    CSharedVoiceBoost& operator=(const CSharedVoiceBoost&) = delete;

    /// Replaces the settings. One writing thread (the main thread); no allocation.
    void store(const CVoiceBoost& settings);
    /// A consistent copy of the settings. Any thread; no allocation, no lock.
    CVoiceBoost load() const;
    /// Counts the stores so far: a chain compares it to skip unchanged settings.
    uint32_t generation() const { return sequence.load(std::memory_order_acquire) / 2; }

    /// The words a copy takes: the version, one per float field of the field table and
    /// farMicrophone, speedMode and enabled.
    static constexpr int kWords = 27;

private:
    std::atomic<uint32_t> sequence{0}; // odd while a store runs
    std::atomic<uint32_t> words[kWords];
};
