// CMixLine on virtual cards' mixers and on hand-made mixer layouts.

#include "devices/mixLine.h"
#include "devicesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the call and returns the code carried by a CMixLine::ErrMixer it throws, or 0 when it
// returns normally; any other exception type propagates, so a wrong kind of failure still fails
// the test.
int32_t errorCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CMixLine::ErrMixer& e) {
        return e.code;
    }
    return 0;
}

// Four virtual cards. Card 0 has three inputs, one of them ("Bare") without a volume, and a name
// longer than 31 characters. Card 1 is the default and has a muted input but no recording volume.
// Card 2 has neither selector nor recording volume. Card 3 has no mixer. Members initialise in
// declaration order, so the clock exists before virtualCards uses it and sound exists before line
// is built on it.
class MixLine : public ::testing::Test {
protected:
    MixLine()
        : sound(virtualCards(R"({"cards": [
            {"name": "Desk Audio With A Rather Long Product Name", "capture": {"source": "silence"},
             "playback": {"sink": "none"},
             "mixer": {"inputs": [{"name": "Microphone", "type": "microphone"},
                                  {"name": "Line In", "type": "line"},
                                  {"name": "Bare", "type": "cd", "volume": false}]}},
            {"name": "USB Mic", "default": true, "capture": {"source": "silence"},
             "mixer": {"inputs": [{"name": "Mic", "type": "microphone", "mute": true}],
                       "recording_volume": false}},
            {"name": "Tape Deck", "capture": {"source": "silence"},
             "mixer": {"inputs": [{"name": "Aux", "type": "auxiliary", "volume": false}],
                       "selector": "none", "recording_volume": false}},
            {"name": "No Mixer", "capture": {"source": "silence"}}]})",
                             clock)),
          line(*sound)
    {
    }

    // Reads the selector's item values through a second mixer opened on the same card, so the
    // tests see what the system holds rather than what CMixLine reports; open and a line selection
    // must come first so that selector() names a real control.
    std::vector<int32_t> selectorValues()
    {
        std::unique_ptr<SoundMixer> m;
        sound->openMixer(line.number(), &m);
        std::vector<int32_t> v;
        m->values(line.selector().id, &v);
        return v;
    }

    SteppedClock clock;
    std::unique_ptr<VirtualSoundSystem> sound;
    CMixLine line;
};

// The pairs fix every accepted code; the listed codes from 4096 up come back unchanged as
// components. Each refused value, whether a gap below 14, a negative or an unlisted code in the
// 4096 range, throws kMixErrBadCode. For destinations, 0 maps to the same undefined component as
// 11, and 15 or more is refused.
TEST(MixLineCodes, SourceAndDestinationCodesMapOrAreRefusedWithEight)
{
    const std::pair<int, uint32_t> sources[] = {
        {0, kMixerSrcMicrophone}, {1, kMixerSrcCompactDisc}, {2, kMixerSrcSynthesizer},
        {4, kMixerSrcWaveOut},    {5, kMixerSrcAuxiliary},   {6, kMixerSrcAnalog},
        {11, kMixerSrcUndefined}, {12, kMixerSrcTelephone},  {13, kMixerSrcLine},
        {4096, 4096},             {4098, 4098},              {4106, 4106},
    };
    // The streamed code names the case that failed.
    for (auto [code, component] : sources) EXPECT_EQ(CMixLine::sourceComponent(code), component) << code;
    for (int refused : {3, 7, 8, 9, 10, 14, -1, 4097, 4103, 4107})
        EXPECT_EQ(errorCode([&] { CMixLine::sourceComponent(refused); }), kMixErrBadCode) << refused;

    const std::pair<int, uint32_t> destinations[] = {
        {7, kMixerDstMonitor},    {8, kMixerDstSpeakers},   {9, kMixerDstHeadphones},
        {10, kMixerDstWaveIn},    {11, kMixerDstUndefined}, {12, kMixerDstTelephone},
        {13, kMixerDstLine},      {14, kMixerDstDigital},   {0, kMixerDstUndefined},
    };
    for (auto [code, component] : destinations)
        EXPECT_EQ(CMixLine::destinationComponent(code), component) << code;
    for (int refused : {15, 100, -1})
        EXPECT_EQ(errorCode([&] { CMixLine::destinationComponent(refused); }), kMixErrBadCode) << refused;
}

