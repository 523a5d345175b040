// Units, their manager and their renderer on a real GL context: sprite quads,
// batches, vertex blocks, the billboard matrix, normals under the units and
// the two drawing passes.
#include "support/GLTestContext.h"
#include "support/GlmExpectations.h"
#include "support/TestUnitManager.h"

#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitRenderer.h"

#include <GL/glew.h>
#include <SDL_image.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct World {
    std::shared_ptr<Heightmap> heightmap;
    std::shared_ptr<TestUnitManager> units;
    explicit World(glm::ivec2 cells = {16, 16}) {
        auto window = gltest::window();
        heightmap = std::make_shared<Heightmap>(cells, window);
        units = std::make_shared<TestUnitManager>(window, heightmap);
    }
    std::shared_ptr<Unit> add(std::shared_ptr<UnitAsset> asset, glm::vec2 position) {
        auto unit = std::make_shared<Unit>(units, std::move(asset), position);
        units->registerUnit(unit);
        return unit;
    }
};

std::shared_ptr<UnitAsset> plainAsset(glm::ivec2 size = {10, 20}, Color color = Color(uint8_t(255), 0, 0, 255)) {
    auto asset = std::make_shared<UnitAsset>(color, size);
    asset->load();
    return asset;
}

} // namespace

TEST(Unit, SpriteQuadStandsOnTheAnchor) {
    World world;
    auto unit = world.add(plainAsset({10, 20}), {3.0f, 4.0f});
    // Plain sprite {0, 0, 10, 20, 5, 20}: anchor at the middle of the bottom
    // edge; one world unit per pixel.
    expectVec3Near(unit->cornerOffsets()[0], {0.0f, 5.0f, 20.0f});
    expectVec3Near(unit->cornerOffsets()[1], {0.0f, -5.0f, 20.0f});
    expectVec3Near(unit->cornerOffsets()[2], {0.0f, -5.0f, 0.0f});
    expectVec3Near(unit->cornerOffsets()[3], {0.0f, 5.0f, 0.0f});
    for (const auto& p : unit->cornerPositions())
        expectVec3Near(p, {3.0f, 4.0f, 0.0f});
    // The 1 x 1 plain layer: (u, v, w, h) = (0, 0, 10, 20) over a 1 x 1 array.
    EXPECT_EQ(unit->cornerTexCoords()[0], glm::vec2(10.0f, 0.0f));
    EXPECT_EQ(unit->cornerTexCoords()[1], glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(unit->cornerTexCoords()[2], glm::vec2(0.0f, 20.0f));
    EXPECT_EQ(unit->cornerTexCoords()[3], glm::vec2(10.0f, 20.0f));

    unit->setSizeFactor(0.1f);
    expectVec3Near(unit->cornerOffsets()[0], {0.0f, 0.5f, 2.0f});
    expectVec3Near(unit->cornerOffsets()[2], {0.0f, -0.5f, 0.0f});
    EXPECT_THROW(unit->setCurrentSprite(1), std::out_of_range);
    EXPECT_THROW(unit->setCurrentTexture(1), std::out_of_range);
}

// A sheet image 40 x 10 with five sprites of 8 x 10 (one frame per
// direction), anchors 2 pixels from the left and 1 from the bottom, and its
// description; removed with the object.
struct OneFrameSheet {
    std::string image = ::testing::TempDir() + "/one_frame_sheet.bmp";
    std::string description = ::testing::TempDir() + "/one_frame_sheet.txt";

    OneFrameSheet() {
        SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 40, 10, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_SaveBMP(sheet, image.c_str());
        SDL_FreeSurface(sheet);
        FILE* f = std::fopen(description.c_str(), "w");
        for (int d = 0; d < 5; ++d)
            std::fprintf(f, "%d,0,8,10,2,9\n", d * 8);
        std::fclose(f);
    }
    ~OneFrameSheet() {
        std::remove(image.c_str());
        std::remove(description.c_str());
    }
    std::shared_ptr<AnimatedUnitAsset> asset(std::vector<float> durations = {}) const {
        auto loaded = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{image + ";" + description},
                                                          std::move(durations), std::vector<float>{});
        loaded->load();
        return loaded;
    }
};

