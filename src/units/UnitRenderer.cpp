#include "units/UnitRenderer.h"

#include "opengl/Camera.h"
#include "opengl/RenderState.h"
#include "opengl/Texture.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitState.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

UnitRenderer::UnitRenderer() : program("unit.vert", "unit.frag") {}

void UnitRenderer::init() {
    elementNearPlane = 2.0f;
    program.use();
    program.setUniform("elementNearPlane", elementNearPlane);
    Program::unuse();
}

std::array<size_t, 5> UnitRenderer::blockOffsets(size_t n) {
    return {0, 48 * n, 96 * n, 128 * n, 144 * n};
}

void UnitRenderer::update(const std::vector<std::shared_ptr<Unit>>& units) {
    beginUpdate(units.size());
    for (size_t k = 0; k < units.size(); ++k)
        addUnit(k, units[k]->state());
    endUpdate();
}

void UnitRenderer::beginUpdate(size_t n) {
    batchTextureArrays.clear();
    batchUnitCounts.clear();
    nbUnits = static_cast<int>(n);
    vertexData.resize(floatsPerUnit * n);
    runArray = nullptr;
    runAsset = nullptr;
    runStart = 0;
}

void UnitRenderer::addUnit(size_t k, const UnitState& unit) {
    const TextureArray* array = unit.asset->textureArray.get();
    if (k == 0 || array != runArray) {
        // Close the run so far (the first, empty run adds nothing).
        if (k > runStart) {
            batchTextureArrays.push_back(runAsset->textureArray);
            batchUnitCounts.push_back(static_cast<int>(k - runStart));
        }
        runArray = array;
        runAsset = unit.asset;
        runStart = k;
    }
    copyUnit(unit, k);
}

void UnitRenderer::endUpdate() {
    const size_t n = static_cast<size_t>(nbUnits);
    if (n > runStart) {
        batchTextureArrays.push_back(runAsset->textureArray);
        batchUnitCounts.push_back(static_cast<int>(n - runStart));
    }
    uploadBuffers();
}

namespace {
// Writes a unit's part of a block, leaving what already holds the same bytes
// (most of it, frame after frame: a unit keeps its sprite for several frames,
// its layer and normal for many) untouched, so that its memory stays clean.
template <size_t N>
inline void writeBlock(float* to, const float (&values)[N]) {
    if (std::memcmp(to, values, sizeof values) != 0)
        std::memcpy(to, values, sizeof values);
}
} // namespace

void UnitRenderer::copyUnit(const UnitState& u, size_t slot) {
    const size_t n = static_cast<size_t>(nbUnits);
    float* data = vertexData.data();
    // Corner offsets (0, right, top), (0, left, top), (0, left, bottom),
    // (0, right, bottom).
    const float l = u.quadLeft, r = u.quadRight, b = u.quadBottom, t = u.quadTop;
    const float offsets[12] = {0.0f, r, t, 0.0f, l, t, 0.0f, l, b, 0.0f, r, b};
    writeBlock(data + 12 * slot, offsets);
    // The position, the layer and the normal at each corner.
    const float x = u.position.x, y = u.position.y, z = u.height;
    const float positions[12] = {x, y, z, x, y, z, x, y, z, x, y, z};
    writeBlock(data + 12 * n + 12 * slot, positions);
    // Texture coordinates (u + w, v), (u, v), (u, v + h), (u + w, v + h).
    const glm::vec4 uv = u.texRect;
    const float right = uv.x + uv.z, bottom = uv.y + uv.w;
    const float coordinates[8] = {right, uv.y, uv.x, uv.y, uv.x, bottom, right, bottom};
    writeBlock(data + 24 * n + 8 * slot, coordinates);
    const float layers[4] = {u.layer, u.layer, u.layer, u.layer};
    writeBlock(data + 32 * n + 4 * slot, layers);
    const glm::vec3 m = u.normal;
    const float normals[12] = {m.x, m.y, m.z, m.x, m.y, m.z, m.x, m.y, m.z, m.x, m.y, m.z};
    writeBlock(data + 36 * n + 12 * slot, normals);
}

void UnitRenderer::uploadBuffers() {
    if (vertexData.empty())
        return;
    const size_t n = static_cast<size_t>(nbUnits);
    if (indices.size() != 6 * n) {
        const size_t previous = indices.size() / 6;
        indices.resize(6 * n);
        for (size_t k = previous; k < n; ++k) {
            const uint32_t b = static_cast<uint32_t>(4 * k);
            const uint32_t pattern[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::memcpy(&indices[6 * k], pattern, sizeof(pattern));
        }
    }
    // A frame with as many units as the last one writes over the stores
    // instead of making them anew.
    vbo.upload(vertexData.data(), vertexData.size() * sizeof(float));
    // The index pattern depends on the unit count alone.
    const size_t indexBytes = indices.size() * sizeof(uint32_t);
    if (ibo.size() != indexBytes)
        ibo.upload(indices.data(), indexBytes);
    const auto offsets = blockOffsets(n);
    vao.setFloatAttributes(
        vbo, {{0, 3, offsets[0]}, {1, 3, offsets[1]}, {2, 2, offsets[2]}, {3, 1, offsets[3]}, {4, 3, offsets[4]}});
}

void UnitRenderer::draw() {
    vao.bind();
    ibo.bind();
    size_t firstIndex = 0;
    for (size_t i = 0; i < batchUnitCounts.size(); ++i) {
        const size_t count = 6 * static_cast<size_t>(batchUnitCounts[i]);
        // Units whose asset has no texture array have nothing to show.
        if (batchTextureArrays[i]) {
            batchTextureArrays[i]->requireUsable();
            render::bindTexture2DArray(batchTextureArrays[i]->id);
            render::drawIndexedTriangles(count, firstIndex * sizeof(uint32_t));
            render::bindTexture2DArray(0);
        }
        firstIndex += count;
    }
    render::disablePolygonOffsetFill();
    IndexBufferObject::unbind();
    VertexArrayObject::unbind();
}

glm::mat4 UnitRenderer::computeBillboardModelMatrix(const Camera& camera) {
    const glm::vec3 d = camera.currentDirection;
    const glm::vec2 horizontal(-d.x, -d.y);
    float theta = 0.0f;
    if (horizontal != glm::vec2(0.0f)) {
        theta = Unit::headingRadians(glm::normalize(horizontal));
    }
    const float phi = (std::acos(std::clamp(-d.z, -1.0f, 1.0f)) - 1.5707964f) * 0.5f;
    return glm::rotate(glm::mat4(1.0f), theta, glm::vec3(0, 0, 1)) *
           glm::rotate(glm::mat4(1.0f), phi, glm::vec3(0, 1, 0));
}

void UnitRenderer::render(const Camera& camera) {
    const glm::mat4 model = computeBillboardModelMatrix(camera);
    program.use();
    program.setUniform("VP", camera.viewProjectionMatrix);
    program.setUniform("MODEL", model);
    program.setUniform("camPos", camera.currentPosition);
    program.setUniform("onlyOpaqueParts", 1);
    draw();
    program.setUniform("onlyOpaqueParts", 0);
    render::enableAlphaBlending();
    draw();
    render::disableBlending();
    Program::unuse();
}
