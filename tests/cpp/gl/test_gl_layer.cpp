// GL wrappers, shader programs, textures, texture arrays, frame buffers,
// screen rectangles and the camera's depth read-back, on a real context.
#include "support/GLTestContext.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"

#include "base/EngineGlobals.h"
#include "opengl/Buffers.h"
#include "opengl/Camera.h"
#include "opengl/GLContext.h"
#include "opengl/Program.h"
#include "opengl/ScreenRectangles.h"
#include "opengl/Texture.h"

#include <GL/glew.h>
#include <SDL_image.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The exact text errorOf reports when a GL wrapper is constructed while engineState.glContext is
// null.
const char* noContext =
    "Trying to access OpenGL functions without having a valid gl context. Please create a Window.";

// A temporary shader folder: ORVO_SOURCE_PATH points at it while the object
// lives, and is restored afterwards.
struct ShaderFolder : testsupport::TempFolder {
    // The variable's earlier value. An unset variable is kept as an empty string, so the
    // destructor sets it to empty rather than removing it.
    std::string previous;
    ShaderFolder() : TempFolder("orvo_shaders_") {
        previous = std::getenv("ORVO_SOURCE_PATH") ? std::getenv("ORVO_SOURCE_PATH") : "";
        fs::create_directories(root / "shaders");
        // The overwrite flag 1 replaces any value already set, so Program looks in this folder for
        // as long as the object lives.
        setenv("ORVO_SOURCE_PATH", root.c_str(), 1);
    }
    ~ShaderFolder() { setenv("ORVO_SOURCE_PATH", previous.c_str(), 1); }
    // Creates any subfolders a name such as "2D_shaders/plainColor.frag" needs, then writes the
    // text under root/shaders. The temporary stream is flushed and closed at the end of the
    // statement.
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((root / "shaders" / name).parent_path());
        std::ofstream(root / "shaders" / name) << text;
    }
};

// The source has no #version line of its own. versioned.frag below differs from ok.frag only by
// adding one, and that alone makes it fail to compile.
const char* goodVertex = "layout(location = 0) in vec2 p; out vec3 v; void main() { v = vec3(p, 0.0); "
                         "gl_Position = vec4(p, 0.0, 1.0); }";
const char* goodFragment = "out vec4 c; void main() { c = vec4(1.0); }";

// Starts at -1, so a query that writes nothing can be told apart from a binding of 0.
GLint boundInteger(GLenum what) {
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// What a buffer's store holds, and the usage hint it was made with.
std::vector<float> storeOf(const BufferObject& buffer, GLint* usage = nullptr) {
    // Reads the store through GL_COPY_READ_BUFFER, so the array and element bindings that the
    // tests check afterwards are never touched. Any bytes past a whole number of floats are not
    // read.
    std::vector<float> values(buffer.size() / sizeof(float));
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.id);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(buffer.size()), values.data());
    if (usage)
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_USAGE, usage);
    // Leaves the copy-read target free again.
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return values;
}
} // namespace

// Clears the engine's context handle so that each wrapper's constructor sees no context. The
// handle is put back at the end, because every later test draws on the same window.
TEST(GLObject, RefusesToExistWithoutContext) {
    gltest::window();
    SDL_GLContext saved = engineState.glContext;
    engineState.glContext = nullptr;
    EXPECT_EQ(errorOf([] { VertexArrayObject v; }), noContext);
    EXPECT_EQ(errorOf([] { Texture t; }), noContext);
    EXPECT_EQ(errorOf([] { Program p("2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag"); }), noContext);
    EXPECT_EQ(errorOf([] { FrameBufferObject f({4, 4}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE); }), noContext);
    engineState.glContext = saved;
}

// Each of the engine's three shader pairs builds a nonzero program. A program made from two files
// has no geometry shader.
TEST(Program, BuildsTheEngineShaders) {
    gltest::window();
    Program textured("2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag");
    Program depth("2D_shaders/2D.vert", "2D_shaders/depthToColor.frag");
    Program plain("2D_shaders/2D_noTexCoords.vert", "2D_shaders/plainColor.frag");
    EXPECT_NE(textured.id, 0u);
    EXPECT_NE(depth.id, 0u);
    EXPECT_NE(plain.id, 0u);
    EXPECT_EQ(plain.geometryShader, nullptr);
    EXPECT_EQ(shaderVersionHeader, "#version 330\n");
}

