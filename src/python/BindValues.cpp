/*
 * Registers the value types with Python: six module-level vector functions written directly
 * against CPython's vectorcall protocol, the nine vector classes and the Color class. The vector
 * functions share a static table of FunctionInfo entries indexed by FunctionIndex.
 * bindVectorFunctions must fill each entry's overload signatures and texts before addFunction
 * builds the docstring, the TypeError overload list and the PyMethodDef from them. Each call first
 * refuses unconstructed vector arguments, then tries the vector sizes in order, and falls back to
 * a TypeError in pybind11's style. bindVector and addNormalize are declared in the header and
 * explicitly instantiated here for the types they are used with.
 */
#include "python/BindValues.h"

#include "python/InitGuard.h"
#include "python/Scalars.h"
#include "values/Color.h"
#include "values/VectorOps.h"
#include "values/Vectors.h"

#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Module vector functions, written against the CPython API: each name tries
// its overloads (one per vector size) in order and returns a Python float.

struct FunctionInfo {
    // Points at a string literal, which serves as the Python function name and as the start of the
    // doc and error texts.
    const char* name;
    std::vector<std::string> overloads; // argument lists, "arg0: ..., arg1: ..."
    std::vector<std::string> texts;     // what each overload does
    // Built by addFunction, and def.ml_doc points into it, so it must not change while the
    // function object exists.
    std::string doc;
    std::string list; // the overload list of the TypeError
    // Kept in the static table because the function object made by PyCFunction_NewEx keeps
    // pointing at this PyMethodDef instead of copying it.
    PyMethodDef def;
};

template <typename V>
std::string engineName() {
    return VectorNames<V>::engine.text;
}

// Builds one overload's signature, numbering arguments from zero: {"A", "B"} gives "arg0: A, arg1:
// B", and an empty list gives an empty text.
std::string argumentList(std::initializer_list<std::string> types) {
    std::string out;
    int i = 0;
    for (const std::string& t : types) {
        if (i > 0)
            out += ", ";
        out += "arg" + std::to_string(i++) + ": " + t;
    }
    return out;
}

// Sets a TypeError that lists the overloads addFunction prepared and describes the actual
// arguments, then returns null, as CPython requires from a function that has set an exception.
PyObject* noMatch(const FunctionInfo& info, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const std::string message =
        std::string(info.name) +
        "(): incompatible function arguments. The following argument types are supported:\n" + info.list +
        "\nInvoked with: " + describeCallArguments(args, nargs, kwnames);
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return nullptr;
}

// True (with the TypeError set) when an argument is a vector made by __new__ alone.
bool refuseUnconstructedArguments(PyObject* const* args, Py_ssize_t nargs) {
    // Stops at the first unconstructed argument, so later ones are not examined.
    for (Py_ssize_t i = 0; i < nargs; ++i)
        if (isUnconstructedVector(args[i])) {
            raiseUnconstructed(args[i]);
            return true;
        }
    return false;
}

// Under vectorcall, keyword names arrive as a tuple, or as null when there are none; any keyword
// makes the call fail to match, since every overload is positional.
bool positionalOnly(PyObject* kwnames) {
    return !kwnames || PyTuple_GET_SIZE(kwnames) == 0;
}

PyObject* floatResult(float f) {
    return PyFloat_FromDouble(static_cast<double>(f));
}

// FunctionCount is the number of entries and sizes the table, so the enumerator order must match
// the initializer order in info().
enum FunctionIndex { Length, Length2, Distance, Distance2, Dot, OrientedAngle, FunctionCount };

FunctionInfo& info(FunctionIndex i) {
    // A function-local static, built on first use, so the strings later stored in it persist for
    // as long as the functions exist.
    static FunctionInfo table[FunctionCount] = {
        {"length", {}, {}, {}, {}, {}},    {"length2", {}, {}, {}, {}, {}}, {"distance", {}, {}, {}, {}, {}},
        {"distance2", {}, {}, {}, {}, {}}, {"dot", {}, {}, {}, {}, {}},     {"orientedAngle", {}, {}, {}, {}, {}}};
    return table[i];
}

// One-argument functions over Vec2, Vec3, Vec4.
template <FunctionIndex I>
PyObject* unaryFunction(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    // Runs before the count check, so an unconstructed vector raises its own error instead of the
    // overload TypeError.
    if (refuseUnconstructedArguments(args, nargs))
        return nullptr;
    if (nargs == 1 && positionalOnly(kwnames)) {
        // Length and Length2 share this template, and the choice between them is made at compile
        // time.
        constexpr bool squared = I == Length2;
        // Sizes are tried smallest first, and a null from vectorData moves on to the next size.
        if (const auto* v = vectorData<glm::vec2>(args[0]))
            return floatResult(squared ? vectorLength2(*v) : vectorLength(*v));
        if (const auto* v = vectorData<glm::vec3>(args[0]))
            return floatResult(squared ? vectorLength2(*v) : vectorLength(*v));
        if (const auto* v = vectorData<glm::vec4>(args[0]))
            return floatResult(squared ? vectorLength2(*v) : vectorLength(*v));
    }
    // Reached for a wrong argument count, for any keyword, or for an argument that is none of the
    // three float vectors, such as an iVec2.
    return noMatch(info(I), args, nargs, kwnames);
}

