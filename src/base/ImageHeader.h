#pragma once
// What kind of image a file holds, told from its first bytes, and which kinds
// the engine decodes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ut {

// Largest image the engine decodes, in pixels (256 MiB of RGBA pixels); the
// SLP reader's sprite sheets take their limit from it.
constexpr int64_t maxImagePixels = int64_t(1) << 26;

// The image formats the engine tells apart. Those it decodes come first;
// the others are named in the refusal of a file that holds one.
enum class ImageFormat {
    PNG,
    JPEG,
    WebP,
    TIFF,
    GIF,
    BMP,
    TGA,
    // Told apart, never decoded.
    AVIF,
    CUR,
    ICO,
    JXL,
    LBM,
    PCX,
    PNM,
    QOI,
    SVG,
    XCF,
    XPM,
    XV,
    Unknown
};

// "PNG", "JPEG", "WebP", ... as the format is usually called.
const char* imageFormatName(ImageFormat format);

// Whether the engine decodes the format.
bool isDecodedImageFormat(ImageFormat format);

// The decoded formats, for messages: "PNG, JPEG, ... and TGA".
std::string decodedImageFormats();

// How many first bytes identifyImageFormat looks at (at most).
constexpr size_t imageSignatureBytes = 4096;

// The format of an image whose file begins with `head` (its first bytes, up
// to imageSignatureBytes of them). TGA has no signature: a file whose name
// ends in ".tga" (in any case) is a TGA image whatever it holds, as the image
// library has always read such files; the others are told by their
// signatures (an SVG document by "<svg" anywhere in the bytes, tried last).
ImageFormat identifyImageFormat(const uint8_t* head, size_t size, const std::string& fileName);

} // namespace ut
