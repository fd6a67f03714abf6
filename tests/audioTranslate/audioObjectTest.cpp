/*
 * Exercises the audio object library through its C interface: error texts, format setting,
 * in-memory readers and writers, copies between objects, and conversion of samples to device
 * bytes. Memory readers and writers take the place of files, so each copy is checked by reading
 * the writer's buffer back through a fresh reader; memoryFrom, memorySink and contents build that
 * loop. A progress callback gets its own context pointer and may set the destination's cancel
 * flag, which the copy honours at its next block. Samples are 32-bit with the 16-bit value in the
 * upper half, as signal16 makes them.
 */
#include "audioTestUtil.h"
#include "audioTranslate/sndxioApi.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace audiotest;

namespace {

// Builds a signed format with a sample size of 2 bytes; the size cases below show sampleSize
// holding this field.
SoundFormat pcm16(int channels, float rate = 22050.0f) { return SoundFormat{rate, 2, kStyleSigned, channels}; }

struct MemoryPair {
    AudioObject* reader;
    AudioObject* writer;
};

} // namespace

// Both -1 and 46 read as "Success", so a code outside the table cannot be told from zero by its
// text alone.
TEST(AudioErrors, TextsAndUnknownCodes)
{
    EXPECT_STREQ(AudioObjectErrorText(0), "Success");
    EXPECT_STREQ(AudioObjectErrorText(12), "End of file");
    EXPECT_STREQ(AudioObjectErrorText(13), "Dropped samples");
    EXPECT_STREQ(AudioObjectErrorText(45), "Input file too big");
    EXPECT_STREQ(AudioObjectErrorText(-1), "Success");
    EXPECT_STREQ(AudioObjectErrorText(46), "Success");
    EXPECT_STRNE(AudioObjectErrorText(41), "Success"); // an unused code never reads as success
}

TEST(SoundFormat, SetKeepsOnlyAllowedValues)
{
    // Each case feeds a size, style and channel count and expects each field kept or replaced by
    // -1, for example size 5, style 1 and 3 channels all becoming -1 while size 1 with 4 channels
    // is kept.
    struct Case {
        int size, style, channels;
        int16_t wantSize;
        int wantStyle, wantChannels;
    } cases[] = {
        {2, 2, 1, 2, 2, 1},   {3, 2, 2, 3, 2, 2},   {5, 2, 2, -1, 2, 2},
        {2, 1, 2, 2, -1, 2},  {2, 2, 3, 2, 2, -1},  {1, 3, 4, 1, -1, 4},
    };
    // A rejected field never fails the call: every case still expects 0, so callers must check the
    // fields themselves.
    for (const Case& c : cases) {
        SoundFormat f;
        ASSERT_EQ(SoundFormatSet(&f, 8000.0f, c.size, c.style, c.channels), 0);
        EXPECT_EQ(f.sampleSize, c.wantSize);
        EXPECT_EQ(f.style, c.wantStyle);
        EXPECT_EQ(f.channels, c.wantChannels);
    }
    // A null format gives 4, the same code a memory writer reports below for a null format or a
    // negative frame count.
    EXPECT_EQ(SoundFormatSet(nullptr, 1, 1, 1, 1), 4);
    SoundFormat a = pcm16(2), b = pcm16(2);
    EXPECT_TRUE(SoundFormatEqual(&a, &b));
    b.rate = 44100.0f;
    EXPECT_FALSE(SoundFormatEqual(&a, &b));
}

