#pragma once
// Color: four 8-bit channels (red, green, blue, alpha), made from hex texts,
// bytes or floats in [0, 1].
#include "base/Utilities.h"

#include <cstdint>
#include <string>
#include <tuple>

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    using Bytes3 = std::tuple<uint8_t, uint8_t, uint8_t>;
    using Bytes4 = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>;
    using Floats3 = std::tuple<float, float, float>;
    using Floats4 = std::tuple<float, float, float, float>;

    Color() = default;
    // "#RRGGBB" or "#RRGGBBAA"; throws std::invalid_argument.
    explicit Color(const std::string& hex);
    Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // Channels from floats in [0, 1]; throws std::domain_error outside.
    Color(float r, float g, float b, float a = 1.0f);

    bool operator==(const Color& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }

    // Byte to float: channel / 255 in single precision.
    static float toFloat(uint8_t channel) { return channel / 255.0f; }
    // Float to byte: trunc(x * 255) in single precision, low 8 bits kept; a
    // NaN or a product outside the 32-bit range gives 0.
    static uint8_t fromFloat(float x);

    float rf() const { return toFloat(r); }
    float gf() const { return toFloat(g); }
    float bf() const { return toFloat(b); }
    float af() const { return toFloat(a); }
    float setRf(float x) {
        r = fromFloat(x);
        return toFloat(r);
    }
    float setGf(float x) {
        g = fromFloat(x);
        return toFloat(g);
    }
    float setBf(float x) {
        b = fromFloat(x);
        return toFloat(b);
    }
    float setAf(float x) {
        a = fromFloat(x);
        return toFloat(a);
    }

    Bytes3 rgb() const { return {r, g, b}; }
    Bytes4 rgba() const { return {r, g, b, a}; }
    Floats3 rgbf() const { return {rf(), gf(), bf()}; }
    Floats4 rgbaf() const { return {rf(), gf(), bf(), af()}; }
    void setRgb(Bytes3 v);
    void setRgba(Bytes4 v);
    void setRgbf(Floats3 v);
    void setRgbaf(Floats4 v);
};

namespace ut {
// Writes one pixel of a surface in the surface's format.
inline void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, const Color& color) {
    setPixel(surface, x, y, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
}
} // namespace ut
