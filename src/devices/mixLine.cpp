/*
 * Maps the caller's source and destination codes to mixer component types, opens one mixer of the
 * sound system, chooses a destination line and one of its source lines, and then reads or writes
 * that pair's volume and recording selection. The open mixer, its capabilities, the chosen lines
 * and the control references found on them are members, and reset clears them all. open must come
 * first. selectLine or selectLineByName must run before level, setLevel and enableSource, which
 * otherwise find no controls. Every failure leaves through a thrown ErrMixer.
 */
#include "devices/mixLine.h"

#include <algorithm>
#include <vector>

namespace {

// Turns any result other than kSoundOk into ErrMMSysErr, which is code 4 with the result as its
// detail.
void check(SoundResult result)
{
    if (result != kSoundOk) throw CMixLine::ErrMMSysErr(result);
}

} // namespace

CMixLine::CMixLine(SoundSystem& sound) : sound(sound) {}

// Named codes are mapped through the switch. Any other value is taken as a component type only if
// it passes the range test below. Everything else throws code 8.
uint32_t CMixLine::sourceComponent(int code)
{
    switch (code) {
    case kMixSourceMicrophone: return kMixerSrcMicrophone;
    case kMixSourceCompactDisc: return kMixerSrcCompactDisc;
    case kMixSourceSynthesizer: return kMixerSrcSynthesizer;
    case kMixSourceWaveOut: return kMixerSrcWaveOut;
    case kMixSourceAuxiliary: return kMixerSrcAuxiliary;
    case kMixSourceAnalog: return kMixerSrcAnalog;
    case kMixSourceUndefined: return kMixerSrcUndefined;
    case kMixSourceTelephone: return kMixerSrcTelephone;
    case kMixSourceLine: return kMixerSrcLine;
    default: break;
    }
    // Component types given directly; digital and PC speaker lines are not recording inputs.
    if (code == static_cast<int>(kMixerSrcUndefined) ||
        (code >= static_cast<int>(kMixerSrcLine) && code <= static_cast<int>(kMixerSrcAnalog) &&
         code != static_cast<int>(kMixerSrcPcSpeaker)))
        return static_cast<uint32_t>(code);
    throw ErrMixer{kMixErrBadCode, 0};
}

// Codes 7..14 are mapped through the switch, and 0..6 are taken as they stand. For example, 10
// gives kMixerDstWaveIn, 3 gives 3, and 15 or -1 throws code 8.
uint32_t CMixLine::destinationComponent(int code)
{
    switch (code) {
    case kMixDestMonitor: return kMixerDstMonitor;
    case kMixDestSpeakers: return kMixerDstSpeakers;
    case kMixDestHeadphones: return kMixerDstHeadphones;
    case kMixDestWaveIn: return kMixerDstWaveIn;
    case kMixDestUndefined: return kMixerDstUndefined;
    case kMixDestTelephone: return kMixerDstTelephone;
    case kMixDestLine: return kMixerDstLine;
    case kMixDestDigital: return kMixerDstDigital;
    default: break;
    }
    if (code >= 0 && code < kMixDestMonitor) return static_cast<uint32_t>(code);
    throw ErrMixer{kMixErrBadCode, 0};
}

// Returns the object to the closed state. mixerNumber -1 makes isOpen false, and the emptied
// ControlRefs make level and setLevel throw code 10 until a line is chosen again.
void CMixLine::reset()
{
    mixer.reset();
    mixerNumber = -1;
    manufacturer = product = 0;
    version = support = 0;
    mixerName.clear();
    destinations = 0;
    destLine = srcLine = MixerLine{};
    destControls = srcControls = LineControls{};
    destSelector = destPeak = ControlRef{};
}