TEST(MemoryObject, ConstructionRules)
{
    const SoundFormat f = pcm16(2);
    // With no buffer and zero frames the reader still succeeds, holding a buffer of capacity 1024
    // but no samples.
    AudioObject* empty = AudioObjectNewMemoryReader(&f, nullptr, 0);
    ASSERT_EQ(AudioObjectGetError(empty), 0);
    EXPECT_EQ(empty->bufferCapacity, 1024);
    EXPECT_EQ(AudioObjectGetSampleCount(empty), 0);
    AudioObjectFree(empty);

    int16_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Given the caller's buffer and 4 stereo frames, the reader counts 8 samples and returns that
    // same pointer as its buffer.
    AudioObject* reader = AudioObjectNewMemoryReader(&f, data, 4);
    EXPECT_EQ(AudioObjectGetSampleCount(reader), 8);
    EXPECT_EQ(AudioObjectGetBuffer(reader), data);
    int32_t s;
    // A stored 16-bit value comes back in the upper half of the sample, so 1 reads as 1 << 16.
    ASSERT_EQ(AudioObjectReadSample(reader, &s), 0);
    EXPECT_EQ(s, 1 << 16);
    AudioObjectFree(reader); // the caller's buffer is not freed

    AudioObject* bad = AudioObjectNewMemoryWriter(nullptr, nullptr, 1);
    EXPECT_EQ(AudioObjectGetError(bad), 4);
    AudioObjectFree(bad);
    AudioObject* negative = AudioObjectNewMemoryWriter(&f, nullptr, -1);
    EXPECT_EQ(AudioObjectGetError(negative), 4);
    AudioObjectFree(negative);
}

TEST(MemoryObject, WritesOverwriteInsideAndGrowOwnedBuffers)
{
    const SoundFormat f = pcm16(1);
    // This writer owns its 4-frame buffer, which grows to take 10 samples; seeking to frame 0 and
    // writing 4 then overwrites, so the count stays 10 rather than 14.
    AudioObject* w = AudioObjectNewMemoryWriter(&f, nullptr, 4);
    const std::vector<int32_t> ten = signal16(10);
    int64_t written = 0;
    ASSERT_EQ(AudioObjectWriteSamples(w, ten.data(), 10, &written), 0);
    EXPECT_EQ(written, 10);
    ASSERT_EQ(AudioObjectSeekFrame(w, 0), 0);
    ASSERT_EQ(AudioObjectWriteSamples(w, ten.data(), 4, &written), 0);
    EXPECT_EQ(AudioObjectGetSampleCount(w), 10);
    AudioObjectFree(w);

    int16_t fixed[4];
    AudioObject* small = AudioObjectNewMemoryWriter(&f, fixed, 4);
    EXPECT_NE(AudioObjectWriteSamples(small, ten.data(), 10, &written), 0);
    EXPECT_EQ(written, 0); // a caller's buffer never grows and takes nothing
    AudioObjectFree(small);
}

TEST(MemoryObject, SeekBoundsAndTell)
{
    const SoundFormat f = pcm16(2);
    AudioObject* r = AudioObjectNewMemoryReader(&f, nullptr, 100);
    EXPECT_EQ(AudioObjectSeekFrame(r, 100), 0); // one past the last frame is the end
    EXPECT_EQ(AudioObjectTellFrame(r), 100);
    // Seeking past the end returns 1 and leaves that code as the object's error, which
    // AudioObjectGetError then reports.
    EXPECT_EQ(AudioObjectSeekFrame(r, 101), 1);
    EXPECT_EQ(AudioObjectGetError(r), 1);
    // A time a hair beyond 50 frames' worth at 22050 Hz lands on frame 50; a NaN time is refused
    // with 1.
    EXPECT_EQ(AudioObjectSeekTime(r, 50.0 / 22050.0 + 1e-9), 0);
    EXPECT_EQ(AudioObjectTellFrame(r), 50);
    EXPECT_EQ(AudioObjectSeekTime(r, std::nan("")), 1);
    // The duration is the frame count over the rate: 100 / 22050 seconds.
    EXPECT_NEAR(AudioObjectGetDuration(r), 100.0 / 22050.0, 1e-12);
    AudioObjectFree(r);
}

