// The image decoders on files made here with the formats' own encoders (and
// by hand where a file must be bent): every kind of image decodes to the
// surface the image library makes of it, every file cut short is refused,
// sizes beyond the limits are refused from the header, and the hostile files
// of each format are refused cleanly.
#include "base/ImageDecoders.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"

#include <SDL_image.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using ut::ImageFormat;
using Bytes = std::string;

namespace {

// Two bytes of v, low byte first, as GIF, BMP, TGA and classic TIFF store them; only the low 16
// bits count, so le16(0x1234) gives 0x34 then 0x12 and le16(65535) gives two 0xFF bytes.
std::string le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}

// What one decode gives: surface stays null when the decode fails, error then holds the
// exception's text, and report is whatever decodeImage filled in through its pointer, on success
// or failure.
struct Decoded {
    std::shared_ptr<SDL_Surface> surface;
    std::string error;
    ut::ImageReport report;
};

// Wraps the bytes in a read-only memory stream and hands it to ut::decodeImage, turning any
// std::exception into the error text so tests can compare whole messages; name is the one those
// messages quote, as in "Unable to load the image 'image': ...".
Decoded decode(const Bytes& bytes, const std::string& name = "image", const ut::ImageLimits& limits = {}) {
    Decoded d;
    SDL_RWops* src = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!src) { // SDL makes no stream of no bytes
        d.error = "no bytes";
        return d;
    }
    try {
        d.surface = ut::decodeImage(src, name, limits, &d.report);
    } catch (const std::exception& e) {
        d.error = e.what();
    }
    // The stream is closed here in both the success and the exception path, since the catch always
    // lets control reach this line.
    SDL_RWclose(src);
    return d;
}

// The image library's own surface of the bytes.
std::shared_ptr<SDL_Surface> libraryDecode(const Bytes& bytes, const char* type) {
    // The freesrc argument of 1 makes the image library close the memory stream itself; type picks
    // its loader ("PNG", "TGA" and so on), and a failed load gives a shared_ptr that tests false.
    SDL_RWops* src = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return std::shared_ptr<SDL_Surface>(IMG_LoadTyped_RW(src, 1, type), SDL_FreeSurface);
}

// Compares a decode with the image library's: pixel format by name (readable on failure), sizes,
// pitch, the pixel bytes of every row, the palette and the colour key; an ASSERT failing here ends
// only this helper, not the calling test.
void expectSameSurface(const SDL_Surface* want, const SDL_Surface* got) {
    ASSERT_EQ(SDL_GetPixelFormatName(got->format->format),
              std::string(SDL_GetPixelFormatName(want->format->format)));
    ASSERT_EQ(got->w, want->w);
    ASSERT_EQ(got->h, want->h);
    EXPECT_EQ(got->pitch, want->pitch);
    // Only the pixels of a row are compared, not the padding up to the pitch; 7 pixels of RGB24
    // compare 21 bytes of a 24-byte pitch.
    const size_t rowBytes = static_cast<size_t>(want->w) * want->format->BytesPerPixel;
    for (int y = 0; y < want->h; ++y)
        ASSERT_EQ(std::memcmp(static_cast<const uint8_t*>(want->pixels) + y * want->pitch,
                              static_cast<const uint8_t*>(got->pixels) + y * got->pitch, rowBytes),
                  0)
            << "row " << y;
    if (want->format->palette) {
        ASSERT_TRUE(got->format->palette);
        ASSERT_EQ(got->format->palette->ncolors, want->format->palette->ncolors);
        EXPECT_EQ(std::memcmp(got->format->palette->colors, want->format->palette->colors,
                              sizeof(SDL_Color) * static_cast<size_t>(want->format->palette->ncolors)),
                  0);
    }
    // SDL_GetColorKey returns 0 when a key is set and a negative value otherwise, so comparing the
    // returns catches a key on one side only; the const_cast is needed because SDL takes a
    // non-const surface.
    Uint32 wantKey = 0, gotKey = 0;
    const int wantHas = SDL_GetColorKey(const_cast<SDL_Surface*>(want), &wantKey);
    const int gotHas = SDL_GetColorKey(const_cast<SDL_Surface*>(got), &gotKey);
    EXPECT_EQ(gotHas, wantHas);
    EXPECT_EQ(gotKey, wantKey);
}

// A picture that shows mistakes: every pixel and channel differs.
uint8_t sample(int x, int y, int c) {
    // The sum wraps to a byte; sample(1, 1, 0) is 37 + 11 + 0 + 1 = 49, the key value the PNG
    // tests use, and sample(2, 3, 1) is 74 + 33 + 71 + 6 = 184.
    return static_cast<uint8_t>(x * 37 + y * 11 + c * 71 + (x * y) % 13);
}

// --- makers -----------------------------------------------------------------