void CMixLine::open(int number)
{
    // Closing first means that a failed open below leaves the object closed, not describing the
    // previous mixer.
    if (isOpen()) close(true);
    if (number == -1) {
        // The default recording device's mixer: the device is opened briefly so that
        // the system resolves which card "default" is right now.
        const SoundDeviceFormat probe = makeSoundDeviceFormat(kSoundEncodingPcm, 1, 11025, 16);
        std::unique_ptr<SoundCaptureStream> stream;
        check(sound.openCapture(kSoundDefaultDevice, probe, kSoundOpenMapped, &stream));
        int found = -1;
        // The result is not checked. If no mixer is reported, found stays -1 and the test below
        // throws kMixErrNoMixer.
        sound.mixerOfDevice(kSoundCapture, kSoundDefaultDevice, &found);
        check(stream->close());
        number = found;
    }
    if (number < 0) throw ErrMixer{kMixErrNoMixer, 0};

    // The new mixer stays local until its capabilities are read, so members are only filled once
    // both calls have succeeded.
    std::unique_ptr<SoundMixer> opened;
    check(sound.openMixer(number, &opened));
    MixerCaps caps;
    if (SoundResult r = opened->caps(&caps); r != kSoundOk) {
        reset();
        throw ErrMMSysErr(r);
    }
    mixer = std::move(opened);
    mixerNumber = number;
    manufacturer = caps.manufacturerId;
    product = caps.productId;
    version = caps.driverVersion;
    // The name is cut to 31 characters, the same length cMixerControls uses for its mixer list and
    // its name comparisons.
    mixerName = caps.name.substr(0, kMaxNameLength);
    support = caps.support;
    destinations = caps.destinations;
}

// The flag is ignored, because reset cannot fail.
void CMixLine::close(bool) { reset(); }

int CMixLine::mixerCount() { return sound.mixerCount(); }

SoundMixer& CMixLine::requireOpen()
{
    // Calls made with no mixer open fail as a sound system error carrying kSoundInvalidHandle.
    if (!mixer) throw ErrMMSysErr(kSoundInvalidHandle);
    return *mixer;
}

// The first control of each kind wins, because take only fills an empty reference. A fader becomes
// the volume only when the line has no volume control. Passing null selector and peak pointers, as
// done for source lines, ignores those kinds. The caller passes fresh LineControls, since nothing
// here clears them.
void CMixLine::collect(const MixerLine& line, LineControls* found, ControlRef* selector,
                       ControlRef* peak)
{
    // A line without controls is skipped without asking the mixer.
    if (line.controls <= 0) return;
    std::vector<MixerControl> controls;
    check(requireOpen().controls(line.id, &controls));
    auto take = [](ControlRef& ref, const MixerControl& c) {
        if (!ref) ref = ControlRef{c.id, c.kind, c.items};
    };
    ControlRef fader;
    for (const MixerControl& c : controls) {
        switch (c.kind) {
        case kMixerVolume: take(found->volume, c); break;
        case kMixerFader: take(fader, c); break;
        case kMixerMute: take(found->mute, c); break;
        case kMixerOnOff: take(found->onOff, c); break;
        case kMixerMux:
        case kMixerMultiSelect:
            if (selector) take(*selector, c);
            break;
        case kMixerPeakMeter:
            if (peak) take(*peak, c);
            break;
        }
    }
    if (!found->volume) found->volume = fader;
}

void CMixLine::selectMatching(int destinationCode, int sourceCode, const std::string* lineName)
{
    const uint32_t dstComponent = destinationComponent(destinationCode);
    // When matching by name, sourceCode is not validated or used. The codes are checked before
    // requireOpen, so a bad code throws 8 even when no mixer is open.
    const uint32_t srcComponent = lineName ? 0 : sourceComponent(sourceCode);
    SoundMixer& m = requireOpen();

    MixerLine dst;
    if (SoundResult r = m.destinationOfType(dstComponent, &dst); r != kSoundOk)
        throw ErrMixer{kMixErrNoDestination, r};
    MixerLine src;
    bool matched = false;
    // The loop stops at the first match. For example, with 3 connections and the match at index 1,
    // sources 0 and 1 are read and src keeps source 1.
    for (int i = 0; i < dst.connections && !matched; ++i) {
        check(m.source(dst.destination, i, &src));
        matched = lineName ? src.name == *lineName : src.component == srcComponent;
    }
    if (!matched) throw ErrMixer{kMixErrBadCode, 0};

    LineControls dstFound, srcFound;
    ControlRef selector, peak;
    collect(dst, &dstFound, &selector, &peak);
    collect(src, &srcFound, nullptr, nullptr);
    // A source without controls of its own is still usable through the destination's
    // selector or volume; only a pair with nothing at all is refused.
    if (dst.controls <= 0 && src.controls <= 0) throw ErrMixer{kMixErrNoControls, 0};

    // Members are assigned only after every check has passed, so a failed selection keeps the
    // previous line and controls.
    destLine = dst;
    srcLine = src;
    destControls = dstFound;
    srcControls = srcFound;
    destSelector = selector;
    destPeak = peak;
}