TEST(MemoryObject, CloneSharesTheBuffer)
{
    const SoundFormat f = pcm16(1);
    AudioObject* r = AudioObjectNewMemoryReader(&f, nullptr, 10);
    AudioObject* clone = nullptr;
    // The clone reports the same buffer and frame count, and is freed before the reader it shares
    // that buffer with.
    ASSERT_EQ(AudioObjectCloneMemory(r, &clone), 0);
    EXPECT_EQ(AudioObjectGetBuffer(clone), AudioObjectGetBuffer(r));
    EXPECT_EQ(AudioObjectGetFrameCount(clone), 10);
    AudioObjectFree(clone);
    AudioObjectFree(r);
}

TEST(Settings, NullObjectsAndClamps)
{
    // Setters given a null object return 14, except the user-value setter, which returns 1.
    EXPECT_EQ(AudioObjectSetChannelCopy(1, nullptr), 14);
    EXPECT_EQ(AudioObjectSetStopAtEnd(nullptr, true), 14);
    EXPECT_EQ(AudioObjectSetUserValue(nullptr, 1), 1);
    const SoundFormat f = pcm16(1);
    AudioObject* o = AudioObjectNewMemoryWriter(&f, nullptr, 1);
    // A channel-copy choice of 7 is out of range and is stored as 0; setting file type 2 on a
    // memory writer returns 32.
    AudioObjectSetChannelCopy(7, o);
    EXPECT_EQ(o->channelCopy, 0);
    EXPECT_EQ(AudioObjectSetFileType(o, 2), 32);
    AudioObjectFree(o);
}

namespace {

// Makes a reader with an empty buffer of the right frame count, then fills that buffer through a
// writer sharing it; freeing the writer leaves the filled buffer with the reader. The sample count
// must divide by the channel count, since frames are size / channels.
AudioObject* memoryFrom(const std::vector<int32_t>& samples, int channels, float rate = 22050.0f)
{
    const SoundFormat f = pcm16(channels, rate);
    AudioObject* r = AudioObjectNewMemoryReader(&f, nullptr, static_cast<int64_t>(samples.size()) / channels);
    AudioObject* w = AudioObjectNewMemoryWriter(&f, AudioObjectGetBuffer(r), static_cast<int64_t>(samples.size()) / channels);
    AudioObjectWriteSamples(w, samples.data(), static_cast<int64_t>(samples.size()), nullptr);
    AudioObjectFree(w);
    return r;
}

// A writer with an owned buffer that starts empty and grows as copies write into it.
AudioObject* memorySink(int channels, float rate = 22050.0f)
{
    const SoundFormat f = pcm16(channels, rate);
    return AudioObjectNewMemoryWriter(&f, nullptr, 0);
}

// Opens a new reader over the writer's buffer, format and frame count, so the writer's own
// position is not moved.
std::vector<int32_t> contents(AudioObject* writer)
{
    const SoundFormat* f = AudioObjectGetFormat(writer);
    AudioObject* r = AudioObjectNewMemoryReader(f, AudioObjectGetBuffer(writer), AudioObjectGetFrameCount(writer));
    std::vector<int32_t> all = readAll(r);
    AudioObjectFree(r);
    return all;
}

// Records every fraction reported; when cancelAfter is set, it raises that object's cancel flag
// once cancelAt fractions have arrived.
struct Progress {
    std::vector<float> fractions;
    AudioObject* cancelAfter = nullptr;
    size_t cancelAt = 0;
    static void callback(float fraction, int, void* context)
    {
        auto* self = static_cast<Progress*>(context);
        self->fractions.push_back(fraction);
        if (self->cancelAfter && self->fractions.size() == self->cancelAt) self->cancelAfter->cancel = true;
    }
};

} // namespace