Bytes readFile(const std::string& path) {
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tables below fill it by position: width, height, colour type, bit depth, then interlace,
// transparentEntries, translucent, rgbKey and rowBytes.
struct PNGSpec {
    int width, height, colorType, bitDepth;
    bool interlace = false;
    int transparentEntries = 0; // palette images: tRNS entries (the first one 0, the rest 255 or 128)
    bool translucent = false;
    bool rgbKey = false; // RGB and grey images: a tRNS colour
    // The bytes of the rows, one after the other, in place of the sample
    // picture (whose key is then sample(1, 1, 0) as well).
    std::vector<uint8_t> rowBytes = {};
};

// libpng's write callback: the io pointer is the Bytes that pngOf passed to png_set_write_fn, and
// each block is appended to it.
void pngWrite(png_structp png, png_bytep data, size_t length) {
    static_cast<Bytes*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing is buffered outside the string, so a flush has nothing to do.
void pngFlush(png_structp) {}

// Writes a PNG of the spec into memory through libpng: the header, a palette and tRNS chunk when
// asked for, then the rows, byte by byte from sample() or from spec.rowBytes.
Bytes pngOf(const PNGSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette holds one entry per index the depth allows: 16 entries at 4 bits, 4 at 2 bits, 256
    // at 8 bits.
    const int entries = 1 << std::min(s.bitDepth, 8);
    std::vector<png_color> palette;
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < entries; ++i)
            palette.push_back({sample(i, 0, 0), sample(i, 1, 1), sample(i, 2, 2)});
        png_set_PLTE(png, info, palette.data(), entries);
        if (s.transparentEntries) {
            // The tRNS alphas: entry 0 fully transparent, the others opaque, and with translucent
            // the last one half; three entries give 0, 255, 128.
            std::vector<png_byte> alphas(static_cast<size_t>(s.transparentEntries), 255);
            alphas[0] = 0;
            if (s.translucent)
                alphas.back() = 128;
            png_set_tRNS(png, info, alphas.data(), s.transparentEntries, nullptr);
        }
    } else if (s.rgbKey) {
        png_color_16 key{};
        key.red = key.green = key.blue = key.gray =
            static_cast<png_uint_16>(sample(1, 1, 0) >> (8 - std::min(s.bitDepth, 8)));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Channels as libpng counts them: 1 for grey and palette, 2 for grey and alpha, 3 for RGB, 4
    // for RGBA.
    const int channels = png_get_channels(png, info);
    // Bits rounded up to whole bytes: 9 pixels of 1-bit grey take (9 + 7) / 8 = 2 bytes, and 7
    // pixels of 16-bit RGB take 336 / 8 = 42.
    const size_t rowBytes = (static_cast<size_t>(s.width) * channels * s.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(s.height), std::vector<png_byte>(rowBytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < s.height; ++y) {
        // Each byte comes from its byte index, not its pixel, so packed samples and both bytes of
        // a 16-bit sample come from one sample() value; given rowBytes are read row after row, and
        // .at throws when they are too few.
        for (size_t i = 0; i < rowBytes; ++i)
            rows[static_cast<size_t>(y)][i] =
                s.rowBytes.empty() ? sample(static_cast<int>(i), y, 0) : s.rowBytes.at(y * rowBytes + i);
        pointers.push_back(rows[static_cast<size_t>(y)].data());
    }
    // png_write_image turns on interlace handling itself, so the same full rows serve the Adam7
    // passes.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// in is the colour space of the samples handed to libjpeg, stored the one written in the file; the
// table below gives width, height, components, in and stored by position.
struct JPEGSpec {
    int width, height, components;
    J_COLOR_SPACE in, stored;
    bool progressive = false;
    int quality = 95;
    // Sample k of pixel (x, y); by default a picture of 4 x 4 blocks of one colour.
    std::function<uint8_t(int, int, int)> samples = [](int x, int y, int k) { return sample(x / 4, y / 4, k); };
};

// Compresses the spec's samples with libjpeg into a buffer that jpeg_mem_dest allocates and grows;
// the buffer is copied into the result and then freed with free.
Bytes jpegOf(const JPEGSpec& s) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.in;
    // jpeg_set_defaults reads in_color_space, so the sizes and input space must be set before it,
    // and the colour space, quality and progression after it, or the defaults would overwrite
    // them.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.stored); // CMYK and YCCK with Adobe's marker
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // One scanline of interleaved components, refilled for each row.
    std::vector<JSAMPLE> row(static_cast<size_t>(s.width * s.components));
    // next_scanline is advanced by jpeg_write_scanlines, so it gives both the loop's end and the
    // row number passed to samples.
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < s.components; ++k)
                row[static_cast<size_t>(x * s.components + k)] =
                    s.samples(x, static_cast<int>(c.next_scanline), k);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

// One image of a GIF, set by position: width, height, interlace, and localMap, which gives the
// image its own map of two colours.
struct GIFImage {
    int width, height;
    bool interlace = false;
    bool localMap = false;
};

// giflib's output callback: UserData is the Bytes given to EGifOpen, and returning the full length
// tells giflib the whole block was taken.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<Bytes*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

// A GIF of the images (index i of image k: sample()), with a global map of
// `bits` bits and a transparent index when not -1.
Bytes gifOf(const std::vector<GIFImage>& images, int bits = 4, int transparent = -1) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    std::vector<GifColorType> colors;
    // The global map's colours come from sample(i, 0, k); a 4-bit map has 16 of them.
    for (int i = 0; i < (1 << bits); ++i)
        colors.push_back({sample(i, 0, 0), sample(i, 0, 1), sample(i, 0, 2)});
    ColorMapObject* global = GifMakeMapObject(1 << bits, colors.data());
    // Marks the file as GIF89, the version whose graphics control extension carries the
    // transparent index.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, images[0].width, images[0].height, bits, 0, global);
    for (const GIFImage& image : images) {
        if (transparent >= 0) {
            // Positional fields of giflib's block: no disposal, no user input, no delay, then the
            // transparent index.
            GraphicsControlBlock gcb{0, false, 0, transparent};
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        }
        // The local map holds global colours 2 and 3; it is freed once the image's lines have been
        // written.
        ColorMapObject* local = image.localMap ? GifMakeMapObject(2, colors.data() + 2) : nullptr;
        EGifPutImageDesc(gif, 0, 0, image.width, image.height, image.interlace, local);
        // Indices are taken modulo the size of the map in use, so they never point past it: modulo
        // 16 for a 4-bit map, modulo 2 for a local one.
        const int limit = image.localMap ? 2 : (1 << bits);
        std::vector<GifPixelType> line(static_cast<size_t>(image.width));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x)
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>(sample(x, y, 0) % limit);
            EGifPutLine(gif, line.data(), image.width);
        }
        if (local)
            GifFreeMapObject(local);
    }
    // EGifCloseFile writes the trailer and releases the handle; the global map is freed only after
    // it.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

// Set by position: width, height, samples a pixel, photometric, compression, then tiled and bits a
// sample.
struct TIFFSpec {
    int width, height, samples;
    uint16_t photometric, compression;
    bool tiled = false;
    int bits = 8;
};

