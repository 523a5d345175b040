// The unit selector on real units and a real GL context: projection of every
// unit, the marks of the selected units at a substituted DPI zoom, the error
// of a text without a UI manager, and the picture its render pass draws.
#include "support/GLTestContext.h"
#include "support/GlmExpectations.h"
#include "support/TestHelpers.h"
#include "support/TestUnitManager.h"

#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapCamera.h"
#include "units/SelectorGeometry.h"
#include "units/Unit.h"
#include "units/UnitAsset.h"
#include "units/UnitManager.h"
#include "units/UnitRenderer.h"
#include "units/UnitSelector.h"

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr glm::ivec2 windowSize{320, 240};

struct Scene {
    std::shared_ptr<Heightmap> heightmap;
    std::shared_ptr<TestUnitManager> units;
    std::shared_ptr<UnitSelector> selector;
    std::shared_ptr<UnitAsset> asset;
    Camera camera;

    Scene() {
        auto window = gltest::window();
        heightmap = std::make_shared<Heightmap>(glm::ivec2(16, 16), window);
        units = std::make_shared<TestUnitManager>(window, heightmap);
        selector = std::make_shared<UnitSelector>(window, units);
        asset = std::make_shared<UnitAsset>(Color(uint8_t(255), 0, 0, 255), glm::ivec2(10, 20));
        asset->load();
        camera.setViewportSize(windowSize);
        camera.targetPosition = glm::vec3(8.0f, -4.0f, 4.0f);
        camera.targetDirection = glm::normalize(glm::vec3(0.0f, 12.0f, -3.0f));
        camera.update(0);
    }
    std::shared_ptr<Unit> add(glm::vec2 position, bool selectable = true) {
        auto unit = std::make_shared<Unit>(units, asset, position);
        unit->setSizeFactor(0.1f);
        unit->setCanBeSelected(selectable);
        units->registerUnit(unit);
        return unit;
    }
};

} // namespace

TEST(UnitSelector, ProjectsEveryUnitAndZeroesHiddenOnes) {
    Scene scene;
    auto shown = scene.add({8.0f, 8.0f});
    auto unselectable = scene.add({6.0f, 8.0f}, false);
    auto near = scene.add({8.0f, -3.0f});
    near->state().height = 3.0f; // (0, 1, -1) from the eye: 1.41 away
    auto deleted = scene.add({9.0f, 8.0f});
    deleted->state().screenCorners.fill(glm::vec3(0.3f));
    deleted->deleteElement();

    scene.selector->updateUnitScreenCorners(&scene.camera);

    const glm::mat4 model = UnitRenderer::computeBillboardModelMatrix(scene.camera);
    const glm::vec3 P(shown->state().position, shown->state().height);
    for (size_t k = 0; k < 4; ++k) {
        const glm::vec4 c = scene.camera.viewProjectionMatrix * glm::translate(glm::mat4(1.0f), P) * model *
                            glm::vec4(shown->cornerOffsets()[k], 1.0f);
        expectVec3Near(shown->state().screenCorners[k], glm::vec3(c) / c.w, 1e-5f);
    }
    const glm::ivec4 rect = shown->getScreenRect();
    EXPECT_EQ(rect, selectorgeom::screenRect(shown->state().screenCorners, windowSize));
    EXPECT_GT(rect.z, 2);
    EXPECT_GT(rect.w, 4);
    for (const auto& unit : {unselectable, near}) {
        for (const auto& corner : unit->state().screenCorners)
            EXPECT_EQ(corner, glm::vec3(0.0f));
        EXPECT_EQ(unit->getScreenRect(), glm::ivec4(160, 120, 0, 0));
    }
    // A deleted unit left the manager's list and is not touched any more.
    EXPECT_EQ(deleted->state().screenCorners[0], glm::vec3(0.3f));
}

