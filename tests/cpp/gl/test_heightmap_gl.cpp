// Heightmap with a real window and GL context: construction, lookups, edits,
// resizing, textures, and what render puts into the camera's frame buffer.
#include "support/GLTestContext.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/GLContext.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Side in pixels of the square frame buffer: renderFrame reads back 160 x 160 x 4 bytes, and at()
// scales normalised device coordinates onto this range.
constexpr int kViewSize = 160;

// Channels are plain ints so NearColor can subtract them without unsigned wrap-around; at() fills
// each one from a byte between 0 and 255.
struct RGBA {
    int r, g, b, a;
};

// Lets gtest and gmock print a colour in failure messages instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const RGBA& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Each channel must lie within tolerance of the expected one, bounds included: 141 with tolerance
// 3 accepts 138 to 144, and tolerance 0 demands an exact match.
MATCHER_P2(NearColor, expected, tolerance, "") {
    return std::abs(arg.r - expected.r) <= tolerance && std::abs(arg.g - expected.g) <= tolerance &&
           std::abs(arg.b - expected.b) <= tolerance && std::abs(arg.a - expected.a) <= tolerance;
}

// The window, camera and temporary folder are static and shared by every test in the suite, while
// pixels belongs to each test and holds the last read-back frame.
class HeightmapGL : public ::testing::Test {
protected:
    // Runs once before the first test, so every test draws through the same camera and writes its
    // PNGs into the same folder.
    static void SetUpTestSuite() {
        window = gltest::window();
        // A camera of our own, with a square frame buffer.
        view = std::make_shared<Camera>();
        view->setViewportSize(glm::ivec2(kViewSize, kViewSize));
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; after the
        // call it holds the created folder's path.
        char pattern[] = "/tmp/orvo_heightmap_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    // The camera is released before the window, and the folder is deleted last, after every test
    // that wrote files into it has run.
    static void TearDownTestSuite() {
        view.reset();
        window->getCamera()->setViewportSize(window->getWindowSize()); // the GL viewport as it was
        window.reset();
        // The path is quoted for the shell; a zero status from system means rm succeeded.
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Every test needs a live GL context. glGetError returns one pending flag per call, so the
    // loop drains them all and leaves TearDown to see only the errors this test raised.
    void SetUp() override {
        ASSERT_NE(engineState.glContext, nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Any GL error left pending by the test, including one from a Heightmap call, fails it here.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    Camera& camera() { return *view; }

    // Looks straight down at (x, y) from the given height.
    void lookDownAt(float x, float y, float height) {
        // at() reads viewProjectionMatrix, so update(0) has to run after all three targets are
        // set.
        Camera& cam = camera();
        cam.lerpTimeMs = 0;
        cam.targetPosition = glm::vec3(x, y, height);
        cam.targetDirection = glm::vec3(0.0f, 0.0f, -1.0f);
        cam.targetUpVector = glm::vec3(0.0f, 1.0f, 0.0f);
        cam.update(0);
    }

    // Renders the map alone into the scene frame buffer and reads it back.
    void renderFrame(Heightmap& map) {
        // updateVisuals runs first so pending edits are built before drawing;
        // EditsShowAtTheNextUpdate shows that render alone still draws the previous mesh.
        Camera& cam = camera();
        map.updateVisuals(0, &cam);
        // The clear leaves pixels the map does not cover; the tests expect those to read (0, 0, 0,
        // 0).
        glBindFramebuffer(GL_FRAMEBUFFER, cam.sceneFbo->id);
        glViewport(0, 0, kViewSize, kViewSize);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        map.render(&cam);
        // 160 * 160 * 4 = 102400 bytes, one RGBA quadruple per pixel. glReadPixels stores the
        // bottom row first, which matches at() counting py upward from the bottom.
        pixels.assign(static_cast<size_t>(kViewSize) * kViewSize * 4, 0);
        glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Binding framebuffer 0 again leaves the default frame buffer current for whatever GL code
        // runs next.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // The pixel showing a world point, from the camera's matrix.
    RGBA at(glm::vec3 world) {
        // The point is projected, divided by w, and mapped from [-1, 1] to [0, 160): NDC x = 0
        // gives (0 * 0.5 + 0.5) * 160 = 80, the middle column.
        const glm::vec4 clip = camera().viewProjectionMatrix * glm::vec4(world, 1.0f);
        const int px = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kViewSize);
        const int py = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * kViewSize);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < kViewSize && py < kViewSize) << "off screen";
        // Pixels are row-major, four bytes each, so pixel (px, py) starts at byte (py * 160 + px)
        // * 4.
        const unsigned char* p = &pixels[(static_cast<size_t>(py) * kViewSize + px) * 4];
        return RGBA{p[0], p[1], p[2], p[3]};
    }
    // z defaults to 0 for flat maps; sloped tests pass the surface height so the projection lands
    // on the drawn point.
    RGBA at(float x, float y, float z = 0.0f) { return at(glm::vec3(x, y, z)); }

    // Writes an RGBA PNG of w x h texels given row by row from the top.
    static std::string writePNG(const std::string& name, int w, int h, const std::vector<uint32_t>& rgba) {
        // Each texel is split into its R, G, B and A bytes by shifting and copied byte by byte, so
        // the order in memory does not depend on the host's integer byte order.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = rgba[static_cast<size_t>(y) * w + x]; // 0xRRGGBBAA
                // For example, 0xff0000ff gives the bytes 255, 0, 0, 255, which is opaque red.
                const uint8_t bytes[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
                // Rows are stepped by surface->pitch rather than w * 4 because a surface row may
                // be padded.
                std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, bytes, 4);
            }
        const std::string path = folder + "/" + name;
        // IMG_SavePNG returns 0 on success; on failure SDL's error text is added to the message.
        EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << SDL_GetError();
        SDL_FreeSurface(surface);
        return path;
    }

    // Produces (nbCells.x + 1) * (nbCells.y + 1) heights with x in the outer loop, the x-major
    // order the tests index as [x * (nbCells.y + 1) + y]; 4 x 4 cells give 25 values. Captureless
    // lambdas convert to the function pointer.
    static std::vector<float> heightsOf(glm::ivec2 nbCells, float (*f)(int, int)) {
        std::vector<float> h;
        for (int x = 0; x <= nbCells.x; ++x)
            for (int y = 0; y <= nbCells.y; ++y)
                h.push_back(f(x, y));
        return h;
    }

    static std::shared_ptr<Window> window;
    static std::shared_ptr<Camera> view;
    static std::string folder;
    std::vector<unsigned char> pixels;
};

// Out-of-class definitions of the static members shared by the suite.
std::shared_ptr<Window> HeightmapGL::window;
std::shared_ptr<Camera> HeightmapGL::view;
std::string HeightmapGL::folder;

// The vertex colour that a newly built map is expected to give every vertex.
const Color kGreen(uint8_t(64), uint8_t(135), uint8_t(45), uint8_t(255));

} // namespace

