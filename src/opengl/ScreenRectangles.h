#pragma once
// Drawables in screen space: one texture on a rectangle given in normalised
// device coordinates, and lists of one-colour rectangles given in pixels.
#include "opengl/Buffers.h"
#include "opengl/Program.h"
#include "opengl/Texture.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <vector>

class TexturedRectangle {
public:
    // rect: (x, y, w, h) in normalised device coordinates, (x, y) lower left.
    TexturedRectangle(std::shared_ptr<Texture> texture, const glm::vec4& rect);
    ~TexturedRectangle();

    // Draws with `program`, or with the class's own textured program.
    void draw(Program* program = nullptr);

    // The four (x, y, u, v) vertices of a rectangle, as a triangle strip.
    static std::array<float, 16> computeVertices(const glm::vec4& rect);

    std::array<float, 16> vertices{};
    std::shared_ptr<Texture> texture;
    VertexArrayObject vao;
    VertexBufferObject vbo{BufferUsage::Static};
};

class ColoredRectangles {
public:
    // rectangles: (x, y, w, h) in pixels of a target of screenSize, y down.
    ColoredRectangles(glm::vec4 color, const std::vector<glm::ivec4>& rectangles, const glm::ivec2& screenSize,
                      bool filled);
    ~ColoredRectangles();

    void updateVertices(const std::vector<glm::ivec4>& rectangles, const glm::ivec2& screenSize);
    void draw();

    // Normalised-device vertices of the rectangles: 12 floats each (two
    // triangles) when filled, 16 (four line segments) when outlined.
    static std::vector<float> computeVertices(const std::vector<glm::ivec4>& rectangles,
                                              const glm::ivec2& screenSize, bool filled, float outlineInset);

    float outlineInset = 1e-5f;
    glm::vec4 color;
    bool filled;
    int nbRectangles = 0;
    VertexArrayObject vao;
    VertexBufferObject vbo{BufferUsage::Dynamic};
};