TEST(UnitSelector, UnitsBehindTheOrbitingCameraAreNeitherPickedSelectedNorMarked) {
    // The strategy camera at radius 3 over the middle of the map: its eye is
    // 2.6 south of the aim point and 1.5 above the ground. Units are 1.8
    // tall; one 1.4 south of the eye is 2.05 from it, past the near distance,
    // yet behind the camera.
    Scene scene;
    HeightmapCamera camera(scene.heightmap);
    camera.setRadius(3.0f);
    camera.setViewportSize(windowSize);
    camera.update(0);
    scene.asset = std::make_shared<UnitAsset>(Color(uint8_t(255), 0, 0, 255), glm::ivec2(10, 18));
    scene.asset->load();
    const glm::vec3 eye = camera.currentPosition;
    ASSERT_NEAR(eye.y, 8.0f - 3.0f * std::sin(glm::radians(60.0f)), 1e-3f);
    auto front = scene.add({8.0f, 10.0f});
    auto behind = scene.add({eye.x, eye.y - 1.4f});
    ASSERT_GT(glm::length(glm::vec3(behind->state().position, behind->state().height) - eye),
              scene.units->renderer.elementNearPlane);
    for (const auto& unit : {front, behind}) {
        unit->displayablePercentageValue = 50.0f;
        unit->displayableValueColor = glm::vec4(0, 1, 0, 1);
    }
    scene.selector->displayUnitSelectionHitboxes = true;

    scene.selector->updateUnitScreenCorners(&camera);
    EXPECT_FALSE(front->state().behindCamera);
    EXPECT_TRUE(behind->state().behindCamera);
    for (const auto& corner : behind->state().screenCorners)
        EXPECT_EQ(corner, glm::vec3(0.0f));

    // A whole-window rectangle selects the unit in front only.
    scene.selector->select(glm::ivec4(0, 0, windowSize.x, windowSize.y), false);
    ASSERT_EQ(scene.selector->getSelection(), (std::vector<std::shared_ptr<Unit>>{front}));
    // Alone selectable, the unit behind is picked from nowhere.
    front->setCanBeSelected(false);
    scene.selector->updateUnitScreenCorners(&camera);
    for (const glm::ivec2& point : {glm::ivec2(160, 120), glm::ivec2(0, 0), glm::ivec2(319, 239)})
        EXPECT_EQ(scene.selector->getSelectableUnit(point, 1e9f), nullptr);
    front->setCanBeSelected(true);

    // Selected, it stays selected but shows no gauge and no hitbox.
    scene.selector->clearSelection();
    scene.selector->addToSelection(front);
    scene.selector->addToSelection(behind);
    scene.selector->updateVisuals(16, &camera);
    EXPECT_EQ(scene.selector->getSelection().size(), 2u);
    EXPECT_EQ(scene.selector->gaugeFrames.size(), 1u);
    EXPECT_EQ(scene.selector->hitboxes, (std::vector<glm::ivec4>{front->getScreenRect()}));
}

TEST(UnitSelector, MarksOfSelectedUnitsAtZoomOneAndAHalfAndTheTextError) {
    Scene scene;
    scene.selector->dpiZoom = [] { return 1.5f; };
    auto a = scene.add({8.0f, 8.0f});
    auto b = scene.add({6.0f, 9.0f});
    auto c = scene.add({10.0f, 9.0f});
    a->displayablePercentageValue = 150.0f;
    a->displayableValueColor = glm::vec4(0, 1, 0, 1);
    b->displayablePercentageValue = -20.0f;
    b->displayableValueColor = glm::vec4(0, 1, 0, 1);
    c->shouldDisplayGauge = false;
    scene.selector->displayUnitSelectionHitboxes = true;
    for (const auto& unit : {a, b, c})
        scene.selector->addToSelection(unit);

    scene.selector->updateVisuals(16, &scene.camera);
    // The plain sprite (10 x 20, anchored at (5, 20), tallest anchor 20): the
    // anchor is the middle of the rectangle's top edge.
    auto expectMarks = [&](Unit& unit, int fill) {
        const glm::ivec4 r = unit.getScreenRect();
        const int ax = static_cast<int>(std::roundf(static_cast<float>(std::abs(r.z) * 5) / 10.0f)) + r.x;
        const int ay = r.y;
        return std::make_pair(glm::ivec4(ax - 15, static_cast<int>(static_cast<float>(ay) - 7.5f), fill, 6),
                              glm::ivec4(ax - 15, static_cast<int>(static_cast<float>(ay) - 7.5f), 30, 6));
    };
    const auto [fillA, frameA] = expectMarks(*a, 45);
    const auto [fillB, frameB] = expectMarks(*b, -6);
    ASSERT_EQ(scene.selector->gaugeFills.count(glm::vec4(0, 1, 0, 1)), 1u);
    EXPECT_EQ(scene.selector->gaugeFills[glm::vec4(0, 1, 0, 1)], (std::vector<glm::ivec4>{fillA, fillB}));
    EXPECT_EQ(scene.selector->gaugeFrames, (std::vector<glm::ivec4>{frameA, frameB}));
    EXPECT_EQ(scene.selector->hitboxes,
              (std::vector<glm::ivec4>{a->getScreenRect(), b->getScreenRect(), c->getScreenRect()}));

    // A text with no UI manager on the window: the error, with what was
    // collected up to that unit (its gauge included) kept.
    b->displayableText = "B";
    EXPECT_EQ(errorOf([&] { scene.selector->updateVisuals(16, &scene.camera); }),
              "No UIManager attached to the window, cannot display in-game text");
    EXPECT_EQ(scene.selector->gaugeFrames, (std::vector<glm::ivec4>{frameA, frameB}));
    EXPECT_EQ(scene.selector->hitboxes, (std::vector<glm::ivec4>{a->getScreenRect()}));

    // The selection only refers to its units.
    b->displayableText.clear();
    a->deleteElement();
    std::weak_ptr<Unit> watch = b;
    b->deleteElement();
    b.reset();
    EXPECT_TRUE(watch.expired());
    scene.selector->updateVisuals(16, &scene.camera);
    EXPECT_EQ(scene.selector->getSelection(), (std::vector<std::shared_ptr<Unit>>{c}));
    EXPECT_TRUE(scene.selector->gaugeFrames.empty());
}

