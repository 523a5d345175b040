// Image formats told from a file's first bytes.
#include "base/ImageHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ut::ImageFormat;

namespace {

// Passes the bytes with their explicit size, so embedded zero bytes count. The default name has no
// ".tga" ending, so the bytes alone decide the format.
ImageFormat formatOf(const std::string& bytes, const std::string& name = "image") {
    return ut::identifyImageFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
}

} // namespace

TEST(ImageHeader, FormatsAreToldByTheirSignatures) {
    // One row per input. Rows holding zero bytes build their string with an explicit length,
    // because a plain literal would stop at the first zero.
    struct Case {
        const char* name;
        std::string bytes;
        ImageFormat format;
    };
    // Most Unknown rows share a leading signature with a row that is recognised, so the
    // identification must check more than that prefix. The TIFF-with-"<svg" row shows that a
    // strong signature outranks a text match found later in the bytes.
    const std::vector<Case> cases = {
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8), ImageFormat::PNG},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4), ImageFormat::JPEG},
        {"JPEG without a marker after its start", std::string("\xFF\xD8\x00", 3), ImageFormat::Unknown},
        {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8L", 16), ImageFormat::WebP},
        {"RIFF of another kind", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ImageFormat::Unknown},
        {"TIFF", std::string("II*\0", 4), ImageFormat::TIFF},
        {"big-endian TIFF", std::string("MM\0*", 4), ImageFormat::TIFF},
        {"BigTIFF", std::string("II+\0", 4), ImageFormat::TIFF},
        {"GIF87a", "GIF87a", ImageFormat::GIF},
        {"GIF89a", "GIF89a", ImageFormat::GIF},
        {"GIF of another version", "GIF90a", ImageFormat::Unknown},
        {"BMP", std::string("BM\0\0", 4), ImageFormat::BMP},
        {"ICO", std::string("\0\0\1\0\1\0", 6), ImageFormat::ICO},
        {"CUR", std::string("\0\0\2\0\1\0", 6), ImageFormat::CUR},
        {"an icon directory of no images", std::string("\0\0\1\0\0\0", 6), ImageFormat::Unknown},
        {"XPM", "/* XPM */\nstatic char", ImageFormat::XPM},
        {"XCF", "gimp xcf v011", ImageFormat::XCF},
        {"LBM", std::string("FORM\0\0\0\x28ILBMBMHD", 16), ImageFormat::LBM},
        {"PBM-style LBM", std::string("FORM\0\0\0\x28PBM BMHD", 16), ImageFormat::LBM},
        {"PCX", std::string("\x0A\x05\x01\x08", 4) + std::string(124, '\0'), ImageFormat::PCX},
        {"PPM", "P6\n1 1\n255\n", ImageFormat::PNM},
        {"XV", "P7 332\n#END_OF_COMMENTS\n", ImageFormat::XV},
        {"QOI", "qoif", ImageFormat::QOI},
        {"SVG", R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg"/>)", ImageFormat::SVG},
        {"AVIF",
         std::string("\0\0\0\x1C"
                     "ftypavifXXXX",
                     16),
         ImageFormat::AVIF},
        {"JPEG XL", std::string("\xFF\x0A", 2), ImageFormat::JXL},
        {"text", "just some text", ImageFormat::Unknown},
        {"nothing", "", ImageFormat::Unknown},
        // Strong signatures win over "<svg" in the bytes.
        {"a TIFF that mentions <svg", std::string("II*\0", 4) + "<svg>", ImageFormat::TIFF},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with the case name, since every row runs the
        // same assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatOf(c.bytes), c.format);
    }
}

// A ".tga" ending on the name overrides the content, even PNG bytes or no bytes at all.
TEST(ImageHeader, AFileNamedTgaIsTgaWhateverItHolds) {
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ(formatOf(png, "units/walk.tga"), ImageFormat::TGA);
    // The match ignores letter case.
    EXPECT_EQ(formatOf(png, "WALK.TGA"), ImageFormat::TGA);
    // Only the final extension counts, so "walk.tga.png" falls back to the bytes.
    EXPECT_EQ(formatOf(png, "walk.tga.png"), ImageFormat::PNG);
    EXPECT_EQ(formatOf("", "empty.tga"), ImageFormat::TGA);
}

TEST(ImageHeader, DecodedFormatsAreNamedInOrder) {
    // The list has a fixed order and puts "and" before its last entry.
    EXPECT_EQ(ut::decodedImageFormats(), "PNG, JPEG, WebP, TIFF, GIF, BMP and TGA");
    // The seven formats named in the list must each report as decoded, and the failure message
    // names the format.
    for (ImageFormat f : {ImageFormat::PNG, ImageFormat::JPEG, ImageFormat::WebP, ImageFormat::TIFF,
                          ImageFormat::GIF, ImageFormat::BMP, ImageFormat::TGA})
        EXPECT_TRUE(ut::isDecodedImageFormat(f)) << ut::imageFormatName(f);
    // Formats that can be identified but are not in the list, and Unknown, report as not decoded.
    for (ImageFormat f : {ImageFormat::XPM, ImageFormat::SVG, ImageFormat::QOI, ImageFormat::ICO, ImageFormat::PNM,
                          ImageFormat::Unknown})
        EXPECT_FALSE(ut::isDecodedImageFormat(f)) << ut::imageFormatName(f);
}
