/*
 * Builds the vector classes as hand-written CPython types, one static PyTypeObject per glm vector
 * through VectorClass<V>, all sharing one metaclass. Each object's head holds a data pointer. It
 * points at the object's own value, or, for a view, into a field of an owner object the view keeps
 * a reference to. The constructor tries a fixed overload list in an exact pass and then a
 * converting pass, and writes its refusals in pybind11's wording. The `initialized` flag marks
 * objects made by __new__ alone, which every entry refuses. readyVectorClass must succeed before
 * newVectorObject or newVectorView will build objects.
 */
#include "core/VectorCasters.h"

#include "python/InitGuard.h"
#include "python/Scalars.h"
#include "values/VectorOps.h"
#include "values/Vectors.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The metaclass of the vector classes. Calling a Python subclass runs
// type.__call__ and then refuses an object whose __init__ never reached the
// vector class's __init__, so no subclass instance escapes half made.

PyObject* metaCall(PyObject* cls, PyObject* args, PyObject* kwargs) {
    // type.__call__ runs tp_new, then tp_init, including an overriding Python __init__. When that
    // __init__ skips the base one, the flag stays false.
    PyObject* o = PyType_Type.tp_call(cls, args, kwargs);
    // The instance check keeps what __new__ returned as is when it is not an instance of `cls`;
    // type.__call__ does not run __init__ on such a result either.
    if (o && PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(cls)) &&
        !reinterpret_cast<VectorObjectHead*>(o)->initialized) {
        Py_DECREF(o);
        PyErr_Format(PyExc_TypeError, "%.200s.__init__() must be called when overriding __init__",
                     reinterpret_cast<PyTypeObject*>(cls)->tp_name);
        return nullptr;
    }
    return o;
}

// Zero-filled at load time and filled by readyMetaType. Its null tp_name also tells
// isUnconstructedVector that the metaclass is not yet ready.
PyTypeObject metaType;

bool readyMetaType() {
    static bool ready = false;
    if (ready)
        return true;
    // A static type object is not allocated by Python, so its reference count has to be set by
    // hand.
    Py_SET_REFCNT(reinterpret_cast<PyObject*>(&metaType), 1);
    metaType.tp_name = "orvoengine.vector_type";
    metaType.tp_base = &PyType_Type;
    // A basic size of 0 inherits the size of a heap type object from `type`, so class statements
    // that subclass a vector class can create their classes through this metaclass.
    metaType.tp_basicsize = 0; // inherited: a heap type object
    metaType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_VECTORCALL;
    metaType.tp_call = metaCall;
    // Calling one of the nine classes themselves uses their vectorcall entry.
    metaType.tp_vectorcall_offset = offsetof(PyTypeObject, tp_vectorcall);
    if (PyType_Ready(&metaType) < 0)
        return false;
    ready = true;
    return true;
}

// True (with the TypeError set) when one of the operands is a vector made by
// __new__ alone.
bool refuseUnconstructed(PyObject* a, PyObject* b = nullptr) {
    // `a` is checked first, so when both operands are unconstructed the error names `a`.
    if (isUnconstructedVector(a)) {
        raiseUnconstructed(a);
        return true;
    }
    if (b && isUnconstructedVector(b)) {
        raiseUnconstructed(b);
        return true;
    }
    return false;
}

// A slot's method (a wrapper descriptor in the class dictionary) called with
// the object first: refuses an object made by __new__ alone, else calls the
// slot's own wrapper.
PyObject* guardedSlotCall(PyObject* slot, PyObject* const* args, Py_ssize_t nargs) {
    // `slot` is the function's self: guardSlotMethod stored the original descriptor there. args[0]
    // is the object the method was called on.
    if (nargs > 0 && refuseUnconstructed(args[0]))
        return nullptr;
    // Every argument, args[0] included, is forwarded unchanged, so the descriptor binds args[0] as
    // its self.
    return PyObject_Vectorcall(slot, args, static_cast<size_t>(nargs), nullptr);
}

bool guardSlotMethod(PyObject* dict, const char* name, PyObject* slot) {
    // The method keeps the slot's name and documentation. Its definition
    // lives as long as the class, that is for the whole process.
    std::string doc;
    // A missing or non-str `__doc__` leaves the doc empty; any error from the lookup is cleared
    // below.
    if (PyObject* text = PyObject_GetAttrString(slot, "__doc__")) {
        if (PyUnicode_Check(text))
            if (const char* utf8 = PyUnicode_AsUTF8(text))
                doc = utf8;
        Py_DECREF(text);
    }
    PyErr_Clear();
    // Kept in static storage: a deque never moves what it holds, and the
    // functions point into it for the rest of the process.
    struct GuardedSlot {
        std::string name;
        std::string doc;
        PyMethodDef definition{};
    };
    static std::deque<GuardedSlot> guardedSlots;
    GuardedSlot& kept = guardedSlots.emplace_back();
    kept.name = name;
    kept.doc = std::move(doc);
    // The name and doc pointers point into `kept`, which the deque never moves.
    kept.definition = PyMethodDef{kept.name.c_str(),
                                  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(guardedSlotCall)),
                                  METH_FASTCALL, kept.doc.empty() ? nullptr : kept.doc.c_str()};
    // The slot becomes the function's self and reaches guardedSlotCall as its first parameter.
    PyObject* function = PyCFunction_New(&kept.definition, slot);
    if (!function)
        return false;
    // The instance-method wrapper binds the instance when the method is read from a vector. For
    // example, v.__add__(w) becomes guardedSlotCall(slot, [v, w]), while Class.__add__(v, w)
    // passes both explicitly.
    PyObject* method = PyInstanceMethod_New(function);
    Py_DECREF(function);
    if (!method)
        return false;
    // The dictionary takes its own reference, so the local one is dropped either way.
    const int status = PyDict_SetItemString(dict, name, method);
    Py_DECREF(method);
    return status == 0;
}

