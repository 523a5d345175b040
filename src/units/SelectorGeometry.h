#pragma once
// The arithmetic of the unit selector, apart from GL, SDL and the units
// themselves: projecting a sprite quad to the screen, screen rectangles,
// picking distances, rectangle overlap, and where a selected unit's gauge and
// text go. Everything here is plain functions of their arguments (the DPI zoom
// included), so that it can be checked number by number.
#include "units/SpriteInfo.h"

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <cstdint>

namespace selectorgeom {

// A float converted toward zero to an int, saturated to the int range; NaN
// gives 0. Every float-to-int step of the selector goes through it, so that
// absurd coordinates (a unit just behind the eye, a huge gauge size) never
// reach an undefined conversion.
inline int toInt(float v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(v);
}

// An int64 saturated to the int range.
inline int clampToInt(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(v);
}

// Where a projected sprite quad lies from the eye.
enum class Placement {
    Projected,   // in front of the eye: the corners are its screen corners
    NearTheEye,  // its position at or within the near distance: zero corners
    BehindTheEye // a corner behind the camera's near plane (or the eye): zero corners
};

// Projection of sprite quads with one camera: corner k of a unit at P goes to
// VP × translate(P) × MODEL × (offset_k, 1), divided by its w. Both matrix
// products are made once per frame; per unit there is one product with P and
// per corner one with the offset.
struct CornerProjection {
    CornerProjection(const glm::mat4& vp, const glm::mat4& model, glm::vec3 eyePosition, float near)
        : viewProjection(vp), viewProjectionModel(vp * model), eye(eyePosition), nearPlane(near) {}

    // Writes the four projected corners, or zeros when P is at or within
    // nearPlane of the eye or a corner lies behind the camera's near plane
    // (clip z < -w, which holds for every point at or behind the eye, w <= 0):
    // divided by a w of the wrong sign, such a corner would land mirrored on
    // the screen.
    Placement project(glm::vec3 P, const std::array<glm::vec3, 4>& offsets, std::array<glm::vec3, 4>& out) const {
        const glm::vec3 d = P - eye;
        if (!(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > nearPlane)) {
            out.fill(glm::vec3(0.0f));
            return Placement::NearTheEye;
        }
        // VP × T(P) × MODEL × (o, 1) = VP × MODEL × (o, 1) + VP × (P, 0).
        const glm::vec4 base =
            viewProjection[0] * P.x + viewProjection[1] * P.y + viewProjection[2] * P.z + viewProjectionModel[3];
        std::array<glm::vec4, 4> clip;
        for (size_t k = 0; k < 4; ++k) {
            const glm::vec3& o = offsets[k];
            clip[k] =
                base + viewProjectionModel[0] * o.x + viewProjectionModel[1] * o.y + viewProjectionModel[2] * o.z;
            if (!(clip[k].w > 0.0f && clip[k].z >= -clip[k].w)) {
                out.fill(glm::vec3(0.0f));
                return Placement::BehindTheEye;
            }
        }
        for (size_t k = 0; k < 4; ++k)
            out[k] = glm::vec3(clip[k].x / clip[k].w, clip[k].y / clip[k].w, clip[k].z / clip[k].w);
        return Placement::Projected;
    }

    // The same for a sprite quad given by its edges, the corner offsets
    // being (0, right, top), (0, left, top), (0, left, bottom) and (0, right,
    // bottom): the very operations of project, four lanes at a time, the
    // corners sharing the terms they have in common.
    Placement projectQuad(glm::vec3 P, float left, float right, float bottom, float top,
                          std::array<glm::vec3, 4>& out) const {
        const glm::vec3 d = P - eye;
        if (!(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > nearPlane)) {
            out.fill(glm::vec3(0.0f));
            return Placement::NearTheEye;
        }
        using Lanes = float __attribute__((vector_size(16)));
        const auto lanes = [](const glm::vec4& v) { return Lanes{v.x, v.y, v.z, v.w}; };
        const Lanes base = lanes(viewProjection[0]) * P.x + lanes(viewProjection[1]) * P.y +
                           lanes(viewProjection[2]) * P.z + lanes(viewProjectionModel[3]);
        const Lanes m1 = lanes(viewProjectionModel[1]);
        const Lanes m2 = lanes(viewProjectionModel[2]);
        const Lanes atX = base + lanes(viewProjectionModel[0]) * 0.0f;
        const Lanes atRight = atX + m1 * right;
        const Lanes atLeft = atX + m1 * left;
        const Lanes atTop = m2 * top;
        const Lanes atBottom = m2 * bottom;
        const Lanes clip[4] = {atRight + atTop, atLeft + atTop, atLeft + atBottom, atRight + atBottom};
        for (const Lanes& c : clip) {
            if (!(c[3] > 0.0f && c[2] >= -c[3])) {
                out.fill(glm::vec3(0.0f));
                return Placement::BehindTheEye;
            }
        }
        for (size_t k = 0; k < 4; ++k) {
            const Lanes q = clip[k] / clip[k][3];
            out[k] = glm::vec3(q[0], q[1], q[2]);
        }
        return Placement::Projected;
    }