// libtiff writes to a path, so the TIFF is written into a temporary folder and read back as bytes;
// TIFFClose must come first so every strip or tile and the directory are on disk.
Bytes tiffOf(const TIFFSpec& s) {
    const testsupport::TempFolder folder("orvo_decoders_");
    const std::string path = folder.path("image.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    // Two or four samples mean grey or RGB with an unassociated alpha, declared as one extra
    // sample.
    if (s.samples == 4 || s.samples == 2) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Bytes a row: 9 pixels of three 16-bit samples take 9 * 3 * 16 / 8 = 54.
    const size_t rowBytes = static_cast<size_t>(s.width * s.samples * s.bits / 8);
    auto pixel = [&](int x, int y, int k) { return sample(x, y, k); };
    if (!s.tiled) {
        // Strips of 3 rows, so a 7-row image takes three strips, the last of one row.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3);
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < s.height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = pixel(static_cast<int>(i), y, 0);
            TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
        }
    } else {
        // Tiles of 16 x 16 pixels; a 20 x 18 image takes four tiles, whose parts beyond the image
        // are padding.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(static_cast<size_t>(16 * 16 * s.samples));
        for (int ty = 0; ty < s.height; ty += 16)
            for (int tx = 0; tx < s.width; tx += 16) {
                for (size_t i = 0; i < tile.size(); ++i)
                    tile[i] = pixel(tx + static_cast<int>(i), ty, 1);
                TIFFWriteTile(t, tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0);
            }
    }
    TIFFClose(t);
    return readFile(path);
}

// Encodes a picture of sample() with libwebp, lossless or lossy at quality 80; without alpha every
// pixel is opaque, and a failed encode returns size 0, giving empty bytes.
Bytes webpOf(int width, int height, bool lossless, bool alpha) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                rgba[static_cast<size_t>((y * width + x) * 4 + k)] = k == 3 && !alpha ? 255 : sample(x, y, k);
    uint8_t* out = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                                 : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &out);
    Bytes bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

// Makes a surface in the given format (with a palette of 256 sample() colours when indexed), fills
// every byte up to the pitch with sample(), and lets SDL_SaveBMP write it to a temporary file that
// is read back.
Bytes bmpOf(Uint32 format, int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
    if (SDL_ISPIXELFORMAT_INDEXED(format)) {
        std::vector<SDL_Color> colors;
        for (int i = 0; i < 256; ++i)
            colors.push_back({sample(i, 0, 0), sample(i, 0, 1), sample(i, 0, 2), 255});
        SDL_SetPaletteColors(s->format->palette, colors.data(), 0, 256);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < s->pitch; ++x)
            static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] = sample(x, y, 0);
    const testsupport::TempFolder folder("orvo_decoders_");
    const std::string path = folder.path("image.bmp");
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return readFile(path);
}

// An 8-bit BMP compressed with RLE8: runs, an absolute run, a delta, the
// ends of lines and of the bitmap.
Bytes bmpRLE8() {
    // The count 18 keeps the zero bytes, which would otherwise end the literal.
    const Bytes pixels = std::string("\x03\x05"                 // a run of 3
                                     "\x00\x03\x01\x02\x03\x00" // 3 pixels as they are, and a pad byte
                                     "\x00\x00\x02\x01\x00\x00" // end of line, a run of 2, end of line
                                     "\x04\x07\x00\x01",        // a run of 4, end of the bitmap
                                     18);
    std::string palette;
    for (int i = 0; i < 16; ++i)
        palette += std::string{char(sample(i, 0, 2)), char(sample(i, 0, 1)), char(sample(i, 0, 0)), '\0'};
    // 14 bytes of file header and 40 of info header, then 16 palette entries of 4 bytes each (64)
    // before the pixels.
    const unsigned offset = 54 + 64;
    auto le32 = [](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    // File header, then the info header: width 6, height 3 (positive, so rows run bottom up), one
    // plane, 8 bits, compression 1 (RLE8), the data size, two zero resolutions, 16 colours used, 0
    // important.
    return "BM" + le32(offset + static_cast<uint32_t>(pixels.size())) + le32(0) + le32(offset) + le32(40) +
           le32(6) + le32(3) + le16(1) + le16(8) + le32(1) + le32(static_cast<uint32_t>(pixels.size())) + le32(0) +
           le32(0) + le32(16) + le32(0) + palette + pixels;
}

// Set by position; types 1, 2 and 3 are uncompressed colour-mapped, true-colour and grey, and 9,
// 10 and 11 the same run-length encoded.
struct TGASpec {
    int type;        // 1, 2, 3, 9, 10, 11
    int bits;        // bits a pixel
    int mapBits = 0; // bits a colour-map entry (colour-mapped images)
    bool topDown = true;
    bool withInfo = false; // an image id field before the data
};

// A TGA of 5 x 3 pixels (index or channel bytes from sample()); encoded
// images in packets of runs and literals that cross rows.
Bytes tgaOf(const TGASpec& s) {
    const int width = 5, height = 3;
    // Whole bytes a pixel: 15 and 16 bits both take 2, 24 take 3.
    const int bpp = (s.bits + 7) / 8;
    const bool mapped = s.type == 1 || s.type == 9;
    const int mapLength = mapped ? 6 : 0;
    const std::string info = s.withInfo ? "image id" : "";
    Bytes out;
    out += char(info.size());
    out += char(mapped ? 1 : 0);
    out += char(s.type);
    // No first map entry, a map of 6 entries, and the entry size in bits.
    out += le16(0) + le16(static_cast<unsigned>(mapLength)) + char(s.mapBits);
    // Origin 0, 0, the size, the bits a pixel, and the descriptor, whose 0x20 bit puts the first
    // row at the top.
    out += le16(0) + le16(0) + le16(width) + le16(height) + char(s.bits) + char(s.topDown ? 0x20 : 0x00);
    out += info;
    // 6 map entries of whole bytes: 18 bytes for a 24-bit map, 24 for a 32-bit one, where byte 7
    // is entry 1's fourth byte.
    for (int i = 0; i < mapLength * ((s.mapBits + 7) / 8); ++i)
        out += char(i == 7 ? 0x10 : sample(i, 3, 0)); // entry 1's alpha (32-bit maps) is below 128
    std::vector<Bytes> pixels;
    for (int i = 0; i < width * height; ++i) {
        Bytes p;
        for (int k = 0; k < bpp; ++k)
            p += char(mapped ? (i / 2) % mapLength : sample(i / 3, 0, k));
        pixels.push_back(p);
    }
    // Types 1, 2 and 3 store the pixels as they are.
    if (s.type < 9) {
        for (const Bytes& p : pixels)
            out += p;
        return out;
    }
    // Runs of equal pixels as run packets, the rest as literal packets.
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1) {
            // A run packet: high bit set, count minus one in the low 7 bits, then the pixel once;
            // runs here are at most 3, so the count fits.
            out += char(0x80 | (run - 1));
            out += pixels[i];
        } else {
            // A literal packet of one pixel, whose header holds count minus one, 0.
            out += char(0);
            out += pixels[i];
        }
        i += run;
    }
    return out;
}

