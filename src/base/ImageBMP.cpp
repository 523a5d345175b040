// BMP through SDL's own reader, as the image library has always read it. SDL
// checks every pixel it writes against the surface and every pixel read
// against the file; the engine reads the header first, the way SDL does, so
// that the size is checked before SDL allocates the surface, and so that an
// uncompressed image that the file is too short to hold is refused without
// allocating it.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <cstring>

namespace ut {

namespace {

uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | (le16(p + 2) << 16);
}

constexpr uint32_t biRGB = 0;
constexpr uint32_t biBitfields = 3;

} // namespace

std::shared_ptr<SDL_Surface> decodeBMP(ImageJob& job) {
    // The file header (14 bytes) and the info header up to its compression.
    uint8_t h[34];
    if (!job.readExact(h, 18))
        job.failCutShort();
    const uint32_t dataOffset = le32(h + 10);
    const uint32_t infoSize = le32(h + 14);
    int64_t width = 0, height = 0;
    uint32_t bits = 0, compression = biRGB;
    if (infoSize == 12) { // the old core header, of 16-bit sides
        if (!job.readExact(h + 18, 8))
            job.failCutShort();
        width = le16(h + 18);
        height = le16(h + 20);
        bits = le16(h + 24);
    } else if (infoSize >= 40) {
        if (!job.readExact(h + 18, 16))
            job.failCutShort();
        width = static_cast<int32_t>(le32(h + 18));
        height = static_cast<int32_t>(le32(h + 22));
        bits = le16(h + 28);
        compression = le32(h + 30);
    } else {
        job.refuse("its BMP info header has the unknown size " + std::to_string(infoSize));
    }
    if (width <= 0 || height == 0)
        job.refuse("its BMP header gives the size " + std::to_string(width) + " x " + std::to_string(height));
    if (height < 0)
        height = -height; // rows from the top down
    job.claim(width, height);

    // An uncompressed image must lie whole in the file.
    if ((compression == biRGB || compression == biBitfields) && job.fileSize() >= 0) {
        int64_t needed = -1;
        if (bits == 1 || bits == 2 || bits == 4) {
            const int64_t rowBytes = (width * bits + 7) / 8;
            needed = dataOffset + (rowBytes + 3) / 4 * 4 * (height - 1) + rowBytes;
        } else if (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) {
            needed = dataOffset + (width * ((bits + 7) / 8) + 3) / 4 * 4 * height;
        }
        if (needed > job.fileSize())
            job.failCutShort();
    }

    if (!job.seek(0))
        job.refuse("its stream cannot be read again");
    SDL_ClearError();
    SDL_Surface* raw = SDL_LoadBMP_RW(job.stream(), 0);
    if (!raw) {
        const std::string error = SDL_GetError();
        if (error == "Error reading from datastream")
            job.failCutShort();
        job.failDecoding(error.empty() ? std::string("SDL cannot read it") : error);
    }
    return SDL_make_shared(raw);
}

} // namespace ut
