// Image files read for textures: every format the image library reads here
// still loads, chosen as the library chooses it, and what it cannot or must
// not decode is refused naming the file.
#include "support/GLTestContext.h"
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

struct Folder {
    fs::path root = fs::temp_directory_path() / ("orvo_images_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(root); }
    ~Folder() { fs::remove_all(root); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return (root / name).string();
    }
    std::string path(const std::string& name) const { return (root / name).string(); }
};

SDL_Surface* rgbSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 100, 50));
    return s;
}

} // namespace

TEST(ImageFile, FormatsOfTheImageLibraryLoadAtTheirSize) {
    gltest::window();
    Folder folder;
    SDL_Surface* s = rgbSurface(5, 3);
    ASSERT_EQ(IMG_SavePNG(s, folder.path("a.png").c_str()), 0);
    ASSERT_EQ(IMG_SaveJPG(s, folder.path("a.jpg").c_str(), 90), 0);
    ASSERT_EQ(SDL_SaveBMP(s, folder.path("a.bmp").c_str()), 0);
    SDL_FreeSurface(s);
    const std::string tga =
        std::string("\0\0\2\0\0\0\0\0\0\0\0\0\5\0\3\0\x18\x20", 18) + std::string(5 * 3 * 3, '\x40');
    const std::string pnm = "P6\n# by hand\n5 3\n255\n" + std::string(5 * 3 * 3, '\x40');
    const std::string xpm = "/* XPM */\nstatic char *x[] = {\n\"5 3 1 1\",\n\"a c #ff0000\",\n"
                            "\"aaaaa\",\n\"aaaaa\",\n\"aaaaa\"\n};\n";
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="3">)"
                            R"(<rect width="5" height="3" fill="red"/></svg>)";
    // One colour, every code after a clear code (so that no table is built).
    const std::string gif(
        "GIF89a\x05\x00\x03\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff\x2c\x00\x00\x00\x00\x05\x00\x03"
        "\x00\x00\x02\x0c\x04\x41\x10\x04\x41\x10\x04\x41\x10\x04\x41\x14\x00\x3b",
        45);
    const std::vector<std::string> files = {folder.path("a.png"),       folder.path("a.jpg"),
                                            folder.path("a.bmp"),       folder.write("a.tga", tga),
                                            folder.write("a.ppm", pnm), folder.write("a.xpm", xpm),
                                            folder.write("a.svg", svg), folder.write("a.gif", gif)};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::shared_ptr<SDL_Surface> image;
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
    const std::string cut = folder.write("cut.png", png.substr(0, png.size() - 20));
    // The library reads any file named *.tga as TGA.
    const std::string tgaNamed = folder.write("png.TGA", png);
    const std::string unknown = folder.write("notes.png", "just some text, no image");
    const std::string sizeless = folder.write("bounds.svg", R"(<svg><rect width="16000" height="16000"/></svg>)");
    const std::string header = folder.write("header.png", png.substr(0, 18));
    const std::string max = std::to_string(Texture::maxSide());

    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {cut, "Error reading the PNG file. (image file '" + cut + "')"},
        {tgaNamed, "Unable to load the image '" + tgaNamed +
                       "': its TGA header claims 18505 x 21060 pixels, more "
                       "than the " +
                       max +
                       " pixels a side that a texture may have in this OpenGL context "
                       "(GL_MAX_TEXTURE_SIZE)"},
        {unknown, "Unsupported image format (image file '" + unknown + "')"},
        {sizeless, "Unable to load the image '" + sizeless + "': its SVG header is cut short or gives no size"},
        {header, "Unable to load the image '" + header + "': its PNG header is cut short or gives no size"},
        {folder.root.string(),
         "Unable to read the image file '" + folder.root.string() + "': it is a folder, not a file"},
        {folder.path("missing.png"),
         "Couldn't open " + folder.path("missing.png") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf([&] { loadImageFile(c.path); }), c.message);
    }
}
