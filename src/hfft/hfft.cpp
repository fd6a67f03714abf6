// The FFT module over KissFFT's real transform. KissFFT's complex type stays inside
// this file; bins are copied across, which costs a pass next to the transform's
// size x log2(size) work and keeps the interface free of the library.

#include "hfft/hfft.h"

#include "audioTranslate/audioErrors.h"

#include <kiss_fftr.h>

#include <new>
#include <vector>

struct HfftState {
    int size = 0;
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg inverse = nullptr;
    std::vector<kiss_fft_cpx> bins;
};

int hfftNew(int size, HfftState** state)
{
    if (!state) return QV_NULL_POINTER;
    *state = nullptr;
    if (size < 2 || size > (1 << 20) || (size & (size - 1)) != 0) return QV_OUT_OF_RANGE;
    auto* s = new (std::nothrow) HfftState;
    if (!s) return QV_OUT_OF_MEMORY;
    s->size = size;
    s->forward = kiss_fftr_alloc(size, 0, nullptr, nullptr);
    s->inverse = kiss_fftr_alloc(size, 1, nullptr, nullptr);
    try {
        s->bins.resize(static_cast<size_t>(size / 2 + 1));
    } catch (const std::bad_alloc&) {
        s->bins.clear();
    }
    if (!s->forward || !s->inverse || s->bins.empty()) {
        hfftFree(s);
        return QV_OUT_OF_MEMORY;
    }
    *state = s;
    return QV_SUCCESS;
}

void hfftFree(HfftState* state)
{
    if (!state) return;
    kiss_fftr_free(state->forward);
    kiss_fftr_free(state->inverse);
    delete state;
}

int hfftSize(const HfftState* state) { return state ? state->size : 0; }

int hfftForward(HfftState* state, const float* time, HfftComplex* spectrum)
{
    if (!state || !time || !spectrum) return QV_NULL_POINTER;
    kiss_fftr(state->forward, time, state->bins.data());
    for (size_t k = 0; k < state->bins.size(); ++k) spectrum[k] = {state->bins[k].r, state->bins[k].i};
    return QV_SUCCESS;
}

int hfftInverse(HfftState* state, const HfftComplex* spectrum, float* time)
{
    if (!state || !spectrum || !time) return QV_NULL_POINTER;
    for (size_t k = 0; k < state->bins.size(); ++k) state->bins[k] = {spectrum[k].re, spectrum[k].im};
    kiss_fftri(state->inverse, state->bins.data(), time);
    const float scale = 1.0f / static_cast<float>(state->size);
    for (int i = 0; i < state->size; ++i) time[i] *= scale;
    return QV_SUCCESS;
}
