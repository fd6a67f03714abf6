/*
 * Turns one polled pedal event into at most one posted transport message, judged from the
 * recording and playing state and the pedal preferences. While recording, only the configured note
 * actions apply. Otherwise the centre pedal starts or stops playback, and each side pedal rewinds,
 * fast-forwards or toggles left and right. The latch marks a handled centre press, so the
 * CenterDown repeated on every poll acts once until a CenterUp clears it.
 */
#include "app/pedalDispatch.h"

namespace {

/// A pedal's "When recording" action.
void recordingAction(int action, const std::function<void(ViewMessage)>& post)
{
    if (action == 1)
        post(ViewMessage::QuickNote);
    else if (action == 2)
        post(ViewMessage::AddNoteWithEditor);
}

} // namespace

void PedalDispatch::sidePedal(bool enabled, bool primaryAction, ViewMessage primary, bool virtualKeys,
                              const std::function<void(ViewMessage)>& post)
{
    // With virtual keys a side pedal acts even when its preference disables it.
    if (!enabled && !virtualKeys)
        return;
    post(primaryAction ? primary : ViewMessage::ToggleLeftRight);
}

void PedalDispatch::dispatch(PedalEvent event, bool virtualKeys, const PedalTransportState& state,
                             const PedalSettings& settings, const std::function<void(ViewMessage)>& post)
{
    if (event == PedalEvent::None)
        return;
    if (state.recording) {
        if (event == PedalEvent::CenterUp)
            recordingAction(settings.centerRecordingAction, post);
        else if (event == PedalEvent::Left)
            recordingAction(settings.leftRecordingAction, post);
        else if (event == PedalEvent::Right)
            recordingAction(settings.rightRecordingAction, post);
        // While recording, this return keeps every event away from the transport cases below.
        return;
    }
    // When stopped with Play disabled, no event does anything, including a CenterUp that would
    // clear the latch.
    if (!state.playing && !state.playEnabled)
        return;
    switch (event) {
    case PedalEvent::CenterDown:
        // Virtual keys never act on the press. They start playback on the release instead, because
        // they do not repeat the down event the way the device does.
        if (!settings.centerEnabled || latch || virtualKeys)
            return;
        if (!state.playing) {
            latch = true;
            post(ViewMessage::StartPlayback);
        } else if (!settings.playWhilePressed) {
            post(ViewMessage::StopPlayback);
            latch = true;
        }
        return;
    case PedalEvent::CenterUp:
        if (!state.playing) {
            if (virtualKeys)
                post(ViewMessage::StartPlayback);
            else if (settings.centerEnabled)
                latch = false;
            return;
        }
        // With virtual keys any release during playback stops it, whatever the centre preferences
        // are.
        if (virtualKeys) {
            post(ViewMessage::StopPlaybackFootPedal);
        } else if (settings.centerEnabled) {
            if (settings.playWhilePressed)
                post(ViewMessage::StopPlaybackFootPedal);
            latch = false;
        }
        return;
    case PedalEvent::Left:
        sidePedal(settings.leftEnabled, settings.leftRewinds, ViewMessage::RewindAudio, virtualKeys, post);
        return;
    case PedalEvent::Right:
        sidePedal(settings.rightEnabled, settings.rightForwards, ViewMessage::FastForwardAudio, virtualKeys, post);
        return;
    case PedalEvent::None:
        return;
    }
}