TEST_F(MixLine, OpensTheDefaultRecordingCardsMixerAndCutsLongNames)
{
    // -1 asks for the default recording card, which is card 1 in the fixture.
    line.open(-1);
    EXPECT_EQ(line.number(), 1);
    EXPECT_EQ(line.name(), "USB Mic");
    line.open(0);
    EXPECT_EQ(line.name(), "Desk Audio With A Rather Long P"); // 31 characters
    // Card 0's mixer reports two destinations.
    EXPECT_EQ(line.destinationCount(), 2);
    // Card 7 does not exist, so the system's refusal surfaces as kMixErrSystem and the earlier
    // open does not survive it.
    EXPECT_EQ(errorCode([&] { line.open(7); }), kMixErrSystem);
    EXPECT_FALSE(line.isOpen());

    auto noMixer = virtualCards(R"({"cards": [{"name": "A", "capture": {"source": "silence"}}]})", clock);
    CMixLine bare(*noMixer);
    // A card with no mixer fails with kMixErrNoMixer, which is distinct from the system error for
    // a missing card.
    EXPECT_EQ(errorCode([&] { bare.open(-1); }), kMixErrNoMixer);
}

TEST_F(MixLine, SelectsLinesByComponentAndByNameWithTheirControls)
{
    line.open(0);
    std::string name;
    // selectLine returns 1 on success and writes the chosen source line's name through the
    // pointer.
    EXPECT_EQ(line.selectLine(kMixSourceLine, kMixDestWaveIn, &name), 1);
    EXPECT_EQ(name, "Line In");
    EXPECT_TRUE(line.sourceControls().volume);
    EXPECT_TRUE(line.destinationControls().volume);
    // Card 0's selector is a mux with one item per input, so it has three items.
    EXPECT_EQ(line.selector().kind, kMixerMux);
    EXPECT_EQ(line.selector().items, 3);

    EXPECT_EQ(line.selectLineByName("Microphone", kMixDestWaveIn), 1);
    EXPECT_EQ(line.sourceLine().component, uint32_t{kMixerSrcMicrophone});
    // Names match case-sensitively, and a miss is reported as a bad code.
    EXPECT_EQ(errorCode([&] { line.selectLineByName("microphone", kMixDestWaveIn); }), kMixErrBadCode);
    // Card 0 has no telephone input, which is a bad code, and no headphones destination, which is
    // kMixErrNoDestination.
    EXPECT_EQ(errorCode([&] { line.selectLine(kMixSourceTelephone, kMixDestWaveIn, &name); }), kMixErrBadCode);
    EXPECT_EQ(errorCode([&] { line.selectLine(kMixSourceWaveOut, kMixDestHeadphones, &name); }),
              kMixErrNoDestination);
    EXPECT_EQ(line.sourceLine().name, "Microphone") << "a failed selection keeps the last line";

    // Card 2's only input has no volume and its destination has no selector or volume, so
    // selecting it fails with kMixErrNoControls.
    line.open(2); // one input, no control anywhere
    EXPECT_EQ(errorCode([&] { line.selectLine(kMixSourceAuxiliary, kMixDestWaveIn, &name); }),
              kMixErrNoControls);
}

TEST_F(MixLine, LevelsReadAndWriteTheSourceVolumeElseTheDestinations)
{
    line.open(0);
    line.selectLine(kMixSourceMicrophone, kMixDestWaveIn, nullptr);
    // An untouched volume reads 32768.
    EXPECT_EQ(line.level(), 32768);
    line.setLevel(1000);
    EXPECT_EQ(line.level(), 1000);
    // 70000 is beyond the 16-bit range and is clamped to 65535.
    line.setLevel(70000);
    EXPECT_EQ(line.level(), 65535);

    // With no source volume, level and setLevel fall through to the destination's recording
    // volume.
    line.selectLineByName("Bare", kMixDestWaveIn); // no volume of its own
    EXPECT_EQ(line.level(), 32768);
    line.setLevel(5);
    EXPECT_EQ(line.level(), 5);
    line.selectLineByName("Microphone", kMixDestWaveIn);
    // The microphone's own volume still holds the 65535 set above, which shows that setLevel(5)
    // wrote elsewhere.
    EXPECT_EQ(line.level(), 65535) << "Bare's level went to the destination's volume";

    line.open(1);
    line.selectLine(kMixSourceMicrophone, kMixDestWaveIn, nullptr);
    line.enableSource(false); // no selector: the mute control takes the inverse
    std::unique_ptr<SoundMixer> m;
    // A second mixer on card 1 reads the mute value back from the system.
    sound->openMixer(1, &m);
    std::vector<int32_t> mute;
    m->values(line.sourceControls().mute.id, &mute);
    EXPECT_EQ(mute, std::vector<int32_t>{1});
    // Card 1 has no recording volume, so this value comes from the microphone's own volume.
    EXPECT_EQ(line.level(), 32768);
    CMixLine closed(*sound);
    // A CMixLine that was never opened has no volume to read and throws kMixErrNoVolume.
    EXPECT_EQ(errorCode([&] { closed.level(); }), kMixErrNoVolume);
}