// A well-formed file of one kind, with the type name the image library's loader is asked for.
struct Sample {
    std::string name;
    Bytes bytes;
    const char* libraryType; // the image library's name of the format
    // The image library gives wrong pixels for it (see
    // ATransparentGreyOrDeepColourPngKeepsItsColoursAndItsKey).
    bool libraryMisreads = false;
};

// Every kind of well-formed file the tests use, made fresh on each call by the makers above.
std::vector<Sample> soundFiles() {
    std::vector<Sample> files;
    const int palette = PNG_COLOR_TYPE_PALETTE, grey = PNG_COLOR_TYPE_GRAY, greyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    const int rgb = PNG_COLOR_TYPE_RGB, rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::vector<std::pair<std::string, PNGSpec>> pngs = {
        {"RGBA", {7, 5, rgba, 8}},
        {"RGB", {7, 5, rgb, 8}},
        {"RGB, 16 bits", {7, 5, rgb, 16}},
        {"RGBA, 16 bits, interlaced", {9, 9, rgba, 16, true}},
        {"RGB with a tRNS colour", {7, 5, rgb, 8, false, 0, false, true}},
        {"grey", {7, 5, grey, 8}},
        {"grey of 1 bit", {9, 5, grey, 1}},
        {"grey of 4 bits with a tRNS value", {9, 5, grey, 4, false, 0, false, true}},
        {"grey and alpha", {7, 5, greyAlpha, 8}},
        {"palette", {7, 5, palette, 8}},
        {"palette of 2 bits, interlaced", {9, 9, palette, 2, true}},
        {"palette with one transparent entry", {7, 5, palette, 4, false, 3}},
        {"palette with a translucent entry", {7, 5, palette, 4, false, 3, true}},
    };
    // Only the grey PNG with a tRNS value is marked, here the 4-bit one; the RGB one with a key is
    // still compared with the library.
    for (const auto& [name, spec] : pngs)
        files.push_back({"PNG " + name, pngOf(spec), "PNG", spec.colorType == grey && spec.rgbKey});
    const std::vector<std::pair<std::string, JPEGSpec>> jpegs = {
        {"YCbCr", {13, 11, 3, JCS_RGB, JCS_YCbCr}},
        {"RGB", {13, 11, 3, JCS_RGB, JCS_RGB}},
        {"grey", {13, 11, 1, JCS_GRAYSCALE, JCS_GRAYSCALE}},
        {"progressive", {40, 24, 3, JCS_RGB, JCS_YCbCr, true}},
    };
    for (const auto& [name, spec] : jpegs)
        files.push_back({"JPEG " + name, jpegOf(spec), "JPG"});
    files.push_back({"GIF", gifOf({{7, 5}}), "GIF"});
    files.push_back({"GIF, interlaced", gifOf({{7, 11, true}}), "GIF"});
    files.push_back({"GIF with a local map", gifOf({{7, 5, false, true}}), "GIF"});
    files.push_back({"GIF with a transparent index", gifOf({{7, 5}}, 4, 3), "GIF"});
    files.push_back({"GIF of 8 bits, two images", gifOf({{7, 5}, {3, 2}}, 8), "GIF"});
    const std::vector<std::pair<std::string, TIFFSpec>> tiffs = {
        {"RGBA", {9, 7, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE}},
        {"RGB, LZW", {9, 7, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW}},
        {"RGB, deflate, tiled", {20, 18, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, true}},
        {"grey, PackBits", {9, 7, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS}},
        {"grey and alpha", {9, 7, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE}},
        {"RGB of 16 bits", {9, 7, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, 16}},
    };
    for (const auto& [name, spec] : tiffs)
        files.push_back({"TIFF " + name, tiffOf(spec), "TIF"});
    files.push_back({"WebP lossless", webpOf(9, 7, true, true), "WEBP"});
    files.push_back({"WebP lossy", webpOf(9, 7, false, false), "WEBP"});
    files.push_back({"WebP lossy with alpha", webpOf(9, 7, false, true), "WEBP"});
    files.push_back({"BMP of 24 bits", bmpOf(SDL_PIXELFORMAT_BGR24, 7, 5), "BMP"});
    files.push_back({"BMP of 32 bits", bmpOf(SDL_PIXELFORMAT_ARGB8888, 7, 5), "BMP"});
    files.push_back({"BMP of 8 bits", bmpOf(SDL_PIXELFORMAT_INDEX8, 7, 5), "BMP"});
    files.push_back({"BMP, RLE8", bmpRLE8(), "BMP"});
    const std::vector<std::pair<std::string, TGASpec>> tgas = {
        {"32 bits", {2, 32}},
        {"24 bits, bottom up, with an id", {2, 24, 0, false, true}},
        {"16 bits", {2, 16}},
        {"15 bits", {2, 15}},
        {"grey", {3, 8}},
        {"colour-mapped, 24-bit map", {1, 8, 24}},
        {"colour-mapped, 32-bit map with a transparent entry", {1, 8, 32}},
        {"colour-mapped, 16-bit map", {1, 8, 16}},
        {"RLE, 32 bits", {10, 32}},
        {"RLE, 24 bits, bottom up", {10, 24, 0, false}},
        {"RLE, grey", {11, 8}},
        {"RLE, colour-mapped", {9, 8, 24}},
    };
    for (const auto& [name, spec] : tgas)
        files.push_back({"TGA " + name, tgaOf(spec), "TGA"});
    return files;
}

