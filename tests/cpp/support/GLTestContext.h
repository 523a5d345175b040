#pragma once
// One engine Context and one hidden engine Window per test process, made on
// first use, so that C++ tests can create GL objects. The window's GL
// context stays current for the rest of the process.
#include "core/Context.h"
#include "core/Window.h"

#include <memory>

namespace gltest {

// The process's test window (created on the first call).
std::shared_ptr<Window> window();

// Reads back one RGBA pixel of the frame buffer currently bound.
struct Pixel {
    unsigned char r, g, b, a;
};
Pixel readPixel(int x, int y);

} // namespace gltest