TEST(UnitSelector, RenderPassDrawsGaugeHitboxAndSelectionRectangle) {
    Scene scene;
    scene.selector->dpiZoom = [] { return 1.0f; };
    auto unit = scene.add({8.0f, 8.0f});
    unit->setSizeFactor(0.2f);
    unit->displayablePercentageValue = 50.0f;
    unit->displayableValueColor = glm::vec4(0, 1, 0, 1);
    scene.selector->addToSelection(unit);
    scene.selector->displayUnitSelectionHitboxes = true;
    scene.selector->displaySelectionRectangle = true;
    scene.selector->selectionRectangle = glm::ivec4(300, 230, -50, -30);
    scene.selector->updateVisuals(16, &scene.camera);
    const glm::ivec4 r = unit->getScreenRect();
    ASSERT_GT(r.z, 20);
    ASSERT_GT(r.w, 40);
    const glm::ivec4 frame = scene.selector->gaugeFrames.at(0);
    ASSERT_EQ(glm::ivec2(frame.z, frame.w), glm::ivec2(20, 4));

    glBindFramebuffer(GL_FRAMEBUFFER, scene.camera.sceneFbo->id);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    scene.selector->render(&scene.camera);
    auto at = [](int x, int y) {
        const gltest::Pixel p = gltest::readPixel(x, windowSize.y - 1 - y);
        return glm::ivec3(p.r, p.g, p.b);
    };
    const glm::ivec3 grey(128, 128, 128), black(0), green(0, 255, 0), blue(0, 0, 255), white(255);
    // Outline edges: the rasterizer puts a line on the pixel boundary on one
    // side or the other; either is accepted for the left and bottom edges.
    auto edgeAt = [&](int x, int y, int dx, int dy, glm::ivec3 colour) {
        return at(x, y) == colour || at(x + dx, y + dy) == colour;
    };
    // Gauge: filled over its left half, framed in black.
    const int gx = frame.x, gy = frame.y;
    EXPECT_EQ(at(gx + 5, gy + 2), green);
    EXPECT_EQ(at(gx + 15, gy + 2), grey);
    EXPECT_EQ(at(gx + 15, gy), black);
    EXPECT_TRUE(edgeAt(gx + 15, gy + 3, 0, 1, black));
    EXPECT_TRUE(edgeAt(gx, gy + 2, -1, 0, black));
    EXPECT_EQ(at(gx + 19, gy + 2), black);
    // Hit box: the unit's screen rectangle outlined in blue.
    EXPECT_EQ(at(r.x + r.z / 2, r.y), blue);
    EXPECT_TRUE(edgeAt(r.x, r.y + r.w / 2, -1, 0, blue));
    EXPECT_EQ(at(r.x + r.z - 1, r.y + r.w / 2), blue);
    EXPECT_TRUE(edgeAt(r.x + r.z / 2, r.y + r.w - 1, 0, 1, blue));
    EXPECT_EQ(at(r.x + r.z / 2, r.y + r.w / 2), grey);
    // The selection rectangle (300, 230, -50, -30) is outlined at (250, 200, 50, 30).
    EXPECT_TRUE(edgeAt(250, 215, -1, 0, white));
    EXPECT_EQ(at(275, 200), white);
    EXPECT_EQ(at(299, 215), white);
    EXPECT_TRUE(edgeAt(275, 229, 0, 1, white));
    EXPECT_EQ(at(275, 215), grey);
    EXPECT_EQ(at(275, 190), grey);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(UnitSelector, PickingPrefersTheNearestRectangleThenDepthThenManagerOrder) {
    Scene scene;
    auto a = scene.add({1.0f, 1.0f});
    auto b = scene.add({2.0f, 2.0f});
    auto c = scene.add({3.0f, 3.0f});
    // Corners (right-top, left-top, left-bottom, right-bottom) of the pixel
    // rectangle (x, y, w, h) on the 320 x 240 window, at a depth.
    auto place = [](Unit& unit, glm::ivec4 r, float depth) {
        const float l = 2.0f * r.x / 320.0f - 1.0f, rt = 2.0f * (r.x + r.z) / 320.0f - 1.0f;
        const float t = 1.0f - 2.0f * r.y / 240.0f, bm = 1.0f - 2.0f * (r.y + r.w) / 240.0f;
        unit.state().screenCorners = {glm::vec3(rt, t, depth), glm::vec3(l, t, depth), glm::vec3(l, bm, depth),
                                      glm::vec3(rt, bm, depth)};
    };
    place(*a, {100, 105, 40, 45}, 0.9f);
    place(*b, {110, 120, 40, 45}, 0.5f);
    place(*c, {120, 135, 40, 45}, 0.5f);
    ASSERT_EQ(b->getScreenRect(), glm::ivec4(110, 120, 40, 45));
    // Inside all three: the smaller depth wins, and of b and c at equal
    // depth the earlier in the manager's order.
    EXPECT_EQ(scene.selector->getSelectableUnit({130, 140}, 0.0f), b);
    // Inside a only, though b is nearer to the camera.
    EXPECT_EQ(scene.selector->getSelectableUnit({105, 110}, 20.0f), a);
    // Outside all: the nearest rectangle, 3 pixels from c's right edge.
    EXPECT_EQ(scene.selector->getSelectableUnit({163, 170}, 3.0f), c);
    EXPECT_EQ(scene.selector->getSelectableUnit({163, 170}, 2.9f), nullptr);
    b->setCanBeSelected(false);
    EXPECT_EQ(scene.selector->getSelectableUnit({130, 140}, 0.0f), c);
}

TEST(UnitSelector, DeletedSelectorOnlyRefersToItsUnitManager) {
    Scene scene;
    auto unit = scene.add({8.0f, 8.0f});
    scene.selector->addToSelection(unit);
    std::weak_ptr<UnitManager> watched = scene.units;
    scene.selector->deleteElement();
    EXPECT_EQ(scene.selector->unitManager.holding(), nullptr);
    // While the manager lives the deleted selector still works on its units.
    scene.selector->updateUnitScreenCorners(&scene.camera);
    EXPECT_EQ(scene.selector->getSelectableUnit(glm::ivec2(-1000, -1000), 1.0f), nullptr);
    EXPECT_EQ(scene.selector->getSelection().size(), 1u);
    scene.units->deleteElement();
    scene.units.reset();
    unit.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(scene.selector->getSelection().empty());
    EXPECT_THROW(scene.selector->getSelectableUnit(glm::ivec2(0, 0), 1.0f), std::runtime_error);
    EXPECT_THROW(scene.selector->updateUnitScreenCorners(&scene.camera), std::runtime_error);
    // A window's walk that still reaches it finds nothing to mark.
    scene.selector->updateVisuals(16, &scene.camera);
    EXPECT_TRUE(scene.selector->gaugeFrames.empty());
}

TEST(UnitSelector, LiveSelectorKeepsItsUnitManager) {
    Scene scene;
    std::weak_ptr<UnitManager> watched = scene.units;
    scene.units->deleteElement();
    scene.units.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(scene.selector->unitManager.holding(), watched.lock());
}
