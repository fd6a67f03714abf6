// The FFT module: bin placement and scale, and the round trip, for the sizes the
// time scaler uses and the extremes.

#include "hfft/hfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(Hfft, CosineLandsOnItsBinWithHalfTheSizeAsMagnitude)
{
    // Both sizes put the tone at bin size / 8. For 16: bin 2, DC 0.25 × 16 = 4, magnitude 0.5 × 16
    // / 2 = 4, tolerance 1e-5 × 16 = 0.00016. For 2048: bin 256, DC and magnitude 512, tolerance
    // about 0.02.
    for (int size : {2048, 16}) {
        SCOPED_TRACE(size);
        HfftState* fft = nullptr;
        ASSERT_EQ(hfftNew(size, &fft), 0);
        const int bin = size / 8;
        std::vector<float> x(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) x[i] = 0.25f + 0.5f * std::cos(2 * std::numbers::pi * bin * i / size + 0.3);
        std::vector<HfftComplex> s(static_cast<size_t>(size / 2 + 1));
        ASSERT_EQ(hfftForward(fft, x.data(), s.data()), 0);
        // Single-precision sums of `size` terms: errors near 1e-6 x size.
        const float tolerance = 1e-5f * size;
        EXPECT_NEAR(s[0].re, 0.25f * size, tolerance);
        EXPECT_NEAR(std::hypot(s[bin].re, s[bin].im), 0.5f * size / 2, tolerance);
        // The phase matches the cosine's 0.3 rad offset, as an unnormalised forward sum with the
        // negative exponent gives.
        EXPECT_NEAR(std::atan2(s[bin].im, s[bin].re), 0.3, 1e-4);
        for (int k = 1; k <= size / 2; ++k) {
            if (k == bin) continue;
            EXPECT_NEAR(std::hypot(s[k].re, s[k].im), 0.0f, tolerance);
        }
        hfftFree(fft);
    }
}

TEST(Hfft, InverseUndoesForward)
{
    HfftState* fft = nullptr;
    ASSERT_EQ(hfftNew(1024, &fft), 0);
    EXPECT_EQ(hfftSize(fft), 1024);
    std::vector<float> x(1024), back(1024);
    // A linear congruential sequence seeded with 7; the state read as signed and divided by 2^31
    // lies in [-1, 1).
    uint32_t r = 7;
    for (float& v : x) {
        r = r * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(r)) / 2147483648.0f;
    }
    std::vector<HfftComplex> s(513);
    ASSERT_EQ(hfftForward(fft, x.data(), s.data()), 0);
    ASSERT_EQ(hfftInverse(fft, s.data(), back.data()), 0);
    // The forward result is unscaled (DC came out as size times the mean above), so this match
    // means the inverse divides by size.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(back[i], x[i], 1e-5f);
    hfftFree(fft);
}

TEST(Hfft, RefusesSizesThatAreNotPowersOfTwo)
{
    HfftState* fft = nullptr;
    // 1 and 1 << 21 are powers of two, yet they are refused as well, with the same code 15.
    for (int size : {0, 1, 3, 1000, 1 << 21}) EXPECT_EQ(hfftNew(size, &fft), 15) << size;
    EXPECT_EQ(fft, nullptr);
    // A null state gives code 14, and hfftFree accepts null.
    EXPECT_EQ(hfftForward(nullptr, nullptr, nullptr), 14);
    hfftFree(nullptr);
}

} // namespace
