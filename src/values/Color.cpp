/*
 * Builds a Color from a "#RRGGBB" or "#RRGGBBAA" text, from bytes or from floats, and sets channel
 * groups from tuples; every float reaches a byte through fromFloat.
 */
#include "values/Color.h"

#include "base/Utilities.h"

#include <cmath>
#include <stdexcept>

namespace {
// Reads the two hex digits at pos as one byte.
uint8_t hexField(const std::string& hex, size_t pos) {
    return static_cast<uint8_t>(ut::stoi(hex.substr(pos, 2), 16) & 0xFF);
}
} // namespace

Color::Color(const std::string& hex) {
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#')
        throw std::invalid_argument(
            "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)");
    r = hexField(hex, 1);
    g = hexField(hex, 3);
    b = hexField(hex, 5);
    // A six-digit text leaves alpha opaque: "#FF8000" gives (255, 128, 0, 255).
    a = hex.size() == 9 ? hexField(hex, 7) : 255;
}

Color::Color(uint8_t rIn, uint8_t gIn, uint8_t bIn, uint8_t aIn) : r(rIn), g(gIn), b(bIn), a(aIn) {}

Color::Color(float rIn, float gIn, float bIn, float aIn)
    : r(fromFloat(rIn)), g(fromFloat(gIn)), b(fromFloat(bIn)), a(fromFloat(aIn)) {
    // The initialisers have already converted the floats, so this check runs afterwards; an
    // out-of-range value throws instead of leaving a wrapped byte in the object.
    for (float v : {rIn, gIn, bIn, aIn}) {
        if (v < 0.0f || v > 1.0f)
            throw std::domain_error("Parameter out of bounds, please enter float values between 0 and 1 or int "
                                    "values between 0 and 255");
    }
}

uint8_t Color::fromFloat(float x) {
    const float product = x * 255.0f;
    // Range of int32: [-2^31, 2^31); NaN fails both comparisons.
    if (!(product >= -2147483648.0f && product < 2147483648.0f))
        return 0;
    // Truncates toward zero, then keeps the low byte: 0.5 gives 127.5, so 127; 2.0 passed through
    // setRgbf, which does no range check, gives 510, so 254.
    return static_cast<uint8_t>(static_cast<int32_t>(product) & 0xFF);
}

void Color::setRgb(Bytes3 v) {
    std::tie(r, g, b) = v;
}
void Color::setRgba(Bytes4 v) {
    std::tie(r, g, b, a) = v;
}
void Color::setRgbf(Floats3 v) {
    r = fromFloat(std::get<0>(v));
    g = fromFloat(std::get<1>(v));
    b = fromFloat(std::get<2>(v));
}
void Color::setRgbaf(Floats4 v) {
    r = fromFloat(std::get<0>(v));
    g = fromFloat(std::get<1>(v));
    b = fromFloat(std::get<2>(v));
    a = fromFloat(std::get<3>(v));
}
