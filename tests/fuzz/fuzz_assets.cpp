// libFuzzer harness over the asset readers: every input is given to the SLP
// decoder (as a whole file and as one row), the palette text reader and the
// sprite-description reader (with the eight-direction mirroring and the
// check of its records against an image), both from memory and through
// their file paths, the text-file reader and the image format test. Checks
// that hold for every input trap when broken; the sanitizers catch the rest.
#include "base/ImageHeader.h"
#include "base/Utilities.h"
#include "units/SLP.h"
#include "units/SpriteDescription.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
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

void fuzzImageFormat(const uint8_t* data, size_t size) {
    const ut::ImageFormat format = ut::identifyImageFormat(data, std::min(size, ut::imageSignatureBytes),
                                                           size > 0 && data[0] == 0 ? "a.tga" : "a");
    check(static_cast<int>(format) >= 0 && static_cast<int>(format) <= static_cast<int>(ut::ImageFormat::Unknown));
    check(ut::imageFormatName(format) != nullptr);
}

// The file the file readers read, holding the input; removed when the
// fuzzer ends (a plain array, which no destructor empties before that).
char inputFile[64];

void removeInputFile() {
    std::remove(inputFile);
}

std::string fileOf(const uint8_t* data, size_t size) {
    const std::string path = inputFile;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

void fuzzFileReaders(const uint8_t* data, size_t size) {
    const std::string path = fileOf(data, size);
    if (path.empty())
        return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Text files (the shader sources) end at their first NUL byte.
    check(ut::readFile(path, "text file") == std::string(text.c_str()));

    // A description: its records with their lines, checked against an image
    // of 64 x 48 pixels as the unit assets check them.
    std::vector<int> lines;
    std::vector<SpriteInfo> records = loadSpriteDescription(path, &lines);
    std::istringstream in(text);
    check(records.size() == readSpriteDescription(in).size());
    check(lines.size() == records.size());
    for (size_t i = 0; i < lines.size(); ++i)
        check(lines[i] >= 1 && (i == 0 || lines[i] > lines[i - 1]));
    try {
        checkSpriteRecords(records, lines, {64, 48}, path, "image.png");
        for (const SpriteInfo& s : records)
            check(s.x >= 0 && s.y >= 0 && s.w >= 0 && s.h >= 0 && int64_t(s.x) + s.w <= 64 &&
                  int64_t(s.y) + s.h <= 48);
    } catch (const std::runtime_error& e) {
        check(std::string(e.what()).find(path) != std::string::npos); // the message names the file
    }
    try {
        std::shared_ptr<SDL_Palette> p = ut::loadPalette(path);
        check(p && p->ncolors >= 1 && p->ncolors <= ut::maxPaletteColors);
        std::shared_ptr<SDL_Palette> again;
        check(ut::loadPaletteFile(path, again) && again->ncolors == p->ncolors);
    } catch (const std::invalid_argument& e) {
        check(std::string(e.what()).find(path) != std::string::npos); // the message names the file
    } catch (const std::out_of_range& e) {
        check(std::string(e.what()).find(path) != std::string::npos);
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_LogSetOutputFunction(quiet, nullptr);
    setenv("ORVO_SOURCE_PATH", ORVO_FUZZ_SOURCE_DIR, 0);
    ensureSLPPalettes();
    std::snprintf(inputFile, sizeof inputFile, "/tmp/orvo_fuzz_asset_%ld", static_cast<long>(getpid()));
    std::atexit(removeInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzSLPFile(data, size);
    fuzzSLPRow(data, size);
    fuzzImageFormat(data, size);
    fuzzFileReaders(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzPalette(text);
    fuzzDescription(text);
    return 0;
}
