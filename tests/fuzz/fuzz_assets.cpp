// libFuzzer harness over the asset readers: every input is given to the SLP
// decoder (as a whole file and as one row), the palette text reader and the
// sprite-description reader (with the eight-direction mirroring) and the
// image header reader of every image format. Checks
// that hold for every input trap when broken; the sanitizers catch the rest.
#include "base/ImageHeader.h"
#include "base/Utilities.h"
#include "units/SLP.h"
#include "units/SpriteDescription.h"

#include <SDL.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#ifndef ORVO_FUZZ_SOURCE_DIR
#error "ORVO_FUZZ_SOURCE_DIR must name the source tree (for the palettes)"
#endif

namespace {

void quiet(void*, int, SDL_LogPriority, const char*) {}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Smaller sheets than the engine allows keep every run fast; the code that
// applies the limits is the same.
const SLPSheetLimits limits{2048, int64_t(1) << 20};

void fuzzSLPFile(const uint8_t* data, size_t size) {
    std::vector<SpriteInfo> sprites;
    std::shared_ptr<SDL_Surface> sheet;
    try {
        sheet = loadSLPFromMemory(data, size, "fuzz.slp", sprites, limits);
    } catch (const std::runtime_error&) {
        return;
    }
    check(sheet != nullptr);
    check(sheet->w <= limits.maxSide && sheet->h <= limits.maxSide);
    check(static_cast<int64_t>(sheet->w) * sheet->h <= limits.maxPixels);
    for (const SpriteInfo& s : sprites) {
        check(s.x >= 0 && s.y >= 0 && s.w >= 0 && s.h >= 0);
        check(static_cast<int64_t>(s.x) + s.w <= sheet->w && static_cast<int64_t>(s.y) + s.h <= sheet->h);
    }
    const size_t count = sprites.size();
    expandToEightDirections(sprites);
    check(count == 1 ? sprites.size() == 1 : sprites.size() == count / 5 * 8);
}

void fuzzSLPRow(const uint8_t* data, size_t size) {
    if (size < 3)
        return;
    static std::shared_ptr<SDL_Surface> surface =
        ut::SDL_make_shared(SDL_CreateRGBSurface(0, 48, 4, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000));
    SLPColorTable colors;
    colors.count = data[2];
    for (int i = 0; i < 256; ++i)
        colors.pixels[static_cast<size_t>(i)] = 0xFF000000u | static_cast<Uint32>(i);
    const int x = static_cast<int>(data[0]) - 64;
    const int y = static_cast<int>(data[1] % 7) - 1;
    SLPByteStream stream(data + 3, size - 3);
    const SLPRowResult r = decodeSLPRow(stream, x, y, surface.get(), colors);
    check(stream.position() <= size - 3);
    check(r.end != SLPRowEnd::EndOfData || stream.position() == size - 3);
}

void fuzzPalette(const std::string& text) {
    std::istringstream in(text);
    try {
        std::shared_ptr<SDL_Palette> p = ut::readPalette(in, "fuzz.pal");
        check(p && p->ncolors >= 1 && p->ncolors <= ut::maxPaletteColors);
        for (int i = 0; i < p->ncolors; ++i)
            check(p->colors[i].a == 255);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::runtime_error&) {
    }
}

void fuzzDescription(const std::string& text) {
    std::istringstream in(text);
    std::vector<SpriteInfo> records = readSpriteDescription(in);
    size_t lines = 0, comments = 0;
    std::istringstream again(text);
    for (std::string line; std::getline(again, line);) {
        ++lines;
        comments += !line.empty() && line[0] == '#';
    }
    check(records.size() == lines - comments);
    for (const SpriteInfo& s : records)
        (void)mirrorSprite(s);
    expandToEightDirections(records);
}

void fuzzImageHeaders(const uint8_t* data, size_t size) {
    SDL_RWops* src = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!src) // SDL makes no stream of no bytes
        return;
    for (int f = 0; f <= static_cast<int>(ut::ImageFormat::QOI); ++f) {
        const ut::ImageClaim claim = ut::readImageClaim(src, static_cast<ut::ImageFormat>(f));
        check(SDL_RWtell(src) == 0);
        check(claim.width >= 0 && claim.height >= 0);
        check(claim.width <= (int64_t(1) << 40) && claim.height <= (int64_t(1) << 40));
        check(claim.known || (claim.width == 0 && claim.height == 0));
    }
    SDL_RWclose(src);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_LogSetOutputFunction(quiet, nullptr);
    setenv("ORVO_SOURCE_PATH", ORVO_FUZZ_SOURCE_DIR, 0);
    ensureSLPPalettes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzSLPFile(data, size);
    fuzzSLPRow(data, size);
    fuzzImageHeaders(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzPalette(text);
    fuzzDescription(text);
    return 0;
}
