// Sprite-description files, the eight-direction mirroring and the animation
// arithmetic of animated unit assets (on sprite lists set directly).
#include "base/Utilities.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SpriteDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Feeds a string literal to readSpriteDescription through an istringstream, so each case can spell
// out its whole file inline.
std::vector<SpriteInfo> describe(const std::string& text) {
    std::istringstream in(text);
    return readSpriteDescription(in);
}

// Builds n records whose x (10k) and y (2k) differ for every index, so a mirrored entry shows
// which source it came from; index 4, for example, gives {40, 8, 6, 7, 1, 6}.
std::vector<SpriteInfo> numbered(size_t n) {
    std::vector<SpriteInfo> list;
    for (size_t i = 0; i < n; ++i) {
        const int32_t k = static_cast<int32_t>(i);
        list.push_back({10 * k, 2 * k, 5 + k % 3, 7, 1 + k % 4, 6});
    }
    return list;
}

// Gives the asset one path per layer and no durations or delays, then fills sprites directly with
// numbered(n) for each entry of sizes, so {64, 8} yields layers of 64 and 8 records.
std::unique_ptr<AnimatedUnitAsset> assetWithLayers(std::vector<size_t> sizes) {
    auto a = std::make_unique<AnimatedUnitAsset>(std::vector<std::string>(sizes.size(), "x.slp"),
                                                 std::vector<float>{}, std::vector<float>{});
    for (size_t n : sizes)
        a->sprites.push_back(numbered(n));
    return a;
}

} // namespace

TEST(SpriteDescription, RecordsByLine) {
    // The comment line yields nothing, the blank third line yields an all-zero record, and the
    // four-number line leaves both hotspot fields at 0; the final newline starts no fourth record.
    const auto r = describe("# comment line\n0, 0, 32, 32, 16, 30\n\n32 0 32 32\n");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (SpriteInfo{0, 0, 32, 32, 16, 30}));
    EXPECT_EQ(r[1], (SpriteInfo{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r[2], (SpriteInfo{32, 0, 32, 32, 0, 0}));
}

TEST(SpriteDescription, Fields) {
    struct Case {
        const char* text;
        SpriteInfo want;
    };
    // Tabs, spaces and commas mix as separators; signs are read, and numbers past the sixth or
    // trailing words are ignored; a non-number or a value beyond int32 ends the line with the
    // fields read so far; leading blanks keep a # line from being a comment; a carriage return
    // before the newline is dropped; "0x10 5" gives all zeros, so the 5 is never read, while 010
    // reads as decimal ten; a last line without newline still counts.
    const Case cases[] = {
        {"1\t2 , 3,4,\t5 6\n", {1, 2, 3, 4, 5, 6}},
        {"-1 +2 -3 4 5 6 7 8 and words\n", {-1, 2, -3, 4, 5, 6}},
        {"1 2 x 4 5 6\n", {1, 2, 0, 0, 0, 0}},
        {"1 2 99999999999 4 5 6\n", {1, 2, 0, 0, 0, 0}},
        {"2147483647 -2147483648\n", {2147483647, -2147483647 - 1, 0, 0, 0, 0}},
        {"  # blanks first: not a comment\n", {0, 0, 0, 0, 0, 0}},
        {"7 8 9 10 11 12\r\n", {7, 8, 9, 10, 11, 12}},
        {"0x10 5\n", {0, 0, 0, 0, 0, 0}},
        {"010 5", {10, 5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = describe(c.text);
        // Every case is a single line, so exactly one record is expected.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], c.want);
    }
}

TEST(SpriteDescription, LineCounting) {
    // Each non-comment line counts, blank ones included; text after the last newline counts as a
    // line, but a trailing newline does not open one, so "1\n2" and "1\n2\n" both give 2.
    EXPECT_EQ(describe("").size(), 0u);
    EXPECT_EQ(describe("\n").size(), 1u);
    EXPECT_EQ(describe("1\n2").size(), 2u);
    EXPECT_EQ(describe("1\n2\n").size(), 2u);
    EXPECT_EQ(describe("#a\n#b\n").size(), 0u);
    EXPECT_EQ(describe("\r\n\r\n").size(), 2u);
    // A file that cannot be opened is an error naming it, with the reason.
    try {
        loadSpriteDescription("/nonexistent/description.txt");
        // Reached only if loading returns, which the test treats as a failure.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to read the sprite description file '/nonexistent/description.txt': No "
                               "such file or directory");
    }
}

TEST(SpriteDescription, RecordsKeepTheirLineNumbers) {
    std::istringstream in("# sheet\n0, 0, 8, 8, 4, 8\n\n#\n8 0 8 8\n");
    std::vector<int> lines;
    EXPECT_EQ(readSpriteDescription(in, &lines).size(), 3u);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 5}));
}