TEST(Unit, MirroredSpritesRunBackwards) {
    World world;
    OneFrameSheet sheet;
    auto unit = world.add(sheet.asset(), {5.0f, 5.0f});
    unit->setCurrentSprite(7); // mirror of sprite 1: x 16, w -8, hotspot 8 - 2 = 6
    EXPECT_FLOAT_EQ(unit->cornerTexCoords()[0].x, 8.0f / 40.0f);
    EXPECT_FLOAT_EQ(unit->cornerTexCoords()[1].x, 16.0f / 40.0f);
    expectVec3Near(unit->cornerOffsets()[1], {0.0f, -6.0f, 9.0f});
    expectVec3Near(unit->cornerOffsets()[0], {0.0f, 2.0f, 9.0f});
    expectVec3Near(unit->cornerOffsets()[2], {0.0f, -6.0f, -1.0f});
}

TEST(Unit, EndOfPlayCallsOfOneStepAreBounded) {
    // One 2 ms frame per play: a 16 ms step ends eight plays, a step of
    // 10^8 ms ends 5 * 10^7, of which only the first calls are made.
    World world;
    OneFrameSheet sheet;
    auto unit = world.add(sheet.asset({0.002f}), {5.0f, 5.0f});
    int calls = 0;
    unit->startAnimation(0, 1.0f, py::cpp_function([&calls] { ++calls; }));
    unit->updatePosition(16, *world.heightmap, false);
    EXPECT_EQ(calls, 8);
    unit->updatePosition(100000001, *world.heightmap, false);
    EXPECT_EQ(calls, 8 + Unit::maxEndCallsPerStep);
    // The play keeps its phase: 1 ms into its frame.
    EXPECT_EQ(unit->state().currentAnimFrame, 0);
    EXPECT_EQ(unit->state().timeInFrame, 1);
}

TEST(Unit, DisplayedOrientationFollowsTheCamera) {
    World world;
    auto unit = world.add(plainAsset(), {5.0f, 5.0f});
    unit->setOrientation(10.0f);
    unit->updateDisplayedOrientation(0.0f);
    EXPECT_FLOAT_EQ(unit->getOrientation(), 10.0f);
    // The camera turns by 30 degrees: a unit standing still keeps its facing
    // in the world, so it turns by -30 as seen from the camera.
    unit->updateDisplayedOrientation(30.0f);
    EXPECT_FLOAT_EQ(unit->getOrientation(), 340.0f);
    // A moving unit faces its direction.
    unit->applyDirection({0.0f, 1.0f});
    unit->updateDisplayedOrientation(30.0f);
    EXPECT_NEAR(unit->getOrientation(), 60.0f, 1e-4f);
    EXPECT_NEAR(Unit::headingDegrees({0.0f, -1.0f}), -90.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Unit::wrapAngle(-360.0f), 360.0f);
}

TEST(UnitRenderer, BatchesFollowRunsOfTextureArrays) {
    World world;
    auto a = plainAsset();
    auto b = plainAsset({4, 4}, Color(uint8_t(0), 0, 255, 255));
    world.add(a, {1.0f, 1.0f});
    world.add(a, {2.0f, 1.0f});
    world.add(b, {3.0f, 1.0f});
    Camera& camera = *gltest::window()->getCamera();
    world.units->updateVisuals(16, &camera);
    const UnitRenderer& r = world.units->renderer;
    ASSERT_EQ(r.batchUnitCounts, (std::vector<int>{2, 1}));
    EXPECT_EQ(r.batchTextureArrays[0], a->textureArray);
    EXPECT_EQ(r.batchTextureArrays[1], b->textureArray);
    EXPECT_EQ(r.nbUnits, 3);
    ASSERT_EQ(r.vertexData.size(), 3 * 48u);
    // Blocks: offsets, positions, texture coordinates, layers, normals.
    const size_t n = 3;
    EXPECT_EQ(r.vertexData[12 * n + 12 * 2 + 0], 3.0f);          // unit 2, corner 0, position x
    EXPECT_NEAR(r.vertexData[36 * n + 12 * 1 + 2], 1.0f, 1e-6f); // unit 1, corner 0, normal z (flat ground)
    EXPECT_EQ(UnitRenderer::blockOffsets(3), (std::array<size_t, 5>{0, 144, 288, 384, 432}));

    world.add(a, {4.0f, 1.0f});
    world.units->updateVisuals(16, &camera);
    EXPECT_EQ(world.units->renderer.batchUnitCounts, (std::vector<int>{2, 1, 1}));
}