TEST_F(MixLine, EnableSourceOnASingleChoiceSelector)
{
    line.open(0);
    line.selectLineByName("Line In", kMixDestWaveIn);
    line.enableSource(true);
    // Items follow input order: enabling "Line In" sets item 1 alone.
    EXPECT_EQ(selectorValues(), (std::vector<int32_t>{0, 1, 0}));
    line.selectLineByName("Bare", kMixDestWaveIn);
    line.enableSource(true);
    EXPECT_EQ(selectorValues(), (std::vector<int32_t>{0, 0, 1}));
    line.enableSource(false); // off chooses the first item
    EXPECT_EQ(selectorValues(), (std::vector<int32_t>{1, 0, 0}));
}

// A layout the virtual cards cannot make: selector items named unlike the source lines.
MixerTable selectorTable(MixerControlKind kind)
{
    // Only the item "Phone" equals a source name; "Mic Boost" does not equal "Mic", so the
    // microphone has no selector item.
    MixerTable t;
    t.caps.name = "Hand Made";
    const int dst = t.addDestination(kMixerDstWaveIn, "Recording Control");
    const uint32_t dstId = t.destinations[dst].info.id;
    t.addControl(dstId, kind, "Source", -1, 0, {"Mic Boost", "Line In", "Phone"});
    // A peak meter on the destination, which peakMeter() then reports.
    t.addControl(dstId, kMixerPeakMeter, "Peak", -1);
    t.addSource(dst, kMixerSrcMicrophone, "Mic");
    const int phone = t.addSource(dst, kMixerSrcTelephone, "Phone");
    // The Phone source has a fader and no volume, so the fader stands in as its volume control.
    t.addControl(t.sources[dst][phone].info.id, kMixerFader, "Phone Fader", -1);
    return t;
}

TEST_F(MixLine, SelectorItemsNamedUnlikeTheSourceLeaveTheSelectionAlone)
{
    HandMadeMixerSystem hand(*sound, selectorTable(kMixerMux));
    // values[0] holds the selector's item values, the first control the table adds; the test
    // presets "Line In" as chosen.
    hand.values[0] = {0, 1, 0};
    CMixLine mux(hand);
    mux.open(0);
    mux.selectLine(kMixSourceMicrophone, kMixDestWaveIn, nullptr);
    EXPECT_TRUE(mux.peakMeter());
    mux.enableSource(true);
    // No item is named "Mic", so enabling it leaves the preset choice untouched.
    EXPECT_EQ(hand.values[0], (std::vector<int32_t>{0, 1, 0}));
    mux.selectLine(kMixSourceTelephone, kMixDestWaveIn, nullptr);
    EXPECT_EQ(mux.sourceControls().volume.kind, kMixerFader) << "a fader serves when there is no volume";
    mux.enableSource(true);
    // On a mux, choosing "Phone" clears every other item.
    EXPECT_EQ(hand.values[0], (std::vector<int32_t>{0, 0, 1}));

    HandMadeMixerSystem handMulti(*sound, selectorTable(kMixerMultiSelect));
    handMulti.values[0] = {1, 1, 0};
    CMixLine multi(handMulti);
    multi.open(0);
    multi.selectLine(kMixSourceTelephone, kMixDestWaveIn, nullptr);
    multi.enableSource(true);
    // On a multi-select selector, enabling sets only Phone's item and keeps the others as preset.
    EXPECT_EQ(handMulti.values[0], (std::vector<int32_t>{1, 1, 1})) << "only the found item changes";
    multi.enableSource(false);
    EXPECT_EQ(handMulti.values[0], (std::vector<int32_t>{1, 1, 0}));
}

TEST_F(MixLine, CountsRecordingInputsAndDestinationControls)
{
    int inputs = -1, controls = -1;
    line.open(0);
    line.countInputsAndControls(&inputs, &controls);
    // All three of card 0's inputs count as recording inputs.
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(controls, 2); // recording volume and selector
    EXPECT_EQ(line.recordingInputName(1), "Line In");
    // An input number past the last one gives an empty name, not an error.
    EXPECT_EQ(line.recordingInputName(3), "");
    line.open(1);
    line.countInputsAndControls(&inputs, &controls);
    EXPECT_EQ(inputs, 1);
    // Card 1 has neither recording volume nor selector, so its destination has no controls.
    EXPECT_EQ(controls, 0);
}

} // namespace
