/*
 * Turns the active simple mixer elements of an ALSA card into a MixerTable and serves its controls
 * from those elements. openAlsaCardMixer gathers the elements and their descriptions into two
 * parallel vectors. buildAlsaMixerTable builds a playback destination and then a recording
 * destination, and stores in each control the index of the element that control drives.
 * AlsaCardMixer keeps both vectors and the mixer handle, and uses that index, or a selector's item
 * names, to reach the elements, scaling volumes between the device range and 0..65535.
 */
#include "platform/alsaMixer.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>

namespace {


// Returns the first element named `name`, passing over index `skip` (-1 passes over none), or -1
// when nothing matches.
int findByName(const std::vector<AlsaElementInfo>& elements, const std::string& name, int skip)
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (static_cast<int>(i) != skip && elements[i].name == name) return static_cast<int>(i);
    return -1;
}

// The mute control is added only when the element has a playback switch; readControl and
// writeControl invert the switch for it.
void addPlaybackSide(MixerTable& t, uint32_t lineId, const AlsaElementInfo& e, int index)
{
    if (e.playbackVolume) t.addControl(lineId, kMixerVolume, e.name + " Volume", index, kAlsaPlaybackVolume);
    if (e.playbackSwitch) t.addControl(lineId, kMixerMute, e.name + " Mute", index, kAlsaPlaybackMute);
}

void addCaptureSide(MixerTable& t, uint32_t lineId, const AlsaElementInfo& e, int index)
{
    if (e.captureVolume) t.addControl(lineId, kMixerVolume, e.name + " Volume", index, kAlsaCaptureVolume);
    if (e.captureSwitch) t.addControl(lineId, kMixerOnOff, e.name + " Switch", index, kAlsaCaptureSwitch);
}

// The master is chosen in this order: "Master" if it has any playback volume or switch, else "PCM"
// if it has a playback volume, else the first element with either. If none qualifies, no playback
// destination is added.
void buildPlayback(MixerTable& t, const std::vector<AlsaElementInfo>& elements)
{
    int master = findByName(elements, "Master", -1);
    if (master >= 0 && !elements[master].playbackVolume && !elements[master].playbackSwitch)
        master = -1;
    if (master < 0) {
        const int pcm = findByName(elements, "PCM", -1);
        if (pcm >= 0 && elements[pcm].playbackVolume) master = pcm;
    }
    for (size_t i = 0; master < 0 && i < elements.size(); ++i)
        if (elements[i].playbackVolume || elements[i].playbackSwitch) master = static_cast<int>(i);
    if (master < 0) return;

    const int dst = t.addDestination(kMixerDstSpeakers, "Master");
    addPlaybackSide(t, t.destinations[dst].info.id, elements[master], master);
    // Every other element with a playback volume becomes a source, and elements with only a switch
    // are left out. Example: Headphone and PCM, both with volumes and no Master, make PCM the
    // master and Headphone its one source.
    for (size_t i = 0; i < elements.size(); ++i) {
        const AlsaElementInfo& e = elements[i];
        if (static_cast<int>(i) == master || !e.playbackVolume) continue;
        const int src = t.addSource(dst, mixerSourceComponentForName(e.name), e.name);
        addPlaybackSide(t, t.sources[dst][src].info.id, e, static_cast<int>(i));
    }
}

