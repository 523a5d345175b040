// What the UI's font atlas takes: glyphs measured as the FreeType atlas
// builder rasterizes them (with the DejaVu fonts of Debian's
// fonts-dejavu-core), the size limit they give, refused font data, and the
// packing of a whole atlas.
#include "ui/FontAtlasCheck.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Path to DejaVu Sans on the test machine; every font used below is this file or bytes patched
// from it.
const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which the
// first test catches with its ASSERT_FALSE.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The atlas is a function-local static, so it is built once and every measurement shares the same
// default glyph ranges.
const ImWchar* defaultRanges() {
    static ImFontAtlas atlas;
    return atlas.GetGlyphRangesDefault();
}

// Every font here is reported under the name "font.ttf", which is the name the expected messages
// quote; flags default to plain rendering.
fontcheck::FontMeasure measure(const std::vector<unsigned char>& data, int size, unsigned flags = 0) {
    return fontcheck::measureFont(data, size, flags, defaultRanges(), "font.ttf");
}

// Measures one font variant and runs the size check on it alone; returns the invalid_argument
// message, or an empty string when the glyphs fit. Other exception types are not caught and fail
// the test.
std::string refusal(const std::vector<unsigned char>& data, int size, unsigned flags) {
    const fontcheck::FontMeasure m = measure(data, size, flags);
    try {
        fontcheck::requireGlyphsFit({{&data, flags, "font.ttf"}}, {&m}, size, defaultRanges());
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// DejaVu Sans with the outline of the glyph of `codepoint` spoiled: its
// last contour ends at point 32767, far past the points its glyph data
// holds, so FreeType refuses to load it.
std::vector<unsigned char> withBrokenGlyph(unsigned codepoint) {
    // The patch walks the OpenType table directory: the table count is at byte 4, and 16-byte
    // records start at byte 12, each with a 4-byte tag and the table's offset at +8.
    std::vector<unsigned char> data = fileBytes(sans);
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(data.at(at) << 8 | data.at(at + 1)); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::size_t glyf = 0, loca = 0, head = 0;
    for (unsigned i = 0; i < u16(4); ++i) {
        const std::size_t record = 12 + 16 * i;
        const std::string tag(data.begin() + static_cast<long>(record),
                              data.begin() + static_cast<long>(record) + 4);
        if (tag == "glyf")
            glyf = u32(record + 8);
        else if (tag == "loca")
            loca = u32(record + 8);
        else if (tag == "head")
            head = u32(record + 8);
    }
    // FreeType only maps the code point to a glyph index through the font's cmap; the face is
    // released before any byte is changed.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face);
    const FT_UInt glyph = FT_Get_Char_Index(face, codepoint);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // The head table's indexToLocFormat at offset 50 picks the loca entries: 4-byte offsets if
    // non-zero, else 2-byte offsets stored halved, hence the factor 2.
    const bool longOffsets = u16(head + 50) != 0;
    const std::size_t start = glyf + (longOffsets ? u32(loca + 4 * glyph) : 2 * u16(loca + 2 * glyph));
    const unsigned contours = u16(start);
    // A simple glyph has a positive contour count; 0 is an empty glyph and values from 0x8000 up
    // are negative int16, a composite glyph, whose layout differs.
    if (contours == 0 || contours >= 0x8000)
        ADD_FAILURE() << "U+" << std::hex << codepoint << " is no simple glyph of " << contours << " contours";
    // The glyph header holds the contour count and a 4-value bounding box (10 bytes), then one
    // 2-byte end point per contour; with 2 contours the last end lies at start + 12.
    const std::size_t lastEnd = start + 10 + 2 * (contours - 1);
    data.at(lastEnd) = 0x7F;
    data.at(lastEnd + 1) = 0xFF;
    return data;
}

// DejaVu Sans with the ascender and descender of its hhea table set to 1
// and 0: the size request stretches one font unit to the whole size.
std::vector<unsigned char> withSquashedMetrics() {
    std::vector<unsigned char> data = fileBytes(sans);
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(data.at(at) << 8 | data.at(at + 1)); };
    for (unsigned i = 0; i < u16(4); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string(data.begin() + static_cast<long>(record), data.begin() + static_cast<long>(record) + 4) !=
            "hhea")
            continue;
        // The hhea offset is read as two 16-bit halves; the ascender sits at +4 and the descender
        // at +6, both big-endian int16.
        const std::size_t hhea = u16(record + 8) << 16 | u16(record + 10);
        data.at(hhea + 4) = 0; // ascender 1
        data.at(hhea + 5) = 1;
        data.at(hhea + 6) = 0; // descender 0
        data.at(hhea + 7) = 0;
    }
    return data;
}

