// Unit assets on a real GL context: the four path forms, sprite lists, the
// texture array's layers, texture coordinates, errors, and the animated
// asset's mirroring and durations.
#include "support/GLTestContext.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"

#include "../SdlLogCapture.h"
#include "opengl/Texture.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SLP.h"
#include "units/UnitAsset.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

// A temporary folder with the asset files the tests write.
class Folder : public testsupport::TempFolder {
public:
    // The prefix names the temporary folder; the test files are written inside it and go with it.
    Folder() : TempFolder("orvo_unit_assets_") {}
    // Returns the path of the written file, which the tests hand straight to UnitAsset or splice
    // after a ";".
    std::string text(const std::string& name, const std::string& content) const { return write(name, content); }
    // A 24-bit BMP whose pixel (x, y) is (x, y, 7).
    std::string image(const std::string& name, int w, int h) const {
        // RGB24 keeps each pixel as three bytes in R, G, B order. Red holds x, green holds y and
        // blue holds 7. The casts to Uint8 wrap above 255, but the images here are at most 80
        // pixels wide.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are reached through pitch, not w * 3, because SDL may pad each row.
                Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
                p[0] = static_cast<Uint8>(x);
                p[1] = static_cast<Uint8>(y);
                p[2] = 7;
            }
        // The image is loaded from this file on disk, so the returned path must name the same file
        // that path(name) built here.
        SDL_SaveBMP(s, path(name).c_str());
        SDL_FreeSurface(s);
        return path(name);
    }
    // The Python helper builds the SLP bytes for the named fixture. Casting Python bytes to
    // std::string keeps any embedded zero bytes before write puts them on disk.
    std::string slp(const std::string& name, const std::string& fixture) const {
        const std::string bytes =
            py::module_::import("slp_fixtures").attr("slp_bytes")(fixture).cast<std::string>();
        return write(name, bytes);
    }
};

// Level 0 of every layer of a texture array, RGBA bytes.
std::vector<Uint8> readLayers(const TextureArray& array) {
    // glGetTexImage returns every layer at the array's full size, so the buffer is layerCount
    // blocks of maxWidth by maxHeight RGBA texels. Smaller layers sit inside padding. The size_t
    // cast comes first so the product is not computed in int.
    std::vector<Uint8> out(static_cast<size_t>(array.maxWidth) * array.maxHeight * array.layerCount * 4);
    // Binding 0 afterwards leaves no 2D array texture bound for the next test code.
    glBindTexture(GL_TEXTURE_2D_ARRAY, array.id);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return out;
}

Uint32 texel(const TextureArray& array, const std::vector<Uint8>& layers, int layer, int x, int y) {
    Uint32 v;
    // The layout is layer-major, then row, then column, four bytes each. For a 64 by 48 array,
    // (layer 0, x 5, y 9) starts at byte (9 * 64 + 5) * 4 = 2324. The memcpy reads native order,
    // so on a little-endian machine red is the low byte: 0xFF070905 means R 5, G 9, B 7, A 255.
    std::memcpy(&v, &layers[((static_cast<size_t>(layer) * array.maxHeight + y) * array.maxWidth + x) * 4], 4);
    return v;
}

// Texture coordinates come as (u, v, width, height), each compared within a few float ULPs.
void expectTexCoords(const glm::vec4& got, float u, float v, float w, float h) {
    EXPECT_FLOAT_EQ(got.x, u);
    EXPECT_FLOAT_EQ(got.y, v);
    EXPECT_FLOAT_EQ(got.z, w);
    EXPECT_FLOAT_EQ(got.w, h);
}

class UnitAssetGL : public ::testing::Test {
protected:
    // A GL context must exist before any UnitAsset::load builds its texture array.
    void SetUp() override { gltest::window(); }
    Folder folder;
};

} // namespace

