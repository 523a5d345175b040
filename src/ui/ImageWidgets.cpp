/*
 * Wraps ImGui's image and image-button items for the engine's Texture and Color types. Each entry
 * first requires an open UI frame, a usable texture and finite vectors, then converts the values
 * and calls ImGui. imageButtonFixedRatio builds the ID that ImGui::ImageButton would give the
 * texture and calls ImageButtonEx, with the image shrunk by fixedRatioGeometry to the texture's
 * ratio and the leftover space added as padding.
 */
#include "ui/ImageWidgets.h"

#include "opengl/Texture.h"
#include "ui/UIManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

ImVec4 toImGui(const Color& c) {
    // Channels of 0 to 255 become ImGui's 0 to 1 floats: 255 gives 1.0 and 128 about 0.502.
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

ImVec2 toImGui(const glm::vec2& v) {
    return ImVec2(v.x, v.y);
}

ImTextureID textureId(const Texture& texture) {
    // The GL texture name is widened through uintptr_t before it becomes the pointer-sized
    // ImTextureID.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
}

// NaN and infinite coordinates are refused before they reach ImGui's layout.
void requireFinite(const glm::vec2& v, const char* name) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y))
        throw std::invalid_argument(std::string(name) + " must have finite coordinates");
}

} // namespace

void image(const Texture& texture, const glm::vec2& size, const glm::vec2& uv0, const glm::vec2& uv1,
           const Color& tintCol, const Color& borderCol) {
    UIManager::requireOpenFrame("image");
    texture.requireUsable();
    requireFinite(size, "size");
    requireFinite(uv0, "uv0");
    requireFinite(uv1, "uv1");
    ImGui::Image(textureId(texture), toImGui(size), toImGui(uv0), toImGui(uv1), toImGui(tintCol),
                 toImGui(borderCol));
}

bool imageButton(const Texture& texture, const glm::vec2& size, const glm::vec2& uv0, const glm::vec2& uv1,
                 int framePadding, const Color& bgCol, const Color& tintCol) {
    UIManager::requireOpenFrame("image_button");
    texture.requireUsable();
    requireFinite(size, "size");
    requireFinite(uv0, "uv0");
    requireFinite(uv1, "uv1");
    return ImGui::ImageButton(textureId(texture), toImGui(size), toImGui(uv0), toImGui(uv1), framePadding,
                              toImGui(bgCol), toImGui(tintCol));
}

FixedRatioGeometry fixedRatioGeometry(const glm::vec2& textureSize, const glm::vec2& size) {
    const float r = textureSize.x / textureSize.y;
    float extraX = 0.0f;
    float extraY = 0.0f;
    // The ratio decides which side is trimmed: a 200 x 100 texture in 100 x 100 gives extraY 50,
    // an image of 100 x 50 and padding (0, 25); a 100 x 200 texture gives an image of 50 x 100 and
    // padding (25, 0).
    if (r > size.x / size.y)
        extraY = size.y - size.x / r;
    else
        extraX = size.x - size.y * r;
    return {glm::vec2(size.x - extraX, size.y - extraY), glm::vec2(extraX / 2.0f, extraY / 2.0f)};
}

bool imageButtonFixedRatio(const Texture& texture, const glm::vec2& size, int framePadding, const Color& bgCol,
                           const Color& tintCol) {
    UIManager::requireOpenFrame("image_button_fixed_ratio");
    texture.requireUsable();
    requireFinite(size, "size");
    if (texture.height == 0)
        throw std::invalid_argument("image_button_fixed_ratio needs a texture of non-zero height");
    // Both height checks come first because fixedRatioGeometry divides by each height.
    if (size.y == 0.0f)
        throw std::invalid_argument("image_button_fixed_ratio needs a size of non-zero height");

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // When the window skips items, the call returns false as an unpressed button and adds nothing.
    if (window->SkipItems)
        return false;
    // The identifier ImGui::ImageButton gives a button of this texture.
    ImGui::PushID(textureId(texture));
    const ImGuiID id = window->GetID("#image");
    ImGui::PopID();

    const ImGuiStyle& style = ImGui::GetStyle();
    // A negative framePadding falls back to the style's frame padding.
    const ImVec2 padding = framePadding >= 0
                               ? ImVec2(static_cast<float>(framePadding), static_cast<float>(framePadding))
                               : style.FramePadding;
    const FixedRatioGeometry geometry =
        fixedRatioGeometry(glm::vec2(static_cast<float>(texture.width), static_cast<float>(texture.height)), size);
    // The UVs span the whole texture. Image plus twice the extra padding equals size on each axis,
    // so the button's outer size is size plus twice the frame padding.
    return ImGui::ImageButtonEx(id, textureId(texture), toImGui(geometry.imageSize), ImVec2(0, 0), ImVec2(1, 1),
                                ImVec2(padding.x + geometry.extraPadding.x, padding.y + geometry.extraPadding.y),
                                toImGui(bgCol), toImGui(tintCol));
}
