#pragma once
// Textures as ImGui items: an image, an image button and an image button
// whose picture keeps the texture's aspect ratio. To be called while the UI
// builds its frame (from a buildFrame); they act on the current ImGui window.
#include "values/Color.h"

#include <glm/glm.hpp>

class Texture;

void image(const Texture& texture, const glm::vec2& size, const glm::vec2& uv0, const glm::vec2& uv1,
           const Color& tintCol, const Color& borderCol);
// True in the frame the button is pressed.
bool imageButton(const Texture& texture, const glm::vec2& size, const glm::vec2& uv0, const glm::vec2& uv1,
                 int framePadding, const Color& bgCol, const Color& tintCol);
// A button of the given outer size with the texture centred in it at the
// texture's aspect ratio. A texture or size of height 0 throws
// std::invalid_argument.
bool imageButtonFixedRatio(const Texture& texture, const glm::vec2& size, int framePadding, const Color& bgCol,
                           const Color& tintCol);

// The image rectangle's size and the padding added on each side for a
// texture of textureSize shown in a button of `size` (before the frame
// padding): the fixed-ratio geometry.
struct FixedRatioGeometry {
    glm::vec2 imageSize;
    glm::vec2 extraPadding;
};
FixedRatioGeometry fixedRatioGeometry(const glm::vec2& textureSize, const glm::vec2& size);