TEST_F(UnitAssetGL, ACmykJpegLayerHoldsItsColoursOpaque) {
    // Two blocks as Photoshop stores CMYK (inverted, with Adobe's marker):
    // cyan ink only, then no ink. The image library made the black ink the
    // alpha of BGRA pixels, so the layer was all but transparent.
    const py::object blocks = py::eval("lambda bx, by: [255 * bx, 255, 255, 255]");
    // The lambda gives the channels of each 8-pixel block. Block 0 has its first channel at 0,
    // block 1 has all four at 255.
    const std::string bytes = py::module_::import("testkit.images")
                                  .attr("jpeg")(2, 1, blocks, py::arg("adobe_transform") = 0)
                                  .cast<std::string>();
    const std::string path = folder.text("cmyk.jpg", bytes);
    UnitAsset a(path);
    a.load();
    const auto layers = readLayers(*a.textureArray);
    // (4, 4) and (12, 4) sit in the middle of the first and second blocks, away from JPEG edge
    // blur.
    const Uint32 cyan = texel(*a.textureArray, layers, 0, 4, 4);
    const Uint32 white = texel(*a.textureArray, layers, 0, 12, 4);
    // Shift 0 is red on a little-endian machine. Cyan wants red 0 and green, blue and alpha 255.
    // White wants 255 in all four. The tolerance of 2 absorbs JPEG loss.
    for (int shift : {0, 8, 16, 24}) {
        const int want = shift == 0 ? 0 : 255;
        EXPECT_NEAR(static_cast<int>((cyan >> shift) & 0xFF), want, 2) << "cyan, bits " << shift;
        EXPECT_NEAR(static_cast<int>((white >> shift) & 0xFF), 255, 2) << "white, bits " << shift;
    }
}

TEST_F(UnitAssetGL, DefaultAssetIsOneBlackPlainLayer) {
    UnitAsset a;
    EXPECT_FALSE(a.isLoaded());
    a.load();
    EXPECT_TRUE(a.isLoaded());
    EXPECT_EQ(a.assetPaths, std::vector<std::string>{""});
    ASSERT_EQ(a.sprites.size(), 1u);
    // Fields are x, y, w, h, hotspotX, hotspotY. The default sprite is 20 by 30 with its anchor at
    // (w / 2, h), even though its texture is 1 by 1.
    EXPECT_EQ(a.sprites[0], std::vector<SpriteInfo>({{0, 0, 20, 30, 10, 30}}));
    EXPECT_EQ(a.maxHotspotY, 30);
    ASSERT_EQ(a.textureArray->layerCount, 1);
    EXPECT_EQ(a.textureArray->sizes[0], glm::ivec2(1, 1));
    EXPECT_EQ(texel(*a.textureArray, readLayers(*a.textureArray), 0, 0, 0), 0xFF000000u);
    EXPECT_FALSE(a.textureExists(0));
    // Coordinates are pixel values divided by the array's largest size. With a 1 by 1 layer, the
    // sprite's 20 by 30 comes back unchanged.
    expectTexCoords(a.getTexCoords(0, 0), 0, 0, 20, 30);
}

TEST_F(UnitAssetGL, ColourAndSize) {
    UnitAsset a(Color(uint8_t(10), uint8_t(20), uint8_t(30), uint8_t(40)), glm::ivec2(25, 41));
    a.load();
    EXPECT_EQ(a.sprites[0], std::vector<SpriteInfo>({{0, 0, 25, 41, 12, 41}}));
    // The bytes read in order 0x0A, 0x14, 0x1E, 0x28, which is the colour's 10, 20, 30, 40.
    EXPECT_EQ(texel(*a.textureArray, readLayers(*a.textureArray), 0, 0, 0), 0x281E140Au);
    UnitAsset odd(Color(), glm::ivec2(-5, 3));
    odd.load();
    EXPECT_EQ(odd.sprites[0][0].hotspotX, -2); // halves truncate toward zero
}

TEST_F(UnitAssetGL, WholeImagesAndTheSlpSuffix) {
    const std::string image = folder.image("unit.bmp", 64, 48);
    UnitAsset a(image);
    a.load();
    EXPECT_EQ(a.sprites[0], std::vector<SpriteInfo>({{0, 0, 64, 48, 32, 48}}));
    EXPECT_TRUE(a.textureExists(0));
    const auto layers = readLayers(*a.textureArray);
    EXPECT_EQ(texel(*a.textureArray, layers, 0, 5, 9), 0xFF070905u);
    // The last pixel holds x 63 (0x3F) and y 47 (0x2F).
    EXPECT_EQ(texel(*a.textureArray, layers, 0, 63, 47), 0xFF072F3Fu);

    // Only the lower-case suffix names an SLP file.
    fs::copy_file(image, folder.path("picture.SLP"));
    // The BMP bytes under an upper-case ".SLP" name load as an ordinary image.
    UnitAsset upper(folder.path("picture.SLP"));
    upper.load();
    EXPECT_EQ(upper.sprites[0], std::vector<SpriteInfo>({{0, 0, 64, 48, 32, 48}}));
    UnitAsset bare(".slp");
    // The bare ".slp" name is taken as an SLP path, and the open error is passed on with it.
    EXPECT_EQ(errorOf([&] { bare.load(); }), "Error loading SLP file .slp: No such file or directory");
}