// The computation is chosen at compile time, and any index other than the two distances gives the
// dot product, so only Distance, Distance2 and Dot may reach it.
template <FunctionIndex I, typename V>
float binary(const V& a, const V& b) {
    if constexpr (I == Distance)
        return vectorDistance(a, b);
    else if constexpr (I == Distance2)
        return vectorDistance2(a, b);
    else
        return vectorDot(a, b);
}

template <FunctionIndex I, typename V>
bool tryBinary(PyObject* const* args, PyObject*& result) {
    const V* a = vectorData<V>(args[0]);
    // The second argument is only looked up when the first is of size V, so mixed sizes such as
    // (Vec2, Vec3) fail all three tries and end in the TypeError.
    const V* b = a ? vectorData<V>(args[1]) : nullptr;
    if (!b)
        return false;
    // result is written only on a match, which lets binaryFunction chain the sizes with || and
    // stop at the first success.
    result = floatResult(binary<I>(*a, *b));
    return true;
}

// Two-argument functions over (Vec2, Vec2), (Vec3, Vec3), (Vec4, Vec4).
template <FunctionIndex I>
PyObject* binaryFunction(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (refuseUnconstructedArguments(args, nargs))
        return nullptr;
    PyObject* result = nullptr;
    // The count check comes first because tryBinary reads args[0] and args[1] without checking
    // bounds.
    if (nargs == 2 && positionalOnly(kwnames) &&
        (tryBinary<I, glm::vec2>(args, result) || tryBinary<I, glm::vec3>(args, result) ||
         tryBinary<I, glm::vec4>(args, result)))
        return result;
    return noMatch(info(I), args, nargs, kwnames);
}

PyObject* orientedAngleFunction(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (refuseUnconstructedArguments(args, nargs))
        return nullptr;
    if (positionalOnly(kwnames)) {
        // The argument count selects the overload: two arguments must both be Vec2, and three must
        // all be Vec3, with the third as the reference axis.
        if (nargs == 2) {
            const auto* x = vectorData<glm::vec2>(args[0]);
            const auto* y = x ? vectorData<glm::vec2>(args[1]) : nullptr;
            if (y)
                return floatResult(vectorOrientedAngle(*x, *y));
        } else if (nargs == 3) {
            const auto* x = vectorData<glm::vec3>(args[0]);
            const auto* y = x ? vectorData<glm::vec3>(args[1]) : nullptr;
            const auto* ref = y ? vectorData<glm::vec3>(args[2]) : nullptr;
            if (ref)
                return floatResult(vectorOrientedAngle(*x, *y, *ref));
        }
    }
    return noMatch(info(OrientedAngle), args, nargs, kwnames);
}

// Must run only after the entry's overloads and texts are set, since texts is indexed by overload
// position and needs one entry for each overload.
void addFunction(py::module_& m, FunctionIndex index,
                 PyObject* (*function)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
    FunctionInfo& f = info(index);
    // For length, the doc is a header line and an "Overloaded function." line, then for each
    // overload a numbered signature such as "1. length(arg0: T) -> float" followed by its text.
    f.doc = std::string(f.name) + "(*args, **kwargs)\nOverloaded function.\n";
    // Cleared so that the overload list is rebuilt rather than appended to.
    f.list.clear();
    int i = 1;
    for (const std::string& args : f.overloads) {
        f.doc += "\n" + std::to_string(i) + ". " + f.name + "(" + args + ") -> float\n\n" +
                 f.texts[static_cast<size_t>(i - 1)] + "\n";
        f.list += "    " + std::to_string(i) + ". (" + args + ") -> float\n";
        ++i;
    }
    // The double cast passes the four-argument fastcall function through a generic function
    // pointer to fit the PyCFunction field, and METH_FASTCALL | METH_KEYWORDS tells CPython which
    // signature to call it with.
    f.def = {f.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)),
             METH_FASTCALL | METH_KEYWORDS, f.doc.c_str()};
    // The module name becomes the function's __module__, and the null self means the function
    // receives no bound object as its first parameter.
    py::object moduleName = m.attr("__name__");
    PyObject* object = PyCFunction_NewEx(&f.def, nullptr, moduleName.ptr());
    if (!object)
        throw py::error_already_set();
    // reinterpret_steal takes over the new reference returned by PyCFunction_NewEx, so no extra
    // reference is left behind.
    m.attr(f.name) = py::reinterpret_steal<py::object>(object);
}

} // namespace

