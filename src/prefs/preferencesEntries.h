/*
 * Describes every preferences entry as a small record that holds a reference to its Preferences
 * member: a text line, integer, float, double, string, string list or voice boost block. walk()
 * hands these records, with their entry numbers 1 to 99, to a visitor in file order. Because each
 * record is bound by reference, a reading visitor assigns straight into the object and a writing
 * visitor reads the current value; the records stay valid only while that object lives. The range
 * rules sit in each record's accepts(), and the visitor decides what an out-of-range value
 * becomes. A visitor returning false ends the walk, so every later entry keeps what it had.
 */
#pragma once
// The order, encoding and accepted range of every preferences entry, as one walk over
// a Preferences object. The reader, the writer and the command-line JSON all use this
// walk, so the order is written down once.

#include "prefs/preferences.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

/// A newline-ended text line. `keepWhenEmpty`: an empty line read leaves the value.
struct TextLineEntry {
    // Bound to the member itself, so assigning through it changes the Preferences object the walk
    // was given.
    std::string& value;
    // Only entries 6 and 7 set this, so an empty stored line cannot clear the default directory or
    // file suffix.
    bool keepWhenEmpty = false;
};
/// A 32-bit signed integer; values outside minimum..maximum, or off the step from the
/// minimum, are out of range.
struct IntEntry {
    int32_t& value;
    // With the default bounds and step, an IntEntry accepts every 32-bit value; this is what
    // flagless() builds.
    int32_t minimum = std::numeric_limits<int32_t>::min();
    int32_t maximum = std::numeric_limits<int32_t>::max();
    int32_t step = 1;

    // v is 64-bit, so v - minimum cannot overflow even for INT32_MIN..INT32_MAX, and the && stops
    // before the modulo whenever v < minimum, so the remainder is never taken of a negative
    // difference. Entry 95 (125..1000, step 125): 375 gives 250 % 125 == 0 and is accepted; 300
    // gives 175 % 125 == 50 and is rejected; 1125 fails the maximum.
    bool accepts(int64_t v) const { return v >= minimum && v <= maximum && (v - minimum) % step == 0; }
};
/// A 4-byte float; not finite or outside the range is out of range.
struct FloatEntry {
    float& value;
    float minimum;
    float maximum;

    // Comparisons with NaN are false, and either infinity lies outside the finite bounds, so no
    // separate finiteness test is needed.
    bool accepts(double v) const { return v >= minimum && v <= maximum; } // false for NaN
};
/// An 8-byte double, likewise.
struct DoubleEntry {
    double& value;
    double minimum;
    double maximum;

    // Same rule; entry 26 allows 0 to 366 days, that is 0..31,622,400 seconds.
    bool accepts(double v) const { return v >= minimum && v <= maximum; }
};
/// A length-prefixed string.
struct StringEntry {
    std::string& value;
};
/// A counted list of strings, cut or padded to `size` entries on reading.
struct StringListEntry {
    std::vector<std::string>& value;
    // Entry 86 passes kMarkerCount (25), so the markers list always ends up that long after
    // reading.
    size_t size;
};
/// The voice boost settings in their own serial form.
struct VoiceBoostEntry {
    CVoiceBoost& value;
};

// Preferences names this struct a friend, which is what lets the walk bind entry 23 to the private
// constantOne.
struct PreferencesEntries {
    /// Calls `visit(number, entry)` for entries 1 to 99 in file order, while it returns
    /// true. Entries 42 and 81 both name imageExportFolder; 23 is the constant 1.
    template <class Visitor> static void walk(Preferences& p, Visitor&& visit);
};

