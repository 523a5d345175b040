/*
 * Measures a font the way the FreeType atlas builder will rasterize it, and plans the atlas its
 * glyphs would make, so that a font call can be refused before the builder sees it. measureFont
 * opens the face from memory, sizes it and refuses absurd em metrics. It then loads, synthesizes
 * and renders each glyph of the ranges, recording every glyph size and the largest and widest
 * ones. glyphsFit and requireGlyphsFit compare those figures with the builder's area and width
 * limits; requireGlyphsFit also re-measures at smaller sizes to report the largest size that fits.
 * planAtlas sums the reserved and padded glyph surfaces, picks the builder's width, and packs the
 * rects font by font with stb_rect_pack under a height limit.
 */
#include "ui/FontAtlasCheck.h"

#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace fontcheck {

namespace {

// FreeType's library and face, released in every case.
struct FaceHolder {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FaceHolder() = default;
    FaceHolder(const FaceHolder&) = delete;
    FaceHolder& operator=(const FaceHolder&) = delete;
    // The face is released before the library that created it; either may still be null when a
    // throw came before it was created.
    ~FaceHolder() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// The load flags and render mode the FreeType builder uses for `flags`.
FT_Int32 loadFlagsFor(unsigned flags) {
    FT_Int32 load = 0;
    // Embedded bitmaps are loaded only when the Bitmap flag asks for them.
    if (!(flags & ImGuiFreeTypeBuilderFlags_Bitmap))
        load |= FT_LOAD_NO_BITMAP;
    if (flags & ImGuiFreeTypeBuilderFlags_NoHinting)
        load |= FT_LOAD_NO_HINTING;
    if (flags & ImGuiFreeTypeBuilderFlags_NoAutoHint)
        load |= FT_LOAD_NO_AUTOHINT;
    if (flags & ImGuiFreeTypeBuilderFlags_ForceAutoHint)
        load |= FT_LOAD_FORCE_AUTOHINT;
    // Light hinting wins over Mono when both are set; with neither, the normal target is used.
    if (flags & ImGuiFreeTypeBuilderFlags_LightHinting)
        load |= FT_LOAD_TARGET_LIGHT;
    else if (flags & ImGuiFreeTypeBuilderFlags_MonoHinting)
        load |= FT_LOAD_TARGET_MONO;
    else
        load |= FT_LOAD_TARGET_NORMAL;
    if (flags & ImGuiFreeTypeBuilderFlags_LoadColor)
        load |= FT_LOAD_COLOR;
    return load;
}

// A code point as Unicode writes it: "U+" and at least four hexadecimal digits.
std::string codePointName(unsigned codepoint) {
    char name[16];
    // %04X pads to four digits but writes more when needed: 0x41 gives U+0041 and 0x1F600 gives
    // U+1F600.
    std::snprintf(name, sizeof(name), "U+%04X", codepoint);
    return name;
}

std::runtime_error badFont(const std::string& name, const std::string& why) {
    return std::runtime_error("Unable to use the font file " + name + ": " + why);
}

int largestPowerOfTwoAtMost(int value) {
    // Doubles p while the double stays within value: 5000 gives 4096, and any value below 2 gives
    // 1.
    int p = 1;
    while (p <= value / 2)
        p *= 2;
    return p;
}

// The atlas's own rects, packed before the glyphs: the mouse cursor shapes
// (twice 122 x 27 pixels and a gap) and the baked line textures.
// Whether an outline glyph is small enough to be rendered to be measured:
// one whose outline box is far beyond the atlas's limits gets that box as
// its size instead (it does not fit either way). Bitmap glyphs are already
// rendered.
bool outlineFits(FT_GlyphSlot slot, GlyphSize& size) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The control box is in 26.6 units, so dividing by 64 gives pixels; doubles keep the
    // subtraction of huge coordinates from overflowing.
    const double width = (double(box.xMax) - double(box.xMin)) / 64.0 + 2.0;
    const double height = (double(box.yMax) - double(box.yMin)) / 64.0 + 2.0;
    // The area bound is 16 times the builder's glyph limit, 1 048 576 pixels, so only far-off
    // boxes skip rendering: a 2000 x 600 box (1 200 000) is measured by its box.
    if (width <= maxAtlasWidth && height <= maxAtlasHeight && width * height <= 16.0 * maxGlyphPixels)
        return true;
    // Clamping to 1e9 keeps the int conversion in range when an outline has enormous coordinates.
    size.width = static_cast<int>(std::min(width, 1e9));
    size.height = static_cast<int>(std::min(height, 1e9));
    return false;
}

// The cursor rect is 2 x 122 + 1 = 245 pixels wide; planAtlas counts both rects in the surface and
// the widest width before any glyph, and packs them unpadded.
constexpr GlyphSize reservedRects[] = {{2 * 122 + 1, 27},
                                       {IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 2, IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1}};

} // namespace