std::string nameFor(const Sample& s) {
    // TGA has no signature of its own, so its samples are decoded under a .tga name; the others
    // use the bare name 'image', which the expected messages quote.
    return std::string(s.libraryType) == "TGA" ? "image.tga" : "image";
}

} // namespace

// Each sample must decode, match the image library's surface unless marked as misread, and report
// the size its header claims as the surface's size.
TEST(ImageDecoders, EveryKindOfImageGivesTheImageLibrarysSurface) {
    for (const Sample& s : soundFiles()) {
        SCOPED_TRACE(s.name);
        const Decoded d = decode(s.bytes, nameFor(s));
        ASSERT_TRUE(d.surface) << d.error;
        const std::shared_ptr<SDL_Surface> want = libraryDecode(s.bytes, s.libraryType);
        ASSERT_TRUE(want) << SDL_GetError();
        if (!s.libraryMisreads)
            expectSameSurface(want.get(), d.surface.get());
        EXPECT_EQ(d.report.claimedWidth, d.surface->w);
        EXPECT_EQ(d.report.claimedHeight, d.surface->h);
    }
}

TEST(ImageDecoders, ATransparentGreyOrDeepColourPngKeepsItsColoursAndItsKey) {
    // The image library makes 16-bit surfaces of no known colours of a grey
    // image with a transparent value, and compares a 16-bit key with 8-bit
    // samples. Each pixel here must show its own grey or colour (the high
    // byte of a 16-bit sample) and be transparent exactly where the file's
    // samples equal its key.
    struct Case {
        const char* name;
        PNGSpec spec;
    };
    for (const Case& c : {Case{"grey of 8 bits", {7, 5, PNG_COLOR_TYPE_GRAY, 8, false, 0, false, true}},
                          Case{"grey of 4 bits", {9, 5, PNG_COLOR_TYPE_GRAY, 4, false, 0, false, true}},
                          // The key (0, 0, 0, 0, 0, 49 in bytes), then a colour whose high bytes
                          // equal its low byte.
                          Case{"RGB of 16 bits",
                               {2,
                                1,
                                PNG_COLOR_TYPE_RGB,
                                16,
                                false,
                                0,
                                false,
                                true,
                                {0, 49, 0, 49, 0, 49, 49, 0, 49, 0, 49, 0}}}}) {
        SCOPED_TRACE(c.name);
        const PNGSpec& spec = c.spec;
        const Decoded d = decode(pngOf(spec));
        ASSERT_TRUE(d.surface) << d.error;
        // The decode is converted to ABGR8888 so that every case, keyed or not, can be read as
        // four bytes a pixel; the test reads them as red, green, blue and alpha.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(d.surface.get(), SDL_PIXELFORMAT_ABGR8888, 0);
        ASSERT_TRUE(rgba) << SDL_GetError();
        std::shared_ptr<SDL_Surface> converted(rgba, SDL_FreeSurface);
        Uint32 key = 0;
        // 0 from SDL_GetColorKey means the decode chose a colour key rather than an alpha channel.
        const bool keyed = SDL_GetColorKey(d.surface.get(), &key) == 0;
        const int grey = spec.colorType == PNG_COLOR_TYPE_GRAY;
        const int channels = grey ? 1 : 3;
        const int bytesPerSample = spec.bitDepth == 16 ? 2 : 1;
        // The key pngOf wrote: 49 at 8 and 16 bits, 3 at 4 bits.
        const unsigned keyValue = sample(1, 1, 0) >> (8 - std::min(spec.bitDepth, 8));
        int transparent = 0;
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) {
                // The file's samples of the pixel, as pngOf wrote them.
                unsigned values[3];
                for (int k = 0; k < channels; ++k) {
                    if (spec.bitDepth < 8) {
                        // Samples below 8 bits are packed from the high bits down: at 4 bits,
                        // pixel 2 is the high nibble of byte 1 (bit 8, shift 4) and pixel 3 its
                        // low nibble (bit 12, shift 0).
                        const int bit = (x * channels + k) * spec.bitDepth;
                        values[k] =
                            (sample(bit / 8, y, 0) >> (8 - spec.bitDepth - bit % 8)) & ((1u << spec.bitDepth) - 1);
                    } else {
                        const int at = (x * channels + k) * bytesPerSample;
                        const size_t rowStart = static_cast<size_t>(y * spec.width * channels * bytesPerSample);
                        auto byte = [&](int i) -> unsigned {
                            return spec.rowBytes.empty() ? sample(i, y, 0) : spec.rowBytes.at(rowStart + i);
                        };
                        // PNG stores 16-bit samples high byte first.
                        values[k] = bytesPerSample == 2 ? (byte(at) << 8 | byte(at + 1)) : byte(at);
                    }
                }
                bool isKey = true;
                for (int k = 0; k < channels; ++k)
                    isKey = isKey && values[k] == keyValue;
                transparent += isKey;
                const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + 4 * x;
                for (int k = 0; k < 3; ++k) {
                    const unsigned v = values[grey ? 0 : k];
                    // The expected 8-bit value: the high byte of a 16-bit sample, or the sample
                    // scaled to 0..255, so 3 at 4 bits gives 3 * 255 / 15 = 51.
                    const unsigned want = spec.bitDepth == 16 ? v >> 8 : v * 255 / ((1u << spec.bitDepth) - 1);
                    EXPECT_EQ(p[k], want) << "pixel " << x << ", " << y << ", channel " << k;
                }
                // The alpha channel, or a colour key the texture makes transparent.
                Uint32 raw = 0;
                // The decoded surface's own bytes of the pixel, copied into a zeroed Uint32 so
                // they can be compared with the colour key.
                std::memcpy(&raw,
                            static_cast<const uint8_t*>(d.surface->pixels) + y * d.surface->pitch +
                                x * d.surface->format->BytesPerPixel,
                            d.surface->format->BytesPerPixel);
                // With a key a pixel is transparent exactly when its raw value equals the key;
                // otherwise its alpha must be 0.
                const bool shownTransparent = keyed ? raw == key : p[3] == 0;
                EXPECT_EQ(shownTransparent, isKey) << "pixel " << x << ", " << y;
                if (!keyed) {
                    EXPECT_EQ(p[3], isKey ? 0 : 255);
                }
            }
        }
        // At least one pixel holds the key; in the 16-bit case it is pixel 0, so the test cannot
        // pass on a picture with none.
        EXPECT_GT(transparent, 0) << "the picture holds its key";
    }
}