// ---------------------------------------------------------------------------
// Scalars, with the same rules as the pybind11 scalar casters.

template <typename T>
bool loadScalar(PyObject* o, bool convert, T& out) {
    // Uses the same casters as pybind11 arguments, so constructors, components and operators
    // accept exactly what Scalars.h describes.
    pybind11::detail::make_caster<ScalarArg<T>> caster;
    if (!caster.load(pybind11::handle(o), convert))
        return false;
    // The caster keeps its result in its `value` member, which this cast reaches.
    out = static_cast<ScalarArg<T>&>(caster).value;
    return true;
}

PyObject* scalarToPython(float v) {
    return PyFloat_FromDouble(static_cast<double>(v));
}
PyObject* scalarToPython(int32_t v) {
    // Every int32_t fits a C long.
    return PyLong_FromLong(v);
}
PyObject* scalarToPython(uint32_t v) {
    // Every uint32_t fits an unsigned long.
    return PyLong_FromUnsignedLong(v);
}

template <typename T>
constexpr const char* scalarName() {
    // Signatures and messages distinguish only float and int, whatever the integer width.
    return std::is_same<T, float>::value ? "float" : "int";
}

// "a, b; kwargs: k=v" as pybind11 writes the arguments of a failed call.
std::string invokedWith(PyObject* const* args, Py_ssize_t n, PyObject* kwnames, PyObject* const* kwvalues) {
    std::string out;
    auto append = [&out](PyObject* o) {
        // A failing repr is written as "<unprintable>" and its error cleared, because a TypeError
        // is set right after this text is built.
        PyObject* r = PyObject_Repr(o);
        if (!r) {
            PyErr_Clear();
            out += "<unprintable>";
            return;
        }
        const char* text = PyUnicode_AsUTF8(r);
        if (text)
            out += text;
        else
            PyErr_Clear();
        Py_DECREF(r);
    };
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ", ";
        append(args[i]);
    }
    // For example, Vec2(1, y=2) is written "1; kwargs: y=2".
    if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
        out += "; kwargs: ";
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i) {
            if (i > 0)
                out += ", ";
            const char* key = PyUnicode_AsUTF8(PyTuple_GET_ITEM(kwnames, i));
            out += key ? key : "?";
            out += "=";
            append(kwvalues[i]);
        }
    }
    return out;
}

} // namespace

std::string describeCallArguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // In the vectorcall layout the keyword values follow the `nargs` positional ones, so they
    // start at args + nargs.
    return invokedWith(args, nargs, kwnames, args + nargs);
}

namespace {

// ---------------------------------------------------------------------------
// One vector class.

template <typename V>
struct VectorClass {
    using T = typename V::value_type;
    using Ops = ComponentOps<T>;
    using Object = VectorObject<V>;
    using V2 = glm::vec<2, T, glm::defaultp>;
    using V3 = glm::vec<3, T, glm::defaultp>;
    // The component count: 2, 3 or 4.
    static constexpr glm::length_t N = V::length();

    // The type and the tables below are per instantiation, and the type keeps pointers into them.
    // ready() fills them once and never changes them afterwards.
    static PyTypeObject type;
    static PyNumberMethods number;
    static PyGetSetDef getset[5];
    static PyMethodDef methods[13];
    static std::string docs[12];
    static std::string classDoc;
    static std::string componentDocs[4];
    static std::string overloadList; // the constructor list of the TypeError
    static PyMethodDef normalizeMethod;

    // For a plain vector `data` is the object's own value; for a view it is the owner's field.
    static V& of(PyObject* o) { return *static_cast<V*>(reinterpret_cast<VectorObjectHead*>(o)->data); }

    // The exact-type test comes first; the subtype walk is needed only for Python subclasses.
    static bool check(PyObject* o) { return Py_TYPE(o) == &type || PyType_IsSubtype(Py_TYPE(o), &type); }

