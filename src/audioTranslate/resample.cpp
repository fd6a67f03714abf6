// Kaiser-windowed sinc resampler. The filter is tabulated once per state at 120
// points per input sample (more when downsampling, so that the cutoff follows the
// lower rate); each output sample is the dot product of the input around its time
// with the table, interpolated linearly between table points. The rate ratio is held
// as a fraction of integers, so output times never drift; when the fraction has few
// distinct phases (every pair of common rates), the interpolated coefficients of each
// phase are computed once up front instead of for every output sample.

#include "audioTranslate/resample.h"

#include "audioTranslate/channelMix.h"
#include "audioTranslate/objectInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

constexpr int kTableUnits = 120;      // table points per input sample
constexpr double kKaiserBeta = 6.8;
constexpr int64_t kBlockFrames = 1024; // input ring refill and output block
constexpr int64_t kFixedDenominator = int64_t{1} << 24; // for rates that are not whole numbers
constexpr int64_t kMaxPhases = 4096;
constexpr int64_t kMaxBankFloats = int64_t{1} << 21;
constexpr double kFullScale = 2147483648.0;

typedef float Float4 __attribute__((vector_size(16)));

/// Zeroth-order modified Bessel function by its power series.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 25; ++k) {
        term *= (x / 2.0) / k;
        const double squared = term * term;
        sum += squared;
        if (squared < 1e-8 * sum) break;
    }
    return sum;
}

int32_t toSample(float value)
{
    const double scaled = std::nearbyint(static_cast<double>(value) * kFullScale);
    if (!(scaled > -kFullScale)) return INT32_MIN; // also NaN
    if (scaled >= kFullScale - 1.0) return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

bool rateOk(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate <= 768000.0; }

} // namespace

struct ResampleState {
    int channels = 0;
    float inputScale = 0; // gain / full scale
    int64_t num = 1, den = 1; // input samples per output sample = num / den
    int halfLength = 0;       // table points on one side of the centre
    int taps = 0;             // input samples per output sample, a multiple of 4
    int before = 0;           // of them, those before the output time's input sample
    std::vector<float> table; // halfLength + 2 points, the last a zero guard
    std::vector<float> bank;  // den x taps coefficients, or empty
    std::vector<float> scratch;

    // History, one plane per channel: hist[c * capacity + k] is input sample histBase + k.
    std::vector<float> hist;
    int64_t capacity = 0;
    int64_t histBase = 0;
    int64_t histEnd = 0; // absolute index one past the newest sample held
    int64_t realEnd = 0; // absolute index one past the newest real (not flush) sample
    int64_t anchor = 0;  // input sample at or before the next output time
    int64_t phase = 0;   // the output time's fraction above anchor, in 1/den
    bool flushing = false;

    // Working blocks of the AudioObject forms.
    int inChannels = 0, outChannels = 0;
    std::vector<int32_t> readBlock, mapped, outBlock, wideBlock;
};

