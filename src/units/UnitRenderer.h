#pragma once
// UnitRenderer: draws the units of a unit manager as camera-facing quads in
// one vertex buffer, in runs of units that share a texture array, opaque
// texels first and translucent (shadow) texels second.
#include "opengl/Buffers.h"
#include "opengl/Program.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <vector>

class Camera;
class TextureArray;
class Unit;
class UnitAsset;
struct UnitState;

class UnitRenderer {
public:
    // Floats per unit in the vertex data: four corners of offset (3),
    // position (3), texture coordinates (2), layer (1) and cell normal (3).
    static constexpr size_t floatsPerUnit = 48;

    UnitRenderer();

    // Sets the "elementNearPlane" uniform once.
    void init();
    // Rebuilds the vertex data and batches from the units, in list order, and
    // uploads it.
    void update(const std::vector<std::shared_ptr<Unit>>& units);
    // The same update unit by unit, for a caller that walks the units' records
    // anyway: beginUpdate, addUnit for k = 0 to N - 1 in order, endUpdate.
    void beginUpdate(size_t nbUnits);
    void addUnit(size_t k, const UnitState& unit);
    void endUpdate();
    void uploadBuffers();
    // Both passes: opaque texels, then blended shadows.
    void render(const Camera& camera);
    void draw();

    // Turns the sprite plane (the model's y-z plane, facing +x) towards the
    // camera and leans it back by half the camera's pitch.
    static glm::mat4 computeBillboardModelMatrix(const Camera& camera);
    // Byte offset of the first block of each of the five attributes.
    static std::array<size_t, 5> blockOffsets(size_t nbUnits);

    int nbUnits = 0;
    float elementNearPlane = 2.0f;
    std::vector<float> vertexData;
    Program program;
    VertexArrayObject vao;
    VertexBufferObject vbo{BufferUsage::Stream};
    IndexBufferObject ibo{BufferUsage::Static};
    // The texture array of each batch, held until the next update so that
    // an asset reloaded or released meanwhile cannot leave the draw with a
    // deleted texture.
    std::vector<std::shared_ptr<TextureArray>> batchTextureArrays;
    std::vector<int> batchUnitCounts;

private:
    // Spreads the record's quad, position, texture rectangle, layer and
    // normal over the four corners of slot `slot` in the five blocks.
    void copyUnit(const UnitState& unit, size_t slot);
    // The run of units sharing a texture array that an update has open, and
    // the asset of its first unit.
    const TextureArray* runArray = nullptr;
    const UnitAsset* runAsset = nullptr;
    size_t runStart = 0;

    std::vector<uint32_t> indices;
};