    // This bypasses tp_new and tp_alloc. The object is allocated with PyObject_Malloc to match
    // tp_free, typed as exactly this class and never as a subclass, and born initialized.
    static PyObject* make(const V& v) {
        auto* o = static_cast<Object*>(PyObject_Malloc(sizeof(Object)));
        if (!o)
            return PyErr_NoMemory();
        PyObject_Init(reinterpret_cast<PyObject*>(o), &type);
        o->data = &o->value;
        o->owner = nullptr;
        o->weakrefs = nullptr;
        o->initialized = true;
        o->value = v;
        return reinterpret_cast<PyObject*>(o);
    }

    static PyObject* view(V* field, PyObject* owner) {
        // The view's own value goes unused: `data` is redirected to `field`, so reads and writes
        // reach the owner's field.
        PyObject* o = make(V());
        if (!o)
            return nullptr;
        auto* head = reinterpret_cast<VectorObjectHead*>(o);
        head->data = field;
        // The reference keeps the field's owner alive until tpDealloc drops it.
        Py_INCREF(owner);
        head->owner = owner;
        return o;
    }

    // -- construction: the overloads in the order they are tried ------------

    // Each overload is its argument kinds: 'S' a scalar, '2' / '3' a vector of
    // the family's two- / three-component class. "S" alone fills every
    // component; otherwise the arguments give the components in order.
    static const std::vector<const char*>& overloads() {
        // Within each pass the first matching overload wins. For four components, (Vec2, Vec2) can
        // match only "22", and (1, Vec3) only "S3".
        static const std::vector<const char*> list =
            N == 2   ? std::vector<const char*>{"S", "SS"}
            : N == 3 ? std::vector<const char*>{"S", "S2", "2S", "SSS"}
                     : std::vector<const char*>{"S", "SS2", "S2S", "2SS", "22", "S3", "3S", "SSSS"};
        return list;
    }

    static bool match(const char* kinds, PyObject* const* args, Py_ssize_t n, bool convert, V& out) {
        // The number of kinds must equal the number of arguments, so Vec3(1, 2) matches none of
        // the three-component overloads.
        if (static_cast<Py_ssize_t>(std::strlen(kinds)) != n)
            return false;
        // `k` counts the components filled so far; a vector argument fills two or three at once.
        T c[4] = {};
        int k = 0;
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (kinds[i] == 'S') {
                if (!loadScalar(args[i], convert, c[k]))
                    return false;
                ++k;
            } else if (kinds[i] == '2') {
                const V2* v = vectorData<V2>(args[i]);
                // A null result means the argument is not a vector of that class, and the overload
                // is refused.
                if (!v)
                    return false;
                c[k++] = v->x;
                c[k++] = v->y;
            } else {
                const V3* v = vectorData<V3>(args[i]);
                if (!v)
                    return false;
                c[k++] = v->x;
                c[k++] = v->y;
                c[k++] = v->z;
            }
        }
        // Only the "S" overload takes one argument. Vec3(5) fills c with 5 everywhere and yields
        // (5, 5, 5).
        if (n == 1)
            for (int i = 1; i < 4; ++i)
                c[i] = c[0];
        for (glm::length_t i = 0; i < N; ++i)
            out[i] = c[i];
        return true;
    }

    // Two passes, exact types first; sets the TypeError when nothing fits.
    static bool resolve(PyObject* const* args, Py_ssize_t n, PyObject* kwnames, V& out) {
        // Keyword values are checked for unconstructed vectors too, so such an object is reported
        // before the generic refusal.
        const Py_ssize_t given = n + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
        for (Py_ssize_t i = 0; i < given; ++i)
            if (refuseUnconstructed(args[i]))
                return false;
        // No overload takes keywords, so any keyword argument skips straight to the TypeError.
        if (!kwnames || PyTuple_GET_SIZE(kwnames) == 0) {
            // The exact pass covers every overload before any conversion. For a float vector, (1,
            // 2.5) fails the exact pass because 1 is an int, then "SS" accepts it in the
            // converting pass as (1.0, 2.5).
            for (bool convert : {false, true})
                for (const char* kinds : overloads())
                    if (match(kinds, args, n, convert, out))
                        return true;
        }
        // The refusal is written in the wording of pybind11's constructor refusal, with the
        // overload list built in ready().
        std::string message = "__init__(): incompatible constructor arguments. The following argument types are "
                              "supported:\n" +
                              overloadList + "\nInvoked with: " + invokedWith(args, n, kwnames, args + n);
        PyErr_SetString(PyExc_TypeError, message.c_str());
        return false;
    }

