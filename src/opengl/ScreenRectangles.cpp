/*
 * Draws rectangles in screen space: a textured one whose vertices are given in device coordinates,
 * and batches of one-colour rectangles converted from pixel coordinates. Static functions compute
 * the vertex data, which is uploaded into each object's buffer. Drawing uses one of two programs,
 * each built on first use and shared by every instance. Each draw binds its program, vertex array
 * and texture, and unbinds them again afterwards.
 */
#include "opengl/ScreenRectangles.h"

#include "base/ScopeGuard.h"
#include "base/Utilities.h"
#include "opengl/SharedProgram.h"

#include <stdexcept>

namespace {
Program& texturedProgram() {
    // A function-local static: it is built at the first draw and shared from then on.
    static SharedProgram program("2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag");
    return program.get();
}

Program& plainColorProgram() {
    static SharedProgram program("2D_shaders/2D_noTexCoords.vert", "2D_shaders/plainColor.frag");
    return program.get();
}
} // namespace

std::array<float, 16> TexturedRectangle::computeVertices(const glm::vec4& r) {
    // Strip order is lower left, lower right, upper left, upper right, with texture coordinates
    // running from 0 to 1 across the rectangle.
    return {r.x,       r.y,       0.0f, 0.0f, //
            r.x + r.z, r.y,       1.0f, 0.0f, //
            r.x,       r.y + r.w, 0.0f, 1.0f, //
            r.x + r.z, r.y + r.w, 1.0f, 1.0f};
}

TexturedRectangle::TexturedRectangle(std::shared_ptr<Texture> image, const glm::vec4& rect)
    : texture(std::move(image)) {
    // The texture is checked before anything is uploaded, so draw can dereference it without a
    // check.
    if (!this->texture)
        throw std::invalid_argument("A textured rectangle needs a texture");
    vertices = computeVertices(rect);
    vbo.upload(vertices.data(), sizeof(float) * vertices.size());
    vao.setFloatAttributes(vbo, {{0, 4, 0}});
}

TexturedRectangle::~TexturedRectangle() = default;

void TexturedRectangle::draw(Program* program) {
    texture->requireUsable();
    Program& fallback = texturedProgram();
    glUseProgram(program ? program->id : fallback.id);
    glBindVertexArray(vao.id);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

std::vector<float> ColoredRectangles::computeVertices(const std::vector<glm::ivec4>& rectangles,
                                                      const glm::ivec2& screenSize, bool filled,
                                                      float outlineInset) {
    // Floats per rectangle: six 2D vertices for two triangles, or eight for four line segments.
    const size_t k = filled ? 12 : 16;
    std::vector<float> data(rectangles.size() * k, 0.0f);
    const float W = static_cast<float>(screenSize.x);
    const float H = static_cast<float>(screenSize.y);
    for (size_t i = 0; i < rectangles.size(); ++i) {
        const glm::ivec4& r = rectangles[i];
        // Doubled in 64 bits: a rectangle may hold any int.
        const auto twice = [](long long v) { return static_cast<float>(2 * v); };
        // Example: a screen of 800x600 and a rectangle (0, 0, 800, 600) give left -1, bottom 1 -
        // 1200/600 = -1, right 1 and top 1. y is flipped because pixels count down from the top
        // while device coordinates count up.
        const float left = twice(r.x) / W - 1.0f;
        const float bottom = 1.0f - twice(static_cast<long long>(r.y) + r.w) / H;
        const float right = left + twice(r.z) / W;
        const float top = bottom + twice(r.w) / H;
        if (filled) {
            const float v[12] = {left, bottom, right, top, left, top, left, bottom, right, bottom, right, top};
            copyFloats(data, static_cast<int>(i * k), 12, v);
        } else {
            const float m = outlineInset;
            // The inset moves the outline a small amount off the rectangle's edges. Right and top
            // are moved by twice the inset.
            const float l = left + m, b = bottom + m, rt = right - 2 * m, t = top - 2 * m;
            const float v[16] = {l, b, l, t, l, t, rt, t, rt, t, rt, b, rt, b, l, b};
            copyFloats(data, static_cast<int>(i * k), 16, v);
        }
    }
    return data;
}

ColoredRectangles::ColoredRectangles(glm::vec4 rgba, const std::vector<glm::ivec4>& rectangles,
                                     const glm::ivec2& screenSize, bool fill)
    : color(rgba), filled(fill) {
    vao.setFloatAttributes(vbo, {{0, 2, 0}});
    updateVertices(rectangles, screenSize);
}

ColoredRectangles::~ColoredRectangles() = default;

void ColoredRectangles::updateVertices(const std::vector<glm::ivec4>& rectangles, const glm::ivec2& screenSize) {
    nbRectangles = static_cast<int>(rectangles.size());
    // With no rectangles nothing is uploaded, and the count of zero makes draw issue empty draws.
    if (nbRectangles > 0) {
        const std::vector<float> data = computeVertices(rectangles, screenSize, filled, outlineInset);
        vbo.upload(data.data(), data.size() * sizeof(float));
    }
}

void ColoredRectangles::draw() {
    glBindVertexArray(vao.id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // This guard covers the case where getting or using the program throws, turning blending off
    // and unbinding the vertex array.
    auto restore = ut::onFailure([] {
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    });
    Program& program = plainColorProgram();
    glUseProgram(program.id);
    program.setUniform("color", glm::vec4(color));
    if (filled)
        glDrawArrays(GL_TRIANGLES, 0, 6 * nbRectangles);
    else
        glDrawArrays(GL_LINES, 0, 8 * nbRectangles);
    glDisable(GL_BLEND);
    glUseProgram(0);
    glBindVertexArray(0);
}
