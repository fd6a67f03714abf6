// The FFT backend over FFTW's single-precision real transforms, which use the
// processor's vector units (several times KissFFT's speed at the time scaler's
// sizes). Plans are made with FFTW_ESTIMATE, so that the same input always gives the
// same output, and run on the backend's own aligned buffers: the caller's arrays
// need no particular alignment.

#include "hfft/hfftBackend.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace {
// FFTW's planner is not reentrant; running a plan is.
std::mutex planner;
} // namespace

struct HfftBackend {
    int size = 0;
    float* real = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

static_assert(sizeof(HfftComplex) == sizeof(fftwf_complex), "bins are copied as they are");

HfftBackend* hfftBackendNew(int size)
{
    auto* b = new (std::nothrow) HfftBackend;
    if (!b) return nullptr;
    b->size = size;
    const std::lock_guard<std::mutex> lock(planner);
    b->real = fftwf_alloc_real(static_cast<size_t>(size));
    b->bins = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
    if (b->real && b->bins) {
        b->forward = fftwf_plan_dft_r2c_1d(size, b->real, b->bins, FFTW_ESTIMATE);
        b->inverse = fftwf_plan_dft_c2r_1d(size, b->bins, b->real, FFTW_ESTIMATE);
    }
    if (!b->forward || !b->inverse) {
        fftwf_destroy_plan(b->forward);
        fftwf_destroy_plan(b->inverse);
        fftwf_free(b->real);
        fftwf_free(b->bins);
        delete b;
        return nullptr;
    }
    return b;
}

void hfftBackendFree(HfftBackend* backend)
{
    if (!backend) return;
    {
        const std::lock_guard<std::mutex> lock(planner);
        fftwf_destroy_plan(backend->forward);
        fftwf_destroy_plan(backend->inverse);
    }
    fftwf_free(backend->real);
    fftwf_free(backend->bins);
    delete backend;
}

void hfftBackendForward(HfftBackend* backend, const float* time, HfftComplex* spectrum)
{
    std::memcpy(backend->real, time, static_cast<size_t>(backend->size) * sizeof(float));
    fftwf_execute(backend->forward);
    std::memcpy(spectrum, backend->bins, static_cast<size_t>(backend->size / 2 + 1) * sizeof(fftwf_complex));
}

void hfftBackendInverse(HfftBackend* backend, const HfftComplex* spectrum, float* time)
{
    // The complex-to-real transform overwrites its input: it works on the copy.
    std::memcpy(backend->bins, spectrum, static_cast<size_t>(backend->size / 2 + 1) * sizeof(fftwf_complex));
    fftwf_execute(backend->inverse);
    std::memcpy(time, backend->real, static_cast<size_t>(backend->size) * sizeof(float));
}
