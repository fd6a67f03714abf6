/*
 * Checks the time-text formatters, parseTimeText, millisecondsOf, the path helpers and
 * fileDateText against tables of boundary cases. SCOPED_TRACE or a streamed value names the
 * failing case.
 */
#include "utils/timePositions.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <utime.h>

namespace {

struct FormatCase {
    double seconds;
    const char* tenths;
    const char* whole;
    const char* millis;
};

TEST(TimePositions, FormatsAtTheDigitAndRoundingBoundaries)
{
    // The tenths form truncates (9.99 gives 09.9), the whole form rounds half up (600.5 gives
    // 0:10:01), and the millis form shows three decimals only for a nonzero fraction. Hours are
    // unpadded and pass 24 in the tenths and millis forms, but the whole form stops at 86400.
    const FormatCase cases[] = {
        {0, "0:00:00.0", "0:00:00", "0:00:00"},          {5, "0:00:05.0", "0:00:05", "0:00:05"},
        {9.99, "0:00:09.9", "0:00:10", "0:00:09.990"},   {59.6, "0:00:59.6", "0:01:00", "0:00:59.600"},
        {61.25, "0:01:01.2", "0:01:01", "0:01:01.250"},  {0.3, "0:00:00.3", "0:00:00", "0:00:00.300"},
        {600.5, "0:10:00.5", "0:10:01", "0:10:00.500"},  {3599.95, "0:59:59.9", "1:00:00", "0:59:59.950"},
        {3725.5, "1:02:05.5", "1:02:06", "1:02:05.500"}, {3725.56, "1:02:05.5", "1:02:06", "1:02:05.560"},
        {86400, "24:00:00.0", "24:00:00", "24:00:00"},   {90061.007, "25:01:01.0", " ", "25:01:01.007"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timeTextTenths(c.seconds), c.tenths);
        EXPECT_EQ(timeTextWhole(c.seconds), c.whole);
        EXPECT_EQ(timeTextMillis(c.seconds), c.millis);
    }
}

TEST(TimePositions, WholeSecondsOutsideADayIsABlank)
{
    // 86400 itself is allowed; any value below 0, above it, NaN or infinite gives a single space.
    for (double t : {-1.0, -0.001, 86400.5, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_EQ(timeTextWhole(t), " ") << t;
    // The other forms never print garbage for values no caller should pass.
    EXPECT_EQ(timeTextTenths(-5), "0:00:00.0");
    EXPECT_EQ(timeTextMillis(std::numeric_limits<double>::quiet_NaN()), "0:00:00");
}

TEST(TimePositions, ParsesThreeFieldsOrGivesMinusOne)
{
    // Exactly three colon-separated numbers are needed. Minutes may exceed 59, spaces may lead a
    // number but not come before a colon, and text after the seconds is ignored. One sign and
    // exponents are accepted, while NaN, infinity and overflow give -1.
    const std::pair<const char*, double> cases[] = {
        {"1:2:3.5", 3723.5},
        {"0:75:0", 4500},
        {"0:00:09.9", 9.9},
        {" 1: 2: 3", 3723},
        {"1:02:03 trailing", 3723},
        {"+1:0:1e1", 3610},
        {"-1:0:0", -3600},
        {"0:0:.5", 0.5},
        {"12:30", -1},
        {"abc", -1},
        {"", -1},
        {"1 :2:3", -1},
        {"1:2:", -1},
        {"+-1:0:0", -1},
        {"0:0:nan", -1},
        {"0:0:inf", -1},
        {"99999999999:0:0", -1},
        {"0:0:1e400", -1},
    };
    // EXPECT_DOUBLE_EQ allows a few ULPs, since values such as 9.9 have no exact binary form.
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(parseTimeText(text), expected) << text;
}

TEST(TimePositions, MillisecondsTruncateWithoutLosingAUnit)
{
    // Truncation tolerates binary error: 0.3 is stored just under it yet gives 300. Negative and
    // NaN inputs give 0, and results saturate at UINT32_MAX, which 4294967.295 reaches exactly.
    const std::pair<double, uint32_t> cases[] = {
        {0.3, 300},
        {1.002, 1002},
        {61.2509, 61250},
        {0.0009, 0},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e12, UINT32_MAX},
        {4294967.295, 4294967295u},
    };
    for (const auto& [seconds, ms] : cases) EXPECT_EQ(millisecondsOf(seconds), ms) << seconds;
}

TEST(TimePositions, PathFunctionsUseTheLastSlashAndADotAfterIt)
{
    struct PathCase {
        const char* path;
        const char* name;
        const char* dir;
        const char* ext;
        const char* tkx;
        const char* pair2;
    };
    // The extension starts at a dot after the last slash, so a.b/c has none; without any slash,
    // the directory is the whole path. channelPairPath(p, n) inserts (2n-1-2n) before the
    // extension, so n = 2 gives (3-4).
    const PathCase cases[] = {
        {"/rec/Board.wav", "Board.wav", "/rec/", ".wav", "/rec/Board.tkx", "/rec/Board(3-4).wav"},
        {"Board.x.wav", "Board.x.wav", "Board.x.wav", ".wav", "Board.x.tkx", "Board.x(3-4).wav"},
        {"a.b/c", "c", "a.b/", "", "a.b/c.tkx", "a.b/c"},
        {"/rec/", "", "/rec/", "", "/rec/.tkx", "/rec/"},
        {"", "", "", "", ".tkx", ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileNameOfPath(c.path), c.name);
        EXPECT_EQ(directoryOfPath(c.path), c.dir);
        EXPECT_EQ(extensionOfPath(c.path), c.ext);
        EXPECT_EQ(replaceExtension(c.path, ".tkx"), c.tkx);
        EXPECT_EQ(channelPairPath(c.path, 2), c.pair2);
    }
    // Pair 0, or a path without an extension, leaves the path unchanged.
    EXPECT_EQ(channelPairPath("/rec/Board.wav", 0), "/rec/Board.wav");
    EXPECT_EQ(channelPairPath("a.b/c", 1), "a.b/c");
    EXPECT_EQ(channelPairPath("x.wav", 1), "x(1-2).wav");
    // Paths longer than any fixed buffer stay whole.
    std::string longPath = "/" + std::string(5000, 'd') + "/f.wav";
    EXPECT_EQ(channelPairPath(longPath, 4), longPath.substr(0, longPath.size() - 4) + "(7-8).wav");
}

TEST(TimePositions, FileDateIsTheModificationDay)
{
    // Setting TZ to UTC fixes which calendar day the modification time falls on, whatever the
    // machine's own zone.
    setenv("TZ", "UTC0", 1);
    tzset();
    TempDir dir;
    std::string path = dir.file("a.wav");
    ASSERT_TRUE(writeBytes(path, {1}));
    struct utimbuf times {};
    times.modtime = 1709251200 + 3600; // 2024-03-01 01:00 UTC
    times.actime = times.modtime;
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    EXPECT_EQ(fileDateText(path), "Mar 01, 2024");
    EXPECT_EQ(fileDateText(dir.file("missing.wav")), "");
}

} // namespace