FontMeasure measureFont(const std::vector<unsigned char>& data, int pixelSize, unsigned builderFlags,
                        const ImWchar* ranges, const std::string& name, bool stopAtMisfit) {
    // An empty buffer is refused before FreeType is started.
    if (data.empty())
        throw badFont(name, "the file is empty");
    if (pixelSize < 1 || pixelSize > maxPixelSize)
        throw std::invalid_argument("Font sizes are between 1 and " + std::to_string(maxPixelSize) +
                                    " pixels, got " + std::to_string(pixelSize));
    FaceHolder holder;
    if (FT_Init_FreeType(&holder.library) != 0)
        throw std::runtime_error("Unable to start FreeType to read the font file " + name);
    // FreeType reads the face from data's buffer, which must stay alive while the face is used;
    // here data outlives holder.
    if (FT_New_Memory_Face(holder.library, data.data(), static_cast<FT_Long>(data.size()), 0, &holder.face) != 0)
        throw badFont(name, "FreeType cannot read it as a font");
    FT_Face face = holder.face;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        throw badFont(name, "it has no Unicode character map");

    FT_Size_RequestRec request{};
    // Bitmap fonts take the nominal size request and scalable ones the real dimension, where
    // ascender minus descender spans pixelSize.
    request.type = (builderFlags & ImGuiFreeTypeBuilderFlags_Bitmap) ? FT_SIZE_REQUEST_TYPE_NOMINAL
                                                                     : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // The request height is in 26.6 units: 16 pixels become 1024.
    request.height = static_cast<FT_Long>(pixelSize) * 64;
    if (FT_Request_Size(face, &request) != 0)
        throw badFont(name, "FreeType cannot size it to " + std::to_string(pixelSize) + " pixels");

    // Metrics that make the em square absurdly large for the size asked
    // (an ascender and descender that span a few font units, which the
    // size request stretches to the whole pixel size) are refused before
    // any glyph is loaded.
    if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        // units_per_EM times the 16.16 scale gives 26.6 units, and dividing by 64 gives pixels.
        const double emHeight = double(face->units_per_EM) * double(face->size->metrics.y_scale) / 65536.0 / 64.0;
        const double emWidth = double(face->units_per_EM) * double(face->size->metrics.x_scale) / 65536.0 / 64.0;
        // At 16 pixels the limit is 16 x 16 + 64 = 320; a font whose ascender and descender span
        // 10 of its 1000 units gets 1.6 pixels per unit, an em of 1600, and is refused.
        const double limit = maxEmFactor * pixelSize + 64.0;
        if (emHeight > limit || emWidth > limit) {
            char em[64];
            std::snprintf(em, sizeof em, "%.0f x %.0f", emWidth, emHeight);
            throw badFont(name, "its metrics make glyphs absurdly large: at " + std::to_string(pixelSize) +
                                    " pixels its em square would be " + em + " pixels (its ascender " +
                                    std::to_string(face->ascender) + " and descender " +
                                    std::to_string(face->descender) + " span " +
                                    std::to_string(face->ascender - face->descender) + " of its " +
                                    std::to_string(face->units_per_EM) + " units per em)");
        }
    }

    const FT_Int32 loadFlags = loadFlagsFor(builderFlags);
    const FT_Render_Mode renderMode =
        (builderFlags & ImGuiFreeTypeBuilderFlags_Monochrome) ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    FontMeasure measure;
    // The list ends at the first pair holding a 0; a null ranges pointer measures nothing.
    for (const ImWchar* range = ranges; range && range[0] && range[1]; range += 2) {
        for (unsigned codepoint = range[0]; codepoint <= range[1]; ++codepoint) {
            // Code points the face lacks (glyph index 0) are skipped and take no rect.
            const FT_UInt glyphIndex = FT_Get_Char_Index(face, codepoint);
            if (glyphIndex == 0)
                continue;
            const std::string glyph = "the glyph of " + codePointName(codepoint);
            if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
                throw badFont(name, "FreeType cannot load " + glyph);
            FT_GlyphSlot slot = face->glyph;
            if (slot->format != FT_GLYPH_FORMAT_OUTLINE && slot->format != FT_GLYPH_FORMAT_BITMAP)
                throw badFont(name, glyph + " is neither an outline nor a bitmap");
            // Emboldening and slanting change the outline, so they run after loading and before
            // the size is taken.
            if (builderFlags & ImGuiFreeTypeBuilderFlags_Bold)
                FT_GlyphSlot_Embolden(slot);
            if (builderFlags & ImGuiFreeTypeBuilderFlags_Oblique)
                FT_GlyphSlot_Oblique(slot);
            GlyphSize size;
            if (!outlineFits(slot, size)) {
                // Far beyond what the atlas takes: measured from its outline,
                // not rendered (which could take minutes and gigabytes).
            } else {
                if (FT_Render_Glyph(slot, renderMode) != 0)
                    throw badFont(name, "FreeType cannot render " + glyph);
                const unsigned char mode = slot->bitmap.pixel_mode;
                if (mode != FT_PIXEL_MODE_GRAY && mode != FT_PIXEL_MODE_MONO && mode != FT_PIXEL_MODE_BGRA)
                    throw badFont(name, glyph + " renders to a kind of bitmap the UI cannot copy");
                size = {static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows)};
            }
            // long long keeps the product exact even for two sides clamped to 1e9.
            const long long pixels = static_cast<long long>(size.width) * size.height;
            if (pixels > measure.largestGlyphPixels) {
                measure.largestGlyphPixels = pixels;
                measure.largestGlyphWidth = size.width;
                measure.largestGlyphHeight = size.height;
            }
            measure.widestGlyph = std::max(measure.widestGlyph, size.width);
            measure.glyphs.push_back(size);
            // With stopAtMisfit the measure can end after the first glyph that breaks a limit,
            // which is all the size search in requireGlyphsFit needs.
            if (stopAtMisfit && !glyphsFit(measure))
                return measure;
        }
    }
    return measure;
}