namespace {

/// Fills `coefficients` (state->taps) for an output at `phase` / den above the anchor.
void coefficientsFor(const ResampleState* s, int64_t phase, float* coefficients)
{
    const double fraction = static_cast<double>(phase) / static_cast<double>(s->den);
    for (int k = 0; k < s->taps; ++k) {
        const double d = std::fabs((k - s->before) - fraction) * kTableUnits;
        float c = 0.0f;
        if (d <= s->halfLength) {
            const int i = static_cast<int>(d);
            const float f = static_cast<float>(d - i);
            c = s->table[i] + f * (s->table[i + 1] - s->table[i]);
        }
        coefficients[k] = c;
    }
}

int buildTable(ResampleState* s, double sourceRate, double destinationRate, double width,
               double cutoff)
{
    int phases = kTableUnits;
    const double widened = kTableUnits * sourceRate / destinationRate;
    if (widened > phases) phases = static_cast<int>(widened);
    int64_t length = static_cast<int64_t>(10.0 * phases * width) + 1;
    if (length % 2 == 0) ++length;
    s->halfLength = static_cast<int>((length - 1) / 2);
    if (s->halfLength < 1) return QV_OUT_OF_RANGE;
    s->table.assign(static_cast<size_t>(s->halfLength) + 2, 0.0f);

    const double i0Beta = besselI0(kKaiserBeta);
    std::vector<double> h(static_cast<size_t>(s->halfLength) + 1);
    for (int i = 0; i <= s->halfLength; ++i) {
        const double r = static_cast<double>(i) / s->halfLength;
        const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        h[i] = i == 0 ? window * cutoff
                      : window * phases * std::sin(i * cutoff * std::numbers::pi / phases) / (i * std::numbers::pi);
    }
    // Unity gain at 0 Hz for the branch that falls on whole input samples.
    double sum = h[0];
    for (int i = kTableUnits; i <= s->halfLength; i += kTableUnits) sum += 2.0 * h[i];
    for (int i = 0; i <= s->halfLength; ++i) s->table[i] = static_cast<float>(h[i] / sum);

    const int reach = s->halfLength / kTableUnits;
    s->taps = (2 * reach + 2 + 3) / 4 * 4;
    s->before = s->taps - (reach + 2);
    return QV_SUCCESS;
}

/// The rate ratio as a fraction num / den of input samples per output sample.
void chooseRatio(ResampleState* s, double sourceRate, double destinationRate)
{
    if (sourceRate == std::floor(sourceRate) && destinationRate == std::floor(destinationRate)) {
        const auto a = static_cast<int64_t>(sourceRate), b = static_cast<int64_t>(destinationRate);
        const int64_t g = std::gcd(a, b);
        s->num = a / g;
        s->den = b / g;
    } else {
        s->den = kFixedDenominator;
        s->num = std::max<int64_t>(1, std::llround(sourceRate / destinationRate * kFixedDenominator));
    }
}

/// Puts up to `frames` frames of `input` (or zeros when null) after the newest sample.
int64_t appendInput(ResampleState* s, const int32_t* input, int64_t frames)
{
    if (s->histEnd - s->histBase == s->capacity) {
        // Keep only what the next output still needs.
        const int64_t keepFrom = s->anchor - s->before;
        const int64_t keep = s->histEnd - keepFrom;
        for (int c = 0; c < s->channels; ++c) {
            float* plane = s->hist.data() + c * s->capacity;
            std::memmove(plane, plane + (keepFrom - s->histBase), static_cast<size_t>(keep) * sizeof(float));
        }
        s->histBase = keepFrom;
    }
    const int64_t n = std::min(frames, s->capacity - (s->histEnd - s->histBase));
    const int64_t at = s->histEnd - s->histBase;
    for (int c = 0; c < s->channels; ++c) {
        float* plane = s->hist.data() + c * s->capacity + at;
        if (!input) {
            std::fill(plane, plane + n, 0.0f);
            continue;
        }
        for (int64_t f = 0; f < n; ++f)
            plane[f] = static_cast<float>(input[f * s->channels + c]) * s->inputScale;
    }
    s->histEnd += n;
    return n;
}

/// Produces output frames while the history covers them and room remains; takes
/// input (or flush zeros) as needed. Returns the input frames taken.
int64_t run(ResampleState* s, const int32_t* input, int64_t inputFrames, int32_t* output,
            int64_t outputFrames, int64_t* produced)
{
    int64_t used = 0;
    int64_t made = 0;
    const int channels = s->channels;
    for (;;) {
        if (s->flushing && s->anchor >= s->realEnd) break; // every input sample centred once
        if (s->histEnd <= s->anchor + (s->taps - s->before - 1)) {
            if (s->flushing) {
                appendInput(s, nullptr, s->anchor + s->taps - s->histEnd);
                continue;
            }
            if (used == inputFrames) break;
            const int64_t n = appendInput(s, input + used * channels, inputFrames - used);
            used += n;
            s->realEnd += n;
            continue;
        }
        if (made == outputFrames) break;

        const float* coefficients;
        if (!s->bank.empty()) {
            coefficients = s->bank.data() + s->phase * s->taps;
        } else {
            coefficientsFor(s, s->phase, s->scratch.data());
            coefficients = s->scratch.data();
        }
        const int64_t offset = s->anchor - s->before - s->histBase;
        for (int c = 0; c < channels; ++c) {
            const float* x = s->hist.data() + c * s->capacity + offset;
            Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = 0; k < s->taps; k += 4) {
                Float4 h, v;
                std::memcpy(&h, coefficients + k, sizeof h);
                std::memcpy(&v, x + k, sizeof v);
                acc += h * v;
            }
            output[made * channels + c] = toSample(acc[0] + acc[1] + acc[2] + acc[3]);
        }
        ++made;
        s->phase += s->num;
        s->anchor += s->phase / s->den;
        s->phase %= s->den;
    }
    *produced = made;
    return used;
}

} // namespace

