// Phase vocoder after the classic filter-bank design: a long analysis window (with a
// sinc factor when it is longer than the frame) folded modulo the FFT size at the
// frame's absolute time, so that each bin's phase is measured against its own centre
// frequency; the phase difference between frames then gives the bin's true
// frequency, and the synthesis advances each bin's phase by that frequency over the
// synthesis hop and unfolds at the output's absolute time.

#include "PitchTimeScale/pitchTime.h"

#include "audioTranslate/resample.h"
#include "hfft/hfft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int64_t kReadBlock = 1024;
constexpr double kLevelSeconds = 7.0;  // time constant of the level averages
constexpr double kMinCorrection = 0.2; // corrections outside this range are not applied
constexpr double kMaxCorrection = 5.0;
constexpr double kCorrectionWeight = 0.9; // weight of the previous correction, at least 1/2
constexpr double kSilence = 1e-10;        // mean square below which a level says nothing

struct Geometry {
    int frame = 0;  // N, odd
    int window = 0; // M, odd
    int analysisHop = 0;
    int synthesisHop = 0;
    int fftSize = 0;
};

bool factorOk(double f) { return std::isfinite(f) && f >= 0.01 && f <= 100.0; }

/// The frame, window, hop and FFT sizes for a set of parameters; false when refused.
bool geometry(int windowType, double pitchRatio, double timeFactor, int frameSize, Geometry* g, int* error)
{
    *error = QV_CALLER_ERROR;
    if (!factorOk(pitchRatio) || !factorOk(timeFactor)) return false;
    *error = QV_OUT_OF_RANGE;
    if (frameSize < 16 || frameSize > 16384) return false;
    g->frame = frameSize | 1;
    const int n = g->frame;
    switch (windowType) {
    case kPitchTimeWindowLong: g->window = 4 * n - 1; break;
    case kPitchTimeWindowDouble: g->window = 2 * n - 1; break;
    case kPitchTimeWindowSingle: g->window = n - 1; break;
    case kPitchTimeWindowHalf: g->window = n / 2 - 1; break;
    default: return false;
    }
    g->window |= 1;
    const double t = timeFactor * pitchRatio;
    g->analysisHop = static_cast<int>(std::lround(t <= 1.0 ? (g->window + 1) / 8.0 : (g->window + 1) / (8.0 * t)));
    g->synthesisHop = static_cast<int>(std::lround(g->analysisHop * t));
    *error = QV_CALLER_ERROR;
    if (g->analysisHop < 1 || g->synthesisHop < 1 || g->synthesisHop > g->window) return false;
    const double wanted = std::ceil(n / pitchRatio);
    int size = 2;
    while (size < wanted && size < (1 << 20)) size *= 2;
    g->fftSize = size;
    *error = QV_SUCCESS;
    return true;
}

/// cos^2 window of odd length `length`, 1 at the centre and 0 at both ends, times
/// the interpolating sinc whose zeros fall every `zeros` samples (none when 0).
std::vector<double> window(int length, int zeros)
{
    const int half = (length - 1) / 2;
    std::vector<double> w(static_cast<size_t>(length));
    for (int i = -half; i <= half; ++i) {
        const double c = half > 0 ? std::cos(i * kPi / (2.0 * half)) : 1.0;
        double v = c * c;
        if (zeros > 0 && i != 0) v *= zeros * std::sin(i * kPi / zeros) / (i * kPi);
        w[static_cast<size_t>(i + half)] = v;
    }
    return w;
}

// The per-bin trigonometry dominates the scaler's time; these approximations are
// several times faster than the library's and err by at most about 1e-5 radians
// (atan2) and 1e-6 (sine and cosine), far below what a phase vocoder can hear. They
// are written without branches, with selects only, so that the loops over the bins
// that call them are vectorised.

