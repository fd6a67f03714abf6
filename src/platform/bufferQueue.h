#pragma once
// The queue of buffers a stream holds, shared by every backend: the prepared, queued
// and done flags kept the way the drivers read them. No allocation: buffers are
// linked through their own fields.

#include "audioTranslate/soundSystem.h"

class SoundBufferQueue {
public:
    /// Checks the buffer fits the stream (a whole number of frames) and marks it prepared.
    SoundResult prepare(SoundBuffer* buffer, int blockAlign);
    /// kSoundStillPlaying while queued; otherwise clears the prepared flag.
    SoundResult unprepare(SoundBuffer* buffer);
    /// Appends a prepared buffer: done cleared, queued set, recorded and offset 0.
    SoundResult push(SoundBuffer* buffer);

    SoundBuffer* front() const { return head; }
    bool empty() const { return head == nullptr; }
    /// Takes the first buffer off the queue and marks it done.
    void completeFront();
    /// Marks every queued buffer done (capture: `recorded` = what each holds).
    void completeAll(bool capture);

private:
    SoundBuffer* head = nullptr;
    SoundBuffer* tail = nullptr;
};