int resampleStateNew(double sourceRate, double destinationRate, int channels, double width,
                     double cutoff, double gain, ResampleState** state)
{
    if (!state) return QV_NULL_POINTER;
    *state = nullptr;
    if (!rateOk(sourceRate) || !rateOk(destinationRate) || channels < 1 || channels > 8 ||
        !(width > 0.0 && width <= 8.0) || !(cutoff > 0.0 && cutoff <= 1.0) || !std::isfinite(gain))
        return QV_OUT_OF_RANGE;
    auto* s = new (std::nothrow) ResampleState;
    if (!s) return QV_OUT_OF_MEMORY;
    try {
        s->channels = channels;
        s->inputScale = static_cast<float>(gain / kFullScale);
        chooseRatio(s, sourceRate, destinationRate);
        const int err = buildTable(s, sourceRate, destinationRate, width, cutoff);
        if (err) {
            delete s;
            return err;
        }
        s->scratch.assign(static_cast<size_t>(s->taps), 0.0f);
        if (s->den <= kMaxPhases && s->den * s->taps <= kMaxBankFloats) {
            s->bank.resize(static_cast<size_t>(s->den * s->taps));
            for (int64_t p = 0; p < s->den; ++p) coefficientsFor(s, p, s->bank.data() + p * s->taps);
        }
        s->capacity = kBlockFrames + s->taps;
        s->hist.assign(static_cast<size_t>(s->capacity * channels), 0.0f);
        // Silence before the first sample, so that the first output is centred on it.
        s->histBase = -s->before;
        s->histEnd = 0;
    } catch (const std::bad_alloc&) {
        delete s;
        return QV_OUT_OF_MEMORY;
    }
    *state = s;
    return QV_SUCCESS;
}

void resampleStateFree(ResampleState* state) { delete state; }

int64_t resampleOutputBound(const ResampleState* state, int64_t inputSamples)
{
    if (!state || inputSamples < 0) return 0;
    // Input still held plus the new frames, each output step taking num/den of them.
    const int64_t held = state->histEnd - state->anchor + state->taps;
    const int64_t frames = inputSamples / state->channels + held;
    const long double outputs = static_cast<long double>(frames) * state->den / state->num;
    return (static_cast<int64_t>(outputs) + 2) * state->channels;
}

int resampleProcess(ResampleState* state, const int32_t* input, int64_t inputCount,
                    int64_t* inputUsed, int32_t* output, int64_t outputCapacity,
                    int64_t* outputCount)
{
    if (inputUsed) *inputUsed = 0;
    if (outputCount) *outputCount = 0;
    if (!state || (!input && inputCount > 0) || (!output && outputCapacity > 0))
        return QV_NULL_POINTER;
    if (inputCount < 0 || inputCount % state->channels != 0 || state->flushing)
        return QV_CALLER_ERROR;
    int64_t made = 0;
    const int64_t used = run(state, input, inputCount / state->channels, output,
                             std::max<int64_t>(0, outputCapacity) / state->channels, &made);
    if (inputUsed) *inputUsed = used * state->channels;
    if (outputCount) *outputCount = made * state->channels;
    return QV_SUCCESS;
}

