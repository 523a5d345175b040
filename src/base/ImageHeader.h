#pragma once
// The size an image file's header claims, read before anything is decoded,
// for every format the image library reads: an image is refused when it
// claims more than the engine can use, at the cost of reading its header.
#include <SDL.h>

#include <cstdint>
#include <string>

namespace ut {

// Largest image the engine decodes, in pixels (256 MiB of RGBA pixels); the
// SLP reader's sprite sheets take their limit from it.
constexpr int64_t maxImagePixels = int64_t(1) << 26;

// The image library's formats, in the order it tries them on a file (TGA has
// no signature: it is chosen by the file's extension, before the others).
enum class ImageFormat {
    TGA,
    AVIF,
    CUR,
    ICO,
    BMP,
    GIF,
    JPG,
    JXL,
    LBM,
    PCX,
    PNG,
    PNM,
    SVG,
    TIF,
    XCF,
    XPM,
    XV,
    WEBP,
    QOI
};

// "PNG", "JPG", ... as the image library names the format.
const char* imageFormatName(ImageFormat format);

struct ImageClaim {
    // The header gives a size: width x height pixels (the largest of the
    // sizes it gives, where it gives several).
    bool known = false;
    int64_t width = 0;
    int64_t height = 0;
    // Set when the header asks for something the decoder cannot do safely,
    // whatever the size: the reason, ready to follow "it" in a message.
    std::string refusal;
    // SVG only: the size is what the document's width, height and viewBox
    // give at 96 pixels an inch, rounded up; the decoder is asked to draw it
    // at that size, so that nothing else in the document can make it larger.
    bool drawnAtClaimedSize = false;
};

// The claim of the header of an image of `format`, read from the stream's
// start; the stream's position is put back. Sizes beyond 2^40 are cut to it.
ImageClaim readImageClaim(SDL_RWops* src, ImageFormat format);

} // namespace ut
