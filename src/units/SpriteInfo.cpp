/*
 * Mirrors sprite records and builds directions 5 to 7 of a five-direction list from directions 3,
 * 2 and 1.
 */
#include "units/SpriteInfo.h"

namespace {
// Keeps the low 32 bits, so a sum such as INT32_MAX + 1 wraps to INT32_MIN.
int32_t wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
} // namespace

SpriteInfo mirrorSprite(const SpriteInfo& s) {
    SpriteInfo m;
    m.x = wrap(static_cast<int64_t>(s.x) + s.w);
    m.y = s.y;
    m.w = wrap(-static_cast<int64_t>(s.w));
    m.h = s.h;
    m.hotspotX = wrap(static_cast<int64_t>(s.w) - s.hotspotX);
    m.hotspotY = s.hotspotY;
    return m;
}

void expandToEightDirections(std::vector<SpriteInfo>& sprites) {
    if (sprites.size() == 1)
        return;
    // For 12 sprites n is 2: the list grows to 16, and slots 10 and 11 are overwritten by mirrors.
    const size_t n = sprites.size() / 5;
    sprites.resize(8 * n);
    for (size_t k = 0; k < n; ++k) {
        sprites[5 * n + k] = mirrorSprite(sprites[3 * n + k]);
        sprites[6 * n + k] = mirrorSprite(sprites[2 * n + k]);
        sprites[7 * n + k] = mirrorSprite(sprites[n + k]);
    }
}
