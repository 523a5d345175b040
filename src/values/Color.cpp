#include "values/Color.h"

#include "base/Utilities.h"
#include "values/Scalars.h"

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <cmath>
#include <stdexcept>

namespace {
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
    a = hex.size() == 9 ? hexField(hex, 7) : 255;
}

Color::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}

Color::Color(float rIn, float gIn, float bIn, float aIn)
    : r(fromFloat(rIn)), g(fromFloat(gIn)), b(fromFloat(bIn)), a(fromFloat(aIn)) {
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
    return static_cast<uint8_t>(static_cast<int32_t>(product) & 0xFF);
}

void Color::setRgb(Bytes3 v) { std::tie(r, g, b) = v; }
void Color::setRgba(Bytes4 v) { std::tie(r, g, b, a) = v; }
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

void bindColor(pybind11::module_& m) {
    namespace py = pybind11;
    using Byte = ScalarArg<uint8_t>;
    using Float = ScalarArg<float>;

    py::class_<Color, std::unique_ptr<Color>> cls(m, "Color");
    // Overloads are tried in this order, first without conversions (so that
    // Color(1, 1, 1) takes the byte form), then with them (so that
    // Color(1, 0.5, 0) takes the float form). The byte forms never take floats.
    cls.def(py::init<>());
    cls.def(py::init<const std::string&>());
    cls.def(py::init([](Byte r, Byte g, Byte b) { return Color(r.value, g.value, b.value); }));
    cls.def(py::init([](Byte r, Byte g, Byte b, Byte a) { return Color(r.value, g.value, b.value, a.value); }));
    cls.def(py::init([](Float r, Float g, Float b) { return Color(r.value, g.value, b.value); }));
    cls.def(py::init([](Float r, Float g, Float b, Float a) { return Color(r.value, g.value, b.value, a.value); }));

    cls.def_property(
        "r", [](const Color& c) { return c.r; }, [](Color& c, Byte v) { c.r = v.value; });
    cls.def_property(
        "g", [](const Color& c) { return c.g; }, [](Color& c, Byte v) { c.g = v.value; });
    cls.def_property(
        "b", [](const Color& c) { return c.b; }, [](Color& c, Byte v) { c.b = v.value; });
    cls.def_property(
        "a", [](const Color& c) { return c.a; }, [](Color& c, Byte v) { c.a = v.value; });

    cls.def_property("rf", &Color::rf, [](Color& c, Float v) { c.setRf(v.value); });
    cls.def_property("gf", &Color::gf, [](Color& c, Float v) { c.setGf(v.value); });
    cls.def_property("bf", &Color::bf, [](Color& c, Float v) { c.setBf(v.value); });
    cls.def_property("af", &Color::af, [](Color& c, Float v) { c.setAf(v.value); });

    // Tuple setters take any sequence of the right length whose items all convert.
    cls.def_property("rgb", &Color::rgb, [](Color& c, std::tuple<Byte, Byte, Byte> v) {
        c.setRgb({std::get<0>(v), std::get<1>(v), std::get<2>(v)});
    });
    cls.def_property("rgbf", &Color::rgbf, [](Color& c, std::tuple<Float, Float, Float> v) {
        c.setRgbf({std::get<0>(v), std::get<1>(v), std::get<2>(v)});
    });
    cls.def_property("rgba", &Color::rgba, [](Color& c, std::tuple<Byte, Byte, Byte, Byte> v) {
        c.setRgba({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
    });
    cls.def_property("rgbaf", &Color::rgbaf, [](Color& c, std::tuple<Float, Float, Float, Float> v) {
        c.setRgbaf({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
    });

    cls.def(py::self == py::self);
}