void buildCapture(MixerTable& t, const std::vector<AlsaElementInfo>& elements)
{
    // The selector is the first element whose capture input is chosen from an enumeration with at
    // least one item.
    int selector = -1;
    for (size_t i = 0; i < elements.size() && selector < 0; ++i)
        if (elements[i].captureEnum && !elements[i].enumItems.empty()) selector = static_cast<int>(i);

    std::vector<int> inputs;
    for (size_t i = 0; i < elements.size(); ++i) {
        const AlsaElementInfo& e = elements[i];
        if (!e.captureEnum && (e.captureVolume || e.captureSwitch)) inputs.push_back(static_cast<int>(i));
    }
    // With neither a selector nor any input, no recording destination is added.
    if (selector < 0 && inputs.empty()) return;

    const int dst = t.addDestination(kMixerDstWaveIn, "Recording Control");
    const uint32_t dstId = t.destinations[dst].info.id;

    // Each enumeration item becomes a source and gets the capture controls of the element with the
    // same name. The lookup skips "Capture", so the overall level is never taken for an input. The
    // inputs list is not used on this path.
    if (selector >= 0) {
        const int capture = findByName(elements, "Capture", -1);
        if (capture >= 0 && elements[capture].captureVolume)
            t.addControl(dstId, kMixerVolume, "Capture Volume", capture, kAlsaCaptureVolume);
        t.addControl(dstId, kMixerMux, elements[selector].name, selector, kAlsaEnumSelector,
                     elements[selector].enumItems);
        for (const std::string& item : elements[selector].enumItems) {
            const int src = t.addSource(dst, mixerSourceComponentForName(item), item);
            const int match = findByName(elements, item, capture);
            if (match >= 0 && match != selector)
                addCaptureSide(t, t.sources[dst][src].info.id, elements[match], match);
        }
        return;
    }

    std::vector<std::string> switchable;
    // exclusive stays true only if every switchable input reports its capture switch as exclusive.
    bool exclusive = true;
    const int capture = findByName(elements, "Capture", -1);
    std::vector<int> lines;
    for (int i : inputs) {
        // With several inputs, "Capture" is the overall level, not an input.
        if (inputs.size() > 1 && i == capture) continue;
        lines.push_back(i);
        if (elements[i].captureSwitch) {
            switchable.push_back(elements[i].name);
            exclusive = exclusive && elements[i].captureExclusive;
        }
    }
    // A combined "Capture Source" control is made only for two or more switchable inputs. Its
    // binding is -1 because it drives several elements, which it finds by name. Example: Mic and
    // Line, both exclusive, give a mux over Mic and Line.
    if (switchable.size() >= 2) {
        if (capture >= 0 && inputs.size() > 1 && elements[capture].captureVolume)
            t.addControl(dstId, kMixerVolume, "Capture Volume", capture, kAlsaCaptureVolume);
        t.addControl(dstId, exclusive ? kMixerMux : kMixerMultiSelect, "Capture Source", -1,
                     kAlsaSwitchSelector, switchable);
    }
    for (int i : lines) {
        const int src = t.addSource(dst, mixerSourceComponentForName(elements[i].name), elements[i].name);
        addCaptureSide(t, t.sources[dst][src].info.id, elements[i], i);
    }
}

// Maps v in [lo, hi] linearly onto 0..65535, clamping values outside the range; an empty or
// inverted range reads as 0. Example: lo 0, hi 100 and v 50 give 50 * 65535 / 100 = 32767.
int32_t toLevel(long v, long lo, long hi)
{
    if (hi <= lo) return 0;
    if (v <= lo) return 0;
    if (v >= hi) return 65535;
    return static_cast<int32_t>((v - lo) * 65535 / (hi - lo));
}

// The inverse of toLevel, rounded to nearest by adding about half the divisor. Example: level
// 32767 with lo 0, hi 100 gives (3276700 + 32767) / 65535 = 50.
long fromLevel(int32_t level, long lo, long hi)
{
    return lo + (static_cast<long>(level) * (hi - lo) + 32767) / 65535;
}

class AlsaCardMixer final : public TableMixer {
public:
    AlsaCardMixer(MixerTable table, snd_mixer_t* mixer, std::vector<snd_mixer_elem_t*> elems,
                  std::vector<AlsaElementInfo> infos)
        : TableMixer(std::move(table)), mixer(mixer), elems(std::move(elems)),
          infos(std::move(infos))
    {
    }
    // The object owns the mixer handle; the pointers in elems belong to that handle.
    ~AlsaCardMixer() override { snd_mixer_close(mixer); }

protected:
    SoundResult present() override
    {
        // Handles pending mixer events; -ENODEV is taken to mean the card is gone.
        const int err = snd_mixer_handle_events(mixer);
        return err == -ENODEV ? kSoundNoDriver : kSoundOk;
    }

