// The terrain selector with a real window: placement of its footprint,
// reading and writing the terrain under it, colours, sizes, the UI's claim
// on the mouse, and the blended draw.
#include "support/GLTestContext.h"
#include "support/TestHelpers.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapSelector.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Puts a colour's channels in r, g, b, a order into a vector, so that EXPECT_EQ can compare two
// colours and print them when they differ.
std::vector<uint8_t> rgba(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// Every selector that make() builds shares one fixture terrain of 10 x 10 cells (11 x 11
// vertices). TearDown fails any test that leaves an OpenGL error behind.
class HeightmapSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = gltest::window();
        // Heights 100 x + y, so every vertex tells where it is.
        std::vector<float> heights;
        // The loop runs x outer and y inner, so vertex (x, y) sits at index 11 x + y. For example,
        // vertex (2, 3) is at index 25 and has height 203. The expected vectors below use this
        // layout.
        for (int x = 0; x <= 10; ++x)
            for (int y = 0; y <= 10; ++y)
                heights.push_back(100.0f * x + y);
        target = std::make_shared<Heightmap>(glm::ivec2(10, 10), heights, window);
        // The terrain's origin z is 0.5. Once a selector is placed, its footprint's origin z reads
        // 0.51.
        target->setOriginOffset(glm::vec3(0.0f, 0.0f, 0.5f));
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    std::shared_ptr<HeightmapSelector> make(glm::ivec2 size) {
        return std::make_shared<HeightmapSelector>(size, window, target);
    }
    // Placement shows only in the footprint's origin offset, so the tests read it through this
    // helper.
    static glm::vec3 origin(const HeightmapSelector& s) { return s.getSelectionHeightmap().getOriginOffset(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<Heightmap> target;
};

TEST_F(HeightmapSelectorTest, FootprintIsFlatUntexturedAndTranslucentBlack) {
    auto selector = make(glm::ivec2(2, 3));
    const Heightmap& footprint = selector->getSelectionHeightmap();
    EXPECT_EQ(selector->getSize(), glm::ivec2(2, 3));
    // A footprint of 2 x 3 cells has (2 + 1) x (3 + 1) = 12 vertices and one texture ID per cell,
    // which gives 6.
    EXPECT_EQ(footprint.getNbVertices(), glm::ivec2(3, 4));
    EXPECT_EQ(const_cast<Heightmap&>(footprint).getHeights(), std::vector<float>(12, 0.0f));
    EXPECT_EQ(const_cast<Heightmap&>(footprint).getTextureIDs(), std::vector<int>(6, -1));
    for (const Color& c : footprint.getColors())
        EXPECT_EQ(rgba(c), (std::vector<uint8_t>{0, 0, 0, 80}));
    EXPECT_EQ(rgba(selector->getColor()), (std::vector<uint8_t>{0, 0, 0, 80}));
    EXPECT_TRUE(selector->autoUpdatePointedPos);
    EXPECT_EQ(origin(*selector), glm::vec3(0.0f)); // before the first placement
    // The footprint is in no component list: only the selector updates and draws it.
    for (const auto& component : window->getElements())
        EXPECT_NE(component.get(), static_cast<const Component*>(&footprint));
}

TEST_F(HeightmapSelectorTest, PlacementTruncatesTowardZero) {
    struct Case {
        glm::ivec2 size;
        glm::vec2 point;
        glm::vec2 origin, pointed;
    } cases[] = {
        {{1, 1}, {10.7f, 3.2f}, {10.0f, 3.0f}, {10.0f, 3.0f}},
        {{3, 3}, {10.7f, 3.2f}, {9.0f, 2.0f}, {10.0f, 3.0f}},
        {{4, 4}, {10.7f, 3.2f}, {8.0f, 1.0f}, {10.0f, 3.0f}},
        {{1, 1}, {-0.5f, -0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {{3, 1}, {-2.5f, 0.9f}, {-3.0f, 0.0f}, {-2.0f, 0.0f}},
        {{0, 0}, {4.5f, 5.5f}, {4.0f, 5.0f}, {4.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        auto selector = make(c.size);
        selector->setPointedPos(c.point);
        // The expected z of 0.51 checks that every placement puts the footprint at 0.51, whatever
        // its size or point.
        EXPECT_EQ(origin(*selector), glm::vec3(c.origin, 0.51f)) << c.size.x << " " << c.point.x;
        EXPECT_EQ(selector->getPointedPos(), c.pointed) << c.size.x << " " << c.point.x;
    }
    auto selector = make(glm::ivec2(1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN or infinite coordinate throws invalid_argument.
    EXPECT_THROW(selector->setPointedPos(glm::vec2(nan, 1.0f)), std::invalid_argument);
    EXPECT_THROW(selector->setPointedPos(glm::vec2(1.0f, std::numeric_limits<float>::infinity())),
                 std::invalid_argument);
}

TEST_F(HeightmapSelectorTest, HeightsOnlyWhereTheFootprintLiesOverTheTerrain) {
    auto selector = make(glm::ivec2(2, 2));
    // Size 2 pointing at cell (0, 10) puts the origin at (0 - 1, 10 - 1) = (-1, 9).
    selector->setPointedPos(glm::vec2(0.5f, 10.5f)); // origin (-1, 9): hangs over two edges
    const std::vector<float> heights = selector->getHeights();
    // Footprint vertex (i, j) is target vertex (i - 1, j + 9); only (1..2, 0..1) exist.
    const float kept = 0.0f;
    // Footprint vertex (i, j) is at index 3 i + j. Index 3 is vertex (1, 0), which lies over
    // terrain vertex (0, 9) of height 9. Vertices off the terrain keep the footprint's own height,
    // which is 0 since construction.
    EXPECT_EQ(heights, (std::vector<float>{kept, kept, kept, 9.0f, 10.0f, kept, 109.0f, 110.0f, kept}));

    std::vector<float> raised(9);
    for (size_t k = 0; k < raised.size(); ++k)
        raised[k] = -1.0f - static_cast<float>(k);
    const std::vector<float> before = target->getHeights();
    selector->setHeights(raised);
    std::vector<float> expected = before;
    expected[0 * 11 + 9] = -4.0f;
    expected[0 * 11 + 10] = -5.0f;
    expected[1 * 11 + 9] = -7.0f;
    expected[1 * 11 + 10] = -8.0f;
    EXPECT_EQ(target->getHeights(), expected);
    // The footprint takes all nine values, including those hanging off the terrain.
    EXPECT_EQ(const_cast<Heightmap&>(selector->getSelectionHeightmap()).getHeights(), raised);
}

TEST_F(HeightmapSelectorTest, WritingBackTheSameHeightsMarksTheTerrainOnly) {
    auto selector = make(glm::ivec2(3, 3));
    selector->setPointedPos(glm::vec2(5.0f, 5.0f));
    // Clears the terrain's dirty flag, so the assertion below sees only what setHeights did.
    target->updateVisuals(0, nullptr);
    ASSERT_FALSE(target->isMeshDirty());
    const std::vector<float> before = target->getHeights();
    selector->setHeights(selector->getHeights());
    EXPECT_EQ(target->getHeights(), before);
    // setHeights marks the terrain mesh dirty even when no value changed.
    EXPECT_TRUE(target->isMeshDirty());
}

TEST_F(HeightmapSelectorTest, WrongLengthIsRefusedAndChangesNothing) {
    auto selector = make(glm::ivec2(2, 2));
    selector->setPointedPos(glm::vec2(5.0f, 5.0f));
    const std::vector<float> footprintBefore = selector->getHeights();
    const std::vector<float> terrainBefore = target->getHeights();
    // A 2 x 2 footprint has 3 x 3 = 9 vertices, so 8 values are refused. errorOf returns the
    // thrown message.
    const std::string message = errorOf([&] { selector->setHeights(std::vector<float>(8, 1.0f)); });
    EXPECT_NE(message.find("expected size 9"), std::string::npos) << message;
    // Neither heightmap changed, so the length check runs before any write.
    EXPECT_EQ(target->getHeights(), terrainBefore);
    EXPECT_EQ(const_cast<Heightmap&>(selector->getSelectionHeightmap()).getHeights(), footprintBefore);
}

TEST_F(HeightmapSelectorTest, PointedColorPaintsTheLowerLeftVerticesOfTheCoveredCells) {
    auto selector = make(glm::ivec2(2, 2));
    selector->setPointedPos(glm::vec2(6.0f, 6.0f)); // origin (5, 5)
    ASSERT_EQ(origin(*selector), glm::vec3(5.0f, 5.0f, 0.51f));
    const Color red(uint8_t(255), uint8_t(0), uint8_t(0), uint8_t(255));
    selector->setPointedColor(red);
    for (int x = 4; x <= 7; ++x)
        for (int y = 4; y <= 7; ++y) {
            // The covered cells are (5..6, 5..6), and each one paints only its lower-left vertex.
            // The row and column at 7, which are the cells' far corners, keep the default colour.
            const bool painted = (x == 5 || x == 6) && (y == 5 || y == 6);
            const Color c = target->getColors()[static_cast<size_t>(x) * 11 + y];
            EXPECT_EQ(rgba(c), rgba(painted ? red : Heightmap::defaultColor())) << x << ", " << y;
        }
    // Over the far corner only the vertices inside the grid are painted.
    selector->setPointedPos(glm::vec2(11.0f, 11.0f)); // origin (10, 10)
    selector->setPointedColor(red);
    EXPECT_EQ(rgba(target->getColors().back()), rgba(red));
}

TEST_F(HeightmapSelectorTest, SizeKeepsThePointedCellAndResetsTheColour) {
    auto selector = make(glm::ivec2(3, 3));
    selector->setPointedPos(glm::vec2(4.2f, 6.9f));
    const Color blue(uint8_t(0), uint8_t(0), uint8_t(255), uint8_t(128));
    selector->setColor(blue);
    // Setting the size it already has keeps the custom colour.
    selector->setSize(glm::ivec2(3, 3));
    EXPECT_EQ(rgba(selector->getColor()), rgba(blue));
    selector->setSize(glm::ivec2(4, 2));
    EXPECT_EQ(selector->getSize(), glm::ivec2(4, 2));
    // A real change of size resets the colour to the default translucent black.
    EXPECT_EQ(rgba(selector->getColor()), (std::vector<uint8_t>{0, 0, 0, 80}));
    // The pointed cell, truncated from (4.2, 6.9), survives the resize.
    EXPECT_EQ(selector->getPointedPos(), glm::vec2(4.0f, 6.0f));
    // A size of 4 x 2 gives (4 + 1) x (2 + 1) = 15 vertices.
    EXPECT_EQ(selector->getHeights().size(), 15u);

    EXPECT_THROW(selector->setSize(glm::ivec2(-1, 2)), std::invalid_argument);
    // A refused size leaves the previous one in place.
    EXPECT_EQ(selector->getSize(), glm::ivec2(4, 2));
    // No cells: the footprint covers nothing.
    selector->setSize(glm::ivec2(0, 0));
    EXPECT_EQ(selector->getPointedPos(), glm::vec2(4.0f, 6.0f));
    // With no cells the colour becomes fully transparent.
    EXPECT_EQ(rgba(selector->getColor()), (std::vector<uint8_t>{0, 0, 0, 0}));
    const std::vector<Color> colorsBefore = target->getColors();
    selector->setPointedColor(Color(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)));
    EXPECT_EQ(target->getColors().size(), colorsBefore.size());
    for (size_t k = 0; k < colorsBefore.size(); ++k)
        ASSERT_EQ(rgba(target->getColors()[k]), rgba(colorsBefore[k]));
    // With size 0 the origin is the pointed cell (4, 6). Its single vertex reads terrain height
    // 100 * 4 + 6 = 406.
    EXPECT_EQ(selector->getHeights(), std::vector<float>{406.0f});
}

TEST_F(HeightmapSelectorTest, RefusedConstruction) {
    // A null terrain, a negative size or a null window each throws invalid_argument.
    EXPECT_THROW(HeightmapSelector(glm::ivec2(1, 1), window, nullptr), std::invalid_argument);
    EXPECT_THROW(HeightmapSelector(glm::ivec2(-1, 1), window, target), std::invalid_argument);
    EXPECT_THROW(HeightmapSelector(glm::ivec2(1, 1), nullptr, target), std::invalid_argument);
}

TEST_F(HeightmapSelectorTest, FarAwayFootprintReadsAndWritesNothing) {
    auto selector = make(glm::ivec2(2, 2));
    // The points lie well beyond the grid's 0..10 range in x, in both directions. The footprint
    // still reports its nine heights, while writes and paints leave the terrain untouched.
    for (glm::vec2 p : {glm::vec2(1e20f, 5.0f), glm::vec2(-3e9f, -3e9f), glm::vec2(40.0f, 2.0f)}) {
        selector->setPointedPos(p);
        const std::vector<float> terrainBefore = target->getHeights();
        EXPECT_EQ(selector->getHeights().size(), 9u);
        selector->setHeights(std::vector<float>(9, 7.0f));
        selector->setPointedColor(Color());
        EXPECT_EQ(target->getHeights(), terrainBefore);
    }
}

// The mouse belongs to Dear ImGui while a context exists and wants it.
TEST_F(HeightmapSelectorTest, FootprintStaysWhileImGuiWantsTheMouse) {
    // The camera looks straight down from above the terrain. The parked point is far off the
    // terrain, so any automatic update of the pointed position moves it away.
    Camera camera;
    camera.setViewportSize(glm::ivec2(64, 48));
    camera.targetPosition = glm::vec3(5.0f, 5.0f, 10.0f);
    camera.targetDirection = glm::vec3(0.0f, 0.0f, -1.0f);
    camera.targetUpVector = glm::vec3(0.0f, 1.0f, 0.0f);
    camera.update(0);
    auto selector = make(glm::ivec2(1, 1));
    const glm::vec2 parked(-1000.0f, -1000.0f);

    // The test needs no ImGui context at its start, so it can check the case with a context and
    // the case without one. Setting IniFilename to null keeps ImGui from saving settings to a
    // file.
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    ImGuiContext* ui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().WantCaptureMouse = true;
    selector->setPointedPos(parked);
    // While the context wants the mouse, updateVisuals leaves the pointed position alone.
    selector->updateVisuals(0, &camera);
    EXPECT_EQ(selector->getPointedPos(), parked);

    ImGui::GetIO().WantCaptureMouse = false;
    selector->updateVisuals(0, &camera);
    // Once the context no longer wants the mouse, the pointed position is recomputed from the
    // camera.
    EXPECT_NE(selector->getPointedPos(), parked);
    ImGui::DestroyContext(ui);

    // Without a context the mouse is the selector's; switched off it stays put.
    selector->setPointedPos(parked);
    selector->updateVisuals(0, &camera);
    EXPECT_NE(selector->getPointedPos(), parked);
    // With autoUpdatePointedPos off, updateVisuals never moves the pointed position.
    selector->autoUpdatePointedPos = false;
    selector->setPointedPos(parked);
    selector->updateVisuals(0, &camera);
    EXPECT_EQ(selector->getPointedPos(), parked);
    // Puts the window camera's viewport back to the window's size for the tests that follow.
    window->getCamera()->setViewportSize(window->getWindowSize());
}

TEST_F(HeightmapSelectorTest, RenderBlendsAndSwitchesBlendingOff) {
    auto selector = make(glm::ivec2(1, 1));
    Camera camera;
    camera.setViewportSize(glm::ivec2(64, 64));
    camera.targetPosition = glm::vec3(5.5f, 5.5f, 3.0f);
    camera.targetDirection = glm::vec3(0.0f, 0.0f, -1.0f);
    camera.targetUpVector = glm::vec3(0.0f, 1.0f, 0.0f);
    camera.update(0);
    // 121 zeros, one per vertex of the 11 x 11 grid, flatten the terrain. With a zero origin, the
    // centre pixel of the camera above (5.5, 5.5) falls on the cell that the footprint covers.
    std::vector<float> flat(121, 0.0f);
    target->setHeights(flat);
    target->setOriginOffset(glm::vec3(0.0f));
    target->updateVisuals(0, &camera);
    selector->autoUpdatePointedPos = false;
    selector->setPointedPos(glm::vec2(5.5f, 5.5f));
    selector->updateVisuals(0, &camera);

    // Draws into the camera's scene frame buffer and reads the centre pixel once before and once
    // after the selector draws over it.
    glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    target->render(&camera);
    const gltest::Pixel terrain = gltest::readPixel(32, 32);
    selector->render(&camera);
    const gltest::Pixel covered = gltest::readPixel(32, 32);
    // The selector's render switches blending off again after drawing.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    window->getCamera()->setViewportSize(window->getWindowSize());

    // Pins the terrain pixel to a nonzero value, so the blend check below compares against a real
    // colour.
    EXPECT_EQ(terrain.g, 135);
    // Black drawn at alpha 80 keeps 1 - 80/255, about 0.686, of each channel. For example, 135
    // becomes about 92.6, and the check allows a margin of 1.
    const float keep = 1.0f - 80.0f / 255.0f;
    EXPECT_NEAR(covered.r, terrain.r * keep, 1.0f);
    EXPECT_NEAR(covered.g, terrain.g * keep, 1.0f);
    EXPECT_NEAR(covered.b, terrain.b * keep, 1.0f);
}

} // namespace

TEST_F(HeightmapSelectorTest, LiveSelectorKeepsItsTerrain) {
    auto selector = make(glm::ivec2(2, 2));
    std::weak_ptr<Heightmap> watched = target;
    // The selector holds its own strong reference, so dropping the fixture's pointer leaves the
    // terrain alive.
    target.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(selector->getTargetHeightmap(), watched.lock());
}

TEST_F(HeightmapSelectorTest, DeletedSelectorOnlyRefersToItsTerrain) {
    auto selector = make(glm::ivec2(2, 2));
    selector->setPointedPos(glm::vec2(5.0f, 5.0f));
    std::weak_ptr<Heightmap> watched = target;
    // After deleteElement, the selector still reaches the terrain through the fixture's pointer.
    selector->deleteElement();
    // While the terrain lives the deleted selector still reads and edits it.
    EXPECT_EQ(selector->getTargetHeightmap(), target);
    selector->setHeights(std::vector<float>(9, 7.0f));
    // Pointing at (5, 5) with size 2 puts the origin at (4, 4), so terrain vertex (4, 4) receives
    // the first written value.
    EXPECT_EQ(target->getHeight(glm::vec2(4.0f, 4.0f)), 7.0f);
    target.reset();
    // The terrain expires once the fixture lets go, so a deleted selector no longer keeps it
    // alive.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(selector->getTargetHeightmap(), nullptr);
    // Then it is over no terrain: the footprint keeps its own heights.
    EXPECT_EQ(selector->getHeights(), std::vector<float>(9, 7.0f));
    selector->setHeights(std::vector<float>(9, 1.0f));
    EXPECT_EQ(selector->getHeights(), std::vector<float>(9, 1.0f));
    selector->setPointedPos(glm::vec2(2.0f, 3.0f));
    EXPECT_EQ(selector->getPointedPos(), glm::vec2(2.0f, 3.0f));
    // With no terrain to take a height from, placement keeps the z the footprint already had.
    EXPECT_FLOAT_EQ(origin(*selector).z, 0.51f); // the height it had
}