// Builds a synthetic measure of `count` square glyphs of `side` pixels, with the widest and
// largest fields set to match, so atlas planning can be tested without a font.
fontcheck::FontMeasure squares(int count, int side) {
    fontcheck::FontMeasure m;
    m.glyphs.assign(static_cast<size_t>(count), fontcheck::GlyphSize{side, side});
    m.widestGlyph = side;
    m.largestGlyphPixels = static_cast<long long>(side) * side;
    return m;
}

} // namespace

TEST(FontAtlasCheck, GlyphsAreMeasuredAsTheBuilderRasterizesThem) {
    const std::vector<unsigned char> data = fileBytes(sans);
    ASSERT_FALSE(data.empty()) << sans;
    const fontcheck::FontMeasure small = measure(data, 13);
    // Every code point from U+0020 to U+00FF that the font has.
    EXPECT_EQ(small.glyphs.size(), 191u);
    EXPECT_TRUE(fontcheck::glyphsFit(small));
    // Synthetic bold widens the glyphs, synthetic oblique slants them wider.
    const fontcheck::FontMeasure regular = measure(data, 100);
    EXPECT_GT(measure(data, 100, ImGuiFreeTypeBuilderFlags_Bold).widestGlyph, regular.widestGlyph);
    EXPECT_GT(measure(data, 100, ImGuiFreeTypeBuilderFlags_Oblique).widestGlyph, regular.widestGlyph);
    // The largest glyph of DejaVu Sans ('@') crosses the builder's 65 536
    // pixels between 341 and 342 pixels.
    const fontcheck::FontMeasure at341 = measure(data, 341);
    const fontcheck::FontMeasure at342 = measure(data, 342);
    // The two neighbouring sizes pin where largestGlyphPixels crosses maxGlyphPixels, and the
    // refusal at 341 must be empty, so the limit and the check agree.
    EXPECT_LE(at341.largestGlyphPixels, fontcheck::maxGlyphPixels);
    EXPECT_GT(at342.largestGlyphPixels, fontcheck::maxGlyphPixels);
    EXPECT_EQ(refusal(data, 341, 0), "");
}

TEST(FontAtlasCheck, TheRefusalNamesTheGlyphAndTheLargestSizeTaken) {
    const std::vector<unsigned char> data = fileBytes(sans);
    const std::string plain = refusal(data, 400, 0);
    EXPECT_NE(plain.find("font.ttf at 400 pixels has glyphs too large"), std::string::npos) << plain;
    EXPECT_NE(plain.find("at most 65536 pixels"), std::string::npos) << plain;
    // The suggested largest size must match the boundary found in the first test.
    EXPECT_NE(plain.find("this font takes at most 341 pixels"), std::string::npos) << plain;
    const std::string bold = refusal(data, 400, ImGuiFreeTypeBuilderFlags_Bold);
    EXPECT_NE(bold.find("(made bold)"), std::string::npos) << bold;
    // Bold glyphs are larger, so the bold variant's largest size is not 341 and that number must
    // not appear.
    EXPECT_EQ(bold.find("at most 341 pixels"), std::string::npos) << bold;
    // Several fonts of one call: the largest size all of them take.
    const unsigned flags[] = {0u, unsigned(ImGuiFreeTypeBuilderFlags_Oblique),
                              unsigned(ImGuiFreeTypeBuilderFlags_Bold)};
    std::vector<fontcheck::FontMeasure> measures;
    std::vector<fontcheck::FontVariant> variants;
    for (unsigned f : flags) {
        measures.push_back(measure(data, 400, f));
        variants.push_back({&data, f, "font.ttf"});
    }
    std::string joint;
    try {
        fontcheck::requireGlyphsFit(variants, {&measures[0], &measures[1], &measures[2]}, 400, defaultRanges());
    } catch (const std::invalid_argument& e) {
        joint = e.what();
    }
    const std::string::size_type at = joint.find("these fonts take at most ");
    ASSERT_NE(at, std::string::npos) << joint;
    // 25 is the length of "these fonts take at most "; stoi reads the digits that follow.
    const int limit = std::stoi(joint.substr(at + 25));
    // Bold and oblique glyphs are wider than plain ones, so the joint limit has to lie below the
    // plain font's 341; the loop then checks that every variant fits at that limit.
    EXPECT_LT(limit, 341);
    for (unsigned f : flags)
        EXPECT_TRUE(fontcheck::glyphsFit(measure(data, limit, f))) << f;
}