    SoundResult readControl(const MixerTable::Control& c, std::vector<int32_t>* values) override
    {
        // A binding of -1 leaves e null; in the shown table code only the switch selector, which
        // finds its elements by name, is built that way.
        snd_mixer_elem_t* e = c.binding >= 0 ? elems[c.binding] : nullptr;
        // Only the front-left channel is read, while the writes below set all channels.
        const auto ch = SND_MIXER_SCHN_FRONT_LEFT;
        long v = 0, lo = 0, hi = 0;
        int sw = 0;
        unsigned item = 0;
        switch (c.aspect) {
        case kAlsaPlaybackVolume:
            if (snd_mixer_selem_get_playback_volume(e, ch, &v) < 0) return kSoundError;
            snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
            (*values)[0] = toLevel(v, lo, hi);
            return kSoundOk;
        case kAlsaPlaybackMute:
            if (snd_mixer_selem_get_playback_switch(e, ch, &sw) < 0) return kSoundError;
            (*values)[0] = sw ? 0 : 1;
            return kSoundOk;
        case kAlsaCaptureVolume:
            if (snd_mixer_selem_get_capture_volume(e, ch, &v) < 0) return kSoundError;
            snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
            (*values)[0] = toLevel(v, lo, hi);
            return kSoundOk;
        case kAlsaCaptureSwitch:
            if (snd_mixer_selem_get_capture_switch(e, ch, &sw) < 0) return kSoundError;
            (*values)[0] = sw ? 1 : 0;
            return kSoundOk;
        case kAlsaEnumSelector:
            if (snd_mixer_selem_get_enum_item(e, ch, &item) < 0) return kSoundError;
            // Sets the selected item's entry to 1, and ignores an index beyond the end of values.
            if (item < values->size()) (*values)[item] = 1;
            return kSoundOk;
        case kAlsaSwitchSelector:
            // Each item of a switch selector is a separate element, found by name, whose capture
            // switch gives that item's value. A missing element or a failed read fails the whole
            // read.
            for (size_t i = 0; i < c.items.size(); ++i) {
                snd_mixer_elem_t* member = memberNamed(c.items[i]);
                if (!member || snd_mixer_selem_get_capture_switch(member, ch, &sw) < 0)
                    return kSoundError;
                (*values)[i] = sw ? 1 : 0;
            }
            return kSoundOk;
        default: return kSoundNotSupported;
        }
    }

    SoundResult writeControl(const MixerTable::Control& c, const std::vector<int32_t>& values) override
    {
        snd_mixer_elem_t* e = c.binding >= 0 ? elems[c.binding] : nullptr;
        long lo = 0, hi = 0;
        int err = 0;
        switch (c.aspect) {
        case kAlsaPlaybackVolume:
            snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
            err = snd_mixer_selem_set_playback_volume_all(e, fromLevel(values[0], lo, hi));
            break;
        case kAlsaPlaybackMute:
            err = snd_mixer_selem_set_playback_switch_all(e, values[0] ? 0 : 1);
            break;
        case kAlsaCaptureVolume:
            snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
            err = snd_mixer_selem_set_capture_volume_all(e, fromLevel(values[0], lo, hi));
            break;
        case kAlsaCaptureSwitch:
            err = snd_mixer_selem_set_capture_switch_all(e, values[0] ? 1 : 0);
            break;
        case kAlsaEnumSelector:
            // Each nonzero entry selects its item in turn, so when several are set the last one
            // wins.
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i]) {
                    // A failure on a later channel ends only the inner loop and leaves err
                    // unchanged, so only the front-left result is reported.
                    err = snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT,
                                                        static_cast<unsigned>(i));
                    // Some cards choose the source per channel; follow on the others.
                    for (int ch = 1; err >= 0 && ch <= SND_MIXER_SCHN_LAST; ++ch)
                        if (snd_mixer_selem_set_enum_item(e, static_cast<snd_mixer_selem_channel_id_t>(ch),
                                                          static_cast<unsigned>(i)) < 0)
                            break;
                }
            break;
        case kAlsaSwitchSelector:
            // Stops at the first element that fails; a name with no matching element gives
            // -EINVAL.
            for (size_t i = 0; i < values.size() && err >= 0; ++i) {
                snd_mixer_elem_t* member = memberNamed(c.items[i]);
                err = member ? snd_mixer_selem_set_capture_switch_all(member, values[i] ? 1 : 0)
                             : -EINVAL;
            }
            break;
        default: return kSoundNotSupported;
        }
        // -ENODEV is reported as a missing driver, and any other negative code as a general error.
        if (err == -ENODEV) return kSoundNoDriver;
        return err < 0 ? kSoundError : kSoundOk;
    }

