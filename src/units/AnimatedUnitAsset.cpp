/*
 * Loads animated unit sprites and answers per-animation questions: frames per direction, frame and
 * animation durations, replay delays, and which direction a facing angle selects. load builds the
 * sprite table aside, mirrors every layer to eight directions, fills in default durations from the
 * frame counts when none were given, and commits sprites and durations together. The per-animation
 * getters check their index against the vector they read and throw std::out_of_range naming the
 * operation. Conversions from float seconds to integer milliseconds go through truncateToInt32, so
 * huge or NaN values cannot overflow the cast.
 */
#include "units/AnimatedUnitAsset.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
// Negative indices are rejected before the size_t cast, so -1 cannot wrap to a huge value and pass
// the bound check.
template <typename T>
void checkIndex(const char* operation, int i, const std::vector<T>& list, const char* what) {
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        throw std::out_of_range(std::string("AnimatedUnitAsset::") + operation + ": animation index " +
                                std::to_string(i) + " out of range (" + std::to_string(list.size()) + " " + what +
                                ")");
}
} // namespace

int32_t truncateToInt32(float value) {
    if (std::isnan(value))
        return 0;
    // 2^31 is exactly representable as a float while INT32_MAX is not, so every float at or above
    // it would overflow the cast and saturates instead; -2^31 itself fits, and values at or below
    // it map to the minimum.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

AnimatedUnitAsset::AnimatedUnitAsset(std::vector<std::string> paths, std::vector<float> durations,
                                     const std::vector<float>& replayDelaysSeconds)
    : UnitAsset(std::move(paths)), animDurations(std::move(durations)), replayDelays(assetPaths.size(), 0) {
    const size_t given = std::min(replayDelays.size(), replayDelaysSeconds.size());
    for (size_t i = 0; i < given; ++i)
        replayDelays[i] = truncateToInt32(replayDelaysSeconds[i] * 1000.0f);
}

namespace {
int directionsOf(const std::vector<std::vector<SpriteInfo>>& table) {
    // A first layer holding a single sprite means one direction; anything else, including a table
    // with no layers, counts as eight.
    return (!table.empty() && table[0].size() == 1) ? 1 : 8;
}
int stepsOf(const std::vector<std::vector<SpriteInfo>>& table, size_t i) {
    return static_cast<int>(table[i].size() / static_cast<size_t>(directionsOf(table)));
}
} // namespace

void AnimatedUnitAsset::load() {
    // Built aside and put in place at once, as UnitAsset::load does.
    LoadResult result = buildLoad();
    // Mirroring happens before the default durations, so stepsOf divides the eight-direction
    // sprite count.
    for (std::vector<SpriteInfo>& list : result.sprites)
        expandToEightDirections(list);
    std::vector<float> durations = animDurations;
    if (durations.empty())
        for (size_t i = 0; i < result.sprites.size(); ++i)
            durations.push_back(static_cast<float>(stepsOf(result.sprites, i)) / 25.0f);
    // animDurations is swapped in only after commitLoad returns, so a build or commit that throws
    // leaves the durations unchanged.
    commitLoad(std::move(result));
    animDurations.swap(durations);
}

int AnimatedUnitAsset::getNbDirections() const {
    return directionsOf(sprites);
}

int AnimatedUnitAsset::getNbSteps(int i) const {
    checkIndex("getNbSteps", i, sprites, "animations loaded");
    return stepsOf(sprites, static_cast<size_t>(i));
}

int AnimatedUnitAsset::getFrameDurationMs(int i) const {
    checkIndex("getFrameDurationMs", i, animDurations, "durations");
    // Clamping to one step avoids a division by zero for an empty layer; example: 0.2 s over 5
    // steps gives 40 ms a frame.
    const int steps = std::max(getNbSteps(i), 1);
    return truncateToInt32(animDurations[static_cast<size_t>(i)] * 1000.0f / static_cast<float>(steps));
}

int AnimatedUnitAsset::getReplayDelay(int i) const {
    checkIndex("getReplayDelay", i, replayDelays, "replay delays");
    return replayDelays[static_cast<size_t>(i)];
}

float AnimatedUnitAsset::getAnimDuration(int i) const {
    checkIndex("getAnimDuration", i, animDurations, "durations");
    return animDurations[static_cast<size_t>(i)];
}

int AnimatedUnitAsset::getDirectionIndex(float angle) const {
    return directionIndex(angle, getNbDirections());
}

int AnimatedUnitAsset::directionIndex(float angle, int nbDir) {
    const float step = 360.0f / static_cast<float>(nbDir);
    // Example with nbDir 8: step is 45; angle 100 rounds to sector 2, giving index (8 - 2) mod 8 =
    // 6; angle 0 gives 8 mod 8 = 0.
    const float sector = std::round(angle / step);
    if (!std::isfinite(sector))
        return 0;
    float index = std::fmod(static_cast<float>(nbDir) - sector, static_cast<float>(nbDir));
    // fmod keeps the sign of its dividend, so angles past 360 give a negative remainder that is
    // moved into range: angle 400 gives sector 9, fmod(-1, 8) = -1, then 7; angle -90 gives sector
    // -2 and fmod(10, 8) = 2.
    if (index < 0.0f)
        index += static_cast<float>(nbDir);
    const int result = static_cast<int>(index);
    return (result >= 0 && result < nbDir) ? result : 0;
}