// The folder shadows the engine's own plainColor.frag with text that is not GLSL, so the engine's
// file name itself must appear in the compile error. Each message is checked for its prefix.
TEST(Program, CompileAndLinkErrorsNameTheFiles) {
    gltest::window();
    ShaderFolder folder;
    folder.write("ok.vert", goodVertex);
    folder.write("ok.frag", goodFragment);
    folder.write("2D_shaders/plainColor.frag", "this is not glsl");
    folder.write("versioned.frag", std::string("#version 330\n") + goodFragment);
    folder.write("mismatch.frag", "in vec4 v; out vec4 c; void main() { c = v; }");
    folder.write("bad.geom", "nonsense");

    const std::string compile = errorOf([] { Program p("ok.vert", "2D_shaders/plainColor.frag"); });
    // rfind(prefix, 0) returns 0 only when the string starts with prefix. It is the starts-with
    // test used throughout this file.
    EXPECT_EQ(compile.rfind("2D_shaders/plainColor.frag: Error in shader compilation: ", 0), 0u) << compile;
    // The compiler's log follows the prefix, so the whole message must be longer than the prefix.
    EXPECT_GT(compile.size(), std::string("2D_shaders/plainColor.frag: Error in shader compilation: ").size());

    const std::string versioned = errorOf([] { Program p("ok.vert", "versioned.frag"); });
    EXPECT_EQ(versioned.rfind("versioned.frag: Error in shader compilation: ", 0), 0u) << versioned;

    // Both stages compile, but the fragment shader reads v as a vec4 while the vertex shader
    // writes a vec3. Linking fails, and the message names both files in parentheses.
    const std::string link = errorOf([] { Program p("ok.vert", "mismatch.frag"); });
    EXPECT_EQ(link.rfind("(ok.vert,mismatch.frag): Error in shader linking: ", 0), 0u) << link;

    const std::string geometry = errorOf([] { Program p("ok.vert", "ok.frag", "bad.geom"); });
    EXPECT_EQ(geometry.rfind("bad.geom: Error in shader compilation: ", 0), 0u) << geometry;

    // Only the file name is checked here. The full wording is checked in
    // MissingShadersNameTheSourceFolderAndAnEmptyOneIsUnset.
    const std::string missing = errorOf([] { Program p("ok.vert", "missing.frag"); });
    EXPECT_NE(missing.find("missing.frag"), std::string::npos) << missing;

    Program ok("ok.vert", "ok.frag");
    EXPECT_NE(ok.id, 0u);
}

TEST(Program, MissingSourceFolderVariableIsAClearError) {
    gltest::window();
    // The variable is removed for one construction only. It is set back before the expectation, so
    // a failed check still leaves it in place for later tests.
    const std::string previous = std::getenv("ORVO_SOURCE_PATH");
    unsetenv("ORVO_SOURCE_PATH");
    const std::string error = errorOf([] { Program p("2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag"); });
    setenv("ORVO_SOURCE_PATH", previous.c_str(), 1);
    EXPECT_NE(error.find("ORVO_SOURCE_PATH"), std::string::npos) << error;
}

namespace {
// Writes a 3 x 2 image filled with red in the given pixel format. Indexed formats get a two-colour
// palette first, so SDL_MapRGBA can find red in it. The process id in the name keeps concurrent
// test runs from sharing a file.
fs::path writeImage(const std::string& name, Uint32 format, bool png) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, SDL_BITSPERPIXEL(format), format);
    if (SDL_ISPIXELFORMAT_INDEXED(format)) {
        SDL_Color colors[2] = {{255, 0, 0, 255}, {0, 0, 255, 255}};
        SDL_SetPaletteColors(s->format->palette, colors, 0, 2);
    }
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    const fs::path path =
        fs::temp_directory_path() / (name + std::to_string(::getpid()) + (png ? ".png" : ".bmp"));
    if (png)
        IMG_SavePNG(s, path.c_str());
    else
        SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}
} // namespace