TEST(Copy, WholeAndRangeWithProgressAndCancel)
{
    const std::vector<int32_t> samples = signal16(10000);
    AudioObject* src = memoryFrom(samples, 1);
    AudioObject* dst = memorySink(1);
    Progress progress;
    AudioObjectSetProgressCallback(dst, Progress::callback, &progress);
    ASSERT_EQ(AudioObjectCopy(src, dst), 0);
    EXPECT_TRUE(dst->done);
    EXPECT_EQ(contents(dst), samples);
    ASSERT_EQ(progress.fractions.size(), 10u); // samples 0, 1000, ..., 9000
    EXPECT_FLOAT_EQ(progress.fractions[3], 0.3f);

    // The end index is inclusive: 10 to 19 copies ten samples, and the destination then reads as
    // just these ten, not the earlier copy with them appended.
    ASSERT_EQ(AudioObjectCopyRange(src, dst, 10, 19), 0);
    EXPECT_EQ(contents(dst), std::vector<int32_t>(samples.begin() + 10, samples.begin() + 20));

    progress.fractions.clear();
    progress.cancelAfter = dst;
    progress.cancelAt = 1;
    // Cancelling from the first progress call still returns 0 and sets done; only the sample count
    // shows the copy stopped early.
    ASSERT_EQ(AudioObjectCopy(src, dst), 0);
    EXPECT_LT(AudioObjectGetSampleCount(dst), 10000); // ended at the next block
    EXPECT_TRUE(dst->done);
    AudioObjectFree(src);
    AudioObjectFree(dst);
}

TEST(Copy, RefusalsAndRateChange)
{
    AudioObject* src = memoryFrom(signal16(100), 1);
    AudioObject* ra = memorySink(1);
    // Marks the sink as an RA file, a destination the copy refuses with 9.
    ra->fileType = kFileTypeRa;
    src->position = 7;
    EXPECT_EQ(AudioObjectCopy(src, ra), 9);
    EXPECT_EQ(src->position, 7); // refused before anything was read
    AudioObject* other = memorySink(2, 44100.0f);
    // 100 mono frames at 22050 Hz become 200 stereo frames at 44100 Hz.
    EXPECT_EQ(AudioObjectCopy(src, other), 0);
    // 200 stereo frames hold 400 samples.
    EXPECT_EQ(AudioObjectGetSampleCount(other), 400);
    EXPECT_TRUE(other->done);
    for (AudioObject* o : {src, ra, other}) AudioObjectFree(o);
}

TEST(Copy, ChannelConversions)
{
    // Frames (L, R): the mono result is chosen by monoSource.
    const std::vector<int32_t> stereo = {1000 << 16, 3000 << 16, -2 << 16, -5 << 16};
    struct Case {
        int monoSource;
        std::vector<int32_t> want;
    } cases[] = {
        {0, {2000 << 16, -4 << 16}}, // average of the upper halves, arithmetic shift
        {1, {1000 << 16, -2 << 16}},
        {2, {3000 << 16, -5 << 16}},
    };
    // Traced for case 0: (1000 + 3000) / 2 gives 2000, and (-2 + -5) / 2 gives -4, because the
    // shift rounds towards minus infinity. Each mono result is then spread back to both channels
    // of a stereo writer.
    for (const Case& c : cases) {
        AudioObject* src = memoryFrom(stereo, 2);
        AudioObjectSetMonoSource(src, c.monoSource);
        AudioObject* mono = memorySink(1);
        ASSERT_EQ(AudioObjectCopy(src, mono), 0);
        EXPECT_EQ(contents(mono), c.want) << "monoSource " << c.monoSource;
        AudioObject* back = memorySink(2);
        AudioObject* monoReader = memoryFrom(contents(mono), 1);
        ASSERT_EQ(AudioObjectMonoToStereo(monoReader, back), 0);
        EXPECT_EQ(contents(back), (std::vector<int32_t>{c.want[0], c.want[0], c.want[1], c.want[1]}));
        for (AudioObject* o : {src, mono, back, monoReader}) AudioObjectFree(o);
    }
}

