// Image files read for textures: every format the engine reads loads, chosen
// as the image library has always chosen it, and what it does not read or
// must not decode is refused naming the file.
#include "support/GLTestContext.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"

#include "opengl/ImageFile.h"
#include "opengl/Texture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary folder whose name starts with the given prefix. path() names a file inside it, and
// write() stores bytes and returns the path.
struct Folder : testsupport::TempFolder {
    Folder() : TempFolder("orvo_images_") {}
};

// A 24-bit RGB surface of one colour, which the caller frees with SDL_FreeSurface.
SDL_Surface* rgbSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 100, 50));
    return s;
}

} // namespace

TEST(ImageFile, FormatsTheEngineReadsLoadAtTheirSize) {
    // Makes sure the test window, and with it the OpenGL context, exists before any image is
    // loaded.
    gltest::window();
    Folder folder;
    SDL_Surface* s = rgbSurface(5, 3);
    // The PNG, JPEG and BMP files are all saved from the same 5 x 3 surface.
    ASSERT_EQ(IMG_SavePNG(s, folder.path("a.png").c_str()), 0);
    ASSERT_EQ(IMG_SaveJPG(s, folder.path("a.jpg").c_str(), 90), 0);
    ASSERT_EQ(SDL_SaveBMP(s, folder.path("a.bmp").c_str()), 0);
    SDL_FreeSurface(s);
    // The TGA is built by hand as an 18-byte header followed by 5 x 3 pixels of 3 bytes each.
    const std::string tga =
        std::string("\0\0\2\0\0\0\0\0\0\0\0\0\5\0\3\0\x18\x20", 18) + std::string(5 * 3 * 3, '\x40');
    // One colour, every code after a clear code (so that no table is built).
    const std::string gif(
        "GIF89a\x05\x00\x03\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff\x2c\x00\x00\x00\x00\x05\x00\x03"
        "\x00\x00\x02\x0c\x04\x41\x10\x04\x41\x10\x04\x41\x10\x04\x41\x14\x00\x3b",
        45);
    const std::vector<std::string> files = {folder.path("a.png"), folder.path("a.jpg"), folder.path("a.bmp"),
                                            folder.write("a.tga", tga), folder.write("a.gif", gif)};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::shared_ptr<SDL_Surface> image;
        // Each file must load without throwing and keep its 5 x 3 size.
        EXPECT_NO_THROW(image = loadImageFile(file));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->w, 5);
        EXPECT_EQ(image->h, 3);
    }
}

TEST(ImageFile, RefusalsAndDecoderErrorsNameTheFile) {
    gltest::window();
    Folder folder;
    SDL_Surface* s = rgbSurface(4, 4);
    ASSERT_EQ(IMG_SavePNG(s, folder.path("real.png").c_str()), 0);
    SDL_FreeSurface(s);
    std::ifstream in(folder.path("real.png"), std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // cut.png is the real PNG without its last 20 bytes.
    const std::string cut = folder.write("cut.png", png.substr(0, png.size() - 20));
    // The library reads any file named *.tga as TGA.
    const std::string tgaNamed = folder.write("png.TGA", png);
    const std::string unknown = folder.write("notes.png", "just some text, no image");
    const std::string svg = folder.write("bounds.svg", R"(<svg><rect width="16000" height="16000"/></svg>)");
    const std::string ppm = folder.write("a.ppm", "P6\n# by hand\n5 3\n255\n" + std::string(5 * 3 * 3, '\x40'));
    const std::string xpm =
        folder.write("a.xpm", "/* XPM */\nstatic char *x[] = {\n\"5 3 1 1\",\n\"a c #ff0000\",\n"
                              "\"aaaaa\",\n\"aaaaa\",\n\"aaaaa\"\n};\n");
    // header.png keeps only the first 18 bytes of the real PNG.
    const std::string header = folder.write("header.png", png.substr(0, 18));
    const std::string reads =
        " is not one the engine reads (it reads PNG, JPEG, WebP, TIFF, GIF, BMP and TGA images)";
    // The largest texture side of the current context, which the oversized-TGA message quotes.
    const std::string max = std::to_string(Texture::maxSide());

    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {cut,
         "Unable to load the image '" + cut + "': the file is cut short: its PNG data ends before the image does"},
        {tgaNamed, "Unable to load the image '" + tgaNamed +
                       "': its TGA header claims 18505 x 21060 pixels, more "
                       "than the " +
                       max +
                       " pixels a side that a texture may have in this OpenGL context "
                       "(GL_MAX_TEXTURE_SIZE)"},
        {unknown, "Unable to load the image '" + unknown + "': its format" + reads},
        {svg, "Unable to load the image '" + svg + "': its format, SVG," + reads},
        {ppm, "Unable to load the image '" + ppm + "': its format, PNM (PBM, PGM or PPM)," + reads},
        {xpm, "Unable to load the image '" + xpm + "': its format, XPM," + reads},
        {header, "Unable to load the image '" + header +
                     "': the file is cut short: its PNG data ends before the image does"},
        {folder.root.string(),
         "Unable to read the image file '" + folder.root.string() + "': it is a folder, not a file"},
        {folder.path("missing.png"),
         "Couldn't open " + folder.path("missing.png") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The whole message must match, including the quoted path.
        EXPECT_EQ(errorOf([&] { loadImageFile(c.path); }), c.message);
    }
}