TEST(Texture, LoadsTrueColourImagesAndRefusesOthers) {
    gltest::window();
    const fs::path rgba = writeImage("rgba", SDL_PIXELFORMAT_ABGR8888, true);
    const fs::path rgb = writeImage("rgb", SDL_PIXELFORMAT_RGB24, true);
    const fs::path indexed = writeImage("indexed", SDL_PIXELFORMAT_INDEX8, false);
    const fs::path bgr = writeImage("bgr", SDL_PIXELFORMAT_BGR24, false);

    Texture a(rgba.string());
    EXPECT_EQ(a.width, 3u);
    EXPECT_EQ(a.height, 2u);
    EXPECT_EQ(a.filePath, rgba.string());
    Texture b(rgb.string());
    EXPECT_EQ(b.width, 3u);
    // Loading a texture leaves no 2D texture bound.
    EXPECT_EQ(boundInteger(GL_TEXTURE_BINDING_2D), 0);

    const std::string takes = " pixels, and a texture takes 24- or 32-bit RGB or RGBA pixels with red first";
    EXPECT_EQ(errorOf([&] { Texture t(indexed.string()); }),
              "Error in Texture::loadFromFile: format is not true color: the image file '" + indexed.string() +
                  "' holds SDL_PIXELFORMAT_INDEX8 (8 bits a pixel, indexed)" + takes);
    EXPECT_EQ(errorOf([&] { Texture t(bgr.string()); }),
              "Error in Texture::loadFromFile: format not handled: the image file '" + bgr.string() +
                  "' holds SDL_PIXELFORMAT_BGR24 (24 bits a pixel, red mask 0x00FF0000)" + takes);
    // errorOf yields "<no error>" when nothing is thrown, so any message at all passes here.
    EXPECT_NE(errorOf([] { Texture t("/nonexistent/image.png"); }), "<no error>");
    for (const auto& p : {rgba, rgb, indexed, bgr})
        fs::remove(p);
}

TEST(TextureArray, SizesLevelsAndConvertedLayers) {
    gltest::window();
    // Two layers of different pixel formats and sizes. The array takes the widest width (64) and
    // the tallest height (30), while sizes keeps each layer's own size.
    auto a = std::shared_ptr<SDL_Surface>(SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888),
                                          SDL_FreeSurface);
    auto b = std::shared_ptr<SDL_Surface>(SDL_CreateRGBSurfaceWithFormat(0, 64, 10, 32, SDL_PIXELFORMAT_ABGR8888),
                                          SDL_FreeSurface);
    // Each fill maps the RGBA values through its own surface's format. Both layers must read back
    // as the given RGBA bytes, whatever layout they were stored in.
    SDL_FillRect(a.get(), nullptr, SDL_MapRGBA(a->format, 10, 20, 30, 40));
    SDL_FillRect(b.get(), nullptr, SDL_MapRGBA(b->format, 50, 60, 70, 80));
    TextureArray array({a, b});
    EXPECT_EQ(array.layerCount, 2);
    EXPECT_EQ(array.maxWidth, 64);
    EXPECT_EQ(array.maxHeight, 30);
    ASSERT_EQ(array.sizes.size(), 2u);
    EXPECT_EQ(array.sizes[0], glm::ivec2(40, 30));
    EXPECT_EQ(array.sizes[1], glm::ivec2(64, 10));

    glBindTexture(GL_TEXTURE_2D_ARRAY, array.id);
    // One level, minified by nearest texels: complete without mipmaps.
    GLint levels = 0, minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(minFilter, GL_NEAREST);
    // 64 x 30 texels a layer, times 2 layers, times 4 bytes each, gives 15360 bytes. Every layer
    // fills the full common size.
    std::vector<unsigned char> pixels(64 * 30 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // Layer 0 (converted from ARGB) top-left pixel, layer 1 top-left pixel.
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 4),
              (std::vector<unsigned char>{10, 20, 30, 40}));
    // Layer 1 starts after a full 64 x 30 layer (7680 bytes), not after b's own 64 x 10 pixels.
    const size_t layer1 = 64 * 30 * 4;
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin() + layer1, pixels.begin() + layer1 + 4),
              (std::vector<unsigned char>{50, 60, 70, 80}));

    // An empty list of layers is refused.
    EXPECT_THROW(TextureArray({}), std::invalid_argument);
}

