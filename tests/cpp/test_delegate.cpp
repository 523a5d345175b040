// The C++ side of delegates, as engine objects use them.
#include "core/Delegate.h"

#include <gtest/gtest.h>

#include <pybind11/eval.h>

namespace {
// The list handle is copied into the lambda but refers to the same Python list. Each call appends
// its positional-argument tuple, and the caller sees it.
py::function recorder(py::list& calls) {
    return py::cpp_function([calls](py::args args) mutable { calls.append(args); });
}
} // namespace

TEST(Delegate, BroadcastsWithoutArgumentsAndWithValues) {
    py::list calls;
    Delegate delegate;
    delegate.bind(recorder(calls));
    delegate.broadcast();
    delegate.broadcastValues(3, std::string("x"));
    ASSERT_EQ(calls.size(), 2u);
    // A broadcast without values reaches the callback with an empty tuple.
    EXPECT_EQ(calls[0].cast<py::tuple>().size(), 0u);
    EXPECT_EQ(calls[1].cast<py::tuple>()[0].cast<int>(), 3);
    EXPECT_EQ(calls[1].cast<py::tuple>()[1].cast<std::string>(), "x");
}

TEST(Delegate, CloseEmptiesAndRefusesLaterBinds) {
    py::list calls;
    Delegate delegate;
    delegate.bind(recorder(calls));
    delegate.close();
    EXPECT_EQ(delegate.size(), 0u);
    EXPECT_FALSE(delegate.isBindEnabled());
    delegate.bind(recorder(calls));
    delegate.broadcast();
    EXPECT_EQ(calls.size(), 0u);
    // After close, a null function is refused as well and the size stays 0.
    delegate.bind(py::function());
    EXPECT_EQ(delegate.size(), 0u);
}

TEST(Delegate, CopiesAreIndependent) {
    py::list calls;
    Delegate a;
    a.bind(recorder(calls));
    // The copy gets its own binding list, so clearing it leaves the original's callback in place.
    Delegate b = a;
    b.unbindAll();
    a.broadcast();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(b.size(), 0u);
}

TEST(PyOutputCapture, ObjectTextIsWhatPrintWrites) {
    py::object sys = py::module_::import("sys");
    py::object out = sys.attr("stdout");
    py::object err = sys.attr("stderr");
    // Expects the printed text, including the newline print adds, and sys.stdout and sys.stderr
    // back on their original objects.
    EXPECT_EQ(pyObjectToString(py::int_(42)), "42\n");
    EXPECT_EQ(pyObjectToString(py::str("a\nb")), "a\nb\n");
    EXPECT_TRUE(py::object(sys.attr("stdout")).is(out));
    EXPECT_TRUE(py::object(sys.attr("stderr")).is(err));
}

TEST(PyOutputCapture, RestoresTheStreamsWhenPrintingFails) {
    py::object sys = py::module_::import("sys");
    py::object out = sys.attr("stdout");
    py::object err = sys.attr("stderr");
    py::dict scope;
    // __str__ raises, so printing fails partway. The KeyError must reach the caller, and both
    // streams must still be restored.
    py::exec("class Bad:\n    def __str__(self):\n        raise KeyError('no text')\n", scope);
    py::object bad = scope["Bad"]();
    try {
        pyObjectToString(bad);
        ADD_FAILURE() << "no error";
    } catch (py::error_already_set& e) {
        EXPECT_TRUE(e.matches(PyExc_KeyError));
    }
    EXPECT_TRUE(py::object(sys.attr("stdout")).is(out));
    EXPECT_TRUE(py::object(sys.attr("stderr")).is(err));
}
