// AudioObjectMixBuf: unequal inputs leave leftovers that line up with the next call,
// clipping is counted, and malformed calls are refused.

#include "support/dspTestSupport.h"
#include "qvdsp/mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace dsptest;

namespace {

struct List {
    qvList* list = qvListNew();
    ~List() { qvListFree(list); }
    void add(AudioObject* object) { qvListPush(list, object); }
};

/// A ramp whose values tell the input and the sample index apart.
std::vector<int32_t> ramp(int base, int64_t count)
{
    std::vector<int32_t> out(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = (base + static_cast<int32_t>(i)) << 8;
    return out;
}

} // namespace

TEST(MixBuf, KeepsTheLongerInputsRestForTheNextCall)
{
    std::vector<int32_t> a1 = ramp(0, 1000), b1 = ramp(100000, 600);
    std::vector<int32_t> a2 = ramp(1000, 100), b2 = ramp(100600, 500);
    Object out = writer(8000, 1);
    MixState* state = nullptr;
    {
        Object a = reader(a1, 8000, 1), b = reader(b1, 8000, 1);
        List inputs;
        inputs.add(a.get());
        inputs.add(b.get());
        ASSERT_EQ(AudioObjectMixBuf(inputs.list, out.get(), 1.0f, nullptr, nullptr, &state, 0), 0);
        EXPECT_EQ(state->lastWritten, 600);
        ASSERT_EQ(state->leftovers[0].size(), 400u);
        EXPECT_TRUE(state->leftovers[1].empty());
    }
    {
        Object a = reader(a2, 8000, 1), b = reader(b2, 8000, 1);
        List inputs;
        inputs.add(a.get());
        inputs.add(b.get());
        ASSERT_EQ(AudioObjectMixBuf(inputs.list, out.get(), 1.0f, nullptr, nullptr, &state, 1), 0);
        EXPECT_EQ(state->lastWritten, 500);
    }
    MixStateFree(state);

    // Sample i of the whole output is a's sample i plus b's sample i: the leftover
    // kept the two inputs aligned across the calls.
    const std::vector<int32_t> mixed = contents(out.get());
    ASSERT_EQ(mixed.size(), 1100u);
    for (int64_t i = 0; i < 1100; ++i) {
        const double sum = static_cast<double>((static_cast<int32_t>(i) << 8) + ((100000 + static_cast<int32_t>(i)) << 8));
        // x 2^-31 and back x (2^31 - 1): off by less than one part in 2^31.
        ASSERT_NEAR(mixed[static_cast<size_t>(i)], sum, 1.0) << i;
    }
}

TEST(MixBuf, ClipsFullScaleSumsAndCountsThem)
{
    std::vector<int32_t> loud(500, 1610612736); // 0.75 of full scale
    std::vector<int32_t> quiet(500, -1073741824);
    Object a = reader(loud, 8000, 1), b = reader(loud, 8000, 1), c = reader(quiet, 8000, 1);
    Object out = writer(8000, 1);
    MixState* state = nullptr;
    List inputs;
    inputs.add(a.get());
    inputs.add(b.get());
    float peak = 0;
    int64_t clipped = 0;
    ASSERT_EQ(AudioObjectMixBuf(inputs.list, out.get(), 1.0f, &peak, &clipped, &state, 0), 0);
    EXPECT_EQ(clipped, 500);
    EXPECT_EQ(peak, 1.0f);
    EXPECT_EQ(contents(out.get()), std::vector<int32_t>(500, 2147483647));
    MixStateFree(state);

    // With a gain of -1 and an input pulling back below full scale nothing clips.
    Object a2 = reader(loud, 8000, 1), c2 = reader(quiet, 8000, 1), out2 = writer(8000, 1);
    List two;
    two.add(a2.get());
    two.add(c2.get());
    state = nullptr;
    ASSERT_EQ(AudioObjectMixBuf(two.list, out2.get(), -1.0f, &peak, &clipped, &state, 0), 0);
    MixStateFree(state);
    EXPECT_EQ(clipped, 0);
    EXPECT_FLOAT_EQ(peak, 0.25f);
    EXPECT_NEAR(contents(out2.get())[0], -0.25 * 2147483647.0, 1.0);
}

TEST(MixBuf, CountsClipsAndPeakOverWholeGroupsAndTheTail)
{
    // Sums are clipped four at a time with one tail: a ramp through both rails, of a
    // length that leaves a tail, must give the counts and peak worked out one by one.
    std::vector<int32_t> ramp, same;
    for (int i = 0; i < 503; ++i) ramp.push_back(static_cast<int32_t>((i - 251) * 8'000'000));
    same = ramp;
    int64_t expectedClips = 0;
    double expectedPeak = 0;
    for (int32_t v : ramp) {
        const double sum = 2.0 * v / 2147483648.0 * 0.75;
        expectedClips += std::fabs(sum) > 1.0;
        expectedPeak = std::max(expectedPeak, std::min(1.0, std::fabs(sum)));
    }
    ASSERT_GT(expectedClips, 0);
    Object a = reader(ramp, 8000, 1), b = reader(same, 8000, 1), out = writer(8000, 1);
    List inputs;
    inputs.add(a.get());
    inputs.add(b.get());
    MixState* state = nullptr;
    float peak = 0;
    int64_t clipped = 0;
    ASSERT_EQ(AudioObjectMixBuf(inputs.list, out.get(), 0.75f, &peak, &clipped, &state, 0), 0);
    MixStateFree(state);
    EXPECT_EQ(clipped, expectedClips);
    EXPECT_EQ(peak, static_cast<float>(expectedPeak));
    const std::vector<int32_t> mixed = contents(out.get());
    ASSERT_EQ(mixed.size(), ramp.size());
    EXPECT_EQ(mixed.front(), -2147483647);
    EXPECT_EQ(mixed.back(), 2147483647);
}

TEST(MixBuf, RefusesMalformedCalls)
{
    std::vector<int32_t> samples(100, 0);
    Object mono = reader(samples, 8000, 1), other = reader(samples, 11025, 1), out = writer(8000, 1);
    MixState* state = nullptr;
    List empty, unequal, one, two;
    unequal.add(mono.get());
    unequal.add(other.get());
    one.add(mono.get());
    EXPECT_EQ(AudioObjectMixBuf(empty.list, out.get(), 1.0f, nullptr, nullptr, &state, 0), QV_CALLER_ERROR);
    EXPECT_EQ(AudioObjectMixBuf(one.list, nullptr, 1.0f, nullptr, nullptr, &state, 0), QV_CALLER_ERROR);
    EXPECT_EQ(AudioObjectMixBuf(one.list, out.get(), 1.5f, nullptr, nullptr, &state, 0), QV_CALLER_ERROR);
    EXPECT_EQ(AudioObjectMixBuf(unequal.list, out.get(), 1.0f, nullptr, nullptr, &state, 0), QV_CALLER_ERROR);
    EXPECT_EQ(state, nullptr);

    // A state made for one input refuses two.
    ASSERT_EQ(AudioObjectMixBuf(one.list, out.get(), 1.0f, nullptr, nullptr, &state, 0), 0);
    two.add(mono.get());
    two.add(mono.get());
    EXPECT_EQ(AudioObjectMixBuf(two.list, out.get(), 1.0f, nullptr, nullptr, &state, 0), QV_CALLER_ERROR);
    MixStateFree(state);
    EXPECT_EQ(AudioObjectMixBuf(empty.list, out.get(), 1.0f, nullptr, nullptr, &state, 1), 0); // flush only
}
