// The FFT backend over KissFFT's real transform. KissFFT's complex type stays inside
// this file; bins are copied across, which costs a pass next to the transform's
// size x log2(size) work and keeps the interface free of the library.

#include "hfft/hfftBackend.h"

#include <kiss_fftr.h>

#include <new>
#include <vector>

struct HfftBackend {
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg inverse = nullptr;
    std::vector<kiss_fft_cpx> bins;
};

HfftBackend* hfftBackendNew(int size)
{
    auto* b = new (std::nothrow) HfftBackend;
    if (!b) return nullptr;
    b->forward = kiss_fftr_alloc(size, 0, nullptr, nullptr);
    b->inverse = kiss_fftr_alloc(size, 1, nullptr, nullptr);
    try {
        b->bins.resize(static_cast<size_t>(size / 2 + 1));
    } catch (const std::bad_alloc&) {
        b->bins.clear();
    }
    if (!b->forward || !b->inverse || b->bins.empty()) {
        hfftBackendFree(b);
        return nullptr;
    }
    return b;
}

void hfftBackendFree(HfftBackend* backend)
{
    if (!backend) return;
    kiss_fftr_free(backend->forward);
    kiss_fftr_free(backend->inverse);
    delete backend;
}

void hfftBackendForward(HfftBackend* backend, const float* time, HfftComplex* spectrum)
{
    kiss_fftr(backend->forward, time, backend->bins.data());
    for (size_t k = 0; k < backend->bins.size(); ++k) spectrum[k] = {backend->bins[k].r, backend->bins[k].i};
}

void hfftBackendInverse(HfftBackend* backend, const HfftComplex* spectrum, float* time)
{
    for (size_t k = 0; k < backend->bins.size(); ++k) backend->bins[k] = {spectrum[k].re, spectrum[k].im};
    kiss_fftri(backend->inverse, backend->bins.data(), time);
}
