// The sizes image headers claim, read before anything is decoded.
#include "base/ImageHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using ut::ImageFormat;

namespace {

std::string le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
std::string be16(unsigned v) {
    return {char((v >> 8) & 0xFF), char(v & 0xFF)};
}
std::string be32(uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

ut::ImageClaim claimOf(const std::string& bytes, ImageFormat format) {
    SDL_RWops* src = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_RWseek(src, 0, RW_SEEK_SET);
    ut::ImageClaim claim = ut::readImageClaim(src, format);
    EXPECT_EQ(SDL_RWtell(src), 0) << "the stream is put back";
    SDL_RWclose(src);
    return claim;
}

std::string png(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x06\0\0\0", 5);
}
std::string tga(unsigned w, unsigned h) {
    return std::string(12, '\0') + le16(w) + le16(h) + std::string("\x20\x08", 2);
}
std::string bmp(int32_t w, int32_t h) {
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<uint32_t>(w)) +
           le32(static_cast<uint32_t>(h)) + le16(1) + le16(24);
}
std::string gif(unsigned sw, unsigned sh, unsigned iw, unsigned ih) {
    // A global colour table of 2 entries, a graphic control extension, then
    // the first image's descriptor.
    return "GIF89a" + le16(sw) + le16(sh) + std::string("\x80\0\0", 3) + std::string(6, '\0') +
           std::string("!\xF9\x04\x01\0\0\0\0", 8) + "," + le16(0) + le16(0) + le16(iw) + le16(ih) +
           std::string(1, '\0');
}
std::string jpeg(unsigned w, unsigned h) {
    // SOI, an APP0 segment, a comment, fill bytes, then the frame.
    return std::string("\xFF\xD8\xFF\xE0", 4) + be16(16) + "JFIF" + std::string(10, '\0') +
           std::string("\xFF\xFE", 2) + be16(5) + "abc" + std::string("\xFF\xFF\xC0", 3) + be16(17) +
           std::string(1, '\x08') + be16(h) + be16(w) + std::string(1, '\x03');
}
std::string tiff(bool little, uint32_t w, uint32_t h, bool shortWidth) {
    auto u16 = [&](unsigned v) { return little ? le16(v) : be16(v); };
    auto u32 = [&](uint32_t v) { return little ? le32(v) : be32(v); };
    std::string out = (little ? std::string("II*\0", 4) : std::string("MM\0*", 4)) + u32(8) + u16(3);
    out += u16(254) + u16(4) + u32(1) + u32(0); // another tag first
    out += u16(256) + u16(shortWidth ? 3 : 4) + u32(1) + (shortWidth ? u16(w) + u16(0) : u32(w));
    out += u16(257) + u16(4) + u32(1) + u32(h);
    return out + u32(0);
}
std::string webpX(uint32_t w, uint32_t h) {
    auto le24 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF)};
    };
    return "RIFF" + le32(30) + "WEBP" + "VP8X" + le32(10) + std::string(4, '\0') + le24(w - 1) + le24(h - 1);
}
std::string webpLossless(uint32_t w, uint32_t h) {
    return "RIFF" + le32(30) + "WEBP" + "VP8L" + le32(10) + std::string(1, '\x2F') +
           le32((w - 1) | ((h - 1) << 14)) + std::string(5, '\0');
}
std::string webpLossy(unsigned w, unsigned h) {
    return "RIFF" + le32(30) + "WEBP" + "VP8 " + le32(10) + std::string("\0\0\0\x9D\x01\x2A", 6) + le16(w) +
           le16(h);
}
std::string icon(int32_t w, int32_t h) {
    // Two images: a small one and the one whose bitmap header claims w x h.
    std::string out = le16(0) + le16(1) + le16(2);
    out += std::string(8, '\0') + le32(40) + le32(38);
    out += std::string(8, '\0') + le32(40) + le32(78);
    out += le32(40) + le32(16) + le32(32) + std::string(28, '\0');
    out += le32(40) + le32(static_cast<uint32_t>(w)) + le32(static_cast<uint32_t>(h)) + std::string(28, '\0');
    return out;
}
std::string lbm(unsigned w, unsigned h) {
    return "FORM" + be32(40) + "ILBM" + "ANNO" + be32(3) + "abc" + std::string(1, '\0') + "BMHD" + be32(20) +
           be16(w) + be16(h) + std::string(16, '\0');
}
std::string pcx(int xmin, int ymin, int xmax, int ymax) {
    return std::string("\x0A\x05\x01\x08", 4) + le16(static_cast<unsigned>(xmin)) +
           le16(static_cast<unsigned>(ymin)) + le16(static_cast<unsigned>(xmax)) +
           le16(static_cast<unsigned>(ymax)) + std::string(116, '\0');
}