TEST(FontAtlasCheck, DataThatIsNoUsableFontIsRefused) {
    const std::vector<unsigned char> text(4096, 'x');
    const std::vector<unsigned char> whole = fileBytes(sans);
    const std::vector<unsigned char> truncated(whole.begin(), whole.begin() + 1000);
    // Both text bytes and a file cut after 1000 bytes count as unusable font data and raise
    // runtime_error, not invalid_argument.
    for (const auto* data : {&text, &truncated}) {
        EXPECT_THROW(measure(*data, 13), std::runtime_error);
    }
    EXPECT_THROW(measure({}, 13), std::runtime_error);
    // Sizes of zero, below zero and above maxPixelSize are rejected as bad arguments before the
    // font data matters.
    for (int size : {0, -1, fontcheck::maxPixelSize + 1})
        EXPECT_THROW(measure(fileBytes(sans), size), std::invalid_argument) << size;
}

TEST(FontAtlasCheck, AGlyphFreeTypeCannotLoadIsNamedByItsCodePointInHexadecimal) {
    struct Case {
        unsigned codepoint;
        const char* named;
    };
    // The code point appears as "U+" and at least four upper-case hex digits: '3' is 0x33, giving
    // U+0033, and '~' is 0x7E.
    for (const Case& c : {Case{'3', "U+0033"}, Case{0xDF, "U+00DF"}, Case{'~', "U+007E"}}) {
        const std::vector<unsigned char> data = withBrokenGlyph(c.codepoint);
        std::string message;
        try {
            measure(data, 13);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(message,
                  std::string("Unable to use the font file font.ttf: FreeType cannot load the glyph of ") +
                      c.named)
            << c.codepoint;
    }
}

TEST(FontAtlasCheck, MetricsThatMakeGlyphsAbsurdlyLargeAreRefusedBeforeAnyGlyph) {
    // Rendered, its glyphs would be about 18000 x 19000 pixels each.
    const std::vector<unsigned char> data = withSquashedMetrics();
    for (int size : {13, 1}) {
        SCOPED_TRACE(size);
        try {
            measure(data, size);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The hhea span is 1 unit of 2048 per em, so each pixel of size stretches to 2048: at
            // 13 pixels the em is 26624 on a side, and at 1 pixel it is 2048.
            const std::string em = std::to_string(2048 * size);
            EXPECT_EQ(std::string(e.what()),
                      "Unable to use the font file font.ttf: its metrics make glyphs absurdly "
                      "large: at " +
                          std::to_string(size) + " pixels its em square would be " + em + " x " + em +
                          " pixels (its ascender 1 and descender 0 span 1 of its 2048 units "
                          "per em)");
        }
    }
    // The font as it is passes that check at the largest size.
    EXPECT_NO_THROW(measure(fileBytes(sans), fontcheck::maxPixelSize, 0));
}

TEST(FontAtlasCheck, AtlasPlans) {
    struct Case {
        const char* what;
        std::vector<fontcheck::FontMeasure> fonts;
        int sideLimit;
        bool fits;
        int width;
    };
    const Case cases[] = {
        {"a small font", {squares(191, 12)}, 16384, true, 512},
        // 15 glyph rects of 257 pixels a row: 77 rows of 257 pixels.
        {"six fonts of the largest glyphs", std::vector<fontcheck::FontMeasure>(6, squares(191, 256)), 32768, true,
         4096},
        {"the same in a context of 16384 on a side", std::vector<fontcheck::FontMeasure>(6, squares(191, 256)),
         16384, false, 4096},
        {"more glyphs than the atlas holds", {squares(3000, 256)}, 32768, false, 4096},
        {"a glyph wider than the widest atlas", {squares(1, 4096)}, 16384, false, 4096},
        {"a glyph wider than the builder's choice", {squares(2, 700)}, 16384, true, 1024},
    };
    for (const Case& c : cases) {
        // The pointers refer to the elements of c.fonts, which live in the const cases array for
        // the whole loop.
        std::vector<const fontcheck::FontMeasure*> fonts;
        for (const auto& f : c.fonts)
            fonts.push_back(&f);
        const fontcheck::AtlasPlan plan = fontcheck::planAtlas(fonts, c.sideLimit);
        EXPECT_EQ(plan.fits, c.fits) << c.what;
        EXPECT_EQ(plan.width, c.width) << c.what;
        // Whatever the case, the height limit never exceeds the smaller of the context's side
        // limit and maxAtlasHeight.
        EXPECT_LE(plan.heightLimit, std::min(c.sideLimit, fontcheck::maxAtlasHeight)) << c.what;
        if (plan.fits) {
            // usedHeight is compared only when the plan fits; a plan that does not fit makes no
            // promise about it.
            EXPECT_LE(plan.usedHeight, plan.heightLimit) << c.what;
        }
    }
}