TEST(UnitRenderer, KeepsDrawnTextureArraysAliveAndDrawsNothingWithoutUnits) {
    World world;
    auto asset = plainAsset();
    world.add(asset, {1.0f, 1.0f});
    Camera& camera = *gltest::window()->getCamera();
    world.units->updateVisuals(16, &camera);
    std::weak_ptr<TextureArray> drawn = asset->textureArray;
    asset->load(); // a new texture array replaces the asset's
    EXPECT_FALSE(drawn.expired()) << "the renderer holds the array it will draw";
    world.units->render(&camera);
    world.units->updateVisuals(16, &camera);
    EXPECT_TRUE(drawn.expired());

    World empty;
    empty.units->updateVisuals(16, &camera);
    EXPECT_TRUE(empty.units->renderer.batchUnitCounts.empty());
    EXPECT_TRUE(empty.units->renderer.vertexData.empty());
    empty.units->render(&camera);
}

TEST(UnitRenderer, BillboardMatrixFacesTheCamera) {
    Camera level;
    level.currentDirection = {1.0f, 0.0f, 0.0f};
    const glm::mat4 m = UnitRenderer::computeBillboardModelMatrix(level);
    // A half turn: the sprite plane faces -x, towards the camera; no tilt.
    const glm::vec4 facing = m * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
    expectVec3Near(glm::vec3(facing), {-1.0f, 0.0f, 0.0f});
    expectVec3Near(glm::vec3(m * glm::vec4(0, 0, 1, 0)), {0.0f, 0.0f, 1.0f});

    Camera south;
    south.currentDirection = {0.0f, -1.0f, 0.0f};
    const glm::mat4 s = UnitRenderer::computeBillboardModelMatrix(south);
    expectMatrixNear(s, glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1)));

    // Looking straight down leans the sprite back by 45 degrees.
    Camera down;
    down.currentDirection = {0.0f, 0.0f, -1.0f};
    const glm::vec4 up = UnitRenderer::computeBillboardModelMatrix(down) * glm::vec4(0, 0, 1, 0);
    EXPECT_NEAR(up.z, std::sqrt(0.5f), 1e-5f);
}

