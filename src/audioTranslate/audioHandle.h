#pragma once
// An owning handle on one AudioObject: freed when the handle goes out of scope. Outputs
// are closed with close() so that a failed header rewrite or close is seen.

#include "audioTranslate/sndxioApi.h"

#include <utility>

class AudioHandle {
public:
    explicit AudioHandle(AudioObject* object = nullptr) : object(object) {}
    ~AudioHandle() { AudioObjectFree(object); }
    AudioHandle(AudioHandle&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    AudioHandle& operator=(AudioHandle&& other) noexcept
    {
        if (this != &other) {
            AudioObjectFree(object);
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
    AudioHandle(const AudioHandle&) = delete;
    AudioHandle& operator=(const AudioHandle&) = delete;

    AudioObject* get() const { return object; }
    /// Gives the object up to the caller, who frees it from now on.
    AudioObject* release() { return std::exchange(object, nullptr); }
    /// Finishes (header rewritten for the real length) and closes. Returns 0, or the
    /// library's error when the finish step, the flush or the close failed.
    int close() { return AudioObjectFree(std::exchange(object, nullptr)); }
    /// Opened or created without an error.
    bool ok() const { return object && AudioObjectGetError(object) == 0; }

private:
    AudioObject* object;
};