int resampleFlush(ResampleState* state, int32_t* output, int64_t outputCapacity, int64_t* outputCount)
{
    if (outputCount) *outputCount = 0;
    if (!state || (!output && outputCapacity > 0)) return QV_NULL_POINTER;
    state->flushing = true;
    int64_t made = 0;
    run(state, nullptr, 0, output, std::max<int64_t>(0, outputCapacity) / state->channels, &made);
    if (outputCount) *outputCount = made * state->channels;
    return QV_SUCCESS;
}

// ---- AudioObject forms ---------------------------------------------------------

namespace {

/// Channels filtered for a source/destination pair: 1 when one side is mono.
int filteredChannels(int inChannels, int outChannels)
{
    if (inChannels == outChannels && inChannels >= 1 && inChannels <= 8) return inChannels;
    if ((inChannels == 2 && outChannels == 1) || (inChannels == 1 && outChannels == 2)) return 1;
    return 0;
}

int prepareObjects(AudioObject* source, AudioObject* destination, double width, double cutoff,
                   double destinationRate, double gain, ResampleState** state)
{
    const int inChannels = source->format->channels, outChannels = destination->format->channels;
    const int channels = filteredChannels(inChannels, outChannels);
    if (channels == 0) return QV_CALLER_ERROR;
    int err = resampleStateNew(source->format->rate, destinationRate, channels, width, cutoff, gain, state);
    if (err) return err;
    ResampleState* s = *state;
    try {
        s->inChannels = inChannels;
        s->outChannels = outChannels;
        s->readBlock.resize(static_cast<size_t>(kBlockFrames * inChannels));
        s->mapped.resize(static_cast<size_t>(kBlockFrames * channels));
        s->outBlock.resize(static_cast<size_t>(kBlockFrames * channels));
        if (outChannels > channels) s->wideBlock.resize(static_cast<size_t>(kBlockFrames * outChannels));
    } catch (const std::bad_alloc&) {
        resampleStateFree(s);
        *state = nullptr;
        return QV_OUT_OF_MEMORY;
    }
    return QV_SUCCESS;
}

/// Writes `frames` frames of the state's output block, widened to the destination.
int writeOutput(ResampleState* s, AudioObject* destination, int64_t frames, int64_t* total)
{
    if (frames == 0) return QV_SUCCESS;
    const int32_t* data = s->outBlock.data();
    int64_t count = frames * s->channels;
    if (s->outChannels > s->channels) {
        for (int64_t f = 0; f < frames; ++f) s->wideBlock[2 * f] = s->wideBlock[2 * f + 1] = s->outBlock[f];
        data = s->wideBlock.data();
        count = frames * s->outChannels;
    }
    int64_t written = 0;
    const int err = AudioObjectWriteSamples(destination, data, count, &written);
    *total += written;
    if (err) return err;
    return written == count ? QV_SUCCESS : QV_FILE_ERROR;
}

/// Brings the source's frames to the filtered channel count.
void mapInput(ResampleState* s, int monoSource, int64_t frames)
{
    const int32_t* in = s->readBlock.data();
    int32_t* out = s->mapped.data();
    if (s->inChannels == s->channels) {
        std::copy(in, in + frames * s->channels, out);
        return;
    }
    stereoToMonoFrames(in, frames, monoSource, out);
}

void reportProgress(AudioObject* destination, AudioObject* source, int64_t from, int64_t to, int64_t total)
{
    AudioObject* owner = destination->progressCallback ? destination : source;
    if (!owner->progressCallback || total <= 0) return;
    for (int64_t i = (from + 999) / 1000 * 1000; i < to; i += 1000)
        owner->progressCallback(static_cast<float>(static_cast<double>(i) / static_cast<double>(total)), 0,
                                owner->progressContext);
}

/// The read-convert-write loop of both AudioObject forms.
int convertObjects(ResampleState* s, AudioObject* source, AudioObject* destination, int64_t frames,
                   bool flushAtEnd, int64_t* total)
{
    const int64_t wanted = frames >= 0 ? frames : AudioObjectGetFrameCount(source) - AudioObjectTellFrame(source);
    int64_t outFill = 0; // frames waiting in outBlock
    int64_t copied = 0;
    int result = QV_SUCCESS;
    while (frames < 0 || copied < wanted) {
        const int64_t want = frames < 0 ? kBlockFrames : std::min(kBlockFrames, wanted - copied);
        int64_t got = 0;
        const int err = AudioObjectReadSamples(source, s->readBlock.data(), want * s->inChannels, &got);
        if (err == QV_END_OF_FILE) {
            // MP3 lengths are estimates; a counted copy of any other source ending
            // early is reported once what was read is out.
            if (frames >= 0 && copied < wanted && source->fileType != kFileTypeMp3) result = QV_END_OF_FILE;
            break;
        }
        if (err) return err;
        const int64_t gotFrames = got / s->inChannels;
        mapInput(s, source->monoSource, gotFrames);
        int64_t offset = 0;
        while (offset < gotFrames) {
            int64_t made = 0;
            offset += run(s, s->mapped.data() + offset * s->channels, gotFrames - offset,
                          s->outBlock.data() + outFill * s->channels, kBlockFrames - outFill, &made);
            outFill += made;
            if (outFill == kBlockFrames) {
                if (const int w = writeOutput(s, destination, outFill, total)) return w;
                outFill = 0;
            }
        }
        reportProgress(destination, source, copied * s->inChannels, (copied + gotFrames) * s->inChannels,
                       wanted * s->inChannels);
        copied += gotFrames;
        if (destination->cancel || source->cancel || gotFrames < want) break;
    }
    if (flushAtEnd) {
        s->flushing = true;
        for (;;) {
            int64_t made = 0;
            run(s, nullptr, 0, s->outBlock.data() + outFill * s->channels, kBlockFrames - outFill, &made);
            outFill += made;
            if (outFill < kBlockFrames) break;
            if (const int w = writeOutput(s, destination, outFill, total)) return w;
            outFill = 0;
        }
    }
    const int w = writeOutput(s, destination, outFill, total);
    return w ? w : result;
}

} // namespace

