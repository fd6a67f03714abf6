// Speed of the resampler and the time scaler on speech, in seconds of audio per
// second of processing (the "x_realtime" counter), all in memory. The speech comes
// from the WAV files named by TESSARK_BENCH_MONO (22050 Hz mono) and
// TESSARK_BENCH_STEREO (22050 Hz stereo) and TESSARK_BENCH_STEREO44 (44100 Hz
// stereo); bench/dsp/dsp_peers.sh makes them with
// espeak-ng and runs the peer programs beside this one.

#include "PitchTimeScale/pitchTime.h"
#include "audioTranslate/resample.h"
#include "audioTranslate/sndxioApi.h"
#include "support/speechFile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

double seconds(const Speech& s)
{
    return static_cast<double>(s.samples.size()) / s.format.channels / s.format.rate;
}

void resampleSpeech(benchmark::State& state, const char* variable, double to)
{
    const Speech& s = speechFile(variable);
    if (s.samples.empty()) return state.SkipWithError("no speech file");
    SoundFormat out = s.format;
    out.rate = static_cast<float>(to);
    for (auto _ : state) {
        AudioObject* source = AudioObjectNewMemoryReader(&s.format, const_cast<int32_t*>(s.samples.data()),
                                                         static_cast<int64_t>(s.samples.size()) / s.format.channels);
        AudioObject* sink = AudioObjectNewMemoryWriter(&out, nullptr, 0);
        benchmark::DoNotOptimize(resample(source, sink, 1.0, 1.0, to, 1.0, nullptr));
        AudioObjectFree(source);
        AudioObjectFree(sink);
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds(s), benchmark::Counter::kIsIterationInvariantRate);
}

/// Scales each channel through its own scaler, as the playback chain does.
void scaleSpeech(benchmark::State& state, double factor)
{
    const Speech& s = speechFile("TESSARK_BENCH_STEREO");
    if (s.samples.empty()) return state.SkipWithError("no speech file");
    SoundFormat mono = s.format;
    mono.channels = 1;
    const size_t frames = s.samples.size() / 2;
    std::vector<int32_t> left(frames), right(frames);
    for (size_t f = 0; f < frames; ++f) {
        left[f] = s.samples[2 * f];
        right[f] = s.samples[2 * f + 1];
    }
    for (auto _ : state) {
        for (std::vector<int32_t>* channel : {&left, &right}) {
            PitchTimeState* scaler = nullptr;
            AudioObject* source = AudioObjectNewMemoryReader(&mono, channel->data(), static_cast<int64_t>(frames));
            AudioObject* sink = AudioObjectNewMemoryWriter(&mono, nullptr, static_cast<int64_t>(frames * 2));
            benchmark::DoNotOptimize(pitchTimeBuf(source, sink, kPitchTimeWindowDouble, 1.0, factor, 1024,
                                                  kPitchTimeLevelTracking, &scaler));
            pitchTimeFree(scaler);
            AudioObjectFree(source);
            AudioObjectFree(sink);
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds(s), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(resampleSpeech, mono_22050_to_44100, "TESSARK_BENCH_MONO", 44100.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(resampleSpeech, stereo_44100_to_8000, "TESSARK_BENCH_STEREO44", 8000.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scaleSpeech, stereo_slow_1_95, 1.95)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(scaleSpeech, stereo_fast_0_55, 0.55)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