int CMixLine::selectLine(int sourceCode, int destinationCode, std::string* lineName)
{
    selectMatching(destinationCode, sourceCode, nullptr);
    if (lineName) *lineName = srcLine.name;
    return 1;
}

int CMixLine::selectLineByName(const std::string& lineName, int destinationCode)
{
    selectMatching(destinationCode, 0, &lineName);
    return 1;
}

const CMixLine::ControlRef& CMixLine::volumeControl() const
{
    // The source's own volume is preferred, and the destination's volume is used when the source
    // has none.
    if (srcControls.volume) return srcControls.volume;
    if (destControls.volume) return destControls.volume;
    throw ErrMixer{kMixErrNoVolume, 0};
}

int32_t CMixLine::level()
{
    const ControlRef& volume = volumeControl();
    std::vector<int32_t> values;
    check(requireOpen().values(volume.id, &values));
    if (values.empty()) throw ErrMixer{kMixErrNoVolume, 0};
    // Only the first channel's value is returned.
    return values[0];
}

void CMixLine::setLevel(int32_t value)
{
    const ControlRef& volume = volumeControl();
    SoundMixer& m = requireOpen();
    std::vector<int32_t> values;
    // The current values are read to learn how many channels the control has. Every channel then
    // gets the same clamped value, so 70000 on a stereo control writes {65535, 65535} and -5
    // writes {0, 0}.
    check(m.values(volume.id, &values));
    std::fill(values.begin(), values.end(), std::clamp<int32_t>(value, 0, 65535));
    check(m.setValues(volume.id, values));
}

void CMixLine::enableSource(bool on)
{
    SoundMixer& m = requireOpen();
    // System failures here throw a plain ErrMixer with code 4, not ErrMMSysErr.
    auto call = [](SoundResult r) {
        if (r != kSoundOk) throw ErrMixer{kMixErrSystem, r};
    };
    if (destSelector) {
        std::vector<std::string> names;
        call(m.itemNames(destSelector.id, &names));
        // The selector item is matched against the source line's name exactly.
        const auto it = std::find(names.begin(), names.end(), srcLine.name);
        if (it == names.end()) return;
        const size_t item = static_cast<size_t>(it - names.begin());
        std::vector<int32_t> values;
        call(m.values(destSelector.id, &values));
        if (item >= values.size()) return;
        // For a single-choice selector with items {Mic, Line, CD} and source Line, on gives
        // {0,1,0} and off gives {1,0,0}. A multiple-choice selector changes only the matched item.
        if (destSelector.kind == kMixerMux) {
            std::fill(values.begin(), values.end(), 0);
            values[on ? item : 0] = 1;
        } else {
            values[item] = on ? 1 : 0;
        }
        call(m.setValues(destSelector.id, values));
        return;
    }
    // Mute takes the inverse of on. With neither mute nor on/off control, nothing is changed.
    if (srcControls.mute)
        call(m.setValues(srcControls.mute.id, {on ? 0 : 1}));
    else if (srcControls.onOff)
        call(m.setValues(srcControls.onOff.id, {on ? 1 : 0}));
}

void CMixLine::countInputsAndControls(int* inputs, int* controls)
{
    MixerLine dst;
    // This looks up the recording destination regardless of which line was chosen.
    if (SoundResult r = requireOpen().destinationOfType(kMixerDstWaveIn, &dst); r != kSoundOk)
        throw ErrMixer{kMixErrNoDestination, r};
    if (inputs) *inputs = dst.connections;
    if (controls) *controls = dst.controls;
}

std::string CMixLine::recordingInputName(int index)
{
    SoundMixer& m = requireOpen();
    MixerLine dst;
    if (SoundResult r = m.destinationOfType(kMixerDstWaveIn, &dst); r != kSoundOk)
        throw ErrMixer{kMixErrNoDestination, r};
    // An index outside the connections returns empty without calling the mixer.
    if (index < 0 || index >= dst.connections) return {};
    MixerLine src;
    check(m.source(dst.destination, index, &src));
    return src.name;
}