TEST(FrameBufferObject, CompleteAndUnbound) {
    gltest::window();
    FrameBufferObject fbo({16, 8}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(fbo.size, glm::ivec2(16, 8));
    // The attached textures report width and height 0. The frame buffer's size is held in fbo.size
    // instead.
    EXPECT_EQ(fbo.colorTexture->width, 0u);
    EXPECT_EQ(fbo.depthTexture->height, 0u);
    EXPECT_NE(fbo.colorTexture->id, fbo.depthTexture->id);
    EXPECT_EQ(boundInteger(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(boundInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_STREQ(FrameBufferObject::statusName(36054), "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
    EXPECT_STREQ(FrameBufferObject::statusName(36264), "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS");
    // A code with no known name gives an empty string.
    EXPECT_STREQ(FrameBufferObject::statusName(1), "");
}

TEST(Buffers, KindAndUsageAreFixedWhenMadeAndEveryFillLeavesTheTargetFree) {
    gltest::window();
    // Each case gives a buffer, the binding that must read 0 after every call, and the usage hint
    // the store must report. SCOPED_TRACE tags any failure with that hint.
    struct Case {
        std::unique_ptr<BufferObject> buffer;
        GLenum binding;
        GLint hint;
    };
    Case cases[] = {
        {std::make_unique<VertexBufferObject>(BufferUsage::Static), GL_ARRAY_BUFFER_BINDING, GL_STATIC_DRAW},
        {std::make_unique<VertexBufferObject>(BufferUsage::Dynamic), GL_ARRAY_BUFFER_BINDING, GL_DYNAMIC_DRAW},
        {std::make_unique<VertexBufferObject>(BufferUsage::Stream), GL_ARRAY_BUFFER_BINDING, GL_STREAM_DRAW},
        {std::make_unique<IndexBufferObject>(BufferUsage::Static), GL_ELEMENT_ARRAY_BUFFER_BINDING,
         GL_STATIC_DRAW},
    };
    for (Case& c : cases) {
        BufferObject& buffer = *c.buffer;
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(buffer.size(), 0u);
        // Before the first upload the buffer has no store, so there is nothing to map.
        EXPECT_EQ(buffer.mapForWriting(), nullptr); // no store yet
        const float first[4] = {1, 2, 3, 4};
        buffer.upload(first, sizeof(first));
        GLint usage = 0;
        EXPECT_EQ(storeOf(buffer, &usage), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(usage, c.hint);
        EXPECT_EQ(boundInteger(c.binding), 0);

        // The same size again is written over; allocate keeps a store of its
        // size; a part is written at its offset.
        const float second[4] = {5, 6, 7, 8};
        buffer.upload(second, sizeof(second));
        // Same-size calls keep the store: {5, 6, 7, 8} survives allocate. The write at byte 8 then
        // replaces floats 2 and 3, which gives {5, 6, 9, 10}.
        buffer.allocate(sizeof(second));
        const float part[2] = {9, 10};
        buffer.write(2 * sizeof(float), part, sizeof(part));
        EXPECT_EQ(storeOf(buffer), (std::vector<float>{5, 6, 9, 10}));

        // Another size makes a new store; a mapped write fills all of it.
        buffer.allocate(6 * sizeof(float));
        EXPECT_EQ(buffer.size(), 6 * sizeof(float));
        // The mapping covers all six floats. unmap returns true when the store's contents were not
        // lost while mapped.
        auto* mapped = static_cast<float*>(buffer.mapForWriting());
        ASSERT_NE(mapped, nullptr);
        for (int i = 0; i < 6; ++i)
            mapped[i] = float(10 * i);
        EXPECT_TRUE(buffer.unmap());
        EXPECT_EQ(storeOf(buffer), (std::vector<float>{0, 10, 20, 30, 40, 50}));
        EXPECT_EQ(boundInteger(c.binding), 0);
    }
}

// Each attribute is given as {location, components, byte offset}. Location 0 takes 2 floats at
// offset 0, and location 3 takes 3 floats at byte 16, inside the 40 bytes uploaded.
TEST(Buffers, VertexArraysReadTheirAttributesFromTheGivenBuffer) {
    gltest::window();
    VertexBufferObject vertices(BufferUsage::Static);
    IndexBufferObject indices(BufferUsage::Static);
    const float data[10] = {};
    vertices.upload(data, sizeof(data));
    VertexArrayObject vao;
    vao.setFloatAttributes(vertices, {{0, 2, 0}, {3, 3, 16}});
    // Setting the attributes leaves neither the vertex array nor the array buffer bound.
    EXPECT_EQ(boundInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(boundInteger(GL_ARRAY_BUFFER_BINDING), 0);

    vao.bind();
    for (const auto& [location, components, offset] : {std::tuple{0u, 2, 0u}, std::tuple{3u, 3, 16u}}) {
        GLint buffer = 0, size = 0, enabled = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // The pointer query returns the attribute's byte offset into the buffer, cast to a
        // pointer.
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(static_cast<GLuint>(buffer), vertices.id);
        EXPECT_EQ(size, components);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), offset);
    }
    // Location 1, which lies between the two given locations, stays disabled.
    GLint unused = -1;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &unused);
    EXPECT_EQ(unused, GL_FALSE);
    // An index buffer bound for the draws belongs to the bound array.
    indices.bind();
    EXPECT_EQ(static_cast<GLuint>(boundInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING)), indices.id);
    // The index buffer is unbound while the array is still bound, so the array's element binding
    // is cleared and the query reads 0.
    IndexBufferObject::unbind();
    EXPECT_EQ(boundInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    VertexArrayObject::unbind();
}

TEST(ScreenRectangles, DrawsTextureUprightAndBlendsColours) {
    gltest::window();
    const glm::ivec2 size(64, 64);
    FrameBufferObject target(size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    // Binding a frame buffer does not change the viewport, so it is set to the target's 64 x 64.
    glViewport(0, 0, size.x, size.y);

    // A 2 x 2 texture whose row 0 is red and row 1 is green.
    auto texture = std::make_shared<Texture>();
    // The first 8 bytes are row 0 (two red texels) and the next 8 are row 1 (two green texels).
    // Each row is 8 bytes, a multiple of the default unpack alignment of 4.
    const unsigned char texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, target.id);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TexturedRectangle quad(texture, {-1.0f, -1.0f, 2.0f, 2.0f});
    quad.draw();
    // Near y = 5 the pixel must be red and near y = 58 green, so the row uploaded first ends up at
    // the smaller y.
    const auto bottom = gltest::readPixel(32, 5);
    const auto top = gltest::readPixel(32, 58);
    EXPECT_EQ(bottom.r, 255);
    EXPECT_EQ(bottom.g, 0);
    EXPECT_EQ(top.g, 255);
    EXPECT_EQ(top.r, 0);

    // Half-transparent blue over the top-left 32 x 32 pixels (y down).
    ColoredRectangles boxes({0.0f, 0.0f, 1.0f, 0.5f}, {{0, 0, 32, 32}}, size, true);
    boxes.draw();
    const auto blended = gltest::readPixel(10, 50);
    const auto untouched = gltest::readPixel(50, 50);
    EXPECT_NEAR(blended.b, 128, 2);
    EXPECT_NEAR(blended.g, 128, 2);
    EXPECT_EQ(untouched.g, 255);
    EXPECT_EQ(untouched.b, 0);
    // After drawing, blending is off again and no program or vertex array is left bound.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(boundInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(boundInteger(GL_VERTEX_ARRAY_BINDING), 0);

    // An empty list makes no rectangles, and drawing it must still succeed.
    ColoredRectangles none({1, 1, 1, 1}, {}, size, false);
    EXPECT_EQ(none.nbRectangles, 0);
    none.draw();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST(Camera, ViewportSizingKeepsOrReplacesFrameBuffers) {
    gltest::window();
    Camera camera;
    camera.setViewportSize({100, 50});
    // 100 / 50 gives an aspect ratio of 2.
    EXPECT_FLOAT_EQ(camera.aspectRatio, 2.0f);
    EXPECT_EQ(camera.getViewportSize(), glm::ivec2(100, 50));
    auto scene = camera.sceneFbo;
    auto quad = camera.depthQuad;
    // Setting the same size again keeps the same frame buffer and depth quad objects.
    camera.setViewportSize({100, 50});
    EXPECT_EQ(camera.sceneFbo, scene);
    EXPECT_EQ(camera.depthQuad, quad);
    // A copy shares the original's buffers until its own size changes. Only then does it get new
    // ones, and the original keeps its own.
    Camera copy(camera);
    EXPECT_EQ(copy.sceneFbo, scene);
    copy.setViewportSize({60, 50});
    EXPECT_NE(copy.sceneFbo, scene);
    EXPECT_NE(copy.depthQuad, quad);
    EXPECT_EQ(camera.sceneFbo, scene);
    // A zero side is refused.
    EXPECT_THROW(camera.setViewportSize({0, 10}), std::invalid_argument);
}

TEST(Camera, ScreenToWorldPosReadsTheSceneDepth) {
    gltest::window();
    Camera camera;
    camera.targetPosition = glm::vec3(0, 0, 10);
    camera.targetDirection = glm::normalize(glm::vec3(1, 0, -1));
    camera.setViewportSize({200, 100});

    // The expected point unprojects the pixel through the camera's view-projection matrix. The row
    // is flipped as 100 - y, because the pixel's y counts down while window coordinates count up.
    auto expected = [&](glm::ivec2 pixel, float depth) {
        const glm::vec3 p = glm::unProject(glm::vec3(float(pixel.x), float(100 - pixel.y), depth), glm::mat4(1.0f),
                                           camera.viewProjectionMatrix, glm::vec4(0, 0, 200, 100));
        return glm::vec2(p);
    };

    // A cleared scene: depth 1, the far plane.
    glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
    // The default clear depth of 1.0 puts every pixel on the far plane.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (glm::ivec2 pixel : {glm::ivec2(100, 50), glm::ivec2(10, 90), glm::ivec2(150, 20)}) {
        const glm::vec2 got = camera.screenToWorldPos(pixel);
        const glm::vec2 want = expected(pixel, 1.0f);
        // The tolerance has a relative part as well as a fixed one, because points on the far
        // plane can lie far from the origin.
        EXPECT_NEAR(got.x, want.x, std::abs(want.x) * 1e-4f + 1e-3f);
        EXPECT_NEAR(got.y, want.y, std::abs(want.y) * 1e-4f + 1e-3f);
    }
    EXPECT_EQ(boundInteger(GL_FRAMEBUFFER_BINDING), 0);

    // A scene whose depth is 0.25 everywhere.
    glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
    // The clear depth is set back to 1.0 right after the clear, so later clears get the far plane
    // again.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const glm::vec2 got = camera.screenToWorldPos({100, 50});
    const glm::vec2 want = expected({100, 50}, 0.25f);
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);

    // The top row and pixels outside the window read a pixel of the buffer.
    const glm::vec2 topRow = camera.screenToWorldPos({100, 0});
    EXPECT_TRUE(std::isfinite(topRow.x));
    const glm::vec2 outside = camera.screenToWorldPos({-50, 500});
    EXPECT_TRUE(std::isfinite(outside.x));
    // So do the most extreme ints (the row is flipped in 64 bits).
    for (glm::ivec2 pixel : {glm::ivec2(0, std::numeric_limits<int>::min()),
                             glm::ivec2(std::numeric_limits<int>::max(), std::numeric_limits<int>::max())}) {
        const glm::vec2 far = camera.screenToWorldPos(pixel);
        EXPECT_FALSE(std::isnan(far.x));
    }
}

// Names made with a context of another number stand for a context that has
// ended (the last Context went and a new one made another): textures refuse
// to be drawn, cameras make new buffers.
TEST(ContextChange, StaleTexturesRefuseAndCamerasRebuild) {
    gltest::window();
    const fs::path rgba = writeImage("stale", SDL_PIXELFORMAT_ABGR8888, true);
    auto texture = std::make_shared<Texture>(rgba.string());
    TexturedRectangle quad(texture, glm::vec4(-1, -1, 2, 2));
    Camera camera;
    camera.setViewportSize({40, 30});
    auto scene = camera.sceneFbo;
    std::vector<std::shared_ptr<SDL_Surface>> layers{std::shared_ptr<SDL_Surface>(
        SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888), SDL_FreeSurface)};
    TextureArray array(layers);

    // As if this context had ended and the next window had made another.
    const unsigned ownNumber = engineState.glSerial;
    engineState.glSerial = ++engineState.glContextsMade;
    const std::string stale = errorOf([&] { quad.draw(); });
    const std::string staleArray = errorOf([&] { array.requireUsable(); });
    // The size is unchanged, yet unlike in ViewportSizingKeepsOrReplacesFrameBuffers the buffers
    // are replaced, because the old ones carry the ended number.
    camera.setViewportSize({40, 30});
    // This is evaluated before the number is restored, since nameIsLive is judged against the
    // present number.
    const bool rebuilt = camera.sceneFbo != scene && camera.sceneFbo->nameIsLive();
    engineState.glSerial = ownNumber;

    EXPECT_EQ(stale, "The texture '" + rgba.string() +
                         "' was made in an OpenGL context that has ended (the last Context went since): its "
                         "pixels are gone with that context, so it cannot be drawn here; load it again under the "
                         "present Context");
    EXPECT_NE(staleArray.find("texture array of 1 layers was loaded in an OpenGL context that has ended"),
              std::string::npos)
        << staleArray;
    EXPECT_TRUE(rebuilt);
    // Once the number is restored, the same quad draws again. Staleness is judged by the number
    // alone, not by the GL names.
    EXPECT_EQ(errorOf([&] { quad.draw(); }), "<no error>");
    fs::remove(rgba);
}

TEST(Program, CompileLogsCountTheFilesOwnLines) {
    gltest::window();
    ShaderFolder folder;
    folder.write("ok.vert", goodVertex);
    folder.write("line3.frag", "out vec4 c;\nvoid main() {\n    c = undefinedName;\n}\n");
    const std::string log = errorOf([] { Program p("ok.vert", "line3.frag"); });
    // Mesa's form, "string:line(column)": the third line of the file.
    EXPECT_NE(log.find("0:3("), std::string::npos) << log;
    EXPECT_EQ(log.find("0:4("), std::string::npos) << log;
}

TEST(Program, MissingShadersNameTheSourceFolderAndAnEmptyOneIsUnset) {
    gltest::window();
    ShaderFolder folder;
    folder.write("ok.vert", goodVertex);
    const std::string missing = errorOf([] { Program p("ok.vert", "missing.frag"); });
    // The message gives the full path that was tried, the system's error text and the variable's
    // value.
    EXPECT_EQ(missing, "Couldn't open " + (folder.root / "shaders" / "missing.frag").string() +
                           ": No such file or directory (ORVO_SOURCE_PATH is '" + folder.root.string() + "')");
    // An empty value is treated like an unset variable. The folder's destructor restores the
    // earlier value.
    setenv("ORVO_SOURCE_PATH", "", 1);
    const std::string empty = errorOf([] { Program p("ok.vert", "missing.frag"); });
    EXPECT_EQ(empty.rfind("ORVO_SOURCE_PATH is not set (or empty): ", 0), 0u) << empty;
}

namespace {
// An RGB PNG of 8-bit channels with a tRNS chunk (the colour `key` is
// transparent), its data in stored deflate blocks.
std::string keyedRgbPng(int w, int h, const std::vector<Uint8>& rgb, const Uint8 key[3]) {
    // PNG stores lengths, sizes and checksums as big-endian 32-bit numbers.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The bitwise CRC-32 that PNG chunks carry. 0u - (c & 1u) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is XORed in only for odd values.
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        // The length counts only the data bytes, while the CRC covers the type and the data but
        // not the length.
        return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data));
    };
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each scanline starts with a filter-type byte of 0, followed by that row's 3 * w bytes.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb.data()) + 3 * w * y, static_cast<size_t>(3 * w));
    }
    // The Adler-32 checksum of the uncompressed bytes, modulo 65521, which the zlib stream ends
    // with.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, so raw must stay under 65536 bytes. For the 2 x 1 image
    // raw is 7 bytes: 0, then 2 x 3 colour bytes.
    const auto n = static_cast<uint16_t>(raw.size());
    // The block's length and its ones' complement follow low byte first, then the raw bytes, then
    // the Adler-32 value high byte first (b in the upper half, a in the lower).
    std::string zlib = std::string("\x78\x01\x01", 3) + char(n & 0xFF) + char(n >> 8) + char(~n & 0xFF) +
                       char((~n >> 8) & 0xFF) + raw + be32((b << 16) | a);
    // Width and height come first, then the header's five remaining fixed bytes.
    std::string ihdr =
        be32(static_cast<uint32_t>(w)) + be32(static_cast<uint32_t>(h)) + std::string("\x08\x02\0\0\0", 5);
    // For an RGB image, tRNS gives each key sample as a 16-bit value. The high bytes are zero
    // because the channels have 8 bits.
    std::string trns = {'\0', char(key[0]), '\0', char(key[1]), '\0', char(key[2])};
    // The signature comes first. tRNS has to precede IDAT, and IEND has no data.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("tRNS", trns) + chunk("IDAT", zlib) +
           chunk("IEND", "");
}
} // namespace

