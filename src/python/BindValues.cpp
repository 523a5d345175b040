#include "python/BindValues.h"

#include "python/Scalars.h"
#include "values/Color.h"
#include "values/VectorOps.h"
#include "values/Vectors.h"

#include <pybind11/operators.h>
#include <pybind11/stl.h>

namespace {

template <typename T>
using Arg = ScalarArg<T>;

} // namespace

template <typename V>
py::class_<V, std::unique_ptr<V>> bindVector(py::module_& m, const char* name) {
    using T = typename V::value_type;
    using S = Arg<T>;
    using V2 = glm::vec<2, T, glm::defaultp>;
    using V3 = glm::vec<3, T, glm::defaultp>;
    using Ops = ComponentOps<T>;
    using A = VectorArg<V>;
    using A2 = VectorArg<V2>;
    using A3 = VectorArg<V3>;
    constexpr glm::length_t N = V::length();

    py::class_<V, std::unique_ptr<V>> cls(m, name);

    // Constructors, in the order in which overloads are tried.
    if constexpr (N == 2) {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, S y) { return V(x.value, y.value); }));
    } else if constexpr (N == 3) {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, A2 v) { return V(x.value, v.get()); }));
        cls.def(py::init([](A2 v, S z) { return V(v.get(), z.value); }));
        cls.def(py::init([](S x, S y, S z) { return V(x.value, y.value, z.value); }));
    } else {
        cls.def(py::init([](S s) { return V(s.value); }));
        cls.def(py::init([](S x, S y, A2 v) { return V(x.value, y.value, v.get()); }));
        cls.def(py::init([](S x, A2 v, S w) { return V(x.value, v.get(), w.value); }));
        cls.def(py::init([](A2 v, S z, S w) { return V(v.get(), z.value, w.value); }));
        cls.def(py::init([](A2 a, A2 b) { return V(a.get(), b.get()); }));
        cls.def(py::init([](S x, A3 v) { return V(x.value, v.get()); }));
        cls.def(py::init([](A3 v, S w) { return V(v.get(), w.value); }));
        cls.def(py::init([](S x, S y, S z, S w) { return V(x.value, y.value, z.value, w.value); }));
    }

    // Components.
    cls.def_property(
        "x", [](const V& v) { return v.x; }, [](V& v, S s) { v.x = s.value; });
    cls.def_property(
        "y", [](const V& v) { return v.y; }, [](V& v, S s) { v.y = s.value; });
    if constexpr (N >= 3)
        cls.def_property(
            "z", [](const V& v) { return v.z; }, [](V& v, S s) { v.z = s.value; });
    if constexpr (N >= 4)
        cls.def_property(
            "w", [](const V& v) { return v.w; }, [](V& v, S s) { v.w = s.value; });

    cls.def("__repr__", &vectorRepr<V>);

    // Operators. Operator methods return NotImplemented when no signature
    // takes the operands, so Python goes on to the reflected method and then
    // raises TypeError (or falls back to identity for ==).
    cls.def(
        "__eq__", [](const V& a, A b) { return componentsEqual(a, b.get()); }, py::is_operator());
    cls.def(
        "__add__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::add); }, py::is_operator());
    cls.def(
        "__iadd__", [](V& a, A b) -> V& { return a = componentwise(a, b.get(), Ops::add); }, py::is_operator());
    cls.def(
        "__sub__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::sub); }, py::is_operator());
    cls.def(
        "__isub__", [](V& a, A b) -> V& { return a = componentwise(a, b.get(), Ops::sub); }, py::is_operator());
    cls.def(
        "__mul__", [](const V& a, A b) { return componentwise(a, b.get(), Ops::mul); }, py::is_operator());
    cls.def(
        "__imul__", [](V& a, S s) -> V& { return a = componentwise(a, s.value, Ops::mul); }, py::is_operator());
    cls.def(
        "__rmul__",
        [](const V& a, S s) { return componentwise(a, s.value, [](T c, T k) { return Ops::mul(k, c); }); },
        py::is_operator());
    cls.def(
        "__mul__", [](const V& a, S s) { return componentwise(a, s.value, Ops::mul); }, py::is_operator());
    cls.def(
        "__truediv__",
        [](const V& a, S s) {
            Ops::checkDivisor(s.value);
            return componentwise(a, s.value, Ops::div);
        },
        py::is_operator());

    return cls;
}

#define ORVO_INSTANTIATE_VECTOR(V) template py::class_<V, std::unique_ptr<V>> bindVector<V>(py::module_&, const char*);

ORVO_INSTANTIATE_VECTOR(glm::vec2)
ORVO_INSTANTIATE_VECTOR(glm::vec3)
ORVO_INSTANTIATE_VECTOR(glm::vec4)
ORVO_INSTANTIATE_VECTOR(glm::ivec2)
ORVO_INSTANTIATE_VECTOR(glm::ivec3)
ORVO_INSTANTIATE_VECTOR(glm::ivec4)
ORVO_INSTANTIATE_VECTOR(glm::uvec2)
ORVO_INSTANTIATE_VECTOR(glm::uvec3)
ORVO_INSTANTIATE_VECTOR(glm::uvec4)

#undef ORVO_INSTANTIATE_VECTOR

void bindVectorFunctions(py::module_& m) {
    // Integer vector divisions by zero raise ZeroDivisionError.
    py::register_local_exception_translator([](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const VectorDivisionError& e) {
            PyErr_SetString(PyExc_ZeroDivisionError, e.what());
        }
    });

    using A2 = VectorArg<glm::vec2>;
    using A3 = VectorArg<glm::vec3>;
    using A4 = VectorArg<glm::vec4>;
    m.def("length", [](A2 v) { return vectorLength(v.get()); });
    m.def("length", [](A3 v) { return vectorLength(v.get()); });
    m.def("length", [](A4 v) { return vectorLength(v.get()); });
    m.def("length2", [](A2 v) { return vectorLength2(v.get()); });
    m.def("length2", [](A3 v) { return vectorLength2(v.get()); });
    m.def("length2", [](A4 v) { return vectorLength2(v.get()); });
    m.def("distance", [](A2 a, A2 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance", [](A3 a, A3 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance", [](A4 a, A4 b) { return vectorDistance(a.get(), b.get()); });
    m.def("distance2", [](A2 a, A2 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("distance2", [](A3 a, A3 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("distance2", [](A4 a, A4 b) { return vectorDistance2(a.get(), b.get()); });
    m.def("dot", [](A2 a, A2 b) { return vectorDot(a.get(), b.get()); });
    m.def("dot", [](A3 a, A3 b) { return vectorDot(a.get(), b.get()); });
    m.def("dot", [](A4 a, A4 b) { return vectorDot(a.get(), b.get()); });
    m.def("orientedAngle", [](A2 x, A2 y) { return vectorOrientedAngle(x.get(), y.get()); });
    m.def("orientedAngle", [](A3 x, A3 y, A3 ref) { return vectorOrientedAngle(x.get(), y.get(), ref.get()); });
}

void bindVectorClasses(py::module_& m) {
    bindVector<glm::vec2>(m, "Vec2").def("normalize", static_cast<glm::vec2 (*)(const glm::vec2&)>(&glm::normalize));
    bindVector<glm::vec3>(m, "Vec3").def("normalize", static_cast<glm::vec3 (*)(const glm::vec3&)>(&glm::normalize));
    bindVector<glm::vec4>(m, "Vec4").def("normalize", static_cast<glm::vec4 (*)(const glm::vec4&)>(&glm::normalize));
    bindVector<glm::ivec2>(m, "iVec2");
    bindVector<glm::ivec3>(m, "iVec3");
    bindVector<glm::ivec4>(m, "iVec4");
    bindVector<glm::uvec2>(m, "uVec2");
    bindVector<glm::uvec3>(m, "uVec3");
    bindVector<glm::uvec4>(m, "uVec4");
}

void bindColor(py::module_& m) {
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