constexpr float kTwoPiF = static_cast<float>(kTwoPi);
constexpr float kPiF = static_cast<float>(kPi);
constexpr float kHalfPiF = static_cast<float>(kPi / 2);

/// `p` moved by whole turns into -pi .. pi.
inline float wrapPhase(float p)
{
    // Adding and taking away 1.5 x 2^23 rounds to the nearest whole number of turns
    // without a branch (exact while |turns| < 2^22, and phases stay far below that).
    constexpr float kRound = 12582912.0f;
    const float turns = p * static_cast<float>(1.0 / kTwoPi);
    const float whole = (turns + kRound) - kRound;
    return p - whole * kTwoPiF;
}

/// atan2(y, x), and 0 for (0, 0).
inline float fastAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    // The smallest normal number keeps 0 / 0 out; any nonzero `big` is far above it.
    const float a = small / (big > 1.17549435e-38f ? big : 1.17549435e-38f);
    const float s = a * a;
    float r = ((((0.0208351f * s - 0.0851330f) * s + 0.1801410f) * s - 0.3302995f) * s + 0.9998660f) * a;
    r = ay > ax ? kHalfPiF - r : r;
    r = x < 0.0f ? kPiF - r : r;
    return y < 0.0f ? -r : r;
}

/// Sine and cosine of an angle in -pi .. pi.
inline void fastSinCos(float x, float* sine, float* cosine)
{
    // Fold into -pi/2 .. pi/2, where the series converge fast: sin keeps, cos flips.
    const bool above = x > kHalfPiF, below = x < -kHalfPiF;
    x = above ? kPiF - x : below ? -kPiF - x : x;
    const float sign = above || below ? -1.0f : 1.0f;
    const float s = x * x;
    *sine = x * (1.0f + s * (-1.6666667e-1f + s * (8.3333333e-3f + s * (-1.9841270e-4f + s * (2.7557319e-6f +
                                                                                             s * -2.5052108e-8f)))));
    *cosine = sign * (1.0f + s * (-0.5f + s * (4.1666667e-2f + s * (-1.3888889e-3f + s * (2.4801587e-5f +
                                                                                         s * (-2.7557319e-7f + s * 2.0876757e-9f))))));
}

/// out[i] += a[i] x b[i] for i < count, the arrays not overlapping.
inline void multiplyAdd(float* __restrict out, const float* __restrict a, const float* __restrict b, int count)
{
    for (int i = 0; i < count; ++i) out[i] += a[i] * b[i];
}

} // namespace

struct PitchTimeState {
    Geometry g;
    double rate = 0;
    int mode = 0;
    HfftState* fft = nullptr;
    ResampleState* pitch = nullptr; // the final rate change when the pitch ratio is not 1

    std::vector<float> analysis, synthesis;
    std::vector<float> frameIn; // the last M input samples
    int fill = 0;               // new samples collected for the next frame
    bool started = false;       // a frame has been analysed
    int64_t inTime = 0;         // absolute input time of frameIn[0], modulo the FFT size
    int64_t outTime = 0;        // absolute output time of accumulator[0], modulo the FFT size
    std::vector<float> folded;
    std::vector<HfftComplex> spectrum;
    std::vector<float> magnitude, lastPhase, outPhase;
    std::vector<int> peaks;
    std::vector<float> accumulator; // M samples of overlap-add

    // Level tracking: input mean squares wait in a short queue until the output made
    // from them is emitted.
    std::vector<double> pendingLevels;
    size_t levelHead = 0;
    int64_t frames = 0;
    double inLevel = 0, outLevel = 0, inWeight = 0, outWeight = 0, correction = 1.0;
    double inDecay = 0, outDecay = 0; // per frame, for the 7-second averages

    std::vector<int32_t> readBlock, emitted, pitched;
};

