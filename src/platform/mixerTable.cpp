/*
 * Builds a mixer description table step by step and answers the SoundMixer queries from it.
 * Destinations and their source lists grow together, so sources[d] exists for every destination d.
 * Destination and source lines draw their ids from one shared counter, while control ids are
 * positions in `controls` plus one. Every TableMixer query first checks present(), then validates
 * indices and ids against the table, and passes only value reading and writing on to the subclass.
 * mixerSourceComponentForName maps a line name to a source component type by keyword.
 */
#include "platform/mixerTable.h"

#include <algorithm>
#include <cctype>

int MixerTable::addDestination(uint32_t component, const std::string& name)
{
    Line line;
    line.info.id = nextLineId++;
    line.info.destination = static_cast<int>(destinations.size());
    line.info.source = -1;
    line.info.component = component;
    line.info.name = name;
    destinations.push_back(line);
    // An empty source list is pushed alongside each destination, so `sources` stays indexed by
    // destination; addSource relies on sources[destination] already existing.
    sources.emplace_back();
    caps.destinations = static_cast<int>(destinations.size());
    return line.info.destination;
}

int MixerTable::addSource(int destination, uint32_t component, const std::string& name)
{
    Line line;
    line.info.id = nextLineId++;
    line.info.destination = destination;
    // `destination` is not range-checked and must come from addDestination. The new index is the
    // list length before the push, so a destination's first source gets 0.
    line.info.source = static_cast<int>(sources[destination].size());
    line.info.component = component;
    line.info.name = name;
    sources[destination].push_back(line);
    // The destination's connection count follows its source list, e.g. three addSource calls leave
    // it at 3.
    destinations[destination].info.connections = static_cast<int>(sources[destination].size());
    return line.info.source;
}

uint32_t MixerTable::addControl(uint32_t lineId, MixerControlKind kind, const std::string& name,
                                int binding, int aspect, std::vector<std::string> items)
{
    Control c;
    // Ids are 1-based positions, which lets findControl index directly. Nothing here removes
    // controls, so id and position stay in step.
    c.info.id = static_cast<uint32_t>(controls.size() + 1);
    c.info.kind = kind;
    c.info.name = name;
    c.lineId = lineId;
    c.binding = binding;
    c.aspect = aspect;
    switch (kind) {
    case kMixerVolume:
    case kMixerFader: c.info.minimum = 0; c.info.maximum = 65535; break;
    // Peak meters report signed 16-bit levels. Every other kind, including mux and multi-select
    // items, uses 0..1 per value.
    case kMixerPeakMeter: c.info.minimum = -32768; c.info.maximum = 32767; break;
    default: c.info.minimum = 0; c.info.maximum = 1; break;
    }
    c.info.items = static_cast<int>(items.size());
    c.items = std::move(items);
    controls.push_back(c);
    // A control given an unknown line id is still stored and gets an id, but no line lists it, so
    // controls() never reports it.
    if (Line* line = findLine(lineId)) {
        line->controlIds.push_back(c.info.id);
        line->info.controls = static_cast<int>(line->controlIds.size());
    }
    return c.info.id;
}

MixerTable::Line* MixerTable::findLine(uint32_t lineId)
{
    // Destinations are searched before sources. Ids do not collide, because both kinds take them
    // from nextLineId.
    for (Line& d : destinations)
        if (d.info.id == lineId) return &d;
    for (auto& list : sources)
        for (Line& s : list)
            if (s.info.id == lineId) return &s;
    return nullptr;
}

const MixerTable::Control* MixerTable::findControl(uint32_t controlId) const
{
    // Id 0 and ids past the end give null; with three controls, id 3 maps to controls[2] and id 4
    // to null.
    if (controlId == 0 || controlId > controls.size()) return nullptr;
    return &controls[controlId - 1];
}

size_t MixerTable::valueCount(const Control& control)
{
    const bool selector = control.info.kind == kMixerMux || control.info.kind == kMixerMultiSelect;
    // A selector holds one value per item, e.g. a mux with items Mic and Line holds two values.
    return selector ? control.items.size() : 1;
}

