// Engine-side Color: constructors, the exception types engine callers see, and
// the float channel rule.
#include "values/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Reads back the four channel bytes, so every expectation below compares one whole colour at once.
Color::Bytes4 bytes(const Color& c) {
    return c.rgba();
}

TEST(Color, Constructors) {
    EXPECT_EQ(bytes(Color()), Color::Bytes4(0, 0, 0, 0));
    EXPECT_EQ(bytes(Color(uint8_t(1), uint8_t(2), uint8_t(3))), Color::Bytes4(1, 2, 3, 255));
    EXPECT_EQ(bytes(Color(0.0f, 0.0f, 0.0f, 1.0f)), Color::Bytes4(0, 0, 0, 255));
    // The expected bytes follow truncating x × 255 toward zero: 0.5 gives 127.5 and so 127, and
    // 0.999 gives 254.745 and so 254.
    EXPECT_EQ(bytes(Color(0.5f, 1.0f, 0.999f)), Color::Bytes4(127, 255, 254, 255));
    EXPECT_EQ(bytes(Color(std::string("#40872d"))), Color::Bytes4(64, 135, 45, 255));
    EXPECT_EQ(bytes(Color(std::string("#40872d80"))), Color::Bytes4(64, 135, 45, 128));
    // Each two-character pair is expected to be read as a signed hexadecimal number. "-1" becomes
    // byte 255, while " F" and "+f" both become 15.
    EXPECT_EQ(bytes(Color(std::string("#-1 F+f"))), Color::Bytes4(255, 15, 15, 255));
    EXPECT_EQ(bytes(Color(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)), Color::Bytes4(0, 0, 0, 255));
}

TEST(Color, ExceptionTypesAndMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    const char* format = "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)";
    const char* noDigit = "invalid stoi argument";
    // The first three strings fail the length or '#' check. The last three have the right shape
    // but contain non-hex pairs. Both kinds still arrive as std::invalid_argument, told apart only
    // by the message.
    for (Case c : {Case{"#FFF", format}, Case{"FFFFFFF", format}, Case{"", format}, Case{"#GG0000", noDigit},
                   Case{"#0000GG", noDigit}, Case{"#000000-G", noDigit}}) {
        SCOPED_TRACE(c.text);
        try {
            Color color{std::string(c.text)};
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    // 255.0f is refused here even though the message also speaks of 0..255, so the float
    // constructor accepts only 0..1.
    for (float bad : {-0.001f, 1.001f, 255.0f, inf, -inf}) {
        SCOPED_TRACE(bad);
        try {
            Color color(0.0f, bad, 0.0f);
            ADD_FAILURE() << "accepted";
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), "Parameter out of bounds, please enter float values between 0 and 1 or int "
                                   "values between 0 and 255");
        }
    }
}

TEST(Color, FloatChannels) {
    for (int v = 0; v < 256; ++v) {
        const uint8_t byte = static_cast<uint8_t>(v);
        // Every byte must survive the trip to float and back unchanged.
        EXPECT_EQ(Color::fromFloat(Color::toFloat(byte)), byte) << v;
    }
    struct Case {
        float x;
        uint8_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // fromFloat does not clamp. It truncates x × 255 and keeps the low byte, so 2.0 gives 510,
    // which wraps to 254, and -3.7 gives -943, which wraps to 81. 8421505 × 255 is past INT_MAX
    // and yields 0.
    for (Case c : {Case{2.0f, 254}, Case{1.5f, 126}, Case{-0.5f, 129}, Case{nan, 0}, Case{1e10f, 0},
                   Case{-1e10f, 0}, Case{8421504.0f, 128}, Case{8421505.0f, 0}, Case{-8421504.0f, 128},
                   Case{1000.3f, 100}, Case{-3.7f, 81}, Case{100000.1f, 122}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Color::fromFloat(c.x), c.expected);
        Color color;
        // setGf stores the same byte and returns that byte's float value, not the input.
        EXPECT_EQ(color.setGf(c.x), Color::toFloat(c.expected));
        EXPECT_EQ(color.g, c.expected);
    }
}

TEST(Color, Equality) {
    EXPECT_TRUE(Color(uint8_t(1), uint8_t(2), uint8_t(3)) ==
                Color(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(255)));
    EXPECT_FALSE(Color(uint8_t(1), uint8_t(2), uint8_t(3)) ==
                 Color(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(254)));
    EXPECT_TRUE(Color(std::string("#ffffff")) == Color(1.0f, 1.0f, 1.0f));
}

} // namespace