TEST(ImageDecoders, AFileCutAnywhereIsRefusedAsCutShort) {
    for (const Sample& s : soundFiles()) {
        SCOPED_TRACE(s.name);
        // At most about 300 cuts a file: a 3000-byte file is cut every 10 bytes, and any file
        // under 600 bytes at every length, starting with no bytes at all.
        const size_t step = std::max<size_t>(1, s.bytes.size() / 300);
        for (size_t length = 0; length < s.bytes.size(); length += step) {
            const Decoded d = decode(s.bytes.substr(0, length), nameFor(s));
            // Every cut must fail; the first one that decodes ends the test.
            ASSERT_FALSE(d.surface) << "cut at " << length << " of " << s.bytes.size();
            // Too short to be told apart: refused as of no format the engine reads.
            if (d.report.format == ImageFormat::Unknown)
                continue;
            EXPECT_NE(d.error.find("the file is cut short"), std::string::npos)
                << "cut at " << length << " of " << s.bytes.size() << ": " << d.error;
        }
    }
}

// Each sample is decoded again with limits one pixel short of its size, once on a side and once in
// all, and must be refused with a message that gives the header's size and the limit.
TEST(ImageDecoders, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
    for (const Sample& s : soundFiles()) {
        SCOPED_TRACE(s.name);
        const Decoded full = decode(s.bytes, nameFor(s));
        ASSERT_TRUE(full.surface);
        const int w = full.surface->w, h = full.surface->h;
        // Limits one pixel short of the image, a side or in all.
        ut::ImageLimits sides;
        // A 7 x 5 image meets a side limit of 6 and, below, a pixel limit of 34.
        sides.maxSide = std::max(w, h) - 1;
        // The text set here follows the side limit in the message; the default text shows in the
        // GIF tests below as "pixels a side that an image may have".
        sides.sideLimitText = "pixels a side";
        ut::ImageLimits pixels;
        pixels.maxPixels = int64_t(w) * h - 1;
        const std::string header = "Unable to load the image '" + nameFor(s) + "': its " +
                                   ut::imageFormatName(full.report.format) + " header claims " +
                                   std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the ";
        EXPECT_EQ(decode(s.bytes, nameFor(s), sides).error,
                  header + std::to_string(sides.maxSide) + " pixels a side");
        EXPECT_EQ(decode(s.bytes, nameFor(s), pixels).error,
                  header + std::to_string(pixels.maxPixels) + " pixels an image may have");
    }
}

TEST(ImageDecoders, EveryImageOfAGifIsChecked) {
    // A first image of no pixels and a second of 65535 x 65535: the second
    // is refused by its size, before anything of it is decoded.
    const Bytes screen = "GIF89a" + le16(65535) + le16(65535) + std::string("\x00\x00\x00", 3);
    // An image descriptor: the ',' separator, left and top 0, the size, and a zero flags byte with
    // no local map and no interlace.
    auto descriptor = [](unsigned w, unsigned h) {
        return "," + le16(0) + le16(0) + le16(w) + le16(h) + std::string(1, '\0');
    };
    const Bytes bomb = screen + descriptor(0, 0) + std::string("\x02\x00", 2) + descriptor(65535, 65535) +
                       std::string("\x02\x02\x44\x01\x00;", 6);
    EXPECT_EQ(decode(bomb).error, "Unable to load the image 'image': its GIF header claims 65535 x 65535 pixels, "
                                  "more than the 16384 pixels a side that an image may have");
    // The first image with pixels is the one decoded; the others are read
    // through without being decoded, but their sizes are checked as well.
    const Decoded two = decode(gifOf({{7, 5}, {3, 2}}));
    ASSERT_TRUE(two.surface) << two.error;
    EXPECT_EQ(two.surface->w, 7);
    const Bytes first = gifOf({{2, 2}});
    // The file's last byte, its trailer, is dropped and a second image of 65535 x 3 added: the
    // width alone passes the side limit, and the message names the image by its place.
    const Bytes later =
        first.substr(0, first.size() - 1) + descriptor(65535, 3) + std::string("\x02\x02\x44\x01\x00;", 6);
    EXPECT_EQ(decode(later).error, "Unable to load the image 'image': its GIF image 2 claims 65535 x 3 pixels, "
                                   "more than the 16384 pixels a side that an image may have");
    // The image of a 2 x 2 GIF placed after an empty image is still found and decoded.
    const Bytes afterEmpty =
        screen + descriptor(0, 0) + std::string("\x02\x00", 2) + first.substr(first.find(',', 13));
    const Decoded second = decode(afterEmpty);
    ASSERT_TRUE(second.surface) << second.error;
    EXPECT_EQ(second.surface->w, 2);
    EXPECT_EQ(second.surface->h, 2);
    EXPECT_EQ(decode(screen + descriptor(0, 0) + std::string("\x02\x00;", 3)).error,
              "Unable to load the image 'image': none of its images has pixels");
}