    static PyObject* vectorcall(PyObject* cls, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
        if (cls != reinterpret_cast<PyObject*>(&type)) {
            // Not reached for subclasses (their calls go through the metaclass),
            // kept for completeness.
            const Py_ssize_t n = PyVectorcall_NARGS(nargsf);
            PyObject* tuple = PyTuple_New(n);
            if (!tuple)
                return nullptr;
            for (Py_ssize_t i = 0; i < n; ++i) {
                Py_INCREF(args[i]);
                PyTuple_SET_ITEM(tuple, i, args[i]);
            }
            PyObject* kwargs = nullptr;
            // The keyword dict is rebuilt from the names and the values after the positional ones.
            // A failed insertion clears the dict and ends the call.
            if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
                kwargs = PyDict_New();
                for (Py_ssize_t i = 0; kwargs && i < PyTuple_GET_SIZE(kwnames); ++i)
                    if (PyDict_SetItem(kwargs, PyTuple_GET_ITEM(kwnames, i), args[n + i]) < 0)
                        Py_CLEAR(kwargs);
                if (!kwargs) {
                    Py_DECREF(tuple);
                    return nullptr;
                }
            }
            PyObject* result = metaCall(cls, tuple, kwargs);
            Py_DECREF(tuple);
            Py_XDECREF(kwargs);
            return result;
        }
        // The exact class is resolved and built directly, without running tp_new or tp_init.
        V v;
        if (!resolve(args, PyVectorcall_NARGS(nargsf), kwnames, v))
            return nullptr;
        return make(v);
    }

    static PyObject* tpNew(PyTypeObject* t, PyObject*, PyObject*) {
        // tp_alloc takes the size from `t`, so a Python subclass gets its larger layout. The
        // object stays uninitialized until an __init__ succeeds.
        PyObject* o = t->tp_alloc(t, 0);
        if (!o)
            return nullptr;
        auto* object = reinterpret_cast<Object*>(o);
        object->data = &object->value;
        object->owner = nullptr;
        object->weakrefs = nullptr;
        object->initialized = false;
        object->value = V(T(0));
        return o;
    }

    static int tpInit(PyObject* self, PyObject* args, PyObject* kwargs) {
        // Lays the arguments out as vectorcall does: the positional ones, then the keyword values
        // in dictionary order, matching the names in `kwnames`.
        std::vector<PyObject*> all(&PyTuple_GET_ITEM(args, 0),
                                   &PyTuple_GET_ITEM(args, 0) + PyTuple_GET_SIZE(args));
        PyObject* kwnames = nullptr;
        if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
            kwnames = PyTuple_New(PyDict_GET_SIZE(kwargs));
            if (!kwnames)
                return -1;
            Py_ssize_t pos = 0, i = 0;
            PyObject *key, *value;
            // The tuple owns references to the keys. The values are borrowed from the dictionary,
            // which outlives the call.
            while (PyDict_Next(kwargs, &pos, &key, &value)) {
                Py_INCREF(key);
                PyTuple_SET_ITEM(kwnames, i++, key);
                all.push_back(value);
            }
        }
        V v;
        // Only the tuple's items count as positional; the rest are read as keyword values.
        const bool ok = resolve(all.data(), PyTuple_GET_SIZE(args), kwnames, v);
        Py_XDECREF(kwnames);
        if (!ok)
            return -1;
        // The value and the flag change only on success, so a failed __init__ leaves a built
        // vector as it was.
        of(self) = v;
        reinterpret_cast<VectorObjectHead*>(self)->initialized = true;
        return 0;
    }

    // Method form of __init__ for explicit calls such as Vec2.__init__(v, 1, 2); `self` arrives
    // apart from `args`.
    static PyObject* initMethod(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
        V v;
        if (!resolve(args, PyVectorcall_NARGS(nargsf), kwnames, v))
            return nullptr;
        of(self) = v;
        reinterpret_cast<VectorObjectHead*>(self)->initialized = true;
        Py_RETURN_NONE;
    }

    static void tpDealloc(PyObject* o) {
        // Weak references are cleared before the memory goes.
        if (reinterpret_cast<VectorObjectHead*>(o)->weakrefs)
            PyObject_ClearWeakRefs(o);
        // Drops a view's owner; plain vectors hold none.
        Py_CLEAR(reinterpret_cast<VectorObjectHead*>(o)->owner);
        // The object's own type frees it, so a subclass uses its own deallocator.
        Py_TYPE(o)->tp_free(o);
    }

    // -- components -----------------------------------------------------------

    static PyObject* getComponent(PyObject* self, void* closure) {
        if (refuseUnconstructed(self))
            return nullptr;
        // The closure holds the component index that ready() stored in the getset entry.
        return scalarToPython(of(self)[static_cast<glm::length_t>(reinterpret_cast<intptr_t>(closure))]);
    }

    static int setComponent(PyObject* self, PyObject* value, void* closure) {
        // A null value means `del v.x`.
        if (!value) {
            PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
            return -1;
        }
        if (refuseUnconstructed(self, value))
            return -1;
        T s;
        // Only the converting pass is tried. A refusal is written like pybind11's property-setter
        // refusal, which starts with an empty function name.
        if (!loadScalar(value, true, s)) {
            PyObject* both[2] = {self, value};
            std::string message = std::string("(): incompatible function arguments. The following argument types "
                                              "are supported:\n    1. (arg0: ") +
                                  VectorNames<V>::pythonText + ", arg1: " + scalarName<T>() +
                                  ") -> None\n\nInvoked with: " + invokedWith(both, 2, nullptr, nullptr);
            PyErr_SetString(PyExc_TypeError, message.c_str());
            return -1;
        }
        of(self)[static_cast<glm::length_t>(reinterpret_cast<intptr_t>(closure))] = s;
        return 0;
    }

    static PyObject* repr(PyObject* self) {
        if (refuseUnconstructed(self))
            return nullptr;
        const std::string text = vectorRepr(of(self));
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }

    // -- operators: NotImplemented for operands they do not take ----------------

    static PyObject* richcompare(PyObject* a, PyObject* b, int op) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        // Only == and != are served; vectors of different classes give NotImplemented, so Python
        // falls back to identity for ==.
        if ((op != Py_EQ && op != Py_NE) || !check(a) || !check(b))
            Py_RETURN_NOTIMPLEMENTED;
        const bool equal = componentsEqual(of(a), of(b));
        // For example, equal components with != give False.
        return PyBool_FromLong(equal == (op == Py_EQ));
    }

    template <typename F>
    static PyObject* vectorOp(PyObject* a, PyObject* b, F op) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        if (!check(a) || !check(b))
            Py_RETURN_NOTIMPLEMENTED;
        return make(componentwise(of(a), of(b), op));
    }

    template <typename F>
    static PyObject* inplaceVectorOp(PyObject* a, PyObject* b, F op) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        if (!check(a) || !check(b))
            Py_RETURN_NOTIMPLEMENTED;
        V& target = of(a);
        // Writes through `of`, so on a view this changes the owner's field. In-place slots must
        // return a new reference to the result.
        target = componentwise(target, of(b), op);
        Py_INCREF(a);
        return a;
    }

    static PyObject* add(PyObject* a, PyObject* b) { return vectorOp(a, b, Ops::add); }
    static PyObject* sub(PyObject* a, PyObject* b) { return vectorOp(a, b, Ops::sub); }
    static PyObject* iadd(PyObject* a, PyObject* b) { return inplaceVectorOp(a, b, Ops::add); }
    static PyObject* isub(PyObject* a, PyObject* b) { return inplaceVectorOp(a, b, Ops::sub); }

    // self * other: a vector, then (exact types first) a scalar; s * self.
    static PyObject* mul(PyObject* a, PyObject* b) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        // nb_multiply receives both v*s and s*v in expression order. When `a` is not a vector, the
        // vector is `b`, which rmul takes as self.
        if (check(a)) {
            if (check(b))
                return make(componentwise(of(a), of(b), Ops::mul));
            T s;
            // The exact pass is tried before the converting pass, as in the constructor.
            if (loadScalar(b, false, s) || loadScalar(b, true, s))
                return make(componentwise(of(a), s, Ops::mul));
            Py_RETURN_NOTIMPLEMENTED;
        }
        return rmul(b, a);
    }

    static PyObject* rmul(PyObject* self, PyObject* scalar) {
        if (refuseUnconstructed(self, scalar))
            return nullptr;
        T s;
        if (!check(self) || !loadScalar(scalar, true, s))
            Py_RETURN_NOTIMPLEMENTED;
        // The scalar stays the left operand of each product.
        return make(componentwise(of(self), s, [](T c, T k) { return Ops::mul(k, c); }));
    }

    static PyObject* imul(PyObject* a, PyObject* b) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        T s;
        if (!check(a) || !loadScalar(b, true, s))
            Py_RETURN_NOTIMPLEMENTED;
        V& target = of(a);
        target = componentwise(target, s, Ops::mul);
        Py_INCREF(a);
        return a;
    }

    static PyObject* truediv(PyObject* a, PyObject* b) {
        if (refuseUnconstructed(a, b))
            return nullptr;
        T s;
        if (!check(a) || !loadScalar(b, true, s))
            Py_RETURN_NOTIMPLEMENTED;
        try {
            // A divisor that checkDivisor refuses becomes a Python ZeroDivisionError.
            Ops::checkDivisor(s);
            return make(componentwise(of(a), s, Ops::div));
        } catch (const VectorDivisionError& e) {
            PyErr_SetString(PyExc_ZeroDivisionError, e.what());
            return nullptr;
        }
    }

    static PyObject* normalize(PyObject* self, PyObject*) {
        if (refuseUnconstructed(self))
            return nullptr;
        if constexpr (std::is_same<T, float>::value) {
            // A zero vector gives NaN components.
            return make(glm::normalize(of(self)));
        } else {
            (void)self;
            // addVectorNormalize attaches normalize only to the float vectors.
            PyErr_SetString(PyExc_TypeError, "normalize needs a float vector");
            return nullptr;
        }
    }

    // Method forms of the slots, as they appear in the class dictionary.
    static PyObject* reprMethod(PyObject* self, PyObject*) { return repr(self); }
    static PyObject* eqMethod(PyObject* self, PyObject* other) { return richcompare(self, other, Py_EQ); }

    // -- registration ---------------------------------------------------------

    static std::string signature(const char* method, const char* args, const char* result) {
        // For example, signature("__add__", "arg0: C", "C") gives "__add__(self: C, arg0: C) -> C"
        // with a newline, where C stands for the class's Python name.
        return std::string(method) + "(self: " + VectorNames<V>::pythonText + (*args ? ", " : "") + args +
               ") -> " + result + "\n";
    }

    // A signature line followed by its docstring, as the binding layer writes them.
    static std::string documented(const std::string& signatureLine, const std::string& text) {
        return signatureLine + "\n" + text + "\n";
    }

    // What a constructor overload does with its arguments: "x from arg0, y and z from the Vec2 arg1".
    static std::string constructorText(const char* kinds) {
        static const char* names[] = {"x", "y", "z", "w"};
        if (std::strcmp(kinds, "S") == 0)
            return "Sets every component to arg0.";
        std::string out = "Sets ";
        int component = 0;
        for (size_t i = 0; kinds[i]; ++i) {
            if (i > 0)
                out += ", ";
            const std::string arg = "arg" + std::to_string(i);
            if (kinds[i] == 'S') {
                out += std::string(names[component++]) + " from " + arg;
                continue;
            }
            const int count = kinds[i] == '2' ? 2 : 3;
            const char* vector = kinds[i] == '2' ? VectorNames<V2>::pythonText : VectorNames<V3>::pythonText;
            for (int c = 0; c < count; ++c) {
                if (c > 0)
                    out += c + 1 == count ? " and " : ", ";
                out += names[component++];
            }
            // The class name is written with the module prefix cut off, which assumes every
            // pythonText starts with it.
            out += std::string(" from the ") + (vector + std::strlen("orvoengine.")) + " " + arg;
        }
        return out + ".";
    }

    static std::string constructorArgs(const char* kinds) {
        std::string out;
        const std::string scalar = scalarName<T>();
        for (size_t i = 0; kinds[i]; ++i) {
            if (i > 0)
                out += ", ";
            out += "arg" + std::to_string(i) + ": ";
            // For example, kinds "S2" on a float vector give "arg0: float, arg1: " followed by the
            // two-component class's name.
            out += kinds[i] == 'S'   ? scalar
                   : kinds[i] == '2' ? std::string(VectorNames<V2>::pythonText)
                                     : std::string(VectorNames<V3>::pythonText);
        }
        return out;
    }

    static bool ready() {
        static bool done = false;
        // Later calls return at once, so the documents and tables are built only once.
        if (done)
            return true;
        if (!readyMetaType())
            return false;

        const std::string self = VectorNames<V>::pythonText;
        const std::string scalar = std::string("arg0: ") + scalarName<T>();
        const std::string vector = "arg0: " + self;
        const bool isFloat = std::is_same<T, float>::value;
        const char* kind = isFloat                    ? "single-precision float"
                           : std::is_signed<T>::value ? "signed 32-bit int"
                                                      : "unsigned 32-bit int";
        static const char* componentNames[] = {"x, y", "x, y, z", "x, y, z, w"};
        static const char* counts[] = {"two", "three", "four"};
        // N ranges from 2 to 4, so N - 2 indexes the three-entry tables.
        classDoc = std::string("A vector of ") + counts[N - 2] + " " + kind + " components " +
                   componentNames[N - 2] +
                   (isFloat ? " (positions, sizes, directions, colours)" : " (pixels, cells, rectangles)") +
                   "; compared by value, unhashable, computed with + - * /.";
        static const char* ordinals[] = {"first", "second", "third", "fourth"};
        for (glm::length_t c = 0; c < N; ++c)
            componentDocs[c] = std::string(scalarName<T>()) + ". The " + ordinals[c] + " component.";

        // Laid out as pybind11 writes an overloaded function's docstring: a numbered list, each
        // signature followed by its text.
        docs[0] = "__init__(*args, **kwargs)\nOverloaded function.\n";
        int i = 1;
        for (const char* kinds : overloads()) {
            docs[0] +=
                "\n" + std::to_string(i) + ". " +
                documented(signature("__init__", constructorArgs(kinds).c_str(), "None"), constructorText(kinds));
            overloadList += "    " + std::to_string(i) + ". " + self + "(" + constructorArgs(kinds) + ")\n";
            ++i;
        }
        // Components 1 to N, so the example for three components is the vector (1, 2, 3).
        V example;
        for (glm::length_t c = 0; c < N; ++c)
            example[c] = T(c + 1);
        docs[1] = documented(signature("__repr__", "", "str"),
                             "Returns the text form, such as " + vectorRepr(example) + ".");
        docs[2] = documented(signature("__eq__", vector.c_str(), "bool"),
                             "Returns True when every component equals that of arg0.");
        docs[3] = documented(signature("__add__", vector.c_str(), self.c_str()),
                             "Returns a new vector, the sum of self and arg0 component by component.");
        docs[4] = documented(signature("__iadd__", vector.c_str(), self.c_str()),
                             "Adds arg0 to self component by component, in place.");
        docs[5] = documented(signature("__sub__", vector.c_str(), self.c_str()),
                             "Returns a new vector, self minus arg0 component by component.");
        docs[6] = documented(signature("__isub__", vector.c_str(), self.c_str()),
                             "Subtracts arg0 from self component by component, in place.");
        docs[7] = "__mul__(*args, **kwargs)\nOverloaded function.\n\n1. " +
                  documented(signature("__mul__", vector.c_str(), self.c_str()),
                             "Returns a new vector, the product of self and arg0 component by component (no dot "
                             "product).") +
                  "\n2. " +
                  documented(signature("__mul__", scalar.c_str(), self.c_str()),
                             "Returns a new vector, every component times the scalar arg0.");
        docs[8] = documented(signature("__imul__", scalar.c_str(), self.c_str()),
                             "Multiplies every component by the scalar arg0, in place.");
        docs[9] = documented(signature("__rmul__", scalar.c_str(), self.c_str()),
                             "Returns a new vector, the scalar arg0 times every component.");
        docs[10] = documented(signature("__truediv__", scalar.c_str(), self.c_str()),
                              isFloat ? "Returns a new vector, every component divided by the scalar arg0."
                                      : "Returns a new vector, every component divided by the scalar arg0, "
                                        "truncated (ZeroDivisionError for 0).");
        docs[11] = documented(signature("normalize", "", self.c_str()),
                              "Returns a new vector of length 1 in the same direction (NaN components for a "
                              "zero vector).");

        // METH_COEXIST makes these methods take the names of the slot wrappers PyType_Ready would
        // create, so the docstrings above are the ones shown.
        const int coexist = METH_COEXIST;
        methods[0] = {"__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(initMethod)),
                      METH_FASTCALL | METH_KEYWORDS | coexist, docs[0].c_str()};
        methods[1] = {"__repr__", reprMethod, METH_NOARGS | coexist, docs[1].c_str()};
        methods[2] = {"__eq__", eqMethod, METH_O | coexist, docs[2].c_str()};
        methods[3] = {"__add__", add, METH_O | coexist, docs[3].c_str()};
        methods[4] = {"__iadd__", iadd, METH_O | coexist, docs[4].c_str()};
        methods[5] = {"__sub__", sub, METH_O | coexist, docs[5].c_str()};
        methods[6] = {"__isub__", isub, METH_O | coexist, docs[6].c_str()};
        methods[7] = {"__mul__", mul, METH_O | coexist, docs[7].c_str()};
        methods[8] = {"__imul__", imul, METH_O | coexist, docs[8].c_str()};
        methods[9] = {"__rmul__", rmul, METH_O | coexist, docs[9].c_str()};
        methods[10] = {"__truediv__", truediv, METH_O | coexist, docs[10].c_str()};
        methods[11] = {nullptr, nullptr, 0, nullptr};
        // Kept apart from `methods`, because only addNormalize attaches it, and only to chosen
        // classes.
        normalizeMethod = {"normalize", normalize, METH_NOARGS, docs[11].c_str()};

        static const char* names[] = {"x", "y", "z", "w"};
        for (glm::length_t c = 0; c < N; ++c)
            getset[c] = {names[c], getComponent, setComponent, componentDocs[c].c_str(),
                         reinterpret_cast<void*>(static_cast<intptr_t>(c))};
        getset[N] = {nullptr, nullptr, nullptr, nullptr, nullptr};

        // There is no in-place division slot, so `v /= s` falls back to truediv and rebinds v to a
        // new vector.
        number.nb_add = add;
        number.nb_subtract = sub;
        number.nb_multiply = mul;
        number.nb_inplace_add = iadd;
        number.nb_inplace_subtract = isub;
        number.nb_inplace_multiply = imul;
        number.nb_true_divide = truediv;

        PyObject* typeObject = reinterpret_cast<PyObject*>(&type);
        // The type is static, so its reference count and its metaclass are set by hand before
        // PyType_Ready; the metaclass routes calls of subclasses through metaCall.
        Py_SET_REFCNT(typeObject, 1);
        Py_SET_TYPE(typeObject, &metaType);
        type.tp_name = VectorNames<V>::pythonText;
        type.tp_doc = classDoc.c_str();
        type.tp_basicsize = sizeof(Object);
        type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
        type.tp_dealloc = tpDealloc;
        type.tp_repr = repr;
        type.tp_as_number = &number;
        // Instances compare by mutable value, so they are made unhashable.
        type.tp_hash = PyObject_HashNotImplemented;
        type.tp_richcompare = richcompare;
        type.tp_weaklistoffset = offsetof(VectorObjectHead, weakrefs);
        type.tp_methods = methods;
        type.tp_getset = getset;
        // tp_init serves subclasses and explicit __init__ calls; the exact class is built through
        // `vectorcall`.
        type.tp_init = tpInit;
        type.tp_alloc = PyType_GenericAlloc;
        type.tp_new = tpNew;
        type.tp_free = PyObject_Free;
        type.tp_vectorcall = vectorcall;
        if (PyType_Ready(&type) < 0)
            return false;
        // Slot wrappers for operators the classes do not offer: the reflected
        // forms and the other comparisons stay unavailable by name.
        for (const char* name :
             {"__radd__", "__rsub__", "__rtruediv__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"}) {
            // PyType_Ready adds wrappers for every name an existing slot implies. Those names are
            // deleted, and a name that was absent only raises a KeyError, which is cleared.
            if (PyDict_DelItemString(type.tp_dict, name) < 0)
                PyErr_Clear();
        }
        // The operators' methods by name (Vec2.__add__(v, w)) refuse a vector
        // made by __new__ alone before looking at their arguments; the
        // operators themselves reach the slots directly.
        for (const char* name : {"__add__", "__sub__", "__mul__", "__rmul__", "__truediv__", "__iadd__",
                                 "__isub__", "__imul__", "__itruediv__", "__eq__"}) {
            // A borrowed reference. Names that are absent, or bound to anything other than a
            // wrapper or method descriptor, are skipped.
            PyObject* slot = PyDict_GetItemString(type.tp_dict, name);
            if (!slot || (Py_TYPE(slot) != &PyWrapperDescr_Type && Py_TYPE(slot) != &PyMethodDescr_Type))
                continue;
            if (!guardSlotMethod(type.tp_dict, name, slot))
                return false;
        }
        // The dictionary changed after PyType_Ready, so the type's caches are invalidated.
        PyType_Modified(&type);
        done = true;
        return true;
    }

    static bool addNormalize() {
        // Needs ready() to have succeeded: it writes into `tp_dict`, which only PyType_Ready
        // creates.
        PyObject* descriptor = PyDescr_NewMethod(&type, &normalizeMethod);
        if (!descriptor)
            return false;
        const int status = PyDict_SetItemString(type.tp_dict, "normalize", descriptor);
        Py_DECREF(descriptor);
        PyType_Modified(&type);
        return status == 0;
    }
};

