/*
 * The worker calls pass every 10 ms. Once the playing object reports end of file, pass notes how
 * many whole seconds the device still buffers and waits them out, except under a stepper. It then
 * publishes that count and posts StopPlayback. endReached makes later passes return at once until
 * something else clears it.
 */
#include "app/playbackThread.h"

#include "audioTranslate/audioErrors.h"
#include "record/audioObjectRecord.h"

#include <thread>

CPlaybackThread::CPlaybackThread(CAudioObjectRecord& player, TransportShared& shared, ViewPort& port,
                                 WorkerStepper* stepper)
    : player(player), shared(shared), port(port), stepped(stepper != nullptr),
      worker([this] { pass(); }, kPeriod, WorkerPollLimits{std::chrono::milliseconds(10), 1000,
                                                           std::chrono::milliseconds(1), 100,
                                                           std::chrono::milliseconds(10), 1000},
             {}, stepper)
{
}

void CPlaybackThread::pass()
{
    if (shared.endReached.load(std::memory_order_acquire) || !player.IsPlaying())
        return;
    if (player.PlaybackProgress() != QV_END_OF_FILE)
        return;
    // Example: 4 buffers of 500 ms give 2 seconds. Integer division drops any fraction, so 3 × 300
    // ms gives 0 and no wait.
    const int buffered = shared.playbackBufferCount.load(std::memory_order_relaxed) *
                         shared.playbackBufferMs.load(std::memory_order_relaxed) / 1000;
    if (buffered > 0 && !stepped)
        std::this_thread::sleep_for(std::chrono::seconds(buffered));
    // The count is stored before the flag, both with release, so a thread that loads endReached
    // with acquire also sees this count.
    shared.endExtraSeconds.store(buffered, std::memory_order_release);
    shared.endReached.store(true, std::memory_order_release);
    port.post(ViewMessage::StopPlayback);
}