TEST(ImageDecoders, GifCodesThatLoopThroughTheTableAreRefused) {
    // 9-bit LZW codes: entry 259 is defined through code 300, beyond the
    // table, and entry 300 then through 259. A decoder that follows the
    // entries without counting them goes round that loop for ever (the
    // image library's own GIF decoder wrote past its stack there).
    const std::vector<unsigned> codes = [] {
        std::vector<unsigned> c = {256, 0, 300, 0};
        c.insert(c.end(), 39, 0);
        c.insert(c.end(), {259, 0, 259, 259, 259, 259, 257});
        return c;
    }();
    Bytes data;
    uint32_t bits = 0;
    int count = 0;
    // Codes are packed as GIF does, low bits first: after 256 the bits hold 256, one byte 0x00
    // goes out and 1 bit is left, and the next code is shifted above it.
    for (unsigned code : codes) {
        bits |= code << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            data += char(bits & 0xFF);
    }
    // The last partial byte is written out.
    if (count > 0)
        data += char(bits & 0xFF);
    // An 8 x 8 screen with a global map of 256 black entries (768 bytes), one 8 x 8 image with a
    // code size of 8 so codes start at 9 bits, one sub-block of the codes, the terminator and the
    // trailer; 50 codes of 9 bits fit the 57 bytes a sub-block length can count.
    const Bytes gif = "GIF89a" + le16(8) + le16(8) + std::string("\xF7\0\0", 3) + Bytes(768, '\0') + "," +
                      le16(0) + le16(0) + le16(8) + le16(8) + std::string("\0\x08", 2) + char(data.size()) + data +
                      std::string("\0;", 2);
    EXPECT_EQ(
        decode(gif).error,
        "Unable to load the image 'image': its GIF data cannot be decoded: Image is defective, decoding aborted");
}

TEST(ImageDecoders, TiffSizesAreReadWhateverTheIntegerTypeOfTheirTags) {
    // A one-strip RGBA TIFF of 3 x 2 pixels whose width and length tags
    // have the given type (the value stored after the directory when it
    // does not fit in the entry).
    auto tiffWithSizes = [](uint16_t type, uint64_t width, uint64_t height) {
        // Bytes of a value of each TIFF field type: 8 for LONG8 and SLONG8, 2 for SHORT and
        // SSHORT, 4 for LONG and SLONG, 1 for BYTE and SBYTE.
        const size_t size = type == 16 || type == 17 ? 8
                            : type == 3 || type == 8 ? 2
                            : type == 4 || type == 9 ? 4
                                                     : 1;
        auto le32 = [](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
        auto value = [&](uint64_t v) {
            Bytes out;
            for (size_t i = 0; i < size; ++i)
                out += char((v >> (8 * i)) & 0xFF);
            return out;
        };
        const unsigned entries = 11;
        // The directory starts at 8: its entry count, 11 entries of 12 bytes and the
        // next-directory offset, so 146 bytes end it.
        const unsigned extraAt = 8 + 2 + 12 * entries + 4;
        const bool outside = size > 4;
        const Bytes bits = le16(8) + le16(8) + le16(8) + le16(8);
        // Two 8-byte sizes go after the directory when they do not fit an entry, then the four
        // bits-a-sample values, then the pixels.
        const unsigned bitsAt = extraAt + (outside ? 16u : 0u);
        const unsigned pixelsAt = bitsAt + 8;
        auto entry = [&](unsigned tag, unsigned kind, unsigned count, const Bytes& field) {
            // An entry holds tag, type, count and four bytes, the value padded with zeros or an
            // offset.
            return le16(tag) + le16(kind) + le32(count) + field + Bytes(4 - field.size(), '\0');
        };
        Bytes out = std::string("II*\0", 4) + le32(8) + le16(entries);
        // Tags 256 and 257 are width and length; the rest are four 8-bit samples, no compression,
        // RGB, one strip at pixelsAt of 2 rows and 24 bytes, contiguous samples, and an
        // unassociated alpha.
        out += entry(256, type, 1, outside ? le32(extraAt) : value(width));
        out += entry(257, type, 1, outside ? le32(extraAt + 8) : value(height));
        out += entry(258, 3, 4, le32(bitsAt));
        out += entry(259, 3, 1, le16(1));
        out += entry(262, 3, 1, le16(2));
        out += entry(273, 4, 1, le32(pixelsAt));
        out += entry(277, 3, 1, le16(4));
        out += entry(278, 4, 1, le32(2));
        out += entry(279, 4, 1, le32(3 * 2 * 4));
        out += entry(284, 3, 1, le16(1));
        out += entry(338, 3, 1, le16(2));
        out += le32(0);
        if (outside)
            out += value(width) + value(height);
        // 3 x 2 pixels of four bytes each, all 0x7F.
        out += bits + Bytes(3 * 2 * 4, '\x7F');
        return out;
    };
    for (uint16_t type : {1, 3, 4, 6, 8, 9, 16, 17}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Decoded d = decode(tiffWithSizes(type, 3, 2));
        ASSERT_TRUE(d.surface) << d.error;
        EXPECT_EQ(d.surface->w, 3);
        EXPECT_EQ(d.surface->h, 2);
    }
    // The same with sizes far beyond the limits, in every type that holds
    // them: refused by the size libtiff reads (a LONG8 value lies after the
    // directory, where its entry holds the value's offset).
    for (uint16_t type : {3, 4, 9, 16, 17}) {
        SCOPED_TRACE("type " + std::to_string(type));
        EXPECT_EQ(decode(tiffWithSizes(type, 60000, 60000)).error,
                  "Unable to load the image 'image': its TIFF header claims 60000 x 60000 pixels, more than the "
                  "16384 pixels a side that an image may have");
    }
}

TEST(ImageDecoders, CmykAndYcckJpegsBecomeRgb) {
    // Four samples a block as Photoshop stores CMYK (inverted, with
    // Adobe's marker): cyan, magenta, yellow, black ink and none.
    struct Ink {
        uint8_t c, m, y, k;
        uint8_t r, g, b;
    };
    const std::vector<Ink> inks = {
        {255, 0, 0, 0, 0, 255, 255}, {0, 255, 0, 0, 255, 0, 255}, {0, 0, 255, 0, 255, 255, 0},
        {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 0, 255, 255, 255}, {0, 0, 0, 128, 127, 127, 127},
    };
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        // One 8 x 8 block for each ink, six blocks across, at quality 100 so the colours stay
        // within 3 of the expected ones.
        JPEGSpec spec{static_cast<int>(8 * inks.size()), 8, 4, JCS_CMYK, stored};
        spec.quality = 100;
        spec.samples = [&](int x, int, int k) {
            const Ink& ink = inks[static_cast<size_t>(x / 8)];
            const uint8_t amounts[4] = {ink.c, ink.m, ink.y, ink.k};
            // Amounts of ink are stored inverted, 255 minus the amount, so no ink is 255.
            return static_cast<uint8_t>(255 - amounts[k]);
        };
        const Bytes bytes = jpegOf(spec);

        const Decoded d = decode(bytes);
        ASSERT_TRUE(d.surface) << d.error;
        EXPECT_EQ(d.surface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGB24));
        for (size_t i = 0; i < inks.size(); ++i) {
            // The pixel at the middle of ink i's block, x = 8i + 4 on row 4, three bytes a pixel.
            const uint8_t* p =
                static_cast<const uint8_t*>(d.surface->pixels) + 3 * (8 * i + 4) + 4 * d.surface->pitch;
            EXPECT_NEAR(p[0], inks[i].r, 3) << "ink " << i;
            EXPECT_NEAR(p[1], inks[i].g, 3) << "ink " << i;
            EXPECT_NEAR(p[2], inks[i].b, 3) << "ink " << i;
        }
    }
}

