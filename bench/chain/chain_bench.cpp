// Speed of the whole voice boost chain at Normal, Slow and Fast speed on 22050 Hz
// speech, mono and stereo, in seconds of audio per second of processing (the
// "x_realtime" counter), all in memory, fed in blocks of 4096 samples as recording
// and conversion feed it. The speech comes from the WAV files named by
// TESSARK_BENCH_MONO and TESSARK_BENCH_STEREO (bench/chain_peers.sh makes them);
// without them a synthetic voice of 60 seconds stands in.

#include "audioTranslate/sndxioApi.h"
#include "record/voiceBoostChain.h"
#include "support/speechFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// Three partials (200, 1300, 2500 Hz) gated on and off four times a second.
Speech syntheticSpeech(int channels)
{
    Speech s;
    s.format = SoundFormat{22050, 4, kStyleSigned, channels};
    const int64_t frames = 60 * 22050;
    s.samples.resize(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f) {
        const double t = f / 22050.0, pi = std::numbers::pi;
        const double gate = std::fmod(t, 0.25) < 0.125 ? 1.0 : 0.0;
        for (int c = 0; c < channels; ++c) {
            const double v = 0.3 * std::sin(2 * pi * 200 * t + c) + 0.15 * std::sin(2 * pi * 1300 * t + c) +
                             0.08 * std::sin(2 * pi * 2500 * t + c);
            s.samples[static_cast<size_t>(f * channels + c)] = static_cast<int32_t>(gate * v * 2147483647.0);
        }
    }
    return s;
}

/// The speech file named by `variable`, or the synthetic voice when it is not there.
const Speech& speech(const char* variable, int channels)
{
    static std::map<std::string, Speech> synthetic;
    const Speech& file = speechFile(variable, channels);
    if (!file.samples.empty()) return file;
    auto [it, fresh] = synthetic.try_emplace(variable);
    if (fresh) it->second = syntheticSpeech(channels);
    return it->second;
}

void chain(benchmark::State& state, const char* variable, int channels, int speedMode)
{
    const Speech& s = speech(variable, channels);
    CVoiceBoost settings;
    settings.enabled = 1;
    settings.speedMode = speedMode;
    const CSharedVoiceBoost shared(settings);
    const int64_t block = 4096 / channels * channels;
    std::vector<int32_t> buffer;
    for (auto _ : state) {
        CVoiceBoostChain boost(shared);
        boost.setReferenceRate(s.format.rate);
        boost.setOutputChannels(channels);
        AudioObject* source = AudioObjectNewMemoryReader(&s.format, const_cast<int32_t*>(s.samples.data()),
                                                         static_cast<int64_t>(s.samples.size()) / channels);
        buffer.resize(static_cast<size_t>(boost.outputBound(block, s.format.rate, channels)));
        int64_t delivered = 0;
        for (size_t done = 0; done < s.samples.size(); done += static_cast<size_t>(block)) {
            const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(s.samples.size() - done));
            std::copy_n(s.samples.begin() + static_cast<std::ptrdiff_t>(done), n, buffer.begin());
            int64_t count = 0;
            if (boost.process(source, buffer.data(), n, static_cast<int64_t>(buffer.size()), &count))
                return state.SkipWithError("chain failed");
            delivered += count;
        }
        benchmark::DoNotOptimize(delivered);
        AudioObjectFree(source);
    }
    const double seconds = static_cast<double>(s.samples.size()) / channels / s.format.rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(chain, mono_normal, "TESSARK_BENCH_MONO", 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain, mono_slow, "TESSARK_BENCH_MONO", 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain, mono_fast, "TESSARK_BENCH_MONO", 1, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain, stereo_normal, "TESSARK_BENCH_STEREO", 2, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain, stereo_slow, "TESSARK_BENCH_STEREO", 2, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(chain, stereo_fast, "TESSARK_BENCH_STEREO", 2, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
