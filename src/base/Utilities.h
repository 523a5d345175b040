#pragma once
// Small shared helpers at the bottom of the engine: whole-file reading, the
// source-folder lookup, palette files, pixel writes and shared ownership of
// SDL resources.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ut {

// Largest files the engine reads whole: shader sources, palette and sprite
// description texts; SLP sprite files.
constexpr std::uintmax_t maxTextFileBytes = std::uintmax_t(16) << 20;
constexpr std::uintmax_t maxSpriteFileBytes = std::uintmax_t(1) << 31;

// The error of a file that cannot be opened (missing, no permission), in
// SDL's wording: "Couldn't open <path>: <reason>".
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular file opened for reading. Whatever is not one is refused before
// it is opened (so that a FIFO never blocks and a device is never read), and
// again on the opened file, which cannot then be swapped under the check:
// std::runtime_error naming `kind` and the path for a folder, a FIFO, a
// socket, a device, a file of the kernel's /proc or /sys (whose size says
// nothing of what they give) or a regular file larger than maxBytes;
// std::invalid_argument for a path holding a NUL byte. A file that cannot be
// opened gives a closed object (isOpen() false) that says why: the caller
// decides whether that is an error and how to word it.
class FileToRead {
public:
    FileToRead(const std::string& path, const char* kind, std::uintmax_t maxBytes);
    ~FileToRead();
    FileToRead(const FileToRead&) = delete;
    FileToRead& operator=(const FileToRead&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Why the file could not be opened ("No such file or directory"); empty
    // when it is open.
    const std::string& openError() const { return whyNotOpen; }
    // The same in SDL's words: "Couldn't open <path>: <reason>".
    std::string openFailure() const { return "Couldn't open " + path + ": " + whyNotOpen; }
    // The whole file, never more than maxBytes (a file grown beyond them
    // meanwhile throws std::runtime_error). `*complete` (when given) is false
    // when the file ended before its size, or a read failed.
    void readAll(std::vector<uint8_t>& bytes, bool* complete = nullptr);
    // Hands the open file to SDL: the stream closes it. Throws
    // std::runtime_error ("Couldn't open <path>: <reason>") when SDL cannot
    // take it; the file is closed then too.
    SDL_RWops* releaseToSDL();

private:
    std::string path;
    const char* kind;
    std::uintmax_t maxBytes;
    std::uintmax_t knownSize = 0;
    int fd = -1;
    std::string whyNotOpen;
};

// Whole content of a file, read in binary. False when the file cannot be
// opened (FileToRead says why). A read that stops before
// the file's size leaves what was read in `bytes` and sets `*complete` (when
// given) to false. What FileToRead refuses throws std::runtime_error naming
// `kind` and the path.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, bool* complete = nullptr,
                   std::uintmax_t maxBytes = maxSpriteFileBytes, const char* kind = "file");

// The same as text, at most maxTextFileBytes; a NUL byte ends the text.
// Throws FileOpenError when the file cannot be opened,
// and std::runtime_error naming the path when FileToRead refuses it; a short
// read gives the empty string.
std::string readFile(const std::string& path, const char* kind = "file");

// The engine's source folder (holding shaders/ and res/): the environment
// variable ORVO_SOURCE_PATH, or null when it is not set or empty.
const char* sourcePath();
// " (ORVO_SOURCE_PATH is '<value>')", for the messages about files looked
// for below the source folder `value`; " (ORVO_SOURCE_PATH is not set)" for
// null.
std::string sourcePathNote(const char* value);

// Palette text file: two lines skipped, the colour count, then one "r g b"
// line per colour (low 8 bits of each integer, alpha 255). Missing colour
// lines repeat the last colour read. A file that cannot be opened reads as
// no lines; what FileToRead refuses throws.
std::shared_ptr<SDL_Palette> loadPalette(const std::string& path);
// The same for a file that must exist: false when it cannot be opened.
bool loadPaletteFile(const std::string& path, std::shared_ptr<SDL_Palette>& palette);

// The same from a text stream; `name` is used in messages. A count below 1
// or above maxPaletteColors throws std::runtime_error; a third line that is
// missing or no number throws std::invalid_argument "invalid stoi argument: "
// naming the file and the line (std::out_of_range "stoi argument out of
// range: ..." for a number beyond int).
constexpr int maxPaletteColors = 65536;
std::shared_ptr<SDL_Palette> readPalette(std::istream& in, const std::string& name);

// Reads the bytes of a vector in place, without a copy (a text read whole
// is parsed where it lies): `std::istream in(&buffer)`. The vector must
// outlive it and stay unchanged.
class BytesStreamBuffer : public std::streambuf {
public:
    explicit BytesStreamBuffer(const std::vector<uint8_t>& bytes) {
        // The get area is only read: putting back a character never writes.
        char* begin = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }
};

// While it lives, a failure inside a read from `in` (std::bad_alloc for a
// line beyond the memory left) propagates from that read instead of only
// ending the reads as the end of the text would.
class RethrowStreamFailures {
public:
    explicit RethrowStreamFailures(std::istream& in) : stream(in), previous(in.exceptions()) {
        stream.exceptions(previous | std::ios::badbit);
    }
    ~RethrowStreamFailures() {
        try {
            stream.exceptions(previous);
        } catch (...) { // a state the caller's own mask throws for: left to its next read
        }
    }
    RethrowStreamFailures(const RethrowStreamFailures&) = delete;
    RethrowStreamFailures& operator=(const RethrowStreamFailures&) = delete;

private:
    std::istream& stream;
    std::ios::iostate previous;
};

// Writes one pixel of a surface; a position outside it is logged and skipped.
// (values/Color.h adds the overload that takes a Color.)
void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint32 pixel);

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