TEST(SpriteDescription, RecordsAnImageCannotServeAreRefusedNamingFileAndLine) {
    const std::string file = "The sprite description file 'sheet.txt'";
    struct Case {
        std::vector<SpriteInfo> records;
        std::string message; // empty: accepted
    } cases[] = {
        {{{0, 0, 16, 8, 8, 8}, {0, 0, 0, 0, 0, 0}, {8, 4, 8, 4, 0, 0}}, ""}, // the whole image, nothing, a corner
        {{},
         file + " describes no sprite: each sprite is one line \"x, y, w, h, hotspotX, hotspotY\" (lines "
                "starting with # are comments)"},
        {{{0, 0, 8, 8, 0, 0}, {9, 0, 8, 8, 0, 0}},
         file + ", line 7: the sprite (x 9, y 0, w 8, h 8) lies outside the image 'sheet.png' of 16 x 8 pixels"},
        {{{0, 1, 8, 8, 0, 0}},
         file + ", line 3: the sprite (x 0, y 1, w 8, h 8) lies outside the image "
                "'sheet.png' of 16 x 8 pixels"},
        {{{-1, 0, 4, 4, 0, 0}},
         file + ", line 3: the sprite (x -1, y 0, w 4, h 4) lies outside the image "
                "'sheet.png' of 16 x 8 pixels"},
        {{{4, 0, -4, 4, 0, 0}},
         file + ", line 3: the sprite (x 4, y 0, w -4, h 4) has a negative width or height"},
        {{{0, 0, 4, -2, 0, 0}},
         file + ", line 3: the sprite (x 0, y 0, w 4, h -2) has a negative width or height"},
        {{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0}},
         file +
             " describes no sprite: every rectangle in it is empty (a width or height of 0); each sprite is one "
             "line \"x, y, w, h, hotspotX, hotspotY\" (lines starting with # are comments)"},
        {{{2147483647, 0, 2147483647, 1, 0, 0}},
         file + ", line 3: the sprite (x 2147483647, y 0, w 2147483647, h 1) lies outside the image 'sheet.png' "
                "of 16 x 8 pixels"},
    };
    for (const Case& c : cases) {
        const std::vector<int> lines = c.records.size() == 2 ? std::vector<int>{2, 7} : std::vector<int>{3, 4, 5};
        std::string got;
        try {
            // The image is 16 x 8 with exclusive edges: the corner {8, 4, 8, 4} ends exactly at
            // 16, 8 and passes, while x 9 with width 8 reaches 17 and fails; zero-size rectangles
            // pass as long as one non-empty rectangle remains, and x + w beyond the int32 range
            // must still count as outside.
            checkSpriteRecords(c.records, lines, glm::ivec2(16, 8), "sheet.txt", "sheet.png");
        } catch (const std::runtime_error& e) {
            // An accepted list leaves got empty, matching the empty message of the passing case.
            got = e.what();
        }
        EXPECT_EQ(got, c.message);
    }
}

