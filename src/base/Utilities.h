#pragma once
// Small shared helpers at the bottom of the engine: whole-file reading, the
// source-folder lookup, palette files, pixel writes and shared ownership of
// SDL resources.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace ut {

// Largest files the engine reads whole: shader sources, palette and sprite
// description texts; SLP sprite files.
constexpr std::uintmax_t maxTextFileBytes = std::uintmax_t(16) << 20;
constexpr std::uintmax_t maxSpriteFileBytes = std::uintmax_t(1) << 31;

// Throws std::runtime_error naming `path` when it is a folder, or a regular
// file larger than maxBytes; `kind` names the file in the message ("shader
// file"). A path that does not exist is left to the caller's own error.
void checkFileToRead(const std::string& path, std::uintmax_t maxBytes, const char* kind);

// Whole content of a file, read in binary through SDL: in one read when its
// size is known, else in chunks to the end (pipes). False, with SDL's message
// in SDL_GetError(), when the file cannot be opened. A read that stops before
// the known size leaves what was read in `bytes` and sets `*complete` (when
// given) to false. A folder, or more than maxBytes (however the file tells
// its size), throws std::runtime_error naming the path.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, bool* complete = nullptr,
                   std::uintmax_t maxBytes = maxSpriteFileBytes);

// The same as text, at most maxTextFileBytes; a NUL byte ends the text.
// Throws std::runtime_error with SDL's message when the file cannot be
// opened, and naming the path when it is a folder or too large; a short read
// gives the empty string.
std::string readFile(const std::string& path);

// The engine's source folder (holding shaders/ and res/): the environment
// variable ORVO_SOURCE_PATH, or null when it is not set.
const char* sourcePath();

// Palette text file: two lines skipped, the colour count, then one "r g b"
// line per colour (low 8 bits of each integer, alpha 255). Missing colour
// lines repeat the last colour read.
std::shared_ptr<SDL_Palette> loadPalette(const std::string& path);

// The same from a text stream; `name` is used in messages. A count below 1
// or above maxPaletteColors throws std::runtime_error.
constexpr int maxPaletteColors = 65536;
std::shared_ptr<SDL_Palette> readPalette(std::istream& in, const std::string& name);

// Writes one pixel of a surface; a position outside it is logged and skipped.
// (values/Color.h adds the overload that takes a Color.)
void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint32 pixel);

// The same for callers that already hold the surface (one pixel at a time in
// tight loops, without touching a reference count).
inline void setPixelRaw(SDL_Surface* surface, int x, int y, Uint32 pixel) {
    if (x >= 0 && y >= 0 && x < surface->w && y < surface->h) {
        const int bpp = surface->format->BytesPerPixel;
        Uint8* p = static_cast<Uint8*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
                   static_cast<ptrdiff_t>(x) * bpp;
        if (bpp == 4)
            std::memcpy(p, &pixel, 4);
        else
            std::memcpy(p, &pixel, static_cast<size_t>(bpp)); // little-endian: the low bytes
    } else {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface");
    }
}

// Shared pointers that free the resource through SDL with the last owner.
std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface);
std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette);

// std::stoi with the engine's error messages: "invalid stoi argument" and
// "stoi argument out of range".
int stoi(const std::string& text, int base = 10);

} // namespace ut

// Copies `count` floats from `source` into `target` from index `start` on;
// `target` already holds at least start + count elements.
void copyFloats(std::vector<float>& target, int start, unsigned count, const float* source);