TEST(Texture, AColourKeyStaysTransparent) {
    gltest::window();
    const Uint8 key[3] = {30, 60, 90};
    const fs::path path = fs::temp_directory_path() / ("keyed" + std::to_string(::getpid()) + ".png");
    // The first pixel equals the key and must become transparent. The second, (200, 100, 50),
    // stays opaque.
    std::ofstream(path, std::ios::binary) << keyedRgbPng(2, 1, {30, 60, 90, 200, 100, 50}, key);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    const bool keyed = SDL_HasColorKey(loaded) && loaded->format->BytesPerPixel == 3;
    SDL_FreeSurface(loaded);
    // The test stops unless the library hands the image over as RGB with a colour key, since that
    // is the path Texture must handle here.
    ASSERT_TRUE(keyed) << "the library gives the image as RGB with a colour key";

    Texture t(path.string());
    glBindTexture(GL_TEXTURE_2D, t.id);
    Uint8 texels[8] = {};
    // A pack alignment of 1 reads exactly the 8 bytes of the two texels. Alignment is set back to
    // 4, the GL default, right afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Byte 3 is the first texel's alpha. Byte 4 is the second texel's red and byte 7 its alpha.
    EXPECT_EQ(texels[3], 0) << "the keyed pixel is transparent";
    EXPECT_EQ(texels[4], 200);
    EXPECT_EQ(texels[7], 255);
    fs::remove(path);
}