bool glyphsFit(const FontMeasure& measure) {
    // The width test includes the padding: a glyph 4096 pixels wide fails because 4097 exceeds the
    // atlas.
    return measure.largestGlyphPixels <= maxGlyphPixels && measure.widestGlyph + glyphPadding <= maxAtlasWidth;
}

void requireGlyphsFit(const std::vector<FontVariant>& variants, const std::vector<const FontMeasure*>& measures,
                      int pixelSize, const ImWchar* ranges) {
    const FontMeasure* failing = nullptr;
    size_t failingIndex = 0;
    // The first failing measure is reported, and its index picks the variant, so measures and
    // variants must be in the same order.
    for (size_t i = 0; i < measures.size() && !failing; ++i) {
        if (!glyphsFit(*measures[i])) {
            failing = measures[i];
            failingIndex = i;
        }
    }
    if (!failing)
        return;
    // The largest size all of them take, for the message.
    auto allFit = [&](int size) {
        for (const FontVariant& variant : variants)
            if (!glyphsFit(measureFont(*variant.data, size, variant.builderFlags, ranges, variant.name, true)))
                return false;
        return true;
    };
    // low stays a size that fits (0 for none) and high one that does not, as pixelSize failed;
    // middle is never below 1. The search takes every size below a fitting one to fit too; each
    // step re-measures all variants, about seven steps for 100 pixels.
    int low = 0;
    int high = pixelSize;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (allFit(middle))
            low = middle;
        else
            high = middle;
    }
    const FontVariant& variant = variants[failingIndex];
    std::string message = "Font " + variant.name;
    if (variant.builderFlags & ImGuiFreeTypeBuilderFlags_Bold)
        message += " (made bold)";
    else if (variant.builderFlags & ImGuiFreeTypeBuilderFlags_Oblique)
        message += " (made oblique)";
    message += " at " + std::to_string(pixelSize) + " pixels has glyphs too large for the UI's font atlas (";
    // The message names the area limit when it failed, otherwise the width limit.
    if (failing->largestGlyphPixels > maxGlyphPixels)
        message += "one of " + std::to_string(failing->largestGlyphWidth) + " x " +
                   std::to_string(failing->largestGlyphHeight) +
                   " pixels, where the atlas takes glyphs of at most " + std::to_string(maxGlyphPixels) +
                   " pixels";
    else
        message += "one " + std::to_string(failing->widestGlyph) + " pixels wide, where the atlas is at most " +
                   std::to_string(maxAtlasWidth) + " wide";
    message += "): ";
    // low still 0 means that even 1 pixel failed.
    if (low < 1)
        message += variants.size() > 1 ? "no size of these fonts fits" : "no size of this font fits";
    else
        message += (variants.size() > 1 ? "these fonts take at most " : "this font takes at most ") +
                   std::to_string(low) + " pixels";
    message += " (after the DPI zoom)";
    throw std::invalid_argument(message);
}