TEST(UnitManager, NormalsUnderTheUnitsAndOffTheTerrain) {
    World world({8, 8});
    // A slope along x under the unit at (2.5, 2.5).
    std::vector<float> heights(81, 0.0f);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            heights[static_cast<size_t>(x * 9 + y)] = static_cast<float>(x);
    world.heightmap->setHeights(heights);
    world.heightmap->updateVisuals(0, nullptr);
    auto onSlope = world.add(plainAsset(), {2.5f, 2.5f});
    auto outside = world.add(plainAsset(), {-3.0f, 2.0f});
    Camera& camera = *gltest::window()->getCamera();
    world.units->updateVisuals(16, &camera);
    const glm::vec3 expected = world.heightmap->getCellNormal({2.5f, 2.5f});
    EXPECT_LT(expected.x, -0.5f);
    for (const auto& n : onSlope->cornerNormals())
        expectVec3Near(n, expected);
    for (const auto& n : outside->cornerNormals())
        EXPECT_EQ(n, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(outside->state().height, 0.0f);
}

TEST(UnitRenderer, ProgramUniformsAndStateAfterDrawing) {
    World world;
    world.add(plainAsset(), {1.0f, 1.0f});
    Camera& camera = *gltest::window()->getCamera();
    world.units->updateVisuals(16, &camera);
    const UnitRenderer& r = world.units->renderer;
    GLfloat nearPlane = 0.0f;
    glGetUniformfv(r.program.id, glGetUniformLocation(r.program.id, "elementNearPlane"), &nearPlane);
    EXPECT_EQ(nearPlane, 2.0f);
    EXPECT_EQ(r.elementNearPlane, 2.0f);
    world.units->render(&camera);
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(Unit, LiveUnitKeepsWhatItFollowsAndADeletedOneOnlyRefersToIt) {
    World world;
    auto asset = plainAsset();
    auto a = world.add(asset, {3.0f, 3.0f});
    auto b = world.add(asset, {8.0f, 6.0f});
    a->setTarget(b);
    b->setTarget(a);
    std::weak_ptr<Unit> wa = a, wb = b;
    b->deleteElement();
    b.reset();
    EXPECT_FALSE(wb.expired()); // a holds it until its next step
    EXPECT_EQ(a->getTargetPosition(), glm::vec2(8.0f, 6.0f));
    EXPECT_EQ(wb.lock()->getTargetPosition(), glm::vec2(3.0f, 3.0f));
    a->deleteElement();
    EXPECT_TRUE(wb.expired());
    EXPECT_EQ(a->currentTarget(), nullptr);
    EXPECT_THROW(a->getTargetPosition(), std::runtime_error);
    a.reset();
    EXPECT_TRUE(wa.expired());
}

TEST(UnitManager, DeletedManagerKeepsNoneOfItsUnits) {
    World world;
    auto asset = plainAsset();
    world.units->setVisibleTypes(0, {0}, 3.0f);
    std::vector<std::weak_ptr<Unit>> watched;
    for (int k = 0; k < 8; ++k) {
        auto unit = world.add(asset, {1.0f + static_cast<float>(k), 2.0f});
        unit->setType(0);
        watched.push_back(unit);
    }
    world.units->rebuildVisibility();
    EXPECT_EQ(world.units->getVisibleUnits({4.0f, 2.0f}, 0, 20.0f).size(), 8u);
    world.units->deleteElement();
    for (const auto& unit : watched)
        EXPECT_TRUE(unit.expired());
    EXPECT_TRUE(world.units->getVisibleUnits({4.0f, 2.0f}, 0, 20.0f).empty());
}

namespace {

// A sheet of five 32 x 32 sprites (one frame per stored direction) holding
// texels of every kind the unit shader tells apart: palette colours, player
// colours (alpha 0, red 2 to 9), shadows (alpha 100) and transparent texels,
// mixed finely so that any averaging of neighbours would show; written as a
// PNG with its description, removed with the object.
struct MixedTexelSheet {
    std::string image = ::testing::TempDir() + "/mixed_texel_sheet.png";
    std::string description = ::testing::TempDir() + "/mixed_texel_sheet.txt";

    MixedTexelSheet() {
        SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 160, 32, 32, SDL_PIXELFORMAT_ABGR8888);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 160; ++x) {
                Uint8* p = static_cast<Uint8*>(sheet->pixels) + y * sheet->pitch + x * 4;
                const Uint8 shadow[4] = {0, 0, 0, 100};
                const Uint8 player[4] = {static_cast<Uint8>(2 + (x + y) % 8), 0, 0, 0};
                const Uint8 clear[4] = {0, 0, 0, 0};
                const Uint8 colour[4] = {static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 8),
                                         static_cast<Uint8>((x ^ y) * 5), 255};
                const Uint8* texel = (x + y) % 7 == 0           ? shadow
                                     : x % 5 == 1 && y % 3 == 0 ? player
                                     : (x / 2 + y / 2) % 9 == 8 ? clear
                                                                : colour;
                std::memcpy(p, texel, 4);
            }
        IMG_SavePNG(sheet, image.c_str());
        SDL_FreeSurface(sheet);
        FILE* f = std::fopen(description.c_str(), "w");
        for (int d = 0; d < 5; ++d)
            std::fprintf(f, "%d,0,32,32,16,31\n", d * 32);
        std::fclose(f);
    }
    ~MixedTexelSheet() {
        std::remove(image.c_str());
        std::remove(description.c_str());
    }
};

