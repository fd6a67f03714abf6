/*
 * Keeps the buffers of one stream in a singly linked list threaded through each buffer's
 * streamNext, and tracks a buffer's state in its atomic flags. A buffer must be prepared before it
 * is pushed, and cannot be prepared or unprepared again while queued. It leaves the queue only
 * from the front, marked done.
 */
#include "platform/bufferQueue.h"

SoundResult SoundBufferQueue::prepare(SoundBuffer* buffer, int blockAlign)
{
    // Rejects a buffer that is not a whole number of frames. Example: length 1000 with blockAlign
    // 6 fails, since 1000 % 6 = 4.
    if (!buffer || !buffer->data || buffer->length == 0 || blockAlign <= 0 ||
        buffer->length % static_cast<uint32_t>(blockAlign) != 0)
        return kSoundInvalidParam;
    if (buffer->flags.load(std::memory_order_acquire) & kSoundBufferQueued)
        return kSoundStillPlaying;
    buffer->flags.fetch_or(kSoundBufferPrepared, std::memory_order_acq_rel);
    return kSoundOk;
}

SoundResult SoundBufferQueue::unprepare(SoundBuffer* buffer)
{
    if (!buffer) return kSoundInvalidParam;
    if (buffer->flags.load(std::memory_order_acquire) & kSoundBufferQueued)
        return kSoundStillPlaying;
    buffer->flags.fetch_and(~uint32_t{kSoundBufferPrepared}, std::memory_order_acq_rel);
    return kSoundOk;
}

SoundResult SoundBufferQueue::push(SoundBuffer* buffer)
{
    if (!buffer) return kSoundInvalidParam;
    const uint32_t f = buffer->flags.load(std::memory_order_acquire);
    if (!(f & kSoundBufferPrepared)) return kSoundUnprepared;
    if (f & kSoundBufferQueued) return kSoundStillPlaying;
    buffer->recorded = 0;
    buffer->streamOffset = 0;
    buffer->streamMark = 0;
    buffer->streamNext = nullptr;
    // Done is cleared and queued set in one release store, so a reader never sees both flags at
    // once.
    buffer->flags.store((f & ~uint32_t{kSoundBufferDone}) | kSoundBufferQueued,
                        std::memory_order_release);
    if (tail)
        tail->streamNext = buffer;
    else
        head = buffer;
    tail = buffer;
    return kSoundOk;
}

void SoundBufferQueue::completeFront()
{
    SoundBuffer* b = head;
    if (!b) return;
    head = b->streamNext;
    // Removing the last buffer also clears the tail, so the next push starts a fresh list.
    if (!head) tail = nullptr;
    b->streamNext = nullptr;
    const uint32_t f = b->flags.load(std::memory_order_relaxed);
    // The release store makes the buffer's data and `recorded` visible to whoever next reads the
    // flags with acquire.
    b->flags.store((f & ~uint32_t{kSoundBufferQueued}) | kSoundBufferDone,
                   std::memory_order_release);
}

void SoundBufferQueue::completeAll(bool capture)
{
    while (head) {
        if (capture) head->recorded = head->streamOffset;
        completeFront();
    }
}