AtlasPlan planAtlas(const std::vector<const FontMeasure*>& fonts, int sideLimit) {
    AtlasPlan plan;
    long long surface = 0;
    int widest = 0;
    for (const GlyphSize& rect : reservedRects) {
        surface += static_cast<long long>(rect.width) * rect.height;
        widest = std::max(widest, rect.width);
    }
    for (const FontMeasure* font : fonts) {
        for (const GlyphSize& glyph : font->glyphs) {
            // Each glyph counts with its padding: a 10 x 12 glyph takes 11 x 13 = 143 pixels.
            surface += static_cast<long long>(glyph.width + glyphPadding) * (glyph.height + glyphPadding);
            widest = std::max(widest, glyph.width + glyphPadding);
        }
    }
    // The builder's own choice for this surface, widened for the widest rect.
    const double root = std::sqrt(static_cast<double>(surface)) + 1.0;
    // A surface of 1 000 000 gives a root of 1001, at least 0.7 x 1024 = 716.8 but below 1433.6,
    // so the width is 1024.
    int width = root >= 4096 * 0.7 ? 4096 : root >= 2048 * 0.7 ? 2048 : root >= 1024 * 0.7 ? 1024 : 512;
    // Doubling stops at 4096, so a rect wider than that remains wider than the plan.
    while (width < widest && width < maxAtlasWidth)
        width *= 2;
    // sideLimit is held to 1 to 32 768 and rounded down to a power of two: 10000 gives 8192.
    const int side = largestPowerOfTwoAtMost(std::max(1, std::min(sideLimit, maxAtlasHeight)));
    width = std::min(width, std::min(side, maxAtlasWidth));
    plan.width = width;
    // The builder packs in its own order into a taller area: a tenth is kept
    // free for that. Its texture is then a power of two high, at most `side`.
    plan.heightLimit = side - side / 10;
    // A rect wider than the width can never pack, so the plan returns with fits false.
    if (widest > width)
        return plan;

    std::vector<stbrp_node> nodes(static_cast<size_t>(std::max(1, width - glyphPadding)));
    stbrp_context context;
    stbrp_init_target(&context, width, plan.heightLimit, nodes.data(), static_cast<int>(nodes.size()));
    // The height reached is recorded even when a call fails, so usedHeight shows how far a failing
    // plan got.
    auto pack = [&](std::vector<stbrp_rect>& rects) {
        if (rects.empty())
            return true;
        // stbrp_pack_rects returns nonzero only when every rect of the call was placed.
        const bool packed = stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) != 0;
        for (const stbrp_rect& rect : rects)
            if (rect.was_packed)
                plan.usedHeight = std::max(plan.usedHeight, rect.y + rect.h);
        return packed;
    };
    std::vector<stbrp_rect> rects;
    for (const GlyphSize& reserved : reservedRects)
        rects.push_back(stbrp_rect{0, reserved.width, reserved.height, 0, 0, 0});
    if (!pack(rects))
        return plan;
    // One call per font: the packer orders rects only within a call, so the fonts are placed in
    // the order given.
    for (const FontMeasure* font : fonts) {
        rects.clear();
        for (const GlyphSize& glyph : font->glyphs)
            rects.push_back(stbrp_rect{0, glyph.width + glyphPadding, glyph.height + glyphPadding, 0, 0, 0});
        if (!pack(rects))
            return plan;
    }
    // Reached only when the reserved rects and every font's glyphs all packed.
    plan.fits = true;
    return plan;
}

} // namespace fontcheck