// The units drawn into the camera's scene frame buffer, read back.
std::vector<unsigned char> drawUnits(UnitManager& units, Camera& camera) {
    const glm::ivec2 size = camera.sceneFbo->size;
    units.updateVisuals(16, &camera);
    glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f); // bytes 51, 102, 153
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    units.render(&camera);
    std::vector<unsigned char> pixels(static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 4);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    return pixels;
}

} // namespace

// Texture arrays hold level 0 alone (TextureArray.SizesLevelsAndConvertedLayers),
// and the sprites' picture is the one a full mipmap chain with trilinear
// filtering gives, pixel for pixel: the unit shader reads exact texels of
// level 0, whether a sprite is drawn larger than its texels or many times
// smaller.
TEST(UnitRenderer, SpritesNeedNoMipmaps) {
    World world({64, 64});
    MixedTexelSheet sheet;
    auto asset =
        std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{sheet.image + ";" + sheet.description},
                                            std::vector<float>{}, std::vector<float>{});
    asset->load();
    TextureArray& array = *asset->textureArray;
    glBindTexture(GL_TEXTURE_2D_ARRAY, array.id);
    std::vector<unsigned char> level0(static_cast<size_t>(array.maxWidth) * static_cast<size_t>(array.maxHeight) *
                                      static_cast<size_t>(array.layerCount) * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

    // Rows of units from near the camera (sprites drawn larger than their
    // texels) to far away and small (a texel of the screen covering many of
    // the sprite's), in every direction.
    const float sizes[] = {0.08f, 0.04f, 0.02f, 0.01f, 0.004f};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 8; ++col) {
            auto unit =
                world.add(asset, {20.0f + 3.0f * static_cast<float>(col), 8.0f + 9.0f * static_cast<float>(row)});
            unit->setSizeFactor(sizes[row]);
            unit->setOrientation(static_cast<float>(45 * col + 10 * row));
        }
    Camera camera;
    camera.setViewportSize({320, 240});
    camera.lerpTimeMs = 0;
    camera.targetPosition = glm::vec3(30.0f, 0.0f, 6.0f);
    camera.targetDirection = glm::normalize(glm::vec3(0.0f, 1.0f, -0.3f));
    camera.targetUpVector = glm::vec3(0.0f, 0.0f, 1.0f);
    camera.update(0);
    const std::vector<unsigned char> drawn = drawUnits(*world.units, camera);

    // The same layers with all their mipmaps, minified trilinearly.
    GLuint mipmapped = 0;
    glGenTextures(1, &mipmapped);
    glBindTexture(GL_TEXTURE_2D_ARRAY, mipmapped);
    const int chain = static_cast<int>(std::log2(std::max(array.maxWidth, array.maxHeight))) + 1;
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, chain, GL_RGBA8, array.maxWidth, array.maxHeight, array.layerCount);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, array.maxWidth, array.maxHeight, array.layerCount, GL_RGBA,
                    GL_UNSIGNED_BYTE, level0.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    std::swap(array.id, mipmapped);
    const std::vector<unsigned char> withMipmaps = drawUnits(*world.units, camera);
    std::swap(array.id, mipmapped);
    glDeleteTextures(1, &mipmapped);
    gltest::window()->getCamera()->applyViewport();

    ASSERT_EQ(drawn.size(), withMipmaps.size());
    size_t differing = 0, background = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
        differing += std::memcmp(&drawn[i], &withMipmaps[i], 4) != 0;
        background += drawn[i] == 51 && drawn[i + 1] == 102 && drawn[i + 2] == 153;
    }
    EXPECT_EQ(differing, 0u);
    // The units cover a good part of the picture, not all of it.
    EXPECT_GT(drawn.size() / 4 - background, drawn.size() / 40);
    EXPECT_GT(background, 0u);
}