// Zero-filled at load time and filled by ready().
template <typename V>
PyTypeObject VectorClass<V>::type;
template <typename V>
PyNumberMethods VectorClass<V>::number;
template <typename V>
PyGetSetDef VectorClass<V>::getset[5];
template <typename V>
PyMethodDef VectorClass<V>::methods[13];
template <typename V>
std::string VectorClass<V>::docs[12];
template <typename V>
std::string VectorClass<V>::overloadList;
template <typename V>
std::string VectorClass<V>::classDoc;
template <typename V>
std::string VectorClass<V>::componentDocs[4];
template <typename V>
PyMethodDef VectorClass<V>::normalizeMethod;

} // namespace

template <typename V>
PyTypeObject* vectorType() {
    return &VectorClass<V>::type;
}

template <typename V>
PyObject* newVectorObject(const V& v) {
    // `tp_dict` is null until PyType_Ready succeeds, so it marks a registered class.
    if (!VectorClass<V>::type.tp_dict) {
        PyErr_Format(PyExc_TypeError, "the vector class %s is not registered", VectorNames<V>::pythonText);
        return nullptr;
    }
    return VectorClass<V>::make(v);
}

template <typename V>
PyObject* newVectorView(V* field, PyObject* owner) {
    if (!VectorClass<V>::type.tp_dict) {
        PyErr_Format(PyExc_TypeError, "the vector class %s is not registered", VectorNames<V>::pythonText);
        return nullptr;
    }
    return VectorClass<V>::view(field, owner);
}