TEST(Copy, SplitAndJoinRoundTrip)
{
    const std::vector<int32_t> stereo = signal16(9000);
    AudioObject* src = memoryFrom(stereo, 2);
    AudioObject* left = memorySink(1);
    AudioObject* right = memorySink(1);
    ASSERT_EQ(AudioObjectSplitStereo(src, left, right), 0);
    // 9000 interleaved samples make 4500 frames; frame f's left goes to left[f] and its right to
    // right[f], so index 1 holds stereo samples 2 and 3.
    ASSERT_EQ(AudioObjectGetSampleCount(left), 4500);
    EXPECT_EQ(contents(left)[1], stereo[2]);
    EXPECT_EQ(contents(right)[1], stereo[3]);

    AudioObject* l = memoryFrom(contents(left), 1);
    AudioObject* r = memoryFrom(contents(right), 1);
    AudioObject* joined = memorySink(2);
    ASSERT_EQ(AudioObjectJoinStereo(l, r, joined), 0);
    EXPECT_EQ(contents(joined), stereo);

    // Joining 4500 left frames with only 10 right frames is refused with 9.
    AudioObject* shortRight = memoryFrom(std::vector<int32_t>(10), 1);
    EXPECT_EQ(AudioObjectJoinStereo(l, shortRight, joined), 9);
    for (AudioObject* o : {src, left, right, l, r, joined, shortRight}) AudioObjectFree(o);
}

TEST(DeviceConversion, Table)
{
    const int32_t s = static_cast<int32_t>(0x12345678);
    const int32_t neg = static_cast<int32_t>(0xF0000000);
    struct Case {
        int size, style;
        int32_t in;
        std::vector<uint8_t> out;
    } cases[] = {
        {1, kStyleUnsigned, s, {0x92}},
        {1, kStyleUnspecified, neg, {0x70}},
        {1, kStyleSigned, neg, {0xF0}},
        {2, kStyleSigned, s, {0x34, 0x12}},
        {2, kStyleUnsigned, s, {0x34, 0x92}},
        {3, kStyleSigned, s, {0x56, 0x34, 0x12}},
        {4, kStyleSigned, s, {0x78, 0x56, 0x34, 0x12}},
    };
    // Each case gives the bytes expected for one sample size and style; only the first size bytes
    // of the output are compared.
    for (const Case& c : cases) {
        const SoundFormat f{8000.0f, static_cast<int16_t>(c.size), c.style, 1};
        uint8_t out[4] = {};
        ASSERT_EQ(AudioObjectConvertToDevice(&f, 0, false, &c.in, 1, out), 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.out.size()), c.out) << c.size << "/" << c.style;
    }
    const SoundFormat ulaw16{8000.0f, 2, kStyleULaw, 1};
    uint8_t out[4];
    // A u-law style with a 2-byte sample size is refused with 9.
    EXPECT_EQ(AudioObjectConvertToDevice(&ulaw16, 0, false, &s, 1, out), 9);

    // Channel copy works on 16-bit pairs, also for 3-byte formats played as 16-bit.
    const SoundFormat stereo24{8000.0f, 3, kStyleSigned, 2};
    const int32_t frame[4] = {1 << 16, 2 << 16, 3 << 16, 4 << 16};
    int16_t pairs[4];
    // With channel copy 1 each frame's left value fills both 16-bit slots, and with 2 its right
    // does; 1 << 16 comes out as 1.
    ASSERT_EQ(AudioObjectConvertToDevice(&stereo24, 1, true, frame, 4, pairs), 0);
    EXPECT_EQ(std::vector<int16_t>(pairs, pairs + 4), (std::vector<int16_t>{1, 1, 3, 3}));
    ASSERT_EQ(AudioObjectConvertToDevice(&stereo24, 2, true, frame, 4, pairs), 0);
    EXPECT_EQ(std::vector<int16_t>(pairs, pairs + 4), (std::vector<int16_t>{2, 2, 4, 4}));
}
