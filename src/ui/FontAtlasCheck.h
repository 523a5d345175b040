#pragma once
// What the UI's font atlas can take, checked before a font reaches it.
//
// Dear ImGui's FreeType atlas builder trusts its input: a glyph whose bitmap
// is larger than the builder's bitmap buffer (256 KiB of 32-bit pixels, so
// 65 536 pixels) overruns the heap, a glyph rect that the packer cannot place
// (the atlas is at most 4096 pixels wide and 32 768 tall) or a glyph that
// FreeType cannot render fails one of its assertions, which ends the
// process. These functions rasterize the glyphs of a font the way that
// builder will (same FreeType size request, load flags and synthetic bold and
// oblique) and pack the glyph rects of a whole atlas with the same rectangle
// packer, so that a font call can be refused before anything changes.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fontcheck {

// The largest glyph bitmap the builder takes, in pixels.
constexpr long long maxGlyphPixels = 256 * 1024 / 4;
// The builder's atlas: widths it picks, and the height it packs into.
constexpr int maxAtlasWidth = 4096;
constexpr int maxAtlasHeight = 32 * 1024;
// Space between glyph rects in the atlas (ImFontAtlas::TexGlyphPadding).
constexpr int glyphPadding = 1;
// The largest pixel size a font is asked for, whatever its glyphs.
constexpr int maxPixelSize = 512;
// A font whose em square, at the size asked, is more than this many times
// that size (plus 64 pixels) has absurd metrics and is refused before any
// glyph is loaded; usual fonts' em is about 0.9 times the size.
constexpr double maxEmFactor = 16.0;

struct GlyphSize {
    int width = 0;
    int height = 0;
};

// The glyphs of one font at one pixel size, as the builder will rasterize them.
struct FontMeasure {
    std::vector<GlyphSize> glyphs;
    long long largestGlyphPixels = 0;
    int largestGlyphWidth = 0;
    int largestGlyphHeight = 0;
    int widestGlyph = 0;
};

// Rasterizes every glyph of `ranges` (pairs of first and last code points,
// ended by 0) that the font has; `builderFlags` are the font's
// ImGuiFreeTypeBuilderFlags (bold and oblique change glyph sizes). `name`
// names the font in messages. Throws std::runtime_error when the builder
// could not take the font file (data that FreeType cannot open, no Unicode
// character map, metrics that make the em square absurdly large, a glyph
// that cannot be rendered into a grey or colour bitmap),
// std::invalid_argument for a size outside [1, maxPixelSize]. A glyph whose
// outline is far beyond the atlas's limits is measured by its outline and
// not rendered.
// With `stopAtMisfit`, the measure ends at the first glyph that does not fit
// (glyphsFit then tells no more than that).
FontMeasure measureFont(const std::vector<unsigned char>& data, int pixelSize, unsigned builderFlags,
                        const ImWchar* ranges, const std::string& name, bool stopAtMisfit = false);

// One font of a font call: its file's data and builder flags.
struct FontVariant {
    const std::vector<unsigned char>* data = nullptr;
    unsigned builderFlags = 0;
    std::string name; // names the file in messages
};

// Throws std::invalid_argument naming the limits unless every glyph of the
// fonts (`measures[i]` of `variants[i]`, all at `pixelSize`) fits the
// builder: at most maxGlyphPixels pixels and narrower than the widest atlas.
// The message gives the largest size at which all of them fit.
void requireGlyphsFit(const std::vector<FontVariant>& variants, const std::vector<const FontMeasure*>& measures,
                      int pixelSize, const ImWchar* ranges);

// Whether the glyphs of one font fit the builder (see requireGlyphsFit).
bool glyphsFit(const FontMeasure& measure);

// The atlas the given fonts make, packed font by font (as the builder packs
// them) into the width the builder picks for their surface, or wider when a
// glyph needs it, with room for the atlas's own rects (mouse cursors, line
// textures). `sideLimit` bounds both sides (the largest texture the GL
// context takes); the height the rects may reach keeps a margin below it
// and below the builder's own height, for the builder's packing order.
struct AtlasPlan {
    int width = 0;       // the width to ask the builder for
    int usedHeight = 0;  // the height the rects reach
    int heightLimit = 0; // the height they may reach
    bool fits = false;   // every rect packed within width x heightLimit
};
AtlasPlan planAtlas(const std::vector<const FontMeasure*>& fonts, int sideLimit);

} // namespace fontcheck