bool isUnconstructedVector(PyObject* o) {
    // Looks at the metaclass of the object's type. The tp_name test skips the subtype check while
    // metaType is not yet ready.
    PyTypeObject* meta = Py_TYPE(Py_TYPE(o));
    if (meta != &metaType && !(metaType.tp_name && PyType_IsSubtype(meta, &metaType)))
        return false;
    // The metaclass test means the type is one of the vector classes or a subclass of one, so the
    // object begins with a VectorObjectHead.
    return !reinterpret_cast<VectorObjectHead*>(o)->initialized;
}

template <typename V>
PyObject* readyVectorClass() {
    if (!VectorClass<V>::ready())
        return nullptr;
    return reinterpret_cast<PyObject*>(&VectorClass<V>::type);
}

template <typename V>
bool addVectorNormalize() {
    return VectorClass<V>::addNormalize();
}

#define ORVO_INSTANTIATE_VECTOR(V)                                                                                \
    template PyTypeObject* vectorType<V>();                                                                       \
    template PyObject* newVectorObject<V>(const V&);                                                              \
    template PyObject* newVectorView<V>(V*, PyObject*); /* NOLINT(bugprone-macro-parentheses): V is a type */     \
    template PyObject* readyVectorClass<V>();

// Instantiates the four exported templates for every type the list macro passes.
ORVO_FOR_EACH_VECTOR_TYPE(ORVO_INSTANTIATE_VECTOR)

template bool addVectorNormalize<glm::vec2>();
// normalize exists only for the three float vectors.
template bool addVectorNormalize<glm::vec3>();
template bool addVectorNormalize<glm::vec4>();

#undef ORVO_INSTANTIATE_VECTOR