template <typename V>
py::object bindVector(py::module_& m, const char* name) {
    // A null class is treated as a failure with a Python error pending and is rethrown.
    PyObject* cls = readyVectorClass<V>();
    if (!cls)
        throw py::error_already_set();
    // Borrowed, because this call does not own the class object, so the py::object takes a new
    // reference of its own.
    py::object object = py::reinterpret_borrow<py::object>(cls);
    m.attr(name) = object;
    return object;
}

template <typename V>
py::object& addNormalize(py::object& cls) {
    if (!addVectorNormalize<V>())
        throw py::error_already_set();
    return cls;
}

// Instantiates bindVector for each vector type the macro lists, since the template body is only
// visible in this file.
#define ORVO_INSTANTIATE_VECTOR(V) template py::object bindVector<V>(py::module_&, const char*);

ORVO_FOR_EACH_VECTOR_TYPE(ORVO_INSTANTIATE_VECTOR)

#undef ORVO_INSTANTIATE_VECTOR

template py::object& addNormalize<glm::vec2>(py::object&);
// Only the float vectors get normalize, so only the three float sizes are instantiated.
template py::object& addNormalize<glm::vec3>(py::object&);
template py::object& addNormalize<glm::vec4>(py::object&);

void bindVectorFunctions(py::module_& m) {
    // Signatures use the engine type names that VectorNames provides.
    const std::string v2 = engineName<glm::vec2>(), v3 = engineName<glm::vec3>(), v4 = engineName<glm::vec4>();
    for (FunctionIndex i : {Length, Length2})
        info(i).overloads = {argumentList({v2}), argumentList({v3}), argumentList({v4})};
    for (FunctionIndex i : {Distance, Distance2, Dot})
        info(i).overloads = {argumentList({v2, v2}), argumentList({v3, v3}), argumentList({v4, v4})};
    // orientedAngle has two overloads instead of three, Vec2 pairs and Vec3 triples with a
    // reference axis, and its texts below have the matching two entries.
    info(OrientedAngle).overloads = {argumentList({v2, v2}), argumentList({v3, v3, v3})};
    // What each overload computes, in single precision (one text per vector size).
    auto sameForEachSize = [](const char* text) { return std::vector<std::string>(3, text); };
    info(Length).texts = sameForEachSize("Returns the length of arg0.");
    info(Length2).texts = sameForEachSize("Returns the squared length of arg0 (no square root).");
    info(Distance).texts = sameForEachSize("Returns the distance between the points arg0 and arg1.");
    info(Distance2).texts = sameForEachSize("Returns the squared distance between the points arg0 and arg1.");
    info(Dot).texts = sameForEachSize("Returns the dot product of arg0 and arg1.");
    info(OrientedAngle).texts = {
        "Returns the angle in radians from the unit Vec2 arg0 to the unit Vec2 arg1, positive counter-clockwise.",
        "Returns the angle in radians from the unit Vec3 arg0 to the unit Vec3 arg1, positive when it turns "
        "counter-clockwise seen from the tip of arg2."};

    addFunction(m, Length, unaryFunction<Length>);
    addFunction(m, Length2, unaryFunction<Length2>);
    addFunction(m, Distance, binaryFunction<Distance>);
    addFunction(m, Distance2, binaryFunction<Distance2>);
    addFunction(m, Dot, binaryFunction<Dot>);
    addFunction(m, OrientedAngle, orientedAngleFunction);
}

void bindVectorClasses(py::module_& m) {
    py::object vec2 = bindVector<glm::vec2>(m, "Vec2");
    // Only the float classes get normalize; the int and unsigned classes are bound without it.
    addNormalize<glm::vec2>(vec2);
    py::object vec3 = bindVector<glm::vec3>(m, "Vec3");
    addNormalize<glm::vec3>(vec3);
    py::object vec4 = bindVector<glm::vec4>(m, "Vec4");
    addNormalize<glm::vec4>(vec4);
    bindVector<glm::ivec2>(m, "iVec2");
    bindVector<glm::ivec3>(m, "iVec3");
    bindVector<glm::ivec4>(m, "iVec4");
    bindVector<glm::uvec2>(m, "uVec2");
    bindVector<glm::uvec3>(m, "uVec3");
    bindVector<glm::uvec4>(m, "uVec4");
}