// A stream over bytes in memory that counts the reads and seeks made on it.
struct CountedBytes {
    std::string bytes;
    Sint64 position = 0;
    int reads = 0;
    int seeks = 0;
};

CountedBytes& countedOf(SDL_RWops* s) {
    return *static_cast<CountedBytes*>(s->hidden.unknown.data1);
}

SDL_RWops* countingStream(CountedBytes& data) {
    SDL_RWops* rw = SDL_AllocRW();
    rw->hidden.unknown.data1 = &data;
    rw->size = [](SDL_RWops* s) -> Sint64 { return static_cast<Sint64>(countedOf(s).bytes.size()); };
    rw->seek = [](SDL_RWops* s, Sint64 offset, int whence) -> Sint64 {
        CountedBytes& d = countedOf(s);
        ++d.seeks;
        const Sint64 base = whence == RW_SEEK_SET   ? 0
                            : whence == RW_SEEK_CUR ? d.position
                                                    : static_cast<Sint64>(d.bytes.size());
        if (base + offset < 0)
            return -1;
        d.position = base + offset;
        return d.position;
    };
    rw->read = [](SDL_RWops* s, void* out, size_t size, size_t n) -> size_t {
        CountedBytes& d = countedOf(s);
        ++d.reads;
        const Sint64 left = std::max<Sint64>(0, static_cast<Sint64>(d.bytes.size()) - d.position);
        const size_t items = std::min<size_t>(n, static_cast<size_t>(left) / size);
        std::memcpy(out, d.bytes.data() + d.position, items * size);
        d.position += static_cast<Sint64>(items * size);
        return items;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* s) -> int {
        SDL_FreeRW(s);
        return 0;
    };
    return rw;
}

struct Case {
    const char* name;
    std::string bytes;
    ImageFormat format;
    bool known;
    int64_t width;
    int64_t height;
};

} // namespace

