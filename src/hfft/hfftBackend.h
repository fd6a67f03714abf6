#pragma once
// What a transform library provides under the FFT module: hfft.cpp checks the
// arguments and sizes, a backend (hfftKiss.cpp or hfftFftw.cpp, chosen at configure
// time) does the work. Internal to hfft.

#include "hfft/hfft.h"

struct HfftBackend;

/// Plans both transforms of `size` points (a checked power of two); null when memory
/// is exhausted.
HfftBackend* hfftBackendNew(int size);
void hfftBackendFree(HfftBackend* backend);
/// Unscaled forward transform of `size` samples into size / 2 + 1 bins.
void hfftBackendForward(HfftBackend* backend, const float* time, HfftComplex* spectrum);
/// Unscaled inverse transform (size times the input's inverse).
void hfftBackendInverse(HfftBackend* backend, const HfftComplex* spectrum, float* time);