int resample(AudioObject* source, AudioObject* destination, double width, double cutoff,
             double destinationRate, double gain, int64_t* outCount, int64_t frames)
{
    if (outCount) *outCount = 0;
    if (!source || !destination) return QV_NULL_POINTER;
    if (!isStreamKind(source) || !isWritableKind(destination)) return QV_CALLER_ERROR;
    ResampleState* state = nullptr;
    int err = prepareObjects(source, destination, width, cutoff, destinationRate, gain, &state);
    if (err) return err;
    int64_t total = 0;
    err = convertObjects(state, source, destination, frames, true, &total);
    resampleStateFree(state);
    if (outCount) *outCount = total;
    return err;
}

int resampleStream(AudioObject* source, AudioObject* destination, double width, double cutoff,
                   double destinationRate, double gain, ResampleState** state, int64_t* outCount)
{
    if (outCount) *outCount = 0;
    if (!source || !destination || !state) return QV_NULL_POINTER;
    if (!isStreamKind(source) || !isWritableKind(destination)) return QV_CALLER_ERROR;
    if (!*state) {
        const int err = prepareObjects(source, destination, width, cutoff, destinationRate, gain, state);
        if (err) return err;
    }
    ResampleState* s = *state;
    if (s->inChannels != source->format->channels || s->outChannels != destination->format->channels ||
        s->readBlock.empty())
        return QV_CALLER_ERROR;
    int64_t total = 0;
    const int err = convertObjects(s, source, destination, -1, false, &total);
    if (outCount) *outCount = total;
    return err;
}
