#pragma once
// A mixer described as a table of lines and controls, with the lookups every backend
// shares. A backend builds the table when the mixer is opened and supplies only the
// reading and writing of control values.

#include "audioTranslate/soundSystem.h"

#include <cstdint>
#include <string>
#include <vector>

struct MixerTable {
    struct Line {
        MixerLine info;
        std::vector<uint32_t> controlIds; // in the order controls() reports them
    };
    struct Control {
        MixerControl info;
        uint32_t lineId = 0;
        std::vector<std::string> items; // selectors: item names
        int binding = -1;               // backend data: which element or value slot
        int aspect = 0;                 // backend data: which side of that element
    };

    MixerCaps caps;
    std::vector<Line> destinations;
    std::vector<std::vector<Line>> sources; // per destination
    std::vector<Control> controls;          // control id = index + 1

    /// Appends a destination line; returns its index.
    int addDestination(uint32_t component, const std::string& name);
    /// Appends a source line to destination `destination`; returns its index there.
    int addSource(int destination, uint32_t component, const std::string& name);
    /// Adds a control to a line; returns its id. Volume and fader controls range
    /// 0..65535, switches 0..1, selectors one value 0..1 per item.
    uint32_t addControl(uint32_t lineId, MixerControlKind kind, const std::string& name,
                        int binding, int aspect = 0, std::vector<std::string> items = {});

    Line* findLine(uint32_t lineId);
    const Control* findControl(uint32_t controlId) const;
    /// Number of values a control holds (items for selectors, else 1).
    static size_t valueCount(const Control& control);
    /// Whether `values` may be written to `control`.
    static bool valuesAcceptable(const Control& control, const std::vector<int32_t>& values);

private:
    uint32_t nextLineId = 1;
};

/// SoundMixer over a MixerTable. Subclasses read and write the values.
class TableMixer : public SoundMixer {
public:
    SoundResult caps(MixerCaps* caps) override;
    SoundResult destination(int index, MixerLine* line) override;
    SoundResult source(int destination, int index, MixerLine* line) override;
    SoundResult controls(uint32_t lineId, std::vector<MixerControl>* controls) override;
    SoundResult itemNames(uint32_t controlId, std::vector<std::string>* names) override;
    SoundResult values(uint32_t controlId, std::vector<int32_t>* values) override;
    SoundResult setValues(uint32_t controlId, const std::vector<int32_t>& values) override;

protected:
    explicit TableMixer(MixerTable table) : table(std::move(table)) {}
    /// Fills `values` with valueCount(control) values.
    virtual SoundResult readControl(const MixerTable::Control& control,
                                    std::vector<int32_t>* values) = 0;
    /// Called with values that valuesAcceptable() passed.
    virtual SoundResult writeControl(const MixerTable::Control& control,
                                     const std::vector<int32_t>& values) = 0;
    /// kSoundOk while the card is there; kSoundNoDriver once it has gone.
    virtual SoundResult present() { return kSoundOk; }

    MixerTable table;
};

/// The component type a line name suggests ("Mic" -> microphone, "Line In" -> line ...).
uint32_t mixerSourceComponentForName(const std::string& name);
