#pragma once
// AnimatedUnitAsset: a unit asset whose layers are animations. Sprite files
// store five directions; loading adds the other three by mirroring, so every
// layer holds its frames for eight directions (direction d, frame f is
// sprite d * nbSteps + f).
#include "units/UnitAsset.h"

#include <vector>

class AnimatedUnitAsset : public UnitAsset {
public:
    // Durations in seconds (copied, may be empty); replay delays in seconds,
    // one per path (missing ones are 0, extra ones unused), kept as whole
    // milliseconds.
    AnimatedUnitAsset(std::vector<std::string> paths, std::vector<float> animDurations,
                      const std::vector<float>& replayDelaysSeconds);

    // As UnitAsset::load, built aside: every layer mirrored to eight
    // directions and default durations (25 frames per second) when none are
    // set, then all put in place at once. A load that fails leaves the asset
    // as it was (durations included).
    void load() override;

    // 1 when layer 0 holds exactly one sprite, otherwise 8.
    int getNbDirections() const;
    // Frames per direction of animation i. Bad indices throw std::out_of_range
    // (as do the other per-animation getters).
    int getNbSteps(int i) const;
    // The same without the check, for a layer the asset has (i < sprites.size()).
    int framesPerDirection(size_t i) const {
        const size_t count = sprites[i].size();
        return static_cast<int>(sprites[0].size() == 1 ? count : count / 8);
    }
    // Duration of one frame of animation i in milliseconds; an animation
    // without frames counts as one frame (its whole duration).
    int getFrameDurationMs(int i) const;
    int getReplayDelay(int i) const;    // milliseconds
    float getAnimDuration(int i) const; // seconds
    // Direction index of a facing angle in degrees as seen from the camera:
    // (nbDir - round(angle / (360 / nbDir))) mod nbDir; 0 faces the camera.
    // Angles outside [0, 360) wrap; a NaN or infinite angle gives 0.
    int getDirectionIndex(float angle) const;
    // The same for a count of directions.
    static int directionIndex(float angle, int nbDir);

    std::vector<float> animDurations;  // seconds, one per animation once loaded
    std::vector<int32_t> replayDelays; // milliseconds, one per asset path
};

// float to int32 truncated toward zero, saturating; NaN gives 0.
int32_t truncateToInt32(float value);
