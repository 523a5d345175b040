// TGA, read by the engine into the surfaces the image library has always
// made of these files: colour-mapped (8-bit indices, a colour map of at most
// 256 entries) and grey images as 8-bit palette surfaces, 15- and 16-bit
// images as RGB555, 24- and 32-bit images as BGR24 and ARGB8888, each plain
// or run-length encoded, stored from the bottom row up or from the top down.
// A 32-bit colour map entry whose alpha is below 128 becomes the colour key
// (the last such entry). Every byte is read through checks: a file that ends
// before the image does is an error, and an uncompressed image that the file
// is too short to hold is refused before its surface is allocated.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ut {

namespace {

enum TGAType { Indexed = 1, RGB = 2, Grey = 3, RLEIndexed = 9, RLERGB = 10, RLEGrey = 11 };

constexpr uint8_t interleaveMask = 0xC0;
constexpr uint8_t originRight = 0x10;
constexpr uint8_t originUpper = 0x20;

uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// The run-length packets of an encoded image, which may run on from one row
// into the next.
class RLEReader {
public:
    RLEReader(ImageJob& j, int bytesPerPixel) : job(j), bpp(static_cast<size_t>(bytesPerPixel)) {}

    // Fills `count` pixels at `out`.
    void fill(uint8_t* out, int64_t count) {
        while (count > 0) {
            if (literal == 0 && repeat == 0) {
                uint8_t c;
                if (!job.readExact(&c, 1))
                    job.failCutShort();
                if (c & 0x80) {
                    if (!job.readExact(pixel, bpp))
                        job.failCutShort();
                    repeat = (c & 0x7F) + 1;
                } else {
                    literal = c + 1;
                }
            }
            if (literal > 0) {
                const int64_t n = std::min(literal, count);
                if (!job.readExact(out, static_cast<size_t>(n) * bpp))
                    job.failCutShort();
                literal -= n;
                count -= n;
                out += n * static_cast<int64_t>(bpp);
            } else {
                const int64_t n = std::min(repeat, count);
                for (int64_t i = 0; i < n; ++i, out += bpp)
                    std::memcpy(out, pixel, bpp);
                repeat -= n;
                count -= n;
            }
        }
    }

private:
    ImageJob& job;
    size_t bpp;
    uint8_t pixel[4] = {0, 0, 0, 0};
    int64_t literal = 0;
    int64_t repeat = 0;
};

} // namespace

std::shared_ptr<SDL_Surface> decodeTGA(ImageJob& job) {
    uint8_t h[18];
    if (!job.readExact(h, sizeof h))
        job.failCutShort();
    const unsigned infoLength = h[0];
    const bool hasMap = h[1] != 0;
    const unsigned type = h[2];
    const unsigned mapLength = le16(h + 5);
    const unsigned mapBits = h[7];
    const int64_t width = le16(h + 12);
    const int64_t height = le16(h + 14);
    const unsigned pixelBits = h[16];
    const uint8_t flags = h[17];
    job.claim(width, height);

    const bool rle = type == RLEIndexed || type == RLERGB || type == RLEGrey;
    bool indexed = false, grey = false;
    const std::string unsupported = "it is a kind of TGA image the engine does not read";
    switch (type) {
    case Indexed:
    case RLEIndexed:
        if (!hasMap || pixelBits != 8 || mapLength > 256)
            job.refuse(unsupported + " (colour-mapped, but not with 8-bit indices into a map of at most 256 "
                                     "colours)");
        indexed = true;
        break;
    case RGB:
    case RLERGB:
        break;
    case Grey:
    case RLEGrey:
        if (pixelBits != 8)
            job.refuse(unsupported + " (grey, but not of 8 bits)");
        indexed = grey = true;
        break;
    default:
        job.refuse(unsupported + " (image type " + std::to_string(type) + ")");
    }
    Uint32 r = 0, g = 0, b = 0, a = 0;
    switch (pixelBits) {
    case 8:
        if (!indexed)
            job.refuse(unsupported + " (true-colour of 8 bits)");
        break;
    case 15:
    case 16:
        // Both are 5 bits a channel; the 16th bit is not read as alpha.
        r = 0x7C00;
        g = 0x03E0;
        b = 0x001F;
        break;
    case 32:
        a = 0xFF000000;
        // fallthrough
    case 24:
        r = 0x00FF0000;
        g = 0x0000FF00;
        b = 0x000000FF;
        break;
    default:
        job.refuse(unsupported + " (" + std::to_string(pixelBits) + " bits a pixel)");
    }
    if ((flags & interleaveMask) != 0 || (flags & originRight) != 0)
        job.refuse(unsupported + " (interleaved rows, or rows stored from the right)");
    const int bpp = static_cast<int>((pixelBits + 7) / 8);

    const int64_t mapBytes = hasMap ? int64_t(mapLength) * ((mapBits + 7) / 8) : 0;
    const int64_t pixelsAt = 18 + int64_t(infoLength) + mapBytes;
    if (!rle && job.fileSize() >= 0 && pixelsAt + width * height * bpp > job.fileSize())
        job.failCutShort();
    if (!job.seek(18 + infoLength))
        job.failCutShort();

    std::shared_ptr<SDL_Surface> surface = job.surface(bpp * 8, r, g, b, a);
    if (hasMap) {
        std::vector<uint8_t> map(static_cast<size_t>(mapBytes));
        if (!job.readExact(map.data(), map.size()))
            job.failCutShort();
        if (indexed && !grey) {
            SDL_Color* colors = surface->format->palette->colors;
            surface->format->palette->ncolors = static_cast<int>(mapLength);
            int ckey = -1;
            const uint8_t* p = map.data();
            for (unsigned i = 0; i < mapLength; ++i) {
                switch (mapBits) {
                case 15:
                case 16: {
                    const unsigned c = le16(p);
                    p += 2;
                    colors[i].r = static_cast<Uint8>((c >> 7) & 0xF8);
                    colors[i].g = static_cast<Uint8>((c >> 2) & 0xF8);
                    colors[i].b = static_cast<Uint8>(c << 3);
                    break;
                }
                case 24:
                case 32:
                    colors[i].b = *p++;
                    colors[i].g = *p++;
                    colors[i].r = *p++;
                    if (mapBits == 32 && *p++ < 128)
                        ckey = static_cast<int>(i);
                    break;
                default: // entries of other sizes leave the colours as they are
                    break;
                }
            }
            if (ckey >= 0)
                SDL_SetColorKey(surface.get(), SDL_TRUE, static_cast<Uint32>(ckey));
        }
    }
    if (grey) {
        SDL_Color* colors = surface->format->palette->colors;
        for (int i = 0; i < 256; ++i)
            colors[i].r = colors[i].g = colors[i].b = static_cast<Uint8>(i);
        surface->format->palette->ncolors = 256;
    }

    const bool topDown = (flags & originUpper) != 0;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    RLEReader packets(job, bpp);
    for (int64_t i = 0; i < height; ++i) {
        const int64_t y = topDown ? i : height - 1 - i;
        uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        if (rle)
            packets.fill(row, width);
        else if (!job.readExact(row, rowBytes))
            job.failCutShort();
    }
    return surface;
}

} // namespace ut
