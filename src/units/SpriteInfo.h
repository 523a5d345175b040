#pragma once
// SpriteInfo: one sprite's rectangle on its texture-array layer and its
// anchor; plus the mirroring that turns five stored directions into eight.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SpriteInfo {
    int32_t x = 0;        // left edge on the layer, pixels
    int32_t y = 0;        // top edge on the layer, pixels
    int32_t w = 0;        // width, pixels (negative for a mirrored sprite)
    int32_t h = 0;        // height, pixels
    int32_t hotspotX = 0; // anchor, pixels from the rectangle's left edge
    int32_t hotspotY = 0; // anchor, pixels from the rectangle's top edge

    bool operator==(const SpriteInfo& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && hotspotX == o.hotspotX && hotspotY == o.hotspotY;
    }
    bool operator!=(const SpriteInfo& o) const { return !(*this == o); }
};

// The same pixels read from right to left: x moves to the right edge, the
// width turns negative and the anchor is mirrored inside the rectangle.
// Arithmetic wraps at 32 bits instead of overflowing.
SpriteInfo mirrorSprite(const SpriteInfo& s);

// Five stored directions of n = size / 5 frames each become eight: the list is
// resized to 8 n (cut or padded with zero sprites), then directions 5, 6 and 7
// are the mirror images of directions 3, 2 and 1. A list of exactly one
// sprite is left as it is.
void expandToEightDirections(std::vector<SpriteInfo>& sprites);
