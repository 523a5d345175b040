// libFuzzer harness over the image decoders: every input is decoded as each
// format the engine reads (whatever its signature says), within small
// limits. A decoded image must have the size its header claimed, within the
// limits; no allocation may exceed what those limits allow (the run's
// -malloc_limit_mb traps it); the sanitizers catch the rest.
#include "base/ImageDecoders.h"

#include <SDL.h>

#include <stdexcept>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void quiet(void*, int, SDL_LogPriority, const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_LogSetOutputFunction(quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    ut::ImageLimits limits;
    limits.maxSide = 1024;
    limits.maxPixels = int64_t(1) << 18;
    const int last = static_cast<int>(ut::ImageFormat::TGA);
    for (int f = 0; f <= last; ++f) {
        SDL_RWops* src = SDL_RWFromConstMem(data, static_cast<int>(size));
        ut::ImageReport report;
        std::shared_ptr<SDL_Surface> surface;
        try {
            surface = ut::decodeImageAs(static_cast<ut::ImageFormat>(f), src, "fuzz", limits, &report);
        } catch (const std::runtime_error&) {
        }
        SDL_RWclose(src);
        check(report.format == static_cast<ut::ImageFormat>(f));
        if (!surface)
            continue;
        // The size decoded is the size claimed, and within the limits.
        check(surface->w == report.claimedWidth && surface->h == report.claimedHeight);
        check(surface->w >= 1 && surface->h >= 1);
        check(surface->w <= limits.maxSide && surface->h <= limits.maxSide);
        check(int64_t(surface->w) * surface->h <= limits.maxPixels);
        check(surface->pixels != nullptr);
    }
    return 0;
}
