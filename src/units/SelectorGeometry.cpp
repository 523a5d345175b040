/*
 * Implements the selector helpers that are not inline: the distance from a pixel to a rectangle,
 * turning a rectangle to a positive size, scaling the gauge size by the DPI zoom, the on-screen
 * anchor of a unit's sprite, and where the gauge and text go around an anchor. Rectangle work goes
 * through the int64 edges from edgesOf. Results come back to int through clampToInt or toInt, so
 * huge values saturate instead of overflowing.
 */
#include "units/SelectorGeometry.h"

#include <algorithm>

namespace selectorgeom {

float distanceToRect(glm::ivec2 point, const glm::ivec4& rect) {
    const Edges e = edgesOf(rect);
    const float px = static_cast<float>(point.x), py = static_cast<float>(point.y);
    // Clamping the point into the edges gives the nearest point of the rectangle, so dx and dy are
    // 0 inside. For example, point (15, 5) and rect (0, 0, 10, 10) give dx 5 and dy 0, a distance
    // of 5.
    const float dx = px - std::clamp(px, static_cast<float>(e.left), static_cast<float>(e.right));
    const float dy = py - std::clamp(py, static_cast<float>(e.top), static_cast<float>(e.bottom));
    return std::sqrt(dx * dx + dy * dy);
}

glm::ivec4 positiveRect(const glm::ivec4& rect) {
    const Edges e = edgesOf(rect);
    // For example, (10, 0, -4, 3) gives (6, 0, 4, 3). A width of INT32_MIN has magnitude 2^31,
    // which clampToInt saturates to INT32_MAX.
    return glm::ivec4(clampToInt(e.left), clampToInt(e.top), clampToInt(e.right - e.left),
                      clampToInt(e.bottom - e.top));
}

glm::ivec2 scaledGaugeSize(glm::ivec2 size, float zoom) {
    // Adding 0.5 before truncating toward zero rounds non-negative sizes to the nearest pixel. For
    // example, 30 at zoom 1.25 gives 37.5 + 0.5, which is 38.
    return glm::ivec2(toInt(static_cast<float>(size.x) * zoom + 0.5f),
                      toInt(static_cast<float>(size.y) * zoom + 0.5f));
}

namespace {
// |v| as an unsigned 32-bit value (defined for INT32_MIN as well).
uint32_t magnitude(int32_t v) {
    // Negating in unsigned arithmetic makes INT32_MIN give 2^31 instead of overflowing.
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}
// The 32-bit product of the anchor arithmetic, wrapping instead of
// overflowing.
int32_t product32(uint32_t a, int32_t b) {
    return static_cast<int32_t>(a * static_cast<uint32_t>(b));
}
} // namespace

glm::ivec2 spriteAnchor(const glm::ivec4& rect, const SpriteInfo* sprite, int32_t maxHotspotY) {
    if (!sprite || sprite->w == 0 || sprite->h == 0) {
        const Edges e = edgesOf(rect);
        // For example, rect (10, 20, 6, 30) gives (13, 50).
        return glm::ivec2(clampToInt(e.left + (e.right - e.left) / 2), clampToInt(e.bottom));
    }
    // Scales the hotspot by the ratio of rect size to sprite size. For example, rect width 64,
    // sprite width 32 and hotspotX 16 give 1024 / 32 = 32 pixels right of rect.x. The difference
    // of the two hotspot heights is taken unsigned, so it wraps instead of overflowing.
    const int32_t hx = product32(magnitude(rect.z), sprite->hotspotX);
    const int32_t hy = product32(magnitude(rect.w), static_cast<int32_t>(static_cast<uint32_t>(sprite->hotspotY) -
                                                                         static_cast<uint32_t>(maxHotspotY)));
    const float sw = static_cast<float>(magnitude(sprite->w));
    const float sh = static_cast<float>(magnitude(sprite->h));
    return glm::ivec2(toInt(std::roundf(static_cast<float>(hx) / sw) + static_cast<float>(rect.x)),
                      toInt(std::roundf(static_cast<float>(hy) / sh) + static_cast<float>(rect.y)));
}

SelectionMarks selectionMarks(glm::ivec2 anchor, glm::ivec2 gaugePixels, bool showGauge, float percentage) {
    SelectionMarks marks;
    marks.anchor = anchor;
    marks.textPosition = anchor;
    if (showGauge) {
        const float gw = static_cast<float>(gaugePixels.x);
        // The gauge is centred on the anchor with its top a quarter of its width above it. For
        // example, anchor (100, 200), gauge 40 x 6 and 75 % give left 80, top 190, fill 30 and the
        // text at y 206.
        const int left = toInt(static_cast<float>(anchor.x) - gw * 0.5f);
        const int top = toInt(static_cast<float>(anchor.y) - gw * 0.25f);
        // The percentage is not clamped, so 150 % gives a fill wider than the frame.
        const int fill = toInt(gw * percentage / 100.0f);
        marks.gaugeFill = glm::ivec4(left, top, fill, gaugePixels.y);
        marks.gaugeFrame = glm::ivec4(left, top, gaugePixels.x, gaugePixels.y);
        marks.textPosition.y = clampToInt(static_cast<int64_t>(anchor.y) + gaugePixels.y);
    }
    return marks;
}

} // namespace selectorgeom