bool MixerTable::valuesAcceptable(const Control& control, const std::vector<int32_t>& values)
{
    if (control.info.kind == kMixerPeakMeter) return false;
    if (values.size() != valueCount(control)) return false;
    for (int32_t v : values)
        if (v < control.info.minimum || v > control.info.maximum) return false;
    // A mux must select exactly one item. With values limited to 0..1, {0,1,0} passes while
    // {1,1,0} and {0,0,0} fail. Multi-select accepts any combination.
    if (control.info.kind == kMixerMux) return std::count(values.begin(), values.end(), 1) == 1;
    return true;
}

SoundResult TableMixer::caps(MixerCaps* caps)
{
    // The presence check comes first, so a card that has gone reports kSoundNoDriver before any
    // index or id is judged.
    if (SoundResult r = present(); r != kSoundOk) return r;
    *caps = table.caps;
    return kSoundOk;
}

SoundResult TableMixer::destination(int index, MixerLine* line)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    if (index < 0 || index >= static_cast<int>(table.destinations.size()))
        return kSoundInvalidParam;
    *line = table.destinations[index].info;
    return kSoundOk;
}

SoundResult TableMixer::source(int destination, int index, MixerLine* line)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    if (destination < 0 || destination >= static_cast<int>(table.sources.size()))
        return kSoundInvalidParam;
    const auto& list = table.sources[destination];
    if (index < 0 || index >= static_cast<int>(list.size())) return kSoundInvalidParam;
    *line = list[index].info;
    return kSoundOk;
}

SoundResult TableMixer::controls(uint32_t lineId, std::vector<MixerControl>* controls)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    const MixerTable::Line* line = table.findLine(lineId);
    if (!line) return kSoundInvalidParam;
    controls->clear();
    // The ids in controlIds were all returned by addControl, so findControl finds each of them
    // here.
    for (uint32_t id : line->controlIds) controls->push_back(table.findControl(id)->info);
    return kSoundOk;
}

SoundResult TableMixer::itemNames(uint32_t controlId, std::vector<std::string>* names)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    const MixerTable::Control* c = table.findControl(controlId);
    if (!c) return kSoundInvalidParam;
    // Only selectors have item names; other kinds give kSoundNotSupported rather than
    // kSoundInvalidParam.
    if (c->info.kind != kMixerMux && c->info.kind != kMixerMultiSelect) return kSoundNotSupported;
    *names = c->items;
    return kSoundOk;
}

SoundResult TableMixer::values(uint32_t controlId, std::vector<int32_t>* values)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    const MixerTable::Control* c = table.findControl(controlId);
    if (!c) return kSoundInvalidParam;
    // The buffer is sized and zeroed before readControl, so the subclass fills exactly valueCount
    // entries.
    values->assign(MixerTable::valueCount(*c), 0);
    return readControl(*c, values);
}

SoundResult TableMixer::setValues(uint32_t controlId, const std::vector<int32_t>& values)
{
    if (SoundResult r = present(); r != kSoundOk) return r;
    const MixerTable::Control* c = table.findControl(controlId);
    if (!c) return kSoundInvalidParam;
    // This check runs before valuesAcceptable, which would also reject a peak meter, so writing
    // one reports kSoundNotSupported instead of kSoundInvalidParam.
    if (c->info.kind == kMixerPeakMeter) return kSoundNotSupported;
    if (!MixerTable::valuesAcceptable(*c, values)) return kSoundInvalidParam;
    return writeControl(*c, values);
}

uint32_t mixerSourceComponentForName(const std::string& name)
{
    std::string n;
    for (char ch : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto has = [&n](const char* word) { return n.find(word) != std::string::npos; };
    // Order decides ties. Because "mic" is tested first, "Digital Mic" is a microphone.
    // "Headphone" is caught before "phone" and gets the undefined type rather than telephone.
    // "analog" is tested last, so "Analog Line" becomes a line source.
    if (has("mic")) return kMixerSrcMicrophone;
    if (has("headphone")) return kMixerSrcUndefined;
    if (has("phone")) return kMixerSrcTelephone;
    if (has("line")) return kMixerSrcLine;
    if (has("cd")) return kMixerSrcCompactDisc;
    if (has("aux")) return kMixerSrcAuxiliary;
    if (has("pcm") || has("wave")) return kMixerSrcWaveOut;
    if (has("synth") || has("midi")) return kMixerSrcSynthesizer;
    if (has("iec958") || has("spdif") || has("digital")) return kMixerSrcDigital;
    if (has("beep") || has("pc speaker")) return kMixerSrcPcSpeaker;
    if (has("analog")) return kMixerSrcAnalog;
    return kMixerSrcUndefined;
}