TEST_F(UnitAssetGL, ImageWithADescription) {
    const std::string image = folder.image("sheet.bmp", 64, 32);
    const std::string description =
        folder.text("sheet.txt", "# x y w h hotspotX hotspotY\n0, 0, 32, 32, 16, 30\n\n32 0 32 32\n");
    UnitAsset a(image + ";" + description);
    a.load();
    EXPECT_EQ(a.sprites[0],
              std::vector<SpriteInfo>({{0, 0, 32, 32, 16, 30}, {0, 0, 0, 0, 0, 0}, {32, 0, 32, 32, 0, 0}}));
    // Sprite 2 starts at x 32 of 64 and is 32 of 32 tall: (0.5, 0, 0.5, 1).
    expectTexCoords(a.getTexCoords(0, 2), 0.5f, 0, 0.5f, 1);

    // Only the first ";" splits; a missing description is an error naming it.
    UnitAsset missing(image + ";" + folder.path("none.txt;x"));
    EXPECT_EQ(errorOf([&] { missing.load(); }), "Unable to read the sprite description file '" +
                                                    folder.path("none.txt;x") + "': No such file or directory");
    EXPECT_FALSE(missing.isLoaded());

    // No image name: a plain-colour layer; the description is not read.
    UnitAsset plain(";" + description);
    plain.load();
    EXPECT_EQ(plain.sprites[0], std::vector<SpriteInfo>({{0, 0, 20, 30, 10, 30}}));
    EXPECT_TRUE(plain.textureExists(0)); // its path is not empty
}

TEST_F(UnitAssetGL, SlpLayersHoldTheDecodedSheet) {
    const std::string slp = folder.slp("five.slp", "frames_5");
    // The three layers are an SLP sheet, a 40 by 64 image and an empty path that gives a plain
    // layer.
    UnitAsset a(std::vector<std::string>{slp, folder.image("big.bmp", 40, 64), ""});
    a.load();
    std::vector<SpriteInfo> direct;
    // Decoding the same file directly gives the reference sprite list and sheet.
    auto sheet = loadSLP(slp, direct);
    EXPECT_EQ(a.sprites[0], direct);
    const TextureArray& array = *a.textureArray;
    EXPECT_EQ(array.layerCount, 3);
    EXPECT_EQ(array.maxWidth, std::max(40, sheet->w));
    EXPECT_EQ(array.maxHeight, std::max(64, sheet->h));
    const auto layers = readLayers(array);
    for (int y = 0; y < sheet->h; ++y)
        for (int x = 0; x < sheet->w; ++x) {
            Uint32 want;
            // Sheet pixels are 4 bytes each and must match the layer texel for texel.
            std::memcpy(&want, static_cast<Uint8*>(sheet->pixels) + y * sheet->pitch + x * 4, 4);
            ASSERT_EQ(texel(array, layers, 0, x, y), want) << x << ", " << y;
        }
    const float mw = static_cast<float>(array.maxWidth), mh = static_cast<float>(array.maxHeight);
    for (size_t k = 0; k < direct.size(); ++k) {
        const SpriteInfo& s = direct[k];
        expectTexCoords(a.getTexCoords(0, static_cast<int>(k)), s.x / mw, s.y / mh, s.w / mw, s.h / mh);
    }
    EXPECT_TRUE(a.textureExists(0));
    EXPECT_TRUE(a.textureExists(1));
    // An empty path, or an index past either end, answers false rather than throwing, unlike
    // getTexCoords.
    EXPECT_FALSE(a.textureExists(2));
    EXPECT_FALSE(a.textureExists(3));
    EXPECT_FALSE(a.textureExists(-1));
}

TEST_F(UnitAssetGL, LayersWithoutSpritesCoverTheirSurface) {
    const std::string big = folder.image("big.bmp", 80, 20);
    const std::string small = folder.image("small.bmp", 20, 40);
    UnitAsset a(std::vector<std::string>{big, small});
    a.load();
    // No loader leaves a layer without sprites any more; the texture
    // coordinates of one are still the layer's whole surface.
    a.sprites[1].clear();
    // The array is 80 by 40. Layer 1 is 20 by 40, so (0, 0, 0.25, 1) whatever sprite index is
    // asked. Layer 0's single 80 by 20 sprite gives (0, 0, 1, 0.5).
    expectTexCoords(a.getTexCoords(1, 0), 0, 0, 0.25f, 1.0f);
    expectTexCoords(a.getTexCoords(1, 99), 0, 0, 0.25f, 1.0f);
    expectTexCoords(a.getTexCoords(0, 0), 0, 0, 1.0f, 0.5f);
}

