// GoogleTest entry point shared by the C++ test binaries. An embedded Python
// interpreter lives for the whole run, so engine code that holds pybind11
// objects can be exercised directly.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    pybind11::scoped_interpreter interpreter;
    return RUN_ALL_TESTS();
}
