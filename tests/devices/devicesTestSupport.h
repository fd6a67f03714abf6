#pragma once
// Sound systems for the device tests: virtual cards on a stepped clock, and mixers laid
// out by hand for layouts the virtual cards cannot describe. Plus the diagnostic log
// captured into a temporary file.

#include "platform/mixerTable.h"
#include "platform/virtualSoundSystem.h"
#include "support/TempDir.h"
#include "utils/diagLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

inline std::unique_ptr<VirtualSoundSystem> virtualCards(const std::string& json,
                                                        const SteadyClock& clock)
{
    std::vector<VirtualCardDescription> cards;
    std::string error;
    EXPECT_TRUE(parseVirtualCards(json, "/nonexistent", &cards, &error)) << error;
    return std::make_unique<VirtualSoundSystem>(std::move(cards), clock);
}

/// A mixer over a table whose values live in the test.
class HandMadeMixer final : public TableMixer {
public:
    HandMadeMixer(MixerTable table, std::vector<std::vector<int32_t>>* values)
        : TableMixer(std::move(table)), store(values)
    {
    }

protected:
    SoundResult readControl(const MixerTable::Control& c, std::vector<int32_t>* v) override
    {
        *v = (*store)[c.info.id - 1];
        return kSoundOk;
    }
    SoundResult writeControl(const MixerTable::Control& c, const std::vector<int32_t>& v) override
    {
        (*store)[c.info.id - 1] = v;
        return kSoundOk;
    }

private:
    std::vector<std::vector<int32_t>>* store;
};

/// The devices of `inner` with one hand-made mixer (mixer 0, belonging to every device).
class HandMadeMixerSystem final : public SoundSystem {
public:
    HandMadeMixerSystem(SoundSystem& inner, MixerTable table) : inner(inner), table(std::move(table))
    {
        for (const auto& c : this->table.controls) values.emplace_back(MixerTable::valueCount(c), 0);
    }
    int deviceCount(SoundDirection d) override { return inner.deviceCount(d); }
    SoundResult deviceCaps(SoundDirection d, int n, SoundDeviceCaps* c) override { return inner.deviceCaps(d, n, c); }
    SoundResult queryFormat(SoundDirection d, int n, const SoundDeviceFormat& f, unsigned fl) override
    {
        return inner.queryFormat(d, n, f, fl);
    }
    SoundResult openCapture(int n, const SoundDeviceFormat& f, unsigned fl,
                            std::unique_ptr<SoundCaptureStream>* s) override
    {
        return inner.openCapture(n, f, fl, s);
    }
    SoundResult openPlayback(int n, const SoundDeviceFormat& f, unsigned fl,
                             std::unique_ptr<SoundPlaybackStream>* s) override
    {
        return inner.openPlayback(n, f, fl, s);
    }
    int mixerCount() override { return 1; }
    SoundResult mixerOfDevice(SoundDirection, int, int* mixer) override
    {
        *mixer = 0;
        return kSoundOk;
    }
    SoundResult openMixer(int mixer, std::unique_ptr<SoundMixer>* out) override
    {
        if (mixer != 0) return kSoundBadDevice;
        *out = std::make_unique<HandMadeMixer>(table, &values);
        return kSoundOk;
    }
    const SteadyClock& clock() const override { return inner.clock(); }

    std::vector<std::vector<int32_t>> values; // per control id - 1

private:
    SoundSystem& inner;
    MixerTable table;
};

/// The diagnostic log written to a temporary file while the object lives.
class CapturedLog {
public:
    CapturedLog() { EXPECT_TRUE(diagLogOpen(dir.file("diag.log").c_str())); }
    ~CapturedLog() { diagLogClose(); }
    std::string text() const
    {
        std::ifstream in(dir.file("diag.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    TempDir dir;
};