TEST(Mirroring, FlipsTheRectangleAndTheAnchor) {
    // Mirroring keeps y, h and hotspotY, moves x to the right edge x + w (40), negates w (-30) and
    // measures hotspotX from the other side, w - hotspotX (30 - 5 = 25).
    EXPECT_EQ(mirrorSprite({10, 20, 30, 40, 5, 38}), (SpriteInfo{40, 20, -30, 40, 25, 38}));
    // Mirroring twice gives the rectangle back.
    const SpriteInfo s{3, 4, 17, 9, 2, 8};
    const SpriteInfo twice = mirrorSprite(mirrorSprite(s));
    EXPECT_EQ(twice.x, s.x);
    EXPECT_EQ(twice.w, s.w);
    // Extreme values wrap instead of overflowing.
    const SpriteInfo big{std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::min(), 0,
                         std::numeric_limits<int32_t>::max(), 0};
    // x becomes max + min = -1, and negating min wraps back to min.
    const SpriteInfo m = mirrorSprite(big);
    EXPECT_EQ(m.x, -1);
    EXPECT_EQ(m.w, std::numeric_limits<int32_t>::min());
}

TEST(Mirroring, FiveDirectionsBecomeEight) {
    std::vector<SpriteInfo> forty = numbered(40);
    const std::vector<SpriteInfo> stored = forty;
    // Forty records are five directions of eight frames; the first 40 stay, and three mirrored
    // blocks of eight are appended to reach 64.
    expandToEightDirections(forty);
    ASSERT_EQ(forty.size(), 64u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(forty[i], stored[i]);
    EXPECT_EQ(forty[43], mirrorSprite(forty[27]));
    for (size_t k = 0; k < 8; ++k) {
        // Block 5 (40 to 47) mirrors stored direction 3 (24 to 31), block 6 mirrors direction 2
        // and block 7 mirrors direction 1, frame for frame, as in the pair 43 and 27 checked
        // above.
        EXPECT_EQ(forty[40 + k], mirrorSprite(stored[24 + k]));
        EXPECT_EQ(forty[48 + k], mirrorSprite(stored[16 + k]));
        EXPECT_EQ(forty[56 + k], mirrorSprite(stored[8 + k]));
    }

    std::vector<SpriteInfo> fortyTwo = numbered(42);
    // Frames per direction come from 42 / 5 = 8 in integer division, so indices 40 and 41 are
    // replaced by mirrors and the first mirror still comes from index 24.
    expandToEightDirections(fortyTwo);
    ASSERT_EQ(fortyTwo.size(), 64u);
    EXPECT_EQ(fortyTwo[40], mirrorSprite(fortyTwo[24]));

    std::vector<SpriteInfo> three = numbered(3), one = numbered(1), none;
    expandToEightDirections(three);
    expandToEightDirections(one);
    expandToEightDirections(none);
    // Three records give 3 / 5 = 0 frames and the list is emptied, yet a single record is kept
    // unchanged, and an empty list stays empty.
    EXPECT_TRUE(three.empty());
    EXPECT_EQ(one, numbered(1));
    EXPECT_TRUE(none.empty());

    std::vector<SpriteInfo> six = numbered(6); // n = 1: 8 sprites
    expandToEightDirections(six);
    ASSERT_EQ(six.size(), 8u);
    // With one frame per direction, direction 5 mirrors direction 3 and direction 7 mirrors
    // direction 1; the stored record at index 5 is replaced.
    EXPECT_EQ(six[5], mirrorSprite(six[3]));
    EXPECT_EQ(six[7], mirrorSprite(six[1]));
}

TEST(AnimatedAsset, DirectionIndexOfAngles) {
    const auto pa = assetWithLayers({64});
    const AnimatedUnitAsset& a = *pa;
    ASSERT_EQ(a.getNbDirections(), 8);
    // The index falls as the angle grows: round(angle / 45) sectors back from 0, mod 8, with a
    // half sector rounding up, so 22.5 gives 7 and 67.5 (1.5 sectors, rounded to 2) gives 8 - 2 =
    // 6.
    const std::pair<float, int> table[] = {{0, 0},      {45, 7},     {90, 6},     {135, 5},   {180, 4},
                                           {225, 3},    {270, 2},    {315, 1},    {22.4f, 0}, {22.5f, 7},
                                           {337.5f, 0}, {337.4f, 1}, {359.9f, 0}, {67.4f, 7}, {67.5f, 6}};
    for (auto [angle, index] : table)
        EXPECT_EQ(a.getDirectionIndex(angle), index) << angle;
    // Outside [0, 360) the angle wraps; unusable angles give 0.
    EXPECT_EQ(a.getDirectionIndex(-45.0f), 1);
    EXPECT_EQ(a.getDirectionIndex(405.0f), 7);
    EXPECT_EQ(a.getDirectionIndex(-720.0f), 0);
    // For 1e30 only the same answer twice is required, since float spacing there far exceeds 360.
    EXPECT_EQ(a.getDirectionIndex(1e30f), a.getDirectionIndex(1e30f));
    EXPECT_EQ(a.getDirectionIndex(std::nanf("")), 0);
    EXPECT_EQ(a.getDirectionIndex(std::numeric_limits<float>::infinity()), 0);
    // A sweep in 0.7-degree steps checks that every result stays in [0, 8).
    for (float angle = -1000.0f; angle < 1000.0f; angle += 0.7f) {
        const int d = a.getDirectionIndex(angle);
        ASSERT_TRUE(d >= 0 && d < 8) << angle;
    }

    const auto ps = assetWithLayers({1, 64});
    const AnimatedUnitAsset& single = *ps;
    // The direction count follows the first layer: its single record gives one direction even
    // though the second layer has 64, and every angle then maps to 0.
    EXPECT_EQ(single.getNbDirections(), 1);
    for (float angle : {0.0f, 90.0f, 200.0f, 359.0f})
        EXPECT_EQ(single.getDirectionIndex(angle), 0);
}

TEST(AnimatedAsset, StepsAndFrameDurations) {
    const auto pa = assetWithLayers({64, 8, 0});
    AnimatedUnitAsset& a = *pa;
    a.animDurations = {0.32f, 1.0f, 0.5f};
    // Steps are records per direction: 64 / 8 = 8, 8 / 8 = 1, and the empty layer gives 0.
    EXPECT_EQ(a.getNbSteps(0), 8);
    EXPECT_EQ(a.getNbSteps(1), 1);
    EXPECT_EQ(a.getNbSteps(2), 0);
    // Frame duration is the animation duration over the steps, in ms: 0.32 s / 8 = 40 ms and 1.0 s
    // / 1 = 1000 ms.
    EXPECT_EQ(a.getFrameDurationMs(0), 40);
    EXPECT_EQ(a.getFrameDurationMs(1), 1000);
    // No frames: the whole duration, never a division by zero.
    EXPECT_EQ(a.getFrameDurationMs(2), 500);

    const auto ps = assetWithLayers({1, 64});
    const AnimatedUnitAsset& single = *ps;
    // With one direction, every record of a layer is a step.
    EXPECT_EQ(single.getNbSteps(1), 64);

    a.animDurations = {std::nanf(""), 1e30f, -0.5f};
    // NaN gives 0, a huge duration saturates at the int32 maximum, and a negative one passes
    // through: -0.5 s over 0 steps is -500 ms.
    EXPECT_EQ(a.getFrameDurationMs(0), 0);
    EXPECT_EQ(a.getFrameDurationMs(1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.getFrameDurationMs(2), -500);
}

TEST(AnimatedAsset, IndicesOutOfRangeAreRefused) {
    const auto pa = assetWithLayers({64, 8});
    AnimatedUnitAsset& a = *pa;
    a.animDurations = {1.0f};
    // Only two layers exist and the constructor gave two replay delays, so -1, 2 and 1000 lie
    // outside both.
    for (int bad : {-1, 2, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(a.getNbSteps(bad), std::out_of_range);
        EXPECT_THROW(a.getReplayDelay(bad), std::out_of_range);
    }
    // A single duration was set, so index 1 is refused even though layer 1 exists.
    EXPECT_THROW(a.getAnimDuration(1), std::out_of_range);
    EXPECT_THROW(a.getFrameDurationMs(1), std::out_of_range);
    EXPECT_FLOAT_EQ(a.getAnimDuration(0), 1.0f);

    // With no sprite lists at all, even index 0 has no layer to count steps from.
    const AnimatedUnitAsset unloaded({"a.slp"}, {1.0f}, {});
    EXPECT_THROW(unloaded.getNbSteps(0), std::out_of_range);
    EXPECT_THROW(unloaded.getFrameDurationMs(0), std::out_of_range);
}

TEST(AnimatedAsset, ConstructorDurationsAndReplayDelays) {
    struct Case {
        size_t paths;
        std::vector<float> delays;
        std::vector<int32_t> want;
    };
    // Delays in seconds become truncated ms, padded with 0 up to the path count and cut to it when
    // longer: 0.0015 s is 1.5 ms, kept as 1, while 1e12 s saturates and NaN becomes 0.
    const Case cases[] = {
        {2, {0.5f}, {500, 0}},
        {1, {0.5f, 1.0f, 2.0f}, {500}},
        {3, {}, {0, 0, 0}},
        {2, {0.0015f, -0.25f}, {1, -250}},
        {2, {1e12f, std::nanf("")}, {std::numeric_limits<int32_t>::max(), 0}},
    };
    for (const Case& c : cases) {
        const AnimatedUnitAsset a(std::vector<std::string>(c.paths, "walk.slp"), {1.0f}, c.delays);
        EXPECT_EQ(a.replayDelays, c.want);
        // Durations are kept as given, whatever the path count.
        EXPECT_EQ(a.animDurations, std::vector<float>{1.0f});
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(a.getReplayDelay(static_cast<int>(i)), c.want[i]);
    }
}

TEST(Truncation, FloatToInt32) {
    // Truncation is toward zero and saturates at the int32 bounds.
    EXPECT_EQ(truncateToInt32(2.9f), 2);
    EXPECT_EQ(truncateToInt32(-2.9f), -2);
    EXPECT_EQ(truncateToInt32(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncateToInt32(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(truncateToInt32(std::nanf("")), 0);
}

namespace {
// A text whose reading runs out of memory after its first line.
class FailingText : public std::streambuf {
public:
    // The get area is the 13 characters before the array's terminating null, so one full line and
    // a lone 7 are readable before underflow is needed.
    FailingText() { setg(text, text, text + sizeof text - 1); }

protected:
    // Asking for more text than that throws instead of reporting end of file.
    int_type underflow() override { throw std::bad_alloc(); }

private:
    char text[14] = "1 2 3 4 5 6\n7";
};
} // namespace

TEST(SpriteDescription, AFailedReadIsAnErrorNotTheEndOfTheList) {
    FailingText buffer;
    std::istream in(&buffer);
    // The reader must let the bad_alloc out rather than end the list after the first record, and
    // the stream must come back with its default exception mask.
    EXPECT_THROW(readSpriteDescription(in), std::bad_alloc);
    EXPECT_EQ(in.exceptions(), std::ios::goodbit) << "the caller's stream is given back as it was";
    // The palette reader too.
    FailingText palette;
    std::istream paletteIn(&palette);
    // A fresh buffer is needed, since the first one has already been read past its text.
    EXPECT_THROW(ut::readPalette(paletteIn, "p.pal"), std::bad_alloc);
}