// Before load both queries throw runtime_error. After load, a bad layer or sprite index throws
// out_of_range.
TEST_F(UnitAssetGL, BadIndicesAndUnloadedAssetsAreRefused) {
    UnitAsset a(folder.image("one.bmp", 8, 8));
    EXPECT_THROW(a.getTexCoords(0, 0), std::runtime_error);
    EXPECT_THROW(a.textureExists(0), std::runtime_error);
    a.load();
    EXPECT_THROW(a.getTexCoords(1, 0), std::out_of_range);
    EXPECT_THROW(a.getTexCoords(-1, 0), std::out_of_range);
    EXPECT_THROW(a.getTexCoords(0, 1), std::out_of_range);
    EXPECT_THROW(a.getTexCoords(0, -1), std::out_of_range);
    // Adding a path after a load makes isLoaded false until the next load.
    a.assetPaths.push_back("");
    EXPECT_FALSE(a.isLoaded());
    EXPECT_THROW(a.getTexCoords(0, 0), std::runtime_error);
    a.load();
    EXPECT_TRUE(a.isLoaded());
    EXPECT_EQ(a.textureArray->layerCount, 2);
}

TEST_F(UnitAssetGL, ReloadingAndTheLargestAnchor) {
    const std::string image = folder.image("sheet.bmp", 16, 16);
    // An anchor of 100 in the description sets maxHotspotY, whatever the sprite's own height.
    const std::string tall = folder.text("tall.txt", "0 0 8 8 4 100\n");
    UnitAsset a(std::vector<std::string>{image + ";" + tall, folder.slp("x.slp", "demo_mixed")});
    a.load();
    const auto first = a.sprites;
    // This raw pointer is kept only to compare identities after the reload.
    const TextureArray* array = a.textureArray.get();
    a.load();
    EXPECT_EQ(a.sprites, first);
    EXPECT_NE(a.textureArray.get(), array); // a new array replaced the old one
    EXPECT_EQ(a.maxHotspotY, 100);
    a.assetPaths = {""};
    a.load();
    EXPECT_EQ(a.maxHotspotY, 100); // never lowered
}

TEST_F(UnitAssetGL, FailedLoadsKeepThePreviousTextureArray) {
    const std::string image = folder.image("ok.bmp", 8, 8);
    UnitAsset a(image);
    a.load();
    const TextureArray* array = a.textureArray.get();
    const GLuint id = array->id;

    // The error names the missing file. The array and sprites stay those of the last good load,
    // but assetPaths keeps the new list.
    a.assetPaths = {image, folder.path("missing.bmp")};
    const std::string message = errorOf([&] { a.load(); });
    EXPECT_NE(message.find("missing.bmp"), std::string::npos) << message;
    EXPECT_EQ(a.textureArray.get(), array);
    EXPECT_EQ(a.textureArray->id, id);
    EXPECT_EQ(a.assetPaths.size(), 2u);
    EXPECT_EQ(a.sprites.size(), 1u); // as they were before the failed load

    // The text is long enough to pass as a header, so the failure comes from SLP processing, not
    // from a short read.
    const std::string bad = folder.text("bad.slp", "not an SLP file at all, but long enough for a header");
    a.assetPaths = {bad};
    EXPECT_NE(errorOf([&] { a.load(); }).find("Error when processing SLP: " + bad), std::string::npos);
    EXPECT_EQ(a.textureArray.get(), array);
    EXPECT_TRUE(a.isLoaded());
}