private:
    // infos and elems share their indexes, so the index of the matching description finds the
    // element.
    snd_mixer_elem_t* memberNamed(const std::string& name) const
    {
        for (size_t i = 0; i < infos.size(); ++i)
            if (infos[i].name == name) return elems[i];
        return nullptr;
    }

    snd_mixer_t* mixer;
    std::vector<snd_mixer_elem_t*> elems;
    std::vector<AlsaElementInfo> infos;
};

AlsaElementInfo describe(snd_mixer_elem_t* e)
{
    AlsaElementInfo info;
    info.name = snd_mixer_selem_get_name(e);
    // A nonzero element index is appended to the name, so "Mic" with index 1 becomes "Mic 1";
    // findByName and memberNamed match these full names.
    if (const unsigned index = snd_mixer_selem_get_index(e); index > 0)
        info.name += " " + std::to_string(index);
    info.playbackVolume = snd_mixer_selem_has_playback_volume(e);
    info.playbackSwitch = snd_mixer_selem_has_playback_switch(e);
    info.captureVolume = snd_mixer_selem_has_capture_volume(e);
    info.captureSwitch = snd_mixer_selem_has_capture_switch(e);
    info.captureExclusive = snd_mixer_selem_has_capture_switch_exclusive(e);
    if (snd_mixer_selem_is_enum_capture(e)) {
        const int n = snd_mixer_selem_get_enum_items(e);
        char name[64];
        for (int i = 0; i < n; ++i)
            if (snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(i), sizeof name, name) >= 0)
                info.enumItems.push_back(name);
        // captureEnum is set only when every item name could be read, so a partly read list never
        // becomes a selector.
        info.captureEnum = static_cast<int>(info.enumItems.size()) == n && n > 0;
    }
    return info;
}

} // namespace

MixerTable buildAlsaMixerTable(const std::string& cardName,
                               const std::vector<AlsaElementInfo>& elements)
{
    MixerTable t;
    t.caps.name = cardName;
    buildPlayback(t, elements);
    buildCapture(t, elements);
    return t;
}

SoundResult openAlsaCardMixer(int card, std::unique_ptr<SoundMixer>* out)
{
    const std::string hw = "hw:" + std::to_string(card);
    char* cardName = nullptr;
    // The card name is copied into a std::string and the C string is then released with free.
    if (snd_card_get_name(card, &cardName) < 0) return kSoundBadDevice;
    std::string name = cardName;
    free(cardName);

    snd_mixer_t* mixer = nullptr;
    int err = snd_mixer_open(&mixer, 0);
    if (err < 0) return kSoundNoMemory;
    // Any failure after the open closes the handle. -ENODEV or -ENOENT means the card has no
    // driver, and other codes mean a general error.
    if ((err = snd_mixer_attach(mixer, hw.c_str())) < 0 ||
        (err = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
        (err = snd_mixer_load(mixer)) < 0) {
        snd_mixer_close(mixer);
        return err == -ENODEV || err == -ENOENT ? kSoundNoDriver : kSoundError;
    }
    std::vector<snd_mixer_elem_t*> elems;
    std::vector<AlsaElementInfo> infos;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
        // Inactive elements are skipped before either vector grows, so the table's bindings and
        // both vectors share the same indexes.
        if (!snd_mixer_selem_is_active(e)) continue;
        elems.push_back(e);
        infos.push_back(describe(e));
    }
    MixerTable table = buildAlsaMixerTable(name, infos);
    *out = std::make_unique<AlsaCardMixer>(std::move(table), mixer, std::move(elems), std::move(infos));
    return kSoundOk;
}