namespace {

int createState(AudioObject* source, int windowType, double pitchRatio, double timeFactor, int frameSize,
                int mode, PitchTimeState** out)
{
    Geometry g;
    int err = QV_SUCCESS;
    if (!geometry(windowType, pitchRatio, timeFactor, frameSize, &g, &err)) return err;
    const double rate = source->format->rate;
    if (!std::isfinite(rate) || rate < 1.0 || rate > 768000.0) return QV_CALLER_ERROR;
    auto* s = new (std::nothrow) PitchTimeState;
    if (!s) return QV_OUT_OF_MEMORY;
    s->g = g;
    s->rate = rate;
    s->inDecay = std::exp(-g.analysisHop / (rate * kLevelSeconds));
    s->outDecay = std::exp(-g.synthesisHop / (rate * kLevelSeconds));
    s->mode = mode;
    err = hfftNew(g.fftSize, &s->fft);
    if (!err && pitchRatio != 1.0)
        err = resampleStateNew(rate * pitchRatio, rate, 1, 1.0, 1.0, 1.0, &s->pitch);
    if (err) {
        pitchTimeFree(s);
        return err;
    }
    try {
        const size_t m = static_cast<size_t>(g.window), bins = static_cast<size_t>(g.fftSize / 2 + 1);
        // Analysis: the frame's sinc when the window is longer than the frame, then
        // taps summing to 2 so that a tone's bin magnitude is its amplitude.
        std::vector<double> a = window(g.window, g.window > g.frame ? g.frame : 0);
        double sum = 0;
        for (double v : a) sum += v;
        for (double& v : a) v *= 2.0 / sum;
        // Synthesis: the synthesis hop's sinc, scaled so that a steady tone comes out
        // at the level it went in with this FFT's scaling: the windows' products,
        // summed over the frames that overlap at any output sample, average 1.
        std::vector<double> w = window(g.window, g.synthesisHop);
        double overlap = 0;
        for (size_t i = 0; i < m; ++i) overlap += a[i] * w[i];
        overlap /= g.synthesisHop;
        s->analysis.resize(m);
        s->synthesis.resize(m);
        for (size_t i = 0; i < m; ++i) {
            s->analysis[i] = static_cast<float>(a[i]);
            s->synthesis[i] = static_cast<float>(w[i] / overlap);
        }
        s->frameIn.assign(m, 0.0f);
        s->accumulator.assign(m, 0.0f);
        s->folded.assign(static_cast<size_t>(g.fftSize), 0.0f);
        s->spectrum.assign(bins, HfftComplex{0, 0});
        s->magnitude.assign(bins, 0.0f);
        s->peaks.assign(bins, 0);
        s->lastPhase.assign(bins, 0.0f);
        s->outPhase.assign(bins, 0.0f);
        const int half = (g.window - 1) / 2;
        const size_t delay = static_cast<size_t>(std::lround(static_cast<double>(half) / g.analysisHop +
                                                             static_cast<double>(half) / g.synthesisHop));
        s->pendingLevels.assign(delay + 1, 0.0);
        s->readBlock.resize(kReadBlock);
        s->emitted.resize(static_cast<size_t>(g.synthesisHop));
        if (s->pitch) s->pitched.resize(static_cast<size_t>(resampleOutputBound(s->pitch, g.synthesisHop)));
    } catch (const std::bad_alloc&) {
        pitchTimeFree(s);
        return QV_OUT_OF_MEMORY;
    }
    // Both first frames are centred on time 0 of their streams, so that the first
    // synthesis can take the analysis phases as they are: bins of one partial then
    // start in step, as they were measured. (The first analysis frame sees M - D
    // samples of silence before the input.)
    const int64_t half = (g.window - 1) / 2;
    s->inTime = s->outTime = (g.fftSize - half % g.fftSize) % g.fftSize;
    *out = s;
    return QV_SUCCESS;
}

/// Identity phase locking: only the bins at spectral peaks keep their own advanced
/// phase; every other bin takes its peak's phase plus the difference the analysis
/// measured between the two, moved from the analysis frame's centre to the
/// synthesis frame's. So each partial's shape within the frame (an onset's place in
/// the window, say) is taken from the current frame instead of being carried, and
/// stretched, from the frame where the partial began.
void lockToPeaks(PitchTimeState* s)
{
    const int n = s->g.fftSize, bins = n / 2 + 1;
    const float* magnitude = s->magnitude.data();
    const float* phase = s->lastPhase.data();
    float* out = s->outPhase.data();
    int* peaks = s->peaks.data();
    int count = 0;
    // Written without a branch: whether a bin is a peak is as good as random.
    for (int k = 0; k < bins; ++k) {
        const float left = k > 0 ? magnitude[k - 1] : -1.0f, right = k + 1 < bins ? magnitude[k + 1] : -1.0f;
        peaks[count] = k;
        count += magnitude[k] > left && magnitude[k] >= right;
    }
    if (count == 0) return;
    // Centres of the two frames, modulo the FFT size (all a bin's rotation needs).
    const auto shift = static_cast<uint32_t>(((s->inTime - s->outTime) % n + n) % n);
    const uint32_t mask = static_cast<uint32_t>(n) - 1;
    const float turn = static_cast<float>(2.0 * kPi / n);
    int k = 0;
    for (int r = 0; r < count; ++r) {
        const int p = peaks[r];
        // The region of a peak ends at the quietest bin before the next peak.
        int end = bins - 1;
        if (r + 1 < count) {
            end = p;
            for (int b = p + 1; b < peaks[r + 1]; ++b)
                if (magnitude[b] < magnitude[end]) end = b;
        }
        // (k - p) x shift steps of 2 pi / n, reduced modulo n exactly: n is a power of
        // two and divides 2^32, so unsigned products that wrap keep their residue.
        const float peakOut = out[p], base = peakOut - phase[p];
        const uint32_t from = static_cast<uint32_t>(k - p);
        const int first = k;
        for (; k <= end; ++k) {
            const uint32_t steps = ((from + static_cast<uint32_t>(k - first)) * shift) & mask;
            out[k] = wrapPhase(base + phase[k] + turn * static_cast<float>(steps));
        }
        out[p] = peakOut;
    }
}

/// Analysis and synthesis of one frame; leaves I finished samples at the start of
/// the accumulator. Built twice, for AVX2 (twice the vector width in the per-bin
/// loops) and for any x86-64, and chosen when the program loads.
__attribute__((target_clones("avx2", "default"))) void processFrame(PitchTimeState* s)
{
    const Geometry& g = s->g;
    const int n = g.fftSize, bins = n / 2 + 1;
    // The window is folded modulo the FFT size in contiguous runs, which vectorise.
    std::fill(s->folded.begin(), s->folded.end(), 0.0f);
    for (int m = 0, at = static_cast<int>(s->inTime); m < g.window; at = 0) {
        const int run = std::min(g.window - m, n - at);
        multiplyAdd(s->folded.data() + at, s->frameIn.data() + m, s->analysis.data() + m, run);
        m += run;
    }
    hfftForward(s->fft, s->folded.data(), s->spectrum.data());

    // Each bin's phase advances by its offset from the bin centre times the hop; the
    // same offset over the synthesis hop keeps its frequency at the new pace. A bin
    // without energy has no phase: it keeps the last one and does not advance.
    const float stretch = static_cast<float>(g.synthesisHop) / static_cast<float>(g.analysisHop);
    const HfftComplex* __restrict spectrum = s->spectrum.data();
    float* __restrict magnitude = s->magnitude.data();
    float* __restrict phase = s->lastPhase.data();
    float* __restrict out = s->outPhase.data();
    for (int k = 0; k < bins; ++k) {
        const float re = spectrum[k].re, im = spectrum[k].im;
        const float m = std::sqrt(re * re + im * im);
        const float now = fastAtan2(im, re);
        const bool heard = m > 0.0f;
        magnitude[k] = m;
        const float difference = heard ? wrapPhase(now - phase[k]) : 0.0f;
        phase[k] = heard ? now : phase[k];
        out[k] = wrapPhase(out[k] + difference * stretch);
    }
    if (!s->started) std::copy_n(phase, bins, out);
    lockToPeaks(s);
    HfftComplex* __restrict synthesis = s->spectrum.data();
    for (int k = 0; k < bins; ++k) {
        float sine, cosine;
        fastSinCos(out[k], &sine, &cosine);
        synthesis[k].re = magnitude[k] * cosine;
        synthesis[k].im = magnitude[k] * sine;
    }
    s->started = true;
    hfftInverse(s->fft, s->spectrum.data(), s->folded.data());

    for (int m = 0, at = static_cast<int>(s->outTime); m < g.window; at = 0) {
        const int run = std::min(g.window - m, n - at);
        multiplyAdd(s->accumulator.data() + m, s->folded.data() + at, s->synthesis.data() + m, run);
        m += run;
    }
    s->inTime = (s->inTime + g.analysisHop) % n;
    s->outTime = (s->outTime + g.synthesisHop) % n;
}

/// Level correction from the mean squares of the input that made these samples and
/// of the samples themselves.
void trackLevel(PitchTimeState* s, double inputMeanSquare, const float* out, int count)
{
    const size_t slots = s->pendingLevels.size();
    s->pendingLevels[s->levelHead] = inputMeanSquare;
    s->levelHead = (s->levelHead + 1) % slots;
    if (++s->frames < static_cast<int64_t>(slots)) return; // output still in the latency
    const double delayed = s->pendingLevels[s->levelHead];
    double outSquare = 0;
    for (int i = 0; i < count; ++i) outSquare += static_cast<double>(out[i]) * out[i];
    outSquare /= count;
    // Running means with a 7-second time constant, weighted to start unbiased.
    const double kIn = s->inDecay, kOut = s->outDecay;
    s->inLevel = kIn * s->inLevel + (1 - kIn) * delayed;
    s->inWeight = kIn * s->inWeight + (1 - kIn);
    s->outLevel = kOut * s->outLevel + (1 - kOut) * outSquare;
    s->outWeight = kOut * s->outWeight + (1 - kOut);
    const double in = s->inLevel / s->inWeight, produced = s->outLevel / s->outWeight;
    if (in < kSilence || produced < kSilence) return;
    const double target = std::sqrt(in / produced);
    if (target < kMinCorrection || target > kMaxCorrection) return;
    s->correction = kCorrectionWeight * s->correction + (1 - kCorrectionWeight) * target;
}

int writeAll(AudioObject* destination, const int32_t* samples, int64_t count)
{
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(destination, samples, count, &written);
    return err ? err : (written == count ? QV_SUCCESS : QV_FILE_ERROR);
}

/// Emits the I finished samples of the accumulator and shifts it.
int emit(PitchTimeState* s, AudioObject* destination, double inputMeanSquare)
{
    const int hop = s->g.synthesisHop;
    float* acc = s->accumulator.data();
    if (s->mode == kPitchTimeLevelTracking) trackLevel(s, inputMeanSquare, acc, hop);
    const auto gain = static_cast<float>(s->correction);
    for (int i = 0; i < hop; ++i) {
        const float v = std::clamp(acc[i] * gain, -1.0f, 1.0f);
        s->emitted[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<double>(v) * 2147483647.0);
    }
    std::memmove(acc, acc + hop, static_cast<size_t>(s->g.window - hop) * sizeof(float));
    std::fill(acc + (s->g.window - hop), acc + s->g.window, 0.0f);

    if (!s->pitch) return writeAll(destination, s->emitted.data(), hop);
    int64_t offset = 0;
    while (offset < hop) {
        int64_t used = 0, made = 0;
        const int err = resampleProcess(s->pitch, s->emitted.data() + offset, hop - offset, &used, s->pitched.data(),
                                        static_cast<int64_t>(s->pitched.size()), &made);
        if (err) return err;
        if (const int w = writeAll(destination, s->pitched.data(), made)) return w;
        offset += used;
    }
    return QV_SUCCESS;
}

} // namespace