TEST(ImageHeader, EveryFormatGivesTheSizeItsHeaderClaims) {
    const std::vector<Case> cases = {
        {"PNG", png(20000, 20000), ImageFormat::PNG, true, 20000, 20000},
        {"PNG cut short", png(64, 48).substr(0, 20), ImageFormat::PNG, false, 0, 0},
        {"TGA", tga(12000, 12000), ImageFormat::TGA, true, 12000, 12000},
        {"TGA cut short", tga(1, 1).substr(0, 15), ImageFormat::TGA, false, 0, 0},
        {"BMP top-down", bmp(20000, -30000), ImageFormat::BMP, true, 20000, 30000},
        {"BMP OS/2", "BM" + std::string(12, '\0') + le32(12) + le16(640) + le16(480) + std::string(4, '\0'),
         ImageFormat::BMP, true, 640, 480},
        {"GIF: the first image beyond the screen", gif(10, 10, 65535, 3), ImageFormat::GIF, true, 65535, 10},
        {"GIF: the screen", gif(60000, 20, 1, 1), ImageFormat::GIF, true, 60000, 20},
        {"JPEG after other segments", jpeg(65000, 40000), ImageFormat::JPG, true, 65000, 40000},
        {"JPEG without a frame", std::string("\xFF\xD8\xFF\xDA", 4) + be16(2), ImageFormat::JPG, false, 0, 0},
        {"TIFF little-endian", tiff(true, 100000, 3, false), ImageFormat::TIF, true, 100000, 3},
        {"TIFF big-endian, short width", tiff(false, 640, 480, true), ImageFormat::TIF, true, 640, 480},
        {"WEBP extended", webpX(16000000, 2), ImageFormat::WEBP, true, 16000000, 2},
        {"WEBP lossless", webpLossless(16384, 16384), ImageFormat::WEBP, true, 16384, 16384},
        {"WEBP lossy", webpLossy(0x4000 | 300, 200), ImageFormat::WEBP, true, 300, 200},
        {"ICO: the largest bitmap", icon(3, 100000), ImageFormat::ICO, true, 16, 100000},
        {"CUR", icon(-70000, 8), ImageFormat::CUR, true, 70000, 32},
        {"LBM after another chunk", lbm(65535, 65535), ImageFormat::LBM, true, 65535, 65535},
        {"LBM body before header", "FORM" + be32(20) + "ILBM" + "BODY" + be32(0), ImageFormat::LBM, false, 0, 0},
        {"PCX", pcx(-32768, 0, 32767, 99), ImageFormat::PCX, true, 65536, 100},
        {"PNM with comments", "P6\n# made by hand\n 20000\t#w\n20000\n255\n", ImageFormat::PNM, true, 20000,
         20000},
        {"PNM without height", "P5 12 ", ImageFormat::PNM, false, 0, 0},
        {"XCF", "gimp xcf v011" + std::string(1, '\0') + be32(70000) + be32(5), ImageFormat::XCF, true, 70000, 5},
        {"QOI", "qoif" + be32(50000) + be32(50000) + std::string("\x04\x00", 2), ImageFormat::QOI, true, 50000,
         50000},
        {"XPM", "/* XPM */\nstatic char *x[] = {\n/* values */\n\"30000 2 1 1\",\n", ImageFormat::XPM, true, 30000,
         2},
        {"XV", "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n80 60 255\n", ImageFormat::XV, true, 80, 60},
        {"XV without its size", "P7 332\n#BUILTIN:UNKNOWN\n", ImageFormat::XV, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ut::ImageClaim claim = claimOf(c.bytes, c.format);
        EXPECT_TRUE(claim.refusal.empty()) << claim.refusal;
        ASSERT_EQ(claim.known, c.known);
        if (c.known) {
            EXPECT_EQ(claim.width, c.width);
            EXPECT_EQ(claim.height, c.height);
        }
    }
}

TEST(ImageHeader, SvgSizesAreReadAsTheDecoderReadsThem) {
    const std::vector<Case> cases = {
        {"width and height", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000"/>)",
         ImageFormat::SVG, true, 16000, 16000},
        {"units at 96 per inch", R"(<svg width='1in' height="10mm">)", ImageFormat::SVG, true, 96, 38},
        {"points and picas", R"(<svg width="72pt" height="2pc">)", ImageFormat::SVG, true, 96, 32},
        {"the viewBox where a side is relative", R"(<svg width="50%" height="2em" viewBox="0,0 7.5 9">)",
         ImageFormat::SVG, true, 8, 9},
        {"the last svg element wins", R"(<svg width="10" height="10"><svg width="20000" height="30"/></svg>)",
         ImageFormat::SVG, true, 20000, 30},
        {"svg inside defs does not count",
         R"(<svg width="10" height="12"><defs><svg width="90000" height="90000"/></defs><svg height="5"/></svg>)",
         ImageFormat::SVG, true, 10, 5},
        {"a declaration swallows up to its first >",
         R"(<?xml version="1.0"?><!-- <svg width="99999" height="9"> --><svg width="3" height="4">)",
         ImageFormat::SVG, true, 3, 4},
        {"no size: drawn from the shapes' bounds", R"(<svg><rect width="16000" height="16000"/></svg>)",
         ImageFormat::SVG, false, 0, 0},
        {"exponents", R"(<svg width="1e4" height="2.5E1">)", ImageFormat::SVG, true, 10000, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ut::ImageClaim claim = claimOf(c.bytes, c.format);
        ASSERT_EQ(claim.known, c.known);
        if (c.known) {
            EXPECT_TRUE(claim.drawnAtClaimedSize);
            EXPECT_EQ(claim.width, c.width);
            EXPECT_EQ(claim.height, c.height);
        }
    }
}

TEST(ImageHeader, RequestsTheDecoderCannotServeAreRefused) {
    // The XPM decoder crashes on very many characters per pixel.
    const ut::ImageClaim xpm = claimOf("/* XPM */\n\"1 1 1 200000\",\n", ImageFormat::XPM);
    EXPECT_EQ(xpm.refusal, "gives 200000 characters per pixel, more than the 16 the decoder takes");
    EXPECT_TRUE(claimOf("/* XPM */\n\"4 4 2 2\",\n", ImageFormat::XPM).refusal.empty());
    // Formats whose size is not read here.
    for (ImageFormat format : {ImageFormat::AVIF, ImageFormat::JXL})
        EXPECT_NE(claimOf("anything", format).refusal.find("whose size the engine does not read"),
                  std::string::npos);
    // An svg tag beyond a megabyte.
    const std::string huge = "<svg width=\"" + std::string(size_t(1) << 20, '1') + "\">";
    EXPECT_NE(claimOf(huge, ImageFormat::SVG).refusal.find("has a tag of more than"), std::string::npos);
}

TEST(ImageHeader, SizesStopGrowingAtTheCap) {
    const ut::ImageClaim claim = claimOf("P6 99999999999999999999999 1 255\n", ImageFormat::PNM);
    ASSERT_TRUE(claim.known);
    EXPECT_EQ(claim.width, int64_t(1) << 40);
    EXPECT_EQ(claimOf(R"(<svg width="1e300" height="1">)", ImageFormat::SVG).width, int64_t(1) << 40);
}

TEST(ImageHeader, ShortBlocksAreSkippedWithoutAReadEach) {
    // Headers of many short blocks before the size: a GIF comment of one-byte
    // sub-blocks and of sub-blocks of every length (some crossing the reader's
    // buffer), and a JPEG of many short comment segments. The reads stay in
    // proportion to the file's size in buffers, not to its count of blocks.
    std::string ones;
    for (int i = 0; i < 100000; ++i)
        ones += std::string("\x01x", 2);
    std::string mixed;
    for (int i = 0; i < 2000; ++i) {
        const int length = 1 + (i * 37) % 255;
        mixed += std::string(1, char(length)) + std::string(static_cast<size_t>(length), 'y');
    }
    std::string comments;
    for (int i = 0; i < 60000; ++i)
        comments += std::string("\xFF\xFE", 2) + be16(3) + "z";
    auto gifWith = [](const std::string& blocks) {
        return "GIF89a" + le16(20) + le16(10) + std::string(3, '\0') + "!\xFE" + blocks + std::string(1, '\0') +
               "," + le16(0) + le16(0) + le16(7000) + le16(9) + std::string(1, '\0');
    };
    const std::vector<Case> cases = {
        {"GIF of one-byte sub-blocks", gifWith(ones), ImageFormat::GIF, true, 7000, 10},
        {"GIF of sub-blocks of every length", gifWith(mixed), ImageFormat::GIF, true, 7000, 10},
        {"JPEG of short comments",
         std::string("\xFF\xD8", 2) + comments + std::string("\xFF\xC0", 2) + be16(17) + std::string(1, '\x08') +
             be16(300) + be16(6000),
         ImageFormat::JPG, true, 6000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedBytes data{c.bytes};
        SDL_RWops* src = countingStream(data);
        const ut::ImageClaim claim = ut::readImageClaim(src, c.format);
        SDL_RWclose(src);
        ASSERT_TRUE(claim.known);
        EXPECT_EQ(claim.width, c.width);
        EXPECT_EQ(claim.height, c.height);
        EXPECT_EQ(data.position, 0) << "the stream is put back";
        const int buffers = static_cast<int>(c.bytes.size() / 4096) + 1;
        EXPECT_LE(data.reads, 2 * buffers + 4);
        EXPECT_LE(data.seeks, 2 * buffers + 4);
    }
}
