#pragma once
// Image files decoded into SDL surfaces by decoders that hold on hostile
// input: PNG (libpng), JPEG (libjpeg-turbo), WebP (libwebp), TIFF (libtiff),
// GIF (giflib), BMP (SDL's own reader) and TGA (the engine's reader). Every
// decoder reads the image's size from its header the way it decodes it, and
// the size is checked against the limits before the pixels are allocated; a
// file that ends before its image does is an error. The surfaces are those
// the image library has always made of these files (same pixel formats, same
// pixels).
#include "base/ImageHeader.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ut {

struct ImageLimits {
    int64_t maxSide = 16384;
    // Ends the message of an image beyond maxSide: "pixels a side that ...".
    std::string sideLimitText = "pixels a side that an image may have";
    int64_t maxPixels = maxImagePixels;
};

// What a decoder read and made, for checks.
struct ImageReport {
    ImageFormat format = ImageFormat::Unknown;
    int64_t claimedWidth = -1; // the size the header gave, -1 before it was read
    int64_t claimedHeight = -1;
};

// The image of the stream (from its current position), read up to its end.
// `path` names the file in messages. Throws std::runtime_error whose message
// starts "Unable to load the image '<path>': " for a format the engine does
// not decode (naming it and those it decodes), a size beyond `limits`, a
// file cut short, data the decoder refuses, or a decoded size that is not
// the size the header claims. `report`, when given, says what was read.
std::shared_ptr<SDL_Surface> decodeImage(SDL_RWops* src, const std::string& path, const ImageLimits& limits,
                                         ImageReport* report = nullptr);

// The same with the format given instead of told from the data.
std::shared_ptr<SDL_Surface> decodeImageAs(ImageFormat format, SDL_RWops* src, const std::string& path,
                                           const ImageLimits& limits, ImageReport* report = nullptr);

// " (image file '<path>')": what follows the messages about an image file
// that come from elsewhere.
std::string imageFileNote(const std::string& path);

// "SDL_PIXELFORMAT_BGR24 (24 bits a pixel, red mask 0x00FF0000)".
std::string describePixelFormat(const SDL_PixelFormat& format);

// One decoding: the stream, the limits, the messages. The per-format
// decoders below use it.
class ImageJob {
public:
    ImageJob(SDL_RWops* src, const std::string& path, const ImageLimits& limits, ImageFormat format);

    // Reads n bytes that the image needs: fewer only at the end of the file
    // or on a read error, which marks the file as cut short.
    size_t read(void* out, size_t n);
    // Exactly n bytes, or false (the file is then cut short).
    bool readExact(void* out, size_t n) { return read(out, n) == n; }
    // Reads up to n bytes, where the file may end before them.
    size_t readAvailable(void* out, size_t n);
    // The image needed bytes the file does not have.
    void markCutShort() { shortRead = true; }
    // Moves to `offset` from the image's start; false when it cannot.
    bool seek(int64_t offset);
    int64_t tell() const;
    // Bytes from the image's start to the end of the file (-1 if unknown).
    int64_t fileSize() const { return size; }
    bool cutShort() const { return shortRead; }
    // The stream itself, for a decoder that reads it on its own (from the
    // image's start).
    SDL_RWops* stream() const { return src; }

    // The header's claim: throws unless it is within the limits. Called
    // before any buffer of the image's size is allocated.
    void claim(int64_t width, int64_t height);
    // The same without throwing (for code that must not throw through a C
    // library): whether the claim is within the limits; claim() again then
    // gives the refusal.
    bool withinLimits(int64_t width, int64_t height);
    // Throws unless a size the file gives, beside its image's own, is
    // within the limits; `what` starts the message ("its GIF image 2 claims").
    void checkSize(int64_t width, int64_t height, const std::string& what) const;
    // A surface of the claimed size; throws when it cannot be made.
    std::shared_ptr<SDL_Surface> surface(int depth, Uint32 rMask, Uint32 gMask, Uint32 bMask, Uint32 aMask);

    [[noreturn]] void refuse(const std::string& why) const;
    // The file ends before the image does.
    [[noreturn]] void failCutShort() const;
    // The decoder's own error text; a file cut short is named as such.
    [[noreturn]] void failDecoding(const std::string& libraryMessage) const;

    const std::string& path;
    const ImageLimits& limits;
    const ImageFormat format;
    const char* formatName;
    ImageReport report;

private:
    SDL_RWops* src;
    Sint64 origin;
    int64_t size;
    bool shortRead = false;
};

// The decoders of each format; each reads from the job's stream position.
std::shared_ptr<SDL_Surface> decodePNG(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeJPEG(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeWebP(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeTIFF(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeGIF(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeBMP(ImageJob& job);
std::shared_ptr<SDL_Surface> decodeTGA(ImageJob& job);

} // namespace ut