// ---------------------------------------------------------------------------
// Construction

TEST_F(HeightmapGL, ConstructorsFillTheGridAndBuildAtOnce) {
    // 3 x 2 cells have 4 x 3 = 12 vertices and 6 cells. Index lists are keyed by texture id, and
    // with every id -1 the single list holds 6 cells times 6 indices = 36, two triangles per cell.
    // The dirty flags are already false, so the constructor builds at once.
    Heightmap flat(glm::ivec2(3, 2), window);
    EXPECT_EQ(flat.getNbVertices(), glm::ivec2(4, 3));
    EXPECT_EQ(flat.getNbCells(), glm::ivec2(3, 2));
    EXPECT_EQ(flat.getMaxCoord(), glm::vec2(3.0f, 2.0f));
    EXPECT_EQ(flat.getHeights(), std::vector<float>(12, 0.0f));
    EXPECT_EQ(flat.getTextureIDs(), std::vector<int>(6, -1));
    EXPECT_EQ(flat.getNavigation(), std::vector<bool>(6, true));
    EXPECT_EQ(flat.getColors(), std::vector<Color>(12, kGreen));
    EXPECT_FALSE(flat.isMeshDirty());
    EXPECT_FALSE(flat.areIndexBuffersDirty());
    EXPECT_EQ(flat.getVertexNormals().size(), 12u);
    EXPECT_EQ(flat.getCellNormals().size(), 6u);
    EXPECT_EQ(flat.getVertexIndices().at(-1).size(), 36u);
    EXPECT_TRUE(flat.getSmoothNormals());
    EXPECT_FALSE(flat.getSmoothColors());
    EXPECT_FALSE(flat.wireframe);
    EXPECT_FALSE(flat.noNormalInShader);
    EXPECT_EQ(flat.getOriginOffset(), glm::vec3(0.0f));
    EXPECT_EQ(flat.getWindow(), window);

    std::vector<float> h(12);
    for (size_t k = 0; k < h.size(); ++k)
        h[k] = float(k);
    // Giving only heights leaves every cell's texture id at -1.
    Heightmap withHeights(glm::ivec2(3, 2), h, window);
    EXPECT_EQ(withHeights.getHeights(), h);
    EXPECT_EQ(withHeights.getTextureIDs(), std::vector<int>(6, -1));

    // Ids {0, 1, 0, -1, 1, 1} give three keys (0, 1 and -1); id 1 covers three cells, so 3 * 6 =
    // 18 indices.
    Heightmap full(glm::ivec2(3, 2), h, {0, 1, 0, -1, 1, 1}, window);
    EXPECT_EQ(full.getVertexIndices().size(), 3u);
    EXPECT_EQ(full.getVertexIndices().at(1).size(), 18u);
}

// Each case must throw std::invalid_argument whose text contains the message. A case that returns
// counts as a failure; an exception of another type escapes the loop and fails the test.
TEST_F(HeightmapGL, ConstructorRefusesBadArguments) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* message;
    };
    // The negative y case also passes a wrongly sized vector yet still expects the negativity
    // message, so that check runs first. 10 x 10 cells need 11 * 11 = 121 heights and 100 texture
    // ids.
    const Case cases[] = {
        {"no window", [] { Heightmap(glm::ivec2(2, 2), nullptr); }, "Invalid Window object"},
        {"negative x", [] { Heightmap(glm::ivec2(-1, 2), window); }, "cannot be negative"},
        {"negative y", [] { Heightmap(glm::ivec2(2, -3), std::vector<float>(3), window); }, "cannot be negative"},
        {"short heights", [] { Heightmap(glm::ivec2(10, 10), std::vector<float>(120), window); },
         "Wrong size of heights, expected size 121, got 120"},
        {"long ids", [] { Heightmap(glm::ivec2(2, 2), std::vector<float>(9), std::vector<int>(5, 0), window); },
         "Wrong size of texture IDs, expected size 4, got 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.make();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
        }
    }
}