int pitchTimeBuf(AudioObject* source, AudioObject* destination, int windowType, double pitchRatio,
                 double timeFactor, int frameSize, int mode, PitchTimeState** state)
{
    if (!source || !destination || !state) return QV_NULL_POINTER;
    if (source->kind < kKindMemoryWrite || source->kind > kKindFileRead || destination->kind < kKindMemoryWrite ||
        destination->kind > kKindFileUpdate || source->format->channels != 1 || destination->format->channels != 1)
        return QV_CALLER_ERROR;
    if (!*state) {
        const int err = createState(source, windowType, pitchRatio, timeFactor, frameSize, mode, state);
        if (err) return err;
    }
    PitchTimeState* s = *state;
    const int hop = s->g.analysisHop;
    float* newest = s->frameIn.data() + (s->g.window - hop);
    for (;;) {
        int64_t got = 0;
        const int err = AudioObjectReadSamples(source, s->readBlock.data(), kReadBlock, &got);
        if (err == QV_END_OF_FILE) break;
        if (err) return err;
        for (int64_t i = 0; i < got;) {
            const int64_t take = std::min<int64_t>(hop - s->fill, got - i);
            for (int64_t j = 0; j < take; ++j)
                newest[s->fill + j] = static_cast<float>(s->readBlock[static_cast<size_t>(i + j)] * (1.0 / 2147483648.0));
            s->fill += static_cast<int>(take);
            i += take;
            if (s->fill < hop) break;
            double meanSquare = 0;
            for (int j = 0; j < hop; ++j) meanSquare += static_cast<double>(newest[j]) * newest[j];
            processFrame(s);
            if (const int w = emit(s, destination, meanSquare / hop)) return w;
            std::memmove(s->frameIn.data(), s->frameIn.data() + hop,
                         static_cast<size_t>(s->g.window - hop) * sizeof(float));
            s->fill = 0;
        }
        if (got < kReadBlock) break;
    }
    return QV_SUCCESS;
}

