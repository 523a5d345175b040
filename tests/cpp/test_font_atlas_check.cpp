// What the UI's font atlas takes: glyphs measured as the FreeType atlas
// builder rasterizes them (with the DejaVu fonts of Debian's
// fonts-dejavu-core), the size limit they give, refused font data, and the
// packing of a whole atlas.
#include "ui/FontAtlasCheck.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const ImWchar* defaultRanges() {
    static ImFontAtlas atlas;
    return atlas.GetGlyphRangesDefault();
}

fontcheck::FontMeasure measure(const std::vector<unsigned char>& data, int size, unsigned flags = 0) {
    return fontcheck::measureFont(data, size, flags, defaultRanges(), "font.ttf");
}

std::string refusal(const std::vector<unsigned char>& data, int size, unsigned flags) {
    const fontcheck::FontMeasure m = measure(data, size, flags);
    try {
        fontcheck::requireGlyphsFit({{&data, flags, "font.ttf"}}, {&m}, size, defaultRanges());
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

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
    EXPECT_LE(at341.largestGlyphPixels, fontcheck::maxGlyphPixels);
    EXPECT_GT(at342.largestGlyphPixels, fontcheck::maxGlyphPixels);
    EXPECT_EQ(refusal(data, 341, 0), "");
}

TEST(FontAtlasCheck, TheRefusalNamesTheGlyphAndTheLargestSizeTaken) {
    const std::vector<unsigned char> data = fileBytes(sans);
    const std::string plain = refusal(data, 400, 0);
    EXPECT_NE(plain.find("font.ttf at 400 pixels has glyphs too large"), std::string::npos) << plain;
    EXPECT_NE(plain.find("at most 65536 pixels"), std::string::npos) << plain;
    EXPECT_NE(plain.find("this font takes at most 341 pixels"), std::string::npos) << plain;
    const std::string bold = refusal(data, 400, ImGuiFreeTypeBuilderFlags_Bold);
    EXPECT_NE(bold.find("(made bold)"), std::string::npos) << bold;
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
    const int limit = std::stoi(joint.substr(at + 25));
    EXPECT_LT(limit, 341);
    for (unsigned f : flags)
        EXPECT_TRUE(fontcheck::glyphsFit(measure(data, limit, f))) << f;
}

TEST(FontAtlasCheck, DataThatIsNoUsableFontIsRefused) {
    const std::vector<unsigned char> text(4096, 'x');
    const std::vector<unsigned char> whole = fileBytes(sans);
    const std::vector<unsigned char> truncated(whole.begin(), whole.begin() + 1000);
    for (const auto* data : {&text, &truncated}) {
        EXPECT_THROW(measure(*data, 13), std::runtime_error);
    }
    EXPECT_THROW(measure({}, 13), std::runtime_error);
    for (int size : {0, -1, fontcheck::maxPixelSize + 1})
        EXPECT_THROW(measure(fileBytes(sans), size), std::invalid_argument) << size;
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
        std::vector<const fontcheck::FontMeasure*> fonts;
        for (const auto& f : c.fonts)
            fonts.push_back(&f);
        const fontcheck::AtlasPlan plan = fontcheck::planAtlas(fonts, c.sideLimit);
        EXPECT_EQ(plan.fits, c.fits) << c.what;
        EXPECT_EQ(plan.width, c.width) << c.what;
        EXPECT_LE(plan.heightLimit, std::min(c.sideLimit, fontcheck::maxAtlasHeight)) << c.what;
        if (plan.fits) {
            EXPECT_LE(plan.usedHeight, plan.heightLimit) << c.what;
        }
    }
}