TEST(TextureArray, LimitsOfTheContextAreCheckedAndNamed) {
    gltest::window();
    const int maxSide = Texture::maxSide();
    auto surface = [](int w, int h) {
        return std::shared_ptr<SDL_Surface>(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888),
                                            SDL_FreeSurface);
    };
    const std::string wide = errorOf([&] {
        // Layer 1 is one pixel wider than the context allows. The message names the layer's index,
        // its file and both sizes.
        TextureArray a({surface(2, 2), surface(maxSide + 1, 1)}, {"a.png", "b.png"});
    });
    EXPECT_EQ(wide, "Unable to make a texture array: its layer 1 ('b.png') is " + std::to_string(maxSide + 1) +
                        " x 1 pixels, more than the " + std::to_string(maxSide) +
                        " pixels a side of this OpenGL context (GL_MAX_TEXTURE_SIZE)");
    const int maxLayers = Texture::maxArrayLayers();
    // checkLayerCount allows exactly the limit and refuses one more, naming the files it was
    // given.
    const std::string layers = errorOf([&] { TextureArray::checkLayerCount(maxLayers + 1, {"x.png"}); });
    EXPECT_EQ(layers, "Unable to make a texture array of " + std::to_string(maxLayers + 1) +
                          " layers from 'x.png': more than the " + std::to_string(maxLayers) +
                          " layers of this OpenGL context (GL_MAX_ARRAY_TEXTURE_LAYERS)");
    EXPECT_NO_THROW(TextureArray::checkLayerCount(maxLayers, {}));
    // Layers of other shapes, each small, whose common size (the widest by
    // the tallest) no image may have: refused before the driver is asked
    // for gigabytes.
    const std::string memory = errorOf([&] {
        // Each layer is small, but the widest width by the tallest height gives maxSide x maxSide
        // for every layer. That is refused before any storage is requested.
        TextureArray a({surface(maxSide, 1), surface(1, maxSide), surface(1, 1)},
                       {"wide.png", "tall.png", "dot.png"});
    });
    EXPECT_EQ(memory, "Unable to make a texture array of 3 layers from 'wide.png', 'tall.png', 'dot.png': each "
                      "layer would be " +
                          std::to_string(maxSide) + " x " + std::to_string(maxSide) +
                          " pixels (the widest layer's width by the tallest layer's height), more than the "
                          "67108864 pixels an image may hold");
    // 8192 x 8192 x 5 gives 335544320 pixels, over the 268435456 cap. Four layers come to exactly
    // 268435456 and pass, so the cap itself is allowed.
    const std::string many = errorOf([&] { TextureArray::checkExtent(8192, 8192, 5, {"big.png"}); });
    EXPECT_EQ(many, "Unable to make a texture array of 5 layers of 8192 x 8192 pixels from 'big.png': more than "
                    "the 268435456 pixels a texture array may hold in all");
    EXPECT_NO_THROW(TextureArray::checkExtent(8192, 8192, 4, {}));
    // None of the refusals above reached the driver in a way that left a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    TextureArray fine({surface(4, 4)});
    EXPECT_EQ(fine.layerCount, 1);
}