void pitchTimeFree(PitchTimeState* state)
{
    if (!state) return;
    hfftFree(state->fft);
    resampleStateFree(state->pitch);
    delete state;
}

bool pitchTimeHops(int windowType, double pitchRatio, double timeFactor, int frameSize, int* analysisHop,
                   int* synthesisHop)
{
    Geometry g;
    int err = 0;
    if (!geometry(windowType, pitchRatio, timeFactor, frameSize, &g, &err)) return false;
    if (analysisHop) *analysisHop = g.analysisHop;
    if (synthesisHop) *synthesisHop = g.synthesisHop;
    return true;
}

int64_t pitchTimeOutputBound(int windowType, double pitchRatio, double timeFactor, int frameSize,
                             int64_t inputSamples)
{
    Geometry g;
    int err = 0;
    if (inputSamples < 0 || !geometry(windowType, pitchRatio, timeFactor, frameSize, &g, &err)) return 0;
    // Up to D - 1 samples may wait from before: every D completed gives I samples.
    const int64_t frames = (inputSamples + g.analysisHop - 1) / g.analysisHop;
    int64_t bound = frames * g.synthesisHop;
    // The pitch change's resampler turns them into 1 / ratio as many, plus what its
    // filter (about 10 x max(1, ratio) input samples wide) still held.
    if (pitchRatio != 1.0)
        bound = static_cast<int64_t>(std::ceil(bound / pitchRatio) +
                                     std::ceil((10.0 * std::max(1.0, pitchRatio) + 8.0) / pitchRatio)) +
                2;
    return bound;
}