// Byte and Float wrap the converted argument in a value field, which every constructor and setter
// below unwraps.
void bindColor(py::module_& m) {
    using Byte = ScalarArg<uint8_t>;
    using Float = ScalarArg<float>;

    // Objects are held by unique_ptr, so each Python Color owns its own Color.
    py::class_<Color, std::unique_ptr<Color>> cls(
        m, "Color",
        "An RGBA colour of four bytes 0 to 255, made from ints (bytes), floats (0 to 1) or a hex text; compared "
        "by value.");
    // Overloads are tried in this order, first without conversions (so that
    // Color(1, 1, 1) takes the byte form), then with them (so that
    // Color(1, 0.5, 0) takes the float form). The byte forms never take floats.
    cls.def(py::init<>(), "Makes transparent black, every channel 0.");
    cls.def(py::init<const std::string&>(),
            "Makes the colour of the hex text arg0, \"#rrggbb\" or \"#rrggbbaa\" (ValueError for another text).");
    cls.def(py::init([](Byte r, Byte g, Byte b) { return Color(r.value, g.value, b.value); }),
            "Makes the opaque colour of red arg0, green arg1, blue arg2, ints 0 to 255.");
    cls.def(py::init([](Byte r, Byte g, Byte b, Byte a) { return Color(r.value, g.value, b.value, a.value); }),
            "Makes the colour of red arg0, green arg1, blue arg2 and alpha arg3, ints 0 to 255.");
    cls.def(py::init([](Float r, Float g, Float b) { return Color(r.value, g.value, b.value); }),
            "Makes the opaque colour of red arg0, green arg1, blue arg2, floats 0 to 1 (ValueError outside).");
    cls.def(
        py::init([](Float r, Float g, Float b, Float a) { return Color(r.value, g.value, b.value, a.value); }),
        "Makes the colour of red arg0, green arg1, blue arg2 and alpha arg3, floats 0 to 1 (ValueError outside).");

    // Setters go through Byte, so assigning a float to r is refused in the same way as the byte
    // constructors refuse it.
    cls.def_property(
        "r", [](const Color& c) { return c.r; }, [](Color& c, Byte v) { c.r = v.value; }, "int, 0 to 255. Red.");
    cls.def_property(
        "g", [](const Color& c) { return c.g; }, [](Color& c, Byte v) { c.g = v.value; }, "int, 0 to 255. Green.");
    cls.def_property(
        "b", [](const Color& c) { return c.b; }, [](Color& c, Byte v) { c.b = v.value; }, "int, 0 to 255. Blue.");
    cls.def_property(
        "a", [](const Color& c) { return c.a; }, [](Color& c, Byte v) { c.a = v.value; },
        "int, 0 to 255. Alpha (opacity, 255 opaque).");

    // The getter binds Color's member function directly, and the setter passes the unwrapped float
    // to setRf.
    cls.def_property(
        "rf", &Color::rf, [](Color& c, Float v) { c.setRf(v.value); }, "float, 0 to 1. Red.");
    cls.def_property(
        "gf", &Color::gf, [](Color& c, Float v) { c.setGf(v.value); }, "float, 0 to 1. Green.");
    cls.def_property(
        "bf", &Color::bf, [](Color& c, Float v) { c.setBf(v.value); }, "float, 0 to 1. Blue.");
    cls.def_property(
        "af", &Color::af, [](Color& c, Float v) { c.setAf(v.value); }, "float, 0 to 1. Alpha (1 opaque).");

    // Tuple setters take any sequence of the right length whose items all convert.
    cls.def_property(
        "rgb", &Color::rgb,
        [](Color& c, std::tuple<Byte, Byte, Byte> v) {
            c.setRgb({std::get<0>(v), std::get<1>(v), std::get<2>(v)});
        },
        "tuple of 3 ints, 0 to 255. Red, green and blue; set from any sequence of three.");
    cls.def_property(
        "rgbf", &Color::rgbf,
        [](Color& c, std::tuple<Float, Float, Float> v) {
            c.setRgbf({std::get<0>(v), std::get<1>(v), std::get<2>(v)});
        },
        "tuple of 3 floats, 0 to 1. Red, green and blue; set from any sequence of three.");
    cls.def_property(
        "rgba", &Color::rgba,
        [](Color& c, std::tuple<Byte, Byte, Byte, Byte> v) {
            c.setRgba({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
        },
        "tuple of 4 ints, 0 to 255. Red, green, blue and alpha; set from any sequence of four.");
    cls.def_property(
        "rgbaf", &Color::rgbaf,
        [](Color& c, std::tuple<Float, Float, Float, Float> v) {
            c.setRgbaf({std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v)});
        },
        "tuple of 4 floats, 0 to 1. Red, green, blue and alpha; set from any sequence of four.");

    // Binds __eq__ to Color's operator==.
    cls.def(py::self == py::self, "Returns True when all four channels equal those of arg0.");
}