TEST_F(UnitAssetGL, AnimatedAssetsMirrorToEightDirections) {
    const std::string walk = folder.slp("walk.slp", "frames_40");
    const std::string five = folder.slp("five.slp", "frames_5");
    // The arguments are paths, then durations (empty, so they are computed), then replay delays in
    // seconds.
    AnimatedUnitAsset a({walk, five, folder.slp("three.slp", "demo_mixed")}, {}, {0.5f});
    a.load();
    // 40 stored frames give 5 directions of 8 steps, and mirroring makes 8 directions, so 64
    // sprites. 43 = 5 * 8 + 3 mirrors 27 = 3 * 8 + 3, the same step. Five frames give one step per
    // direction, so 8 sprites.
    ASSERT_EQ(a.sprites[0].size(), 64u);
    EXPECT_EQ(a.sprites[0][43], mirrorSprite(a.sprites[0][27]));
    EXPECT_EQ(a.sprites[1].size(), 8u);
    EXPECT_TRUE(a.sprites[2].empty()); // 3 frames: no whole direction
    EXPECT_EQ(a.getNbSteps(0), 8);
    EXPECT_EQ(a.getNbSteps(1), 1);
    EXPECT_EQ(a.getNbSteps(2), 0);
    ASSERT_EQ(a.animDurations.size(), 3u);
    // Each step lasts 40 ms, so 8 steps give 0.32 s and 1 step gives 0.04 s. Layer 2, with no
    // steps, gives 0.
    EXPECT_FLOAT_EQ(a.animDurations[0], 0.32f);
    EXPECT_FLOAT_EQ(a.animDurations[1], 0.04f);
    EXPECT_FLOAT_EQ(a.animDurations[2], 0.0f);
    EXPECT_EQ(a.getFrameDurationMs(0), 40);
    EXPECT_EQ(a.getFrameDurationMs(2), 0);
    // The single 0.5 s delay becomes 500 ms. Layers without a delay get 0.
    EXPECT_EQ(a.replayDelays, (std::vector<int32_t>{500, 0, 0}));

    // A mirrored sprite runs its texture backwards.
    const glm::vec4 stored = a.getTexCoords(0, 27);
    const glm::vec4 mirrored = a.getTexCoords(0, 43);
    // The mirrored sprite starts at the stored right edge and has a negative width.
    EXPECT_FLOAT_EQ(mirrored.x, stored.x + stored.z);
    EXPECT_FLOAT_EQ(mirrored.z, -stored.z);

    // Durations are filled once: a later load keeps them.
    a.animDurations[0] = 2.0f;
    a.load();
    EXPECT_FLOAT_EQ(a.animDurations[0], 2.0f);
    EXPECT_EQ(a.sprites[0].size(), 64u);
}

TEST_F(UnitAssetGL, OneSpriteInLayerZeroMeansOneDirection) {
    // The empty path gives layer 0 a single sprite, so every layer is one direction. The 40 frames
    // then unfold to 64 steps.
    AnimatedUnitAsset a({"", folder.slp("walk.slp", "frames_40")}, {1.0f}, {});
    a.load();
    EXPECT_EQ(a.sprites[0].size(), 1u);
    EXPECT_EQ(a.sprites[1].size(), 64u);
    EXPECT_EQ(a.getNbDirections(), 1);
    EXPECT_EQ(a.getNbSteps(1), 64);
    EXPECT_EQ(a.animDurations, std::vector<float>{1.0f}); // given durations are kept, whatever their length
    EXPECT_EQ(a.getDirectionIndex(180.0f), 0);
    // The given list has no entry for layer 1, so its frame duration is out of range.
    EXPECT_THROW(a.getFrameDurationMs(1), std::out_of_range);
}

TEST(UnitSprites, ExampleWalkerHasFiveDirectionsWithPlayerColourAndShadow) {
    Folder folder;
    // The Python helper writes walker_walk.slp and walker_idle.slp into the folder.
    py::module_::import("make_unit_sprites").attr("write_sprites")(folder.root.string());
    for (const auto& [name, frames] :
         {std::pair<const char*, size_t>{"walker_walk.slp", 40}, {"walker_idle.slp", 20}}) {
        SCOPED_TRACE(name);
        std::vector<SpriteInfo> sprites;
        auto sheet = loadSLP(folder.path(name), sprites);
        ASSERT_EQ(sprites.size(), frames);
        size_t player = 0, shadow = 0, opaque = 0;
        for (int y = 0; y < sheet->h; ++y)
            for (int x = 0; x < sheet->w; ++x) {
                Uint32 v;
                std::memcpy(&v, static_cast<Uint8*>(sheet->pixels) + y * sheet->pitch + x * 4, 4);
                // Pixels with zero alpha and a value from 1 to 8 are counted as player-colour
                // pixels.
                player += (v != 0 && (v >> 24) == 0 && v <= 8);
                shadow += v == slpShadowPixel;
                opaque += (v >> 24) == 255;
            }
        // The thresholds are per frame, so each frame must carry enough of each kind of pixel.
        EXPECT_GT(player, 100u * frames);
        EXPECT_GT(shadow, 50u * frames);
        EXPECT_GT(opaque, 200u * frames);
        for (const SpriteInfo& s : sprites) {
            // Every frame of both files shares the anchor (20, 53).
            EXPECT_EQ(s.hotspotX, 20);
            EXPECT_EQ(s.hotspotY, 53);
        }
    }
}
