// A clock of its own for the API fuzzer's children, preloaded (LD_PRELOAD)
// before SDL: SDL_GetTicks stands still within a frame and moves on at each
// buffer swap by a frame time drawn from ORVO_FIXED_CLOCK_SEED. Every frame,
// simulation step and timer call then comes at the same point of a seed's
// calls at every run, however loaded the machine is, so a seed replays
// exactly. The frame times are mostly one display refresh, sometimes a short
// or a long frame, now and then a stall of a third of a second.
#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<uint64_t> now{1000};

uint64_t nextFrameMs() {
    static uint64_t state = [] {
        const char* seed = std::getenv("ORVO_FIXED_CLOCK_SEED");
        return seed ? std::strtoull(seed, nullptr, 10) : 0;
    }();
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto r = static_cast<uint32_t>(state >> 33);
    switch (r % 32) {
    case 0:
    case 1:
        return 1 + (r >> 5) % 8;
    case 2:
    case 3:
        return 40 + (r >> 5) % 80;
    case 4:
        return 300;
    default:
        return 16;
    }
}

} // namespace

extern "C" {

uint32_t SDL_GetTicks(void) {
    return static_cast<uint32_t>(now.load());
}

uint64_t SDL_GetTicks64(void) {
    return now.load();
}

void SDL_GL_SwapWindow(void* window) {
    using Swap = void (*)(void*);
    static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real)
        real(window);
    now += nextFrameMs();
}

} // extern "C"