TEST(ImageDecoders, AJpegOfCountlessScansIsRefused) {
    // A progressive JPEG whose last scan is repeated: libjpeg warns of the
    // bogus progression and would decode every repetition.
    const Bytes jpeg = jpegOf({64, 64, 3, JCS_RGB, JCS_YCbCr, true});
    // The last scan starts at the last FF DA marker and runs to the final two bytes, the FF D9 end
    // marker.
    const size_t lastScan = jpeg.rfind(std::string("\xFF\xDA", 2));
    ASSERT_NE(lastScan, std::string::npos);
    const Bytes scan = jpeg.substr(lastScan, jpeg.size() - 2 - lastScan);
    Bytes many = jpeg.substr(0, jpeg.size() - 2);
    // 600 copies of the scan, more than the 500 the decoder accepts.
    for (int i = 0; i < 600; ++i)
        many += scan;
    many += std::string("\xFF\xD9", 2);
    EXPECT_EQ(decode(many).error, "Unable to load the image 'image': it has more than 500 scans");
    // The same JPEG with its scans as written still decodes.
    EXPECT_TRUE(decode(jpeg).surface);
}

TEST(ImageDecoders, PngChunksThatRunPastTheFileEndAtOnce) {
    // An ancillary chunk cut off, and one that claims 2 GB: the read stops
    // at the end of the file, with no wait for the bytes that are not there.
    const Bytes sound = pngOf({7, 5, PNG_COLOR_TYPE_RGB, 8});
    auto be32 = [](uint32_t v) {
        return Bytes{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    // 8 bytes of signature and the 25 of the header chunk: its length, type, 13 data bytes and
    // CRC.
    const Bytes head = sound.substr(0, 33); // signature and header chunk
    for (uint32_t length : {40u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(length);
        // The chunk claims 40 bytes, or just under 2 GB, but only 24 follow, with no CRC; both
        // must give the same cut-short error.
        const Bytes cut = head + be32(length) + "tEXtcomment" + std::string(1, '\0') + "and then nothing";
        EXPECT_EQ(
            decode(cut).error,
            "Unable to load the image 'image': the file is cut short: its PNG data ends before the image does");
    }
}

TEST(ImageDecoders, UncompressedImagesTheFileCannotHoldAreRefusedBeforeTheirSurface) {
    ut::ImageLimits limits;
    // Set here so a side of 16384 is within the limit and only the missing data refuses the files.
    limits.maxSide = 16384;
    // 16384 x 4096 pixels of 32 bits is 256 MiB; the files hold a header.
    const Bytes tga =
        std::string("\0\0\x02", 3) + Bytes(9, '\0') + le16(16384) + le16(4096) + std::string("\x20\x28", 2);
    auto le32 = [](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    // File size, reserved, data offset 54, a 40-byte info header of 16384 x 4096, one plane, 32
    // bits, and 24 zero bytes (no compression), then nothing.
    const Bytes bmp = "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(16384) + le32(4096) + le16(1) +
                      le16(32) + Bytes(24, '\0');
    EXPECT_EQ(
        decode(tga, "bomb.tga", limits).error,
        "Unable to load the image 'bomb.tga': the file is cut short: its TGA data ends before the image does");
    EXPECT_EQ(
        decode(bmp, "bomb.bmp", limits).error,
        "Unable to load the image 'bomb.bmp': the file is cut short: its BMP data ends before the image does");
}

TEST(ImageDecoders, TgaKindsTheEngineDoesNotReadAreNamed) {
    struct Case {
        const char* name;
        Bytes header;
        std::string why;
    };
    // An 18-byte TGA header of a 2 x 2 image: no id, the map type, the image type, the map's
    // length with 24-bit entries, the bits a pixel and the descriptor byte.
    auto header = [](int hasMap, int type, unsigned mapLength, int bits, int flags) {
        return std::string{char(0), char(hasMap), char(type)} + le16(0) + le16(mapLength) + char(24) + le16(0) +
               le16(0) + le16(2) + le16(2) + char(bits) + char(flags);
    };
    const std::vector<Case> cases = {
        {"unknown type", header(0, 32, 0, 32, 0), "image type 32"},
        {"colour-mapped without a map", header(0, 1, 0, 8, 0), "colour-mapped"},
        {"a map of 300 entries", header(1, 1, 300, 8, 0), "colour-mapped"},
        {"grey of 16 bits", header(0, 3, 0, 16, 0), "grey, but not of 8 bits"},
        {"true colour of 8 bits", header(0, 2, 0, 8, 0), "true-colour of 8 bits"},
        {"12 bits", header(0, 2, 0, 12, 0), "12 bits a pixel"},
        {"rows from the right", header(0, 2, 0, 24, 0x10), "from the right"},
        {"interleaved", header(0, 2, 0, 24, 0x40), "interleaved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 zero bytes follow the header so the refusal comes from the kind of image, not from a
        // file cut short.
        const std::string error = decode(c.header + Bytes(64, '\0'), "x.tga").error;
        // rfind from position 0 is 0 only when the error starts with the given text.
        EXPECT_EQ(error.rfind(
                      "Unable to load the image 'x.tga': it is a kind of TGA image the engine does not read (", 0),
                  0u)
            << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}