    glm::mat4 viewProjection;
    glm::mat4 viewProjectionModel;
    glm::vec3 eye;
    float nearPlane;
};

// The on-screen rectangle (left, top, width, height), y downwards, of a quad
// whose corners (right-top, left-top, left-bottom, right-bottom) are in
// normalised device coordinates, on a window of the given pixel size. Zero
// corners give the zero-size rectangle at the window's centre.
inline glm::ivec4 screenRect(const std::array<glm::vec3, 4>& corners, glm::ivec2 windowSize) {
    const float W = static_cast<float>(windowSize.x);
    const float H = static_cast<float>(windowSize.y);
    const glm::vec3& c0 = corners[0];
    const glm::vec3& c1 = corners[1];
    const glm::vec3& c2 = corners[2];
    return glm::ivec4(toInt((c1.x + 1.0f) * 0.5f * W), toInt(H - (c0.y + 1.0f) * 0.5f * H),
                      toInt((c0.x - c1.x) * 0.5f * W), toInt((c0.y - c2.y) * 0.5f * H));
}

// Edges of a rectangle whose width or height may be negative.
struct Edges {
    int64_t left, right, top, bottom;
};
inline Edges edgesOf(const glm::ivec4& r) {
    const int64_t x0 = r.x, x1 = static_cast<int64_t>(r.x) + r.z;
    const int64_t y0 = r.y, y1 = static_cast<int64_t>(r.y) + r.w;
    return Edges{x0 < x1 ? x0 : x1, x0 < x1 ? x1 : x0, y0 < y1 ? y0 : y1, y0 < y1 ? y1 : y0};
}

// Euclidean distance from a pixel to a rectangle; 0 inside or on an edge.
float distanceToRect(glm::ivec2 point, const glm::ivec4& rect);

// Whether a selection area (normalised edges) overlaps a unit's rectangle
// strictly: rectangles that only touch along an edge do not.
inline bool strictlyOverlaps(const Edges& area, const glm::ivec4& rect) {
    const Edges r = edgesOf(rect);
    return area.left < r.right && area.right > r.left && area.top < r.bottom && area.bottom > r.top;
}

// A rectangle turned to a positive size: a width w <= 0 gives the left edge
// x + w and the width -w; likewise for y and h.
glm::ivec4 positiveRect(const glm::ivec4& rect);

// The gauge size in pixels for a size given at 96 DPI and a DPI zoom.
glm::ivec2 scaledGaugeSize(glm::ivec2 size, float zoom);

// The point above a unit's foot at the height of its asset's tallest sprite,
// in window pixels, from the unit's screen rectangle and its current sprite.
// Without a usable sprite (none, or of width or height 0) it is the bottom
// centre of the rectangle.
glm::ivec2 spriteAnchor(const glm::ivec4& rect, const SpriteInfo* sprite, int32_t maxHotspotY);

// What a selected unit shows, from its anchor.
struct SelectionMarks {
    glm::ivec2 anchor{0, 0};
    glm::ivec4 gaugeFill{0, 0, 0, 0};  // filled to the percentage (not clamped)
    glm::ivec4 gaugeFrame{0, 0, 0, 0}; // the whole gauge
    glm::ivec2 textPosition{0, 0};     // the middle of the text's bottom edge
};
// gaugePixels is the scaled gauge size; with a gauge the text goes below it.
SelectionMarks selectionMarks(glm::ivec2 anchor, glm::ivec2 gaugePixels, bool showGauge, float percentage);

} // namespace selectorgeom