// Clearing engineState.glContext makes the constructor see no context. EXPECT_THROW does not
// abort, so the saved context is always put back.
TEST_F(HeightmapGL, ConstructionWithoutGLContextFails) {
    SDL_GLContext saved = engineState.glContext;
    engineState.glContext = nullptr;
    EXPECT_THROW(Heightmap(glm::ivec2(2, 2), window), std::runtime_error);
    engineState.glContext = saved;
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(HeightmapGL, BilinearHeight) {
    // With 2 x 2 cells and 3 x 3 vertices, only the middle vertex is 4. At (0.5, 0.5) one corner
    // of four is 4, so 4 * 0.25 = 1; at (1.5, 1.0) the value falls halfway from 4 to 0, giving 2;
    // at (0.25, 1.0) it is 4 * 0.25 = 1.
    std::vector<float> h(9, 0.0f);
    h[1 * 3 + 1] = 4.0f;
    Heightmap map(glm::ivec2(2, 2), h, window);
    EXPECT_FLOAT_EQ(map.getHeight(glm::vec2(0.5f, 0.5f)), 1.0f);
    EXPECT_FLOAT_EQ(map.getHeight(glm::vec2(1.0f, 1.0f)), 4.0f);
    EXPECT_FLOAT_EQ(map.getHeight(glm::vec2(1.5f, 1.0f)), 2.0f);
    EXPECT_FLOAT_EQ(map.getHeight(glm::vec2(0.25f, 1.0f)), 1.0f);
}

TEST_F(HeightmapGL, PositionsOutsideTheCellGridGiveTheDefaults) {
    // 4 x 3 cells, so valid positions are 0 <= x < 4 and 0 <= y < 3 and the upper edges count as
    // outside. Loading one texture makes getTexture(0) non-null, which gives the default-texture
    // comparison inside the loop something real to compare.
    Heightmap map(glm::ivec2(4, 3), std::vector<float>(20, 2.0f), std::vector<int>(12, 5), window);
    map.loadTexture(writePNG("one.png", 1, 1, {0xff0000ffu}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Covers both upper edges, small negatives, NaN in either coordinate, both infinities and a
    // huge finite value.
    const glm::vec2 outside[] = {{4.0f, 1.0f}, {1.0f, 3.0f}, {-0.5f, 1.0f}, {1.0f, -0.01f}, {nan, 1.0f},
                                 {1.0f, nan},  {inf, 1.0f},  {-inf, 1.0f},  {1e30f, 1e30f}};
    for (const glm::vec2& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_TRUE(map.isOutsideBounds(p));
        EXPECT_EQ(map.getHeight(p), 0.0f);
        EXPECT_EQ(map.getColor(p), Color());
        EXPECT_EQ(map.getTextureID(p), 0);
        EXPECT_FALSE(map.getIsNavigable(p));
        EXPECT_EQ(map.getCellNormal(p), glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(map.getTexture(p), map.getTexture(0)); // id 0 outside
    }
    // Points just below the upper edges and on the lower edges are inside; id 5 is stored, but
    // only texture 0 exists.
    const glm::vec2 inside[] = {{0.0f, 0.0f}, {3.999f, 2.999f}, {2.5f, 0.0f}};
    for (const glm::vec2& p : inside) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_FALSE(map.isOutsideBounds(p));
        EXPECT_FLOAT_EQ(map.getHeight(p), 2.0f);
        EXPECT_EQ(map.getTextureID(p), 5);
        EXPECT_TRUE(map.getIsNavigable(p));
        EXPECT_EQ(map.getTexture(p), nullptr); // id 5 names no texture
    }
}

TEST_F(HeightmapGL, CellAndVertexReadsUseTheTruncatedPosition) {
    // Float positions are truncated to a cell or vertex, so (2.9, 1.9) reads vertex (2, 1).
    Heightmap map(glm::ivec2(3, 2), window);
    const Color red(uint8_t(255), uint8_t(0), uint8_t(0), uint8_t(255));
    map.setColor(glm::ivec2(2, 1), red);
    map.setTextureID(glm::ivec2(2, 1), 7);
    map.setIsNavigable(glm::ivec2(2, 1), false);
    EXPECT_EQ(map.getColor(glm::vec2(2.9f, 1.9f)), red);
    EXPECT_EQ(map.getTextureID(glm::vec2(2.0f, 1.0f)), 7);
    EXPECT_FALSE(map.getIsNavigable(glm::vec2(2.5f, 1.5f)));
    EXPECT_TRUE(map.getIsNavigable(glm::vec2(1.5f, 1.5f)));
    // Cells are stored x-major: cell (2, 1) sits at 2 * 2 + 1 = 5.
    EXPECT_EQ(map.getTextureIDs()[2 * 2 + 1], 7); // x-major, nbCells.y = 2
    // Vertex (2, 1) sits at 2 * 3 + 1 = 7.
    EXPECT_EQ(map.getColors()[2 * 3 + 1], red);   // x-major, nbVertices.y = 3
    // The last vertex row is written and listed, but no position reads it.
    map.setColor(glm::ivec2(3, 2), red);
    // Vertex (3, 2) is the last entry, index 11, but position (3.0, 2.0) lies on the upper edge
    // and reads the default Color().
    EXPECT_EQ(map.getColors().back(), red);
    EXPECT_EQ(map.getColor(glm::vec2(3.0f, 2.0f)), Color());
}

// ---------------------------------------------------------------------------
// Edits and change flags

TEST_F(HeightmapGL, EditsSetOnlyTheirFlagAndOutsideWritesAreIgnored) {
    // One map goes through every case in order, so the state builds up. Smooth normals start true
    // and smooth colours start false, which makes the unchanged cases no-ops. After each case,
    // updateVisuals with a null camera must clear both flags.
    Heightmap map(glm::ivec2(2, 2), window);
    struct Case {
        const char* name;
        std::function<void(Heightmap&)> edit;
        bool mesh, index;
    };
    const Color c(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4));
    const Case cases[] = {
        {"setHeight", [](Heightmap& m) { m.setHeight(glm::ivec2(2, 2), 1.0f); }, true, false},
        {"setHeight outside", [](Heightmap& m) { m.setHeight(glm::ivec2(3, 0), 1.0f); }, false, false},
        {"setColor", [c](Heightmap& m) { m.setColor(glm::ivec2(0, 2), c); }, true, false},
        {"setColor outside", [c](Heightmap& m) { m.setColor(glm::ivec2(-1, 0), c); }, false, false},
        {"setHeights", [](Heightmap& m) { m.setHeights(std::vector<float>(9, 3.0f)); }, true, false},
        {"setColors", [c](Heightmap& m) { m.setColors(std::vector<Color>(9, c)); }, true, false},
        {"setTextureID", [](Heightmap& m) { m.setTextureID(glm::ivec2(1, 1), 3); }, false, true},
        {"setTextureID outside", [](Heightmap& m) { m.setTextureID(glm::ivec2(2, 0), 3); }, false, false},
        {"setTextureIDs",
         [](Heightmap& m) {
             m.setTextureIDs({0, 0, 0, 0});
         },
         false, true},
        {"setNavigation",
         [](Heightmap& m) {
             m.setNavigation({true, false, true, false});
         },
         false, false},
        {"setIsNavigable", [](Heightmap& m) { m.setIsNavigable(glm::ivec2(0, 0), false); }, false, false},
        {"smoothNormals unchanged", [](Heightmap& m) { m.setSmoothNormals(true); }, false, false},
        {"smoothNormals changed", [](Heightmap& m) { m.setSmoothNormals(false); }, true, false},
        {"smoothColors unchanged", [](Heightmap& m) { m.setSmoothColors(false); }, false, false},
        {"smoothColors changed", [](Heightmap& m) { m.setSmoothColors(true); }, true, false},
        {"originOffset", [](Heightmap& m) { m.setOriginOffset(glm::vec3(1.0f)); }, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.edit(map);
        EXPECT_EQ(map.isMeshDirty(), k.mesh);
        EXPECT_EQ(map.areIndexBuffersDirty(), k.index);
        map.updateVisuals(0, nullptr);
        EXPECT_FALSE(map.isMeshDirty());
        EXPECT_FALSE(map.areIndexBuffersDirty());
    }
    // setHeights later wrote 3 over the 1 that setHeight put at vertex (2, 2).
    EXPECT_EQ(map.getHeights()[8], 3.0f);
    // setNavigation gave {true, false, true, false}, and setIsNavigable then cleared cell (0, 0).
    EXPECT_EQ(map.getNavigation(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(HeightmapGL, WrongLengthsAreRefusedAndLeaveTheMapUnchanged) {
    // 10 x 10 cells have 121 vertices and 100 cells. Each wrong length must throw with exactly
    // this text; the final checks show that nothing was written and no flag was set.
    Heightmap map(glm::ivec2(10, 10), window);
    try {
        map.setHeights(std::vector<float>(120, 1.0f));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong size of heights, expected size 121, got 120");
    }
    try {
        map.setColors(std::vector<Color>(122));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong size of colors, expected size 121, got 122");
    }
    try {
        map.setTextureIDs(std::vector<int>(0));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong size of texture IDs, expected size 100, got 0");
    }
    try {
        map.setNavigation(std::vector<bool>(99, false));
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Wrong size of navigation, expected size 100, got 99");
    }
    EXPECT_EQ(map.getHeights(), std::vector<float>(121, 0.0f));
    EXPECT_EQ(map.getColors(), std::vector<Color>(121, kGreen));
    EXPECT_EQ(map.getTextureIDs(), std::vector<int>(100, -1));
    EXPECT_EQ(map.getNavigation(), std::vector<bool>(100, true));
    EXPECT_FALSE(map.isMeshDirty());
    EXPECT_FALSE(map.areIndexBuffersDirty());
}

TEST_F(HeightmapGL, NormalsAreThoseOfTheLastBuild) {
    Heightmap map(glm::ivec2(4, 4), window);
    // Height equal to x gives a slope of 1 along x. setHeights only marks the mesh dirty, so the
    // normal read next is still the flat +z from construction.
    map.setHeights(heightsOf(glm::ivec2(4, 4), [](int x, int) { return float(x); }));
    EXPECT_EQ(map.getVertexNormal(glm::ivec2(2, 2)), glm::vec3(0.0f, 0.0f, 1.0f));
    // After the build, each vertex normal is (-1, 0, 1) normalised, about (-0.7071, 0, 0.7071), on
    // the border vertices too.
    map.updateVisuals(16, nullptr);
    const float r = std::sqrt(0.5f);
    for (glm::ivec2 v : {glm::ivec2(2, 2), glm::ivec2(0, 1), glm::ivec2(4, 4)}) {
        const glm::vec3 n = map.getVertexNormal(v);
        EXPECT_NEAR(n.x, -r, 1e-5f);
        EXPECT_NEAR(n.z, r, 1e-5f);
    }
    // Only x and z are checked; at -2/3 and 2/3 a unit vector leaves 1/3 for the size of y. Cell
    // (1, 2) is stored at 1 * 4 + 2 = 6.
    const glm::vec3 cell = map.getCellNormal(glm::vec2(1.5f, 2.5f));
    EXPECT_NEAR(cell.x, -2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(cell.z, 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(map.getCellNormals()[1 * 4 + 2], cell);
    // Vertex coordinates past either end return the +z default.
    EXPECT_EQ(map.getVertexNormal(glm::ivec2(5, 0)), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(map.getVertexNormal(glm::ivec2(0, -1)), glm::vec3(0.0f, 0.0f, 1.0f));
}

// ---------------------------------------------------------------------------
// Resizing

TEST_F(HeightmapGL, CropKeepsTheRegionFromTheOffset) {
    // Each height is 100 * x + y and each id is 10 * x + y, so every value names the vertex or
    // cell it came from.
    std::vector<float> h;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y)
            h.push_back(float(100 * x + y));
    std::vector<int> ids;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            ids.push_back(10 * x + y);
    Heightmap map(glm::ivec2(10, 10), h, ids, window);
    map.setIsNavigable(glm::ivec2(3, 4), false);
    // Offset (2, 2) with size 4 x 4 cells keeps old cells 2 to 5: new entry (x, y) holds old (x +
    // 2, y + 2), and 4 cells give 5 x 5 vertices.
    map.resize(glm::ivec4(2, 2, 4, 4));
    EXPECT_EQ(map.getNbVertices(), glm::ivec2(5, 5));
    EXPECT_EQ(map.getHeights().size(), 25u);
    EXPECT_EQ(map.getTextureIDs().size(), 16u);
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 4; ++y)
            EXPECT_EQ(map.getHeights()[x * 5 + y], float(100 * (x + 2) + (y + 2)));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(map.getTextureIDs()[x * 4 + y], 10 * (x + 2) + (y + 2));
    // The blocked old cell (3, 4) becomes new cell (1, 2), which is read at (1.5, 2.5).
    EXPECT_FALSE(map.getIsNavigable(glm::vec2(1.5f, 2.5f)));
    // Rebuilt at once: normals and index lists match the new grid.
    EXPECT_FALSE(map.isMeshDirty());
    EXPECT_FALSE(map.areIndexBuffersDirty());
    EXPECT_EQ(map.getVertexNormals().size(), 25u);
    EXPECT_EQ(map.getCellNormals().size(), 16u);
    EXPECT_EQ(map.getVertexIndices().size(), 16u);
}

TEST_F(HeightmapGL, GrowingKeepsTheOriginAndAddsDefaults) {
    // 2 x 1 cells have 3 x 2 vertices, stored x-major: vertex (0, 0) = 1, (0, 1) = 2, (1, 0) = 3,
    // and so on.
    Heightmap map(glm::ivec2(2, 1), std::vector<float>{1, 2, 3, 4, 5, 6}, std::vector<int>{4, 5}, window);
    map.setIsNavigable(glm::ivec2(1, 0), false);
    const Color red(uint8_t(255), uint8_t(0), uint8_t(0), uint8_t(255));
    map.setColor(glm::ivec2(2, 1), red);
    const int loaded = map.loadTexture(writePNG("grow.png", 1, 1, {0x00ff00ffu}));
    map.setSmoothColors(true);
    map.updateVisuals(0, nullptr);
    // Growing to 3 x 2 cells gives 4 x 3 vertices. Each old column gains a third height of 0 and a
    // new column of zeros follows, while new cells get id -1 and stay navigable.
    map.resize(glm::ivec2(3, 2));
    EXPECT_EQ(map.getNbCells(), glm::ivec2(3, 2));
    EXPECT_EQ(map.getHeights(), (std::vector<float>{1, 2, 0, 3, 4, 0, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(map.getTextureIDs(), (std::vector<int>{4, -1, 5, -1, -1, -1}));
    // The blocked cell (1, 0) moves to index 1 * 2 + 0 = 2 in the taller grid.
    EXPECT_EQ(map.getNavigation(), (std::vector<bool>{true, true, false, true, true, true}));
    // Vertex (2, 1) is now at 2 * 3 + 1 = 7 and keeps red; the new vertex (2, 2) gets the default
    // green. Loaded textures and the smooth-colour setting survive the resize.
    EXPECT_EQ(map.getColors()[2 * 3 + 1], red);
    EXPECT_EQ(map.getColors()[2 * 3 + 2], kGreen);
    EXPECT_EQ(map.getTexture(loaded)->filePath, folder + "/grow.png");
    EXPECT_TRUE(map.getSmoothColors());
}

TEST_F(HeightmapGL, ResizeEdgeCases) {
    Heightmap map(glm::ivec2(3, 3), std::vector<float>(16, 1.0f), window);
    // Negative offset: the old grid lands further from the origin.
    map.resize(glm::ivec4(-1, 0, 3, 3));
    EXPECT_EQ(map.getHeights()[0], 0.0f);
    EXPECT_EQ(map.getHeights()[1 * 4 + 0], 1.0f);
    // An offset far outside keeps nothing.
    map.resize(glm::ivec4(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 2, 2));
    EXPECT_EQ(map.getHeights(), std::vector<float>(9, 0.0f));
    // Negative sizes are refused and leave the map as it is.
    EXPECT_THROW(map.resize(glm::ivec2(-1, 2)), std::invalid_argument);
    EXPECT_THROW(map.resize(glm::ivec4(0, 0, 2, -5)), std::invalid_argument);
    EXPECT_EQ(map.getNbCells(), glm::ivec2(2, 2));
    // No cells: one vertex, every float lookup outside, nothing drawn.
    map.resize(glm::ivec2(0, 0));
    EXPECT_EQ(map.getNbVertices(), glm::ivec2(1, 1));
    EXPECT_TRUE(map.isOutsideBounds(glm::vec2(0.0f, 0.0f)));
    EXPECT_TRUE(map.getVertexIndices().empty());
    lookDownAt(0.0f, 0.0f, 10.0f);
    renderFrame(map);
    EXPECT_THAT(at(0.0f, 0.0f), NearColor(RGBA{0, 0, 0, 0}, 0));
}

TEST_F(HeightmapGL, ResizeWithoutGLContextLeavesTheMapUnchanged) {
    // The resize throws before changing anything: size, heights and normals still match the 2 x 2
    // map.
    Heightmap map(glm::ivec2(2, 2), window);
    SDL_GLContext saved = engineState.glContext;
    engineState.glContext = nullptr;
    EXPECT_THROW(map.resize(glm::ivec2(5, 5)), std::runtime_error);
    engineState.glContext = saved;
    EXPECT_EQ(map.getNbCells(), glm::ivec2(2, 2));
    EXPECT_EQ(map.getHeights().size(), 9u);
    EXPECT_EQ(map.getVertexNormals().size(), 9u);
}

TEST_F(HeightmapGL, ResizeAfterTheWindowIsGoneStillRebuilds) {
    // A window of its own that goes away while the map lives on.
    auto other = std::make_shared<Window>(glm::ivec4(0, 0, 32, 32), SDL_WINDOW_HIDDEN);
    // The map takes a window it does not own; after the last shared_ptr goes, getWindow returns
    // null.
    Heightmap map(glm::ivec2(2, 2), other);
    other.reset(); // closes its SDL window too
    EXPECT_EQ(map.getWindow(), nullptr);
    window->useOwnSurface();
    // The rebuild still happens: 4 x 3 cells give 12 cell normals and a clean mesh flag.
    map.resize(glm::ivec2(4, 3));
    EXPECT_EQ(map.getCellNormals().size(), 12u);
    EXPECT_FALSE(map.isMeshDirty());
}

// ---------------------------------------------------------------------------
// Textures

TEST_F(HeightmapGL, LoadTextureOncePerPathWithRepeatAndMipmaps) {
    Heightmap map(glm::ivec2(2, 2), window);
    const std::string path = writePNG("tile.png", 4, 4, std::vector<uint32_t>(16, 0x808080ffu));
    EXPECT_EQ(map.getTexture(0), nullptr);
    // Texture indices count up from 0 in load order, and loading the same string again returns the
    // existing index.
    EXPECT_EQ(map.loadTexture(path), 0);
    EXPECT_EQ(map.loadTexture(path), 0);
    EXPECT_EQ(map.getTextureCount(), 1);
    // Another string naming the same file loads it again.
    EXPECT_EQ(map.loadTexture(folder + "/./tile.png"), 1);
    EXPECT_EQ(map.getTexture(-1), nullptr);
    EXPECT_EQ(map.getTexture(2), nullptr);
    EXPECT_FALSE(map.isMeshDirty());
    EXPECT_FALSE(map.areIndexBuffersDirty());

    // The loaded texture repeats in both directions and uses trilinear filtering; a width of 1 at
    // mip level 2 shows the full mipmap chain was built.
    glBindTexture(GL_TEXTURE_2D, map.getTexture(0)->id);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1); // 4 -> 2 -> 1
    glBindTexture(GL_TEXTURE_2D, 0);

    // A missing file throws std::runtime_error and adds no texture.
    EXPECT_THROW(map.loadTexture(folder + "/missing.png"), std::runtime_error);
    EXPECT_EQ(map.getTextureCount(), 2);
}

// ---------------------------------------------------------------------------
// What render draws

TEST_F(HeightmapGL, FlatColouredCellsShowTheirLowerLeftVertexColour) {
    // Cells take the flat colour of their lower-left vertex, so vertex (1, 2) colours cell (1, 2)
    // and vertex (3, 0) colours cell (3, 0). Blue's alpha of 90 must come back unchanged.
    Heightmap map(glm::ivec2(4, 4), window);
    const Color red(uint8_t(200), uint8_t(30), uint8_t(40), uint8_t(255));
    const Color blue(uint8_t(20), uint8_t(40), uint8_t(220), uint8_t(90));
    map.setColor(glm::ivec2(1, 2), red);
    map.setColor(glm::ivec2(3, 0), blue);
    lookDownAt(2.0f, 2.0f, 10.0f);
    renderFrame(map);
    EXPECT_THAT(at(1.5f, 2.5f), NearColor(RGBA{200, 30, 40, 255}, 1));
    EXPECT_THAT(at(3.5f, 0.5f), NearColor(RGBA{20, 40, 220, 90}, 1)); // alpha included
    EXPECT_THAT(at(0.5f, 0.5f), NearColor(RGBA{64, 135, 45, 255}, 1));
    // The cell left of vertex (1, 2) keeps the default colour: flat colours.
    EXPECT_THAT(at(0.9f, 2.5f), NearColor(RGBA{64, 135, 45, 255}, 1));
}

TEST_F(HeightmapGL, BothUploadPathsDrawTheSamePicture) {
    // Heights 0.3 * x * y and a colour ramp on row y = 1 give a picture in which any upload
    // mismatch would show.
    Heightmap map(glm::ivec2(4, 4), heightsOf(glm::ivec2(4, 4), [](int x, int y) { return 0.3f * float(x * y); }),
                  window);
    for (int x = 0; x <= 4; ++x)
        map.setColor(glm::ivec2(x, 1), Color(uint8_t(40 * x), uint8_t(200), uint8_t(10), uint8_t(255)));
    lookDownAt(2.0f, 2.0f, 12.0f);
    renderFrame(map);
    const std::vector<unsigned char> mapped = pixels;
    // This static switch affects every Heightmap, so it is set back to true before the comparison
    // that might fail.
    Heightmap::uploadByMapping = false;
    map.setHeights(map.getHeights()); // same size: the storage is reused
    renderFrame(map);
    EXPECT_EQ(pixels, mapped);
    // Growing and shrinking back forces new storage, so the colours are rewritten in full to match
    // the first picture.
    map.resize(glm::ivec2(5, 4)); // new storage, filled by glBufferSubData
    map.resize(glm::ivec2(4, 4));
    map.setColors(std::vector<Color>(25, kGreen));
    for (int x = 0; x <= 4; ++x)
        map.setColor(glm::ivec2(x, 1), Color(uint8_t(40 * x), uint8_t(200), uint8_t(10), uint8_t(255)));
    renderFrame(map);
    Heightmap::uploadByMapping = true;
    EXPECT_EQ(pixels, mapped);
    // Some zero bytes prove the frame is not entirely map, so equal pictures are not trivially
    // equal.
    EXPECT_GT(std::count(mapped.begin(), mapped.end(), 0), 0); // background around the map
}

TEST_F(HeightmapGL, SmoothColorsBlendAcrossTheCell) {
    // 2 x 1 cells, 3 x 2 vertices, all black except the middle column x = 1 at 200.
    Heightmap map(glm::ivec2(2, 1), window);
    map.setColors(std::vector<Color>(6, Color(uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(255))));
    map.setColor(glm::ivec2(1, 0), Color(uint8_t(200), uint8_t(200), uint8_t(200), uint8_t(255)));
    map.setColor(glm::ivec2(1, 1), Color(uint8_t(200), uint8_t(200), uint8_t(200), uint8_t(255)));
    map.setSmoothColors(true);
    lookDownAt(1.0f, 0.5f, 6.0f);
    renderFrame(map);
    // With blending, the red channel rises linearly from 0 at x = 0 to 200 at x = 1: x = 0.25
    // expects 200 * 0.25 = 50, and x = 1.75 mirrors it.
    const RGBA left = at(0.25f, 0.5f), middle = at(1.0f, 0.5f), right = at(1.75f, 0.5f);
    EXPECT_NEAR(left.r, 50, 12);
    EXPECT_NEAR(middle.r, 200, 4);
    EXPECT_NEAR(right.r, 50, 12);
}

TEST_F(HeightmapGL, TexturesTileOncePerCell) {
    // Every cell uses texture 0 except cell (3, 3), which is set back to -1.
    Heightmap map(glm::ivec2(4, 4), std::vector<float>(25, 0.0f), std::vector<int>(16, 0), window);
    map.setTextureID(glm::ivec2(3, 3), -1);
    // Top image row is texture row 0 (t = 0): red, blue / green, white.
    const int id =
        map.loadTexture(writePNG("quad.png", 2, 2, {0xff0000ffu, 0x0000ffffu, 0x00ff00ffu, 0xffffffffu}));
    ASSERT_EQ(id, 0);
    lookDownAt(2.0f, 2.0f, 10.0f);
    renderFrame(map);
    for (glm::ivec2 cell : {glm::ivec2(0, 0), glm::ivec2(2, 1)}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell.x << ", " << cell.y);
        const float x = float(cell.x), y = float(cell.y);
        // The lower half of each cell shows the image's top row, so t = 0 runs along the cell's
        // low y edge. The tolerance of 24 absorbs filtering near texel borders.
        EXPECT_THAT(at(x + 0.25f, y + 0.25f), NearColor(RGBA{255, 0, 0, 255}, 24));
        EXPECT_THAT(at(x + 0.75f, y + 0.25f), NearColor(RGBA{0, 0, 255, 255}, 24));
        EXPECT_THAT(at(x + 0.25f, y + 0.75f), NearColor(RGBA{0, 255, 0, 255}, 24));
        EXPECT_THAT(at(x + 0.75f, y + 0.75f), NearColor(RGBA{255, 255, 255, 255}, 24));
    }
    EXPECT_THAT(at(3.5f, 3.5f), NearColor(RGBA{64, 135, 45, 255}, 1)); // id -1: vertex colour
}

TEST_F(HeightmapGL, IdsWithoutTextureDrawWithTextureZero) {
    // Only texture 0 is loaded, so cell 1 asks for a texture that does not exist.
    Heightmap map(glm::ivec2(2, 1), std::vector<float>(6, 0.0f), std::vector<int>{0, 1}, window);
    map.loadTexture(writePNG("yellow.png", 1, 1, {0xffff00ffu}));
    lookDownAt(1.0f, 0.5f, 6.0f);
    renderFrame(map);
    EXPECT_THAT(at(0.5f, 0.5f), NearColor(RGBA{255, 255, 0, 255}, 1));
    EXPECT_THAT(at(1.5f, 0.5f), NearColor(RGBA{0, 0, 0, 255}, 1)); // GL's texture 0 reads black
}

TEST_F(HeightmapGL, SlopesAreShadedUnlessNoNormal) {
    // A ridge along y: heights 0, 1, 2, 1, 0, 0, 0 along x. The sun stands
    // high towards +x+y: level ground shows its colour as it is, the side
    // facing the sun (falling towards +x) is a little darker, the side facing
    // away (rising) much darker, down to the ambient part.
    const glm::ivec2 cells(6, 2);
    Heightmap map(
        cells, heightsOf(cells, [](int x, int) { return x <= 2 ? float(x) : float(std::max(4 - x, 0)); }), window);
    // 6 x 2 cells have 7 x 3 = 21 vertices; flat normals keep each cell's slope uniform.
    map.setColors(std::vector<Color>(21, Color(uint8_t(150), uint8_t(150), uint8_t(150), uint8_t(255))));
    map.setSmoothNormals(false);
    lookDownAt(3.0f, 1.0f, 14.0f);
    renderFrame(map);
    // The third coordinate is the surface height at each sample: x = 0.5 on the 0-to-1 rise, x =
    // 3.5 halfway down from 1 to 0, and x = 5.5 on level ground.
    const RGBA rising = at(0.5f, 1.0f, 0.5f), facingSun = at(3.5f, 1.0f, 0.5f), level = at(5.5f, 1.0f, 0.0f);
    EXPECT_THAT(level, NearColor(RGBA{150, 150, 150, 255}, 1));
    EXPECT_THAT(facingSun, NearColor(RGBA{141, 141, 141, 255}, 3));
    EXPECT_THAT(rising, NearColor(RGBA{97, 97, 97, 255}, 3));
    // 150 * 3 / 10 = 45 in integer arithmetic; the rising side must stay above it.
    EXPECT_GT(rising.r, 150 * 3 / 10); // the ambient part remains

    // With normals ignored in the shader, both slopes show the unshaded 150.
    map.noNormalInShader = true;
    renderFrame(map);
    EXPECT_THAT(at(0.5f, 1.0f, 0.5f), NearColor(RGBA{150, 150, 150, 255}, 1));
    EXPECT_THAT(at(3.5f, 1.0f, 0.5f), NearColor(RGBA{150, 150, 150, 255}, 1));
}

TEST_F(HeightmapGL, OriginOffsetMovesTheDrawingOnly) {
    Heightmap map(glm::ivec2(2, 2), window);
    // The offset moves only the drawn mesh: vertex (1, 1) is drawn at (11, 1), while lookups still
    // use map coordinates, where (11, 1) is outside.
    map.setOriginOffset(glm::vec3(10.0f, 0.0f, 0.0f));
    lookDownAt(11.0f, 1.0f, 8.0f);
    renderFrame(map);
    EXPECT_THAT(at(11.0f, 1.0f), NearColor(RGBA{64, 135, 45, 255}, 1));
    EXPECT_TRUE(map.isOutsideBounds(glm::vec2(11.0f, 1.0f)));
}

TEST_F(HeightmapGL, WireframeDrawsOnlyTheEdges) {
    Heightmap map(glm::ivec2(2, 2), window);
    // In wireframe, the cell interior at (0.3, 0.3) stays the exact background.
    map.wireframe = true;
    lookDownAt(1.0f, 1.0f, 5.0f);
    renderFrame(map);
    EXPECT_THAT(at(0.3f, 0.3f), NearColor(RGBA{0, 0, 0, 0}, 0));
    // The diagonal of a cell is drawn: look along it for a lit pixel.
    int lit = 0;
    // The samples run along x + y = 2 inside cell (1, 0), so this expects the cell's split from
    // (1, 1) to (2, 0). The step of 0.05 gives about 16 samples, and one lit one is enough.
    for (float t = 0.1f; t < 0.9f; t += 0.05f)
        lit += at(1.0f + t, 1.0f - t + 0.0f).a > 0;
    EXPECT_GT(lit, 0);
    // After a wireframe render, the polygon mode must be back to fill.
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(HeightmapGL, RenderLeavesNothingBound) {
    // Ids -1 and 0 make render draw both an untextured cell and a textured one before the bindings
    // are checked.
    Heightmap map(glm::ivec2(2, 1), std::vector<float>(6, 0.0f), std::vector<int>{-1, 0}, window);
    map.loadTexture(writePNG("bound.png", 1, 1, {0x123456ffu}));
    lookDownAt(1.0f, 0.5f, 6.0f);
    renderFrame(map);
    GLint value = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
}

TEST_F(HeightmapGL, EditsShowAtTheNextUpdate) {
    Heightmap map(glm::ivec2(2, 2), window);
    lookDownAt(1.0f, 1.0f, 6.0f);
    // The edit is made without updateVisuals, so the uploaded mesh still holds the old colour.
    map.setColor(glm::ivec2(0, 0), Color(uint8_t(255), uint8_t(255), uint8_t(0), uint8_t(255)));
    // render alone draws the previous mesh
    glBindFramebuffer(GL_FRAMEBUFFER, camera().sceneFbo->id);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    map.render(&camera());
    unsigned char before[4];
    // This is the projection at() uses, applied to a single pixel read straight from the scene
    // frame buffer.
    const glm::vec4 clip = camera().viewProjectionMatrix * glm::vec4(0.5f, 0.5f, 0.0f, 1.0f);
    const int px = int((clip.x / clip.w * 0.5f + 0.5f) * kViewSize),
              py = int((clip.y / clip.w * 0.5f + 0.5f) * kViewSize);
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // 64 is the red channel of the default green, so the yellow edit is not shown yet.
    EXPECT_EQ(before[0], 64);
    // renderFrame runs updateVisuals before drawing, which uploads the edit.
    renderFrame(map); // updateVisuals first
    EXPECT_THAT(at(0.5f, 0.5f), NearColor(RGBA{255, 255, 0, 255}, 1));
}