template <class Visitor> void PreferencesEntries::walk(Preferences& p, Visitor&& visit)
{
    // Upper bound of both sample-rate entries (8 and 11); their lower bound is 1 Hz.
    constexpr int32_t kMaxRate = 768000;
    // Seconds in a day: the limit of the step and rewind seconds (86400) and, times 366, of the
    // last file position.
    constexpr double kDay = 86400.0;
    // No range: any stored value is kept as read.
    const auto flagless = [](int32_t& v) { return IntEntry{v}; };
    // Both bounds are inclusive, as accepts() tests them.
    const auto range = [](int32_t& v, int32_t lo, int32_t hi) { return IntEntry{v, lo, hi}; };
    const auto rate = [&](float& v) { return FloatEntry{v, 1.0f, static_cast<float>(kMaxRate)}; };
    // 73, so the three pedal key positions stay inside the 74-entry key table.
    const int32_t lastKey = Preferences::kPedalKeyCount - 1;

    // clang-format off
    if (!visit(1, TextLineEntry{p.mixerName})) return;
    if (!visit(2, TextLineEntry{p.recordingDeviceName})) return;
    if (!visit(3, TextLineEntry{p.playbackDeviceName})) return;
    if (!visit(4, flagless(p.micInput))) return;
    if (!visit(5, flagless(p.lineInput))) return;
    // Passing true keeps the current directory when the file holds an empty line.
    if (!visit(6, TextLineEntry{p.defaultDirectory, true})) return;
    if (!visit(7, TextLineEntry{p.fileSuffix, true})) return;
    if (!visit(8, rate(p.inputRate))) return;
    if (!visit(9, range(p.inputChannels, 1, 2))) return;
    if (!visit(10, range(p.inputSampleSize, 1, 2))) return;
    if (!visit(11, rate(p.outputRate))) return;
    if (!visit(12, range(p.outputChannels, 1, 2))) return;
    if (!visit(13, range(p.outputSampleSize, 1, 2))) return;
    if (!visit(14, range(p.fileTypeChoice, kChoiceAU, kChoiceMP3))) return;
    if (!visit(15, flagless(p.applyVoiceBoost))) return;
    if (!visit(16, range(p.voiceBoostSetting, 0, 2))) return;
    if (!visit(17, flagless(p.undoAllowed))) return;
    // 0..12, one of the thirteen recording types.
    if (!visit(18, range(p.recordingType, 0, RecordingTypes::kTypeCount - 1))) return;
    if (!visit(19, flagless(p.alwaysUseLastDirectory))) return;
    if (!visit(20, range(p.micPlacement, CVoiceBoost::kClose, CVoiceBoost::kFar))) return;
    if (!visit(21, flagless(p.confirmStop))) return;
    if (!visit(22, flagless(p.rewindToTakeStart))) return;
    // The only accepted value is 1, so any other stored value is out of range and falls back to
    // the default 1.
    if (!visit(23, range(p.constantOne, 1, 1))) return;
    if (!visit(24, flagless(p.levelControlOff))) return;
    if (!visit(25, range(p.recordingPriority, 0, 1))) return;
    if (!visit(26, DoubleEntry{p.lastFilePosition, 0.0, 366 * kDay})) return;
    if (!visit(27, StringEntry{p.lastFile})) return;
    if (!visit(28, flagless(p.reopenLastFile))) return;
    if (!visit(29, flagless(p.editNoteFirst))) return;
    // Ten strings numbered 30 to 39, one per element of texts.
    for (int i = 0; i < Preferences::kTextCount; ++i)
        if (!visit(30 + i, StringEntry{p.texts[static_cast<size_t>(i)]})) return;
    if (!visit(40, range(p.recordingBufferChoice, 0, 3))) return;
    // A minimum of 1 rejects zero and negative intervals.
    if (!visit(41, range(p.diskUpdateTimeMs, 1, std::numeric_limits<int32_t>::max()))) return;
    if (!visit(42, StringEntry{p.imageExportFolder})) return;
    if (!visit(43, VoiceBoostEntry{p.voiceBoost})) return;
    if (!visit(44, flagless(p.centerPedalEnabled))) return;
    if (!visit(45, flagless(p.leftPedalEnabled))) return;
    if (!visit(46, flagless(p.rightPedalEnabled))) return;
    if (!visit(47, range(p.leftPedalStepSeconds, 0, static_cast<int32_t>(kDay)))) return;
    if (!visit(48, range(p.rightPedalStepSeconds, 0, static_cast<int32_t>(kDay)))) return;
    if (!visit(49, flagless(p.centerPedalMode))) return;
    if (!visit(50, flagless(p.firstStartDone))) return;
    if (!visit(51, TextLineEntry{p.mixerInputLine})) return;
    if (!visit(52, StringEntry{p.lanArchiveFolder})) return;
    if (!visit(53, flagless(p.storeExportFoldersWithOriginal))) return;
    if (!visit(54, StringEntry{p.removableRecordingCard})) return;
    if (!visit(55, StringEntry{p.removablePlayingCard})) return;
    if (!visit(56, StringEntry{p.defaultRecordingCard})) return;
    if (!visit(57, StringEntry{p.defaultPlayingCard})) return;
    if (!visit(58, StringEntry{p.removableRecordingInput})) return;
    if (!visit(59, StringEntry{p.defaultRecordingInput})) return;
    if (!visit(60, flagless(p.useRemovableRecording))) return;
    if (!visit(61, flagless(p.autoRemovableRecording))) return;
    if (!visit(62, flagless(p.useRemovablePlayback))) return;
    if (!visit(63, range(p.rewindOnStopSeconds, 0, static_cast<int32_t>(kDay)))) return;
    if (!visit(64, flagless(p.autoRemovablePlayback))) return;
    if (!visit(65, flagless(p.showOsWarning))) return;
    // Positions 0..lastKey index the pedal key table.
    if (!visit(66, range(p.leftPedalKey, 0, lastKey))) return;
    if (!visit(67, range(p.centerPedalKey, 0, lastKey))) return;
    if (!visit(68, range(p.rightPedalKey, 0, lastKey))) return;
    if (!visit(69, flagless(p.leftPedalShift))) return;
    if (!visit(70, flagless(p.leftPedalControl))) return;
    if (!visit(71, flagless(p.centerPedalShift))) return;
    if (!visit(72, flagless(p.centerPedalControl))) return;
    if (!visit(73, flagless(p.rightPedalShift))) return;
    if (!visit(74, flagless(p.rightPedalControl))) return;
    if (!visit(75, flagless(p.virtualPedalKeysEnabled))) return;
    if (!visit(76, range(p.centerPedalRecordingAction, 0, 2))) return;
    if (!visit(77, range(p.leftPedalRecordingAction, 0, 2))) return;
    if (!visit(78, range(p.rightPedalRecordingAction, 0, 2))) return;
    if (!visit(79, flagless(p.leftPedalMode))) return;
    if (!visit(80, flagless(p.rightPedalMode))) return;
    // The second entry for imageExportFolder: a reading visitor assigns it after entry 42, so this
    // value wins, and a writer emits the same folder twice.
    if (!visit(81, StringEntry{p.imageExportFolder})) return;
    if (!visit(82, StringEntry{p.webcastFolder})) return;
    if (!visit(83, flagless(p.lowLevelNotes))) return;
    if (!visit(84, flagless(p.lowVolumeLevelDb))) return;
    if (!visit(85, range(p.lowVolumeMinSeconds, 0, static_cast<int32_t>(kDay)))) return;
    if (!visit(86, StringListEntry{p.markers, Preferences::kMarkerCount})) return;
    if (!visit(87, flagless(p.markersWindowX))) return;
    if (!visit(88, flagless(p.markersWindowY))) return;
    if (!visit(89, flagless(p.agendaWindowX))) return;
    if (!visit(90, flagless(p.agendaWindowY))) return;
    if (!visit(91, flagless(p.mainWindowLeft))) return;
    if (!visit(92, flagless(p.mainWindowTop))) return;
    if (!visit(93, range(p.filesPerRecording, 1, 5))) return;
    if (!visit(94, StringEntry{p.arrayFirstDeviceName})) return;
    // Only 125, 250, ... 1000 pass, because of the step check.
    if (!visit(95, IntEntry{p.playbackBufferMs, 125, 1000, 125})) return;
    if (!visit(96, StringEntry{p.speakerDeviceName})) return;
    if (!visit(97, FloatEntry{p.readbackLeadSeconds, 0.0f, static_cast<float>(kDay)})) return;
    if (!visit(98, flagless(p.force44kPlayback))) return;
    // The last entry, so the visitor's result is not needed.
    visit(99, flagless(p.force44kRecording));
    // clang-format on
}
