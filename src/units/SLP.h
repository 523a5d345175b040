#pragma once
// SLP sprite files: every frame of a file decoded into one 32-bit RGBA sprite
// sheet, with the process-wide table of the seven palettes that frames
// choose from.
#include "base/ImageHeader.h"
#include "units/SpriteInfo.h"

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Pixel values written for player-colour bytes are byte - 1 (red channel,
// alpha 0); shadow pixels are black with alpha 100.
constexpr Uint32 slpShadowPixel = 0x64000000u;
inline Uint32 slpPlayerColorPixel(uint8_t byte) {
    return static_cast<Uint32>(static_cast<int32_t>(byte) - 1);
}

// Largest sprite sheet a file may describe: by default each side at most
// 16384 pixels (the usual GL texture limit) and at most as many pixels in
// all as an image file may have (64 Mi).
constexpr int64_t slpMaxSheetSide = 16384;
constexpr int64_t slpMaxSheetPixels = ut::maxImagePixels;
struct SLPSheetLimits {
    int64_t maxSide = slpMaxSheetSide;
    int64_t maxPixels = slpMaxSheetPixels;
};

// Palette-relative file names below ORVO_SOURCE_PATH, palette index order.
extern const char* const slpPaletteFiles[7];

// A bounds-checked reader over bytes held in memory (the whole SLP file).
class SLPByteStream {
public:
    SLPByteStream(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    bool seek(uint64_t offset) {
        if (offset > size)
            return false;
        pos = static_cast<size_t>(offset);
        return true;
    }
    bool next(uint8_t& byte) {
        if (pos >= size)
            return false;
        byte = data[pos++];
        return true;
    }
    // Pointer to `count` bytes at the position, advancing past them; null
    // (and no advance) when fewer remain.
    const uint8_t* take(size_t count) {
        if (count > size - pos)
            return nullptr;
        const uint8_t* p = data + pos;
        pos += count;
        return p;
    }
    size_t position() const { return pos; }
    size_t length() const { return size; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// A palette mapped once to the pixel values of a surface format. Indices at
// or beyond `count` are not in the palette.
struct SLPColorTable {
    std::array<Uint32, 256> pixels{};
    int count = 0;
};
SLPColorTable makeSLPColorTable(const SDL_Palette& palette, const SDL_PixelFormat* format);

enum class SLPRowEnd {
    EndOfRow,    // the end-of-row command was reached
    EndOfData,   // the data ended inside the row
    PastSurface, // a pixel fell outside the surface: nothing later in the row can land on it
};

struct SLPRowResult {
    SLPRowEnd end = SLPRowEnd::EndOfRow;
    bool indexBeyondPalette = false;  // a palette index the palette does not hold (left untouched)
    uint32_t unsupportedCommands = 0; // command bytes the decoder does not implement (skipped)
    uint64_t pixelsWritten = 0;       // pixels of the surface the row wrote
};

// Decodes one row's commands from the stream (positioned at the row's first
// command byte) into a 32-bit surface, from column x of row y. Unsupported
// commands are counted in the result and decoding goes on (the file's
// decoder logs them once a frame); a pixel outside the surface is logged
// once and ends the row, since x never moves back.
SLPRowResult decodeSLPRow(SLPByteStream& stream, int x, int y, SDL_Surface* surface, const SLPColorTable& colors);

// Palette of a frame's `properties`: 0, 0x10 and 0x18 select palette 0,
// 0x10000 * k palette k (k = 1 to 6); any other value none (an empty
// pointer, also while the palette table is not loaded). 7 throws.
std::shared_ptr<SDL_Palette> getSLPPalette(uint32_t properties);

// Reads the seven palette files below `sourcePath` (the value of
// ORVO_SOURCE_PATH; null when it is not set). Throws std::runtime_error when
// the path is missing or a file cannot be opened; the palette reader's own
// errors pass through.
std::vector<std::shared_ptr<SDL_Palette>> loadSLPPaletteFiles(const char* sourcePath);

// Fills the process-wide palette table on first use (from ORVO_SOURCE_PATH).
// The table is filled completely or not at all, so a failed attempt is
// retried by the next load.
void ensureSLPPalettes();

// Decodes an SLP file into one sprite sheet: appends one record per frame to
// `sprites` and returns the sheet. Throws std::runtime_error for files that
// cannot be opened or are malformed.
std::shared_ptr<SDL_Surface> loadSLP(const std::string& path, std::vector<SpriteInfo>& sprites);

// The same for a file already in memory; `name` is used in messages.
std::shared_ptr<SDL_Surface> loadSLPFromMemory(const uint8_t* data, size_t size, const std::string& name,
                                               std::vector<SpriteInfo>& sprites,
                                               const SLPSheetLimits& limits = SLPSheetLimits());
