// Whole-file reading, the palette text reader and pixel writes.
#include "SdlLogCapture.h"
#include "base/Utilities.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"
#include "values/Color.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TempDir = testsupport::TempFolder;

// Reads the text through an istringstream under the name "test.pal", the name that the expected
// error messages in CountLine quote.
std::shared_ptr<SDL_Palette> paletteOf(const std::string& text) {
    std::istringstream in(text);
    return ut::readPalette(in, "test.pal");
}

// Builds a JASC-PAL text of 256 entries in the given line end, with a space and then a tab between
// the channels. Entry i is "i 255-i i/2": for i = 200 that is "200 55\t100", so ReadFromAFile
// expects a green of 55.
std::string ramp256(const char* eol) {
    std::string text = std::string("JASC-PAL") + eol + "0100" + eol + "256" + eol;
    for (int i = 0; i < 256; ++i)
        text += std::to_string(i) + " " + std::to_string(255 - i) + "\t" + std::to_string(i / 2) + eol;
    return text;
}

std::shared_ptr<SDL_Surface> rgbaSurface(int w, int h) {
    // The masks put red in the lowest byte and alpha in the highest byte of each Uint32 value, so
    // Color(1, 2, 3, 4) reads back as 0x04030201.
    return ut::SDL_make_shared(SDL_CreateRGBSurface(0, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000));
}

// Steps down y rows by the pitch, which can be wider than w * 4, then x pixels of 4 bytes each.
// Nothing checks the bounds, so callers stay inside the surface.
Uint32 pixelAt(const std::shared_ptr<SDL_Surface>& s, int x, int y) {
    return *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4);
}

} // namespace

// An empty file reads as an empty string. Bytes after the first NUL are dropped, so the 5 bytes
// "ab\0cd" give "ab". CRLF line ends come back unchanged.
TEST(ReadFile, ContentUpToTheFirstNulAndErrors) {
    TempDir dir;
    EXPECT_EQ(ut::readFile(dir.write("empty.txt", "")), "");
    EXPECT_EQ(ut::readFile(dir.write("nul.txt", std::string("ab\0cd", 5))), "ab");
    EXPECT_EQ(ut::readFile(dir.write("text.txt", "line 1\r\nline 2\n")), "line 1\r\nline 2\n");
    EXPECT_THROW(ut::readFile(dir.path("missing.txt")), std::runtime_error);
}

TEST(Utilities, FoldersAndOversizeFilesAreRefusedNamingThePath) {
    TempDir dir;
    const std::string folder = dir.path("folder.pal");
    // A directory with a palette-like name, so the refusal must come from what the path is.
    fs::create_directories(folder);
    // A sparse file: large on paper, no disk space used.
    const std::string huge = dir.write("huge.vert", "");
    // One byte over the limit is enough to trigger the size refusal. No data is written.
    fs::resize_file(huge, ut::maxTextFileBytes + 1);
    // Both oversize messages end with the same tail, which differs only in the kind of file named
    // after it.
    const std::string tooBig = " bytes, more than the " + std::to_string(ut::maxTextFileBytes);
    // Pairs each reading call with the exact message it must throw.
    struct Case {
        std::function<void()> read;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] { ut::readFile(folder); }, "Unable to read the file '" + folder + "': it is a folder, not a file"},
        {[&] { ut::readFile("."); }, "Unable to read the file '.': it is a folder, not a file"},
        {[&] { ut::loadPalette(folder); },
         "Unable to read the palette file '" + folder + "': it is a folder, not a file"},
        {[&] { ut::readFile(huge); }, "Unable to read the file '" + huge + "': it holds " +
                                          std::to_string(ut::maxTextFileBytes + 1) + tooBig + " a file may have"},
        {[&] { ut::loadPalette(huge); }, "Unable to read the palette file '" + huge + "': it holds " +
                                             std::to_string(ut::maxTextFileBytes + 1) + tooBig +
                                             " a palette file may have"},
    };
    // If a call returns instead of throwing, ADD_FAILURE records it and the loop goes on to the
    // next case. Only runtime_error is caught here, so any other exception type escapes and fails
    // the test.
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A file that does not exist reads as no lines.
    EXPECT_EQ(errorOf([] { ut::loadPalette("/nonexistent/palette.pal"); }),
              "invalid stoi argument: the palette file '/nonexistent/palette.pal' (which cannot be opened) has no "
              "line 3, the line of its colour count");
}

TEST(FileToRead, AFileThatCannotBeOpenedSaysWhyItself) {
    // The reason travels with the object or the exception, never through
    // SDL's error text: what SDL last said stays as it was.
    TempDir dir;
    const std::string missing = dir.path("missing.png");
    SDL_SetError("an earlier SDL error");
    // The object does not throw on a failed open. It keeps the reason, and the later calls report
    // it.
    ut::FileToRead file(missing, "image file", ut::maxSpriteFileBytes);
    EXPECT_FALSE(file.isOpen());
    // openError holds only the system's reason. openFailure adds "Couldn't open <path>: " in front
    // of it.
    EXPECT_EQ(file.openError(), "No such file or directory");
    EXPECT_EQ(file.openFailure(), "Couldn't open " + missing + ": No such file or directory");
    // Handing an unopened file to SDL throws the same text that openFailure gives.
    EXPECT_EQ(errorOf([&] { file.releaseToSDL(); }), file.openFailure());
    EXPECT_EQ(errorOf([&] { ut::readFile(missing); }), "Couldn't open " + missing + ": No such file or directory");
    std::vector<uint8_t> bytes;
    // This reader reports the failed open through its false return rather than an exception.
    EXPECT_FALSE(ut::readFileBytes(missing, bytes));
    EXPECT_STREQ(SDL_GetError(), "an earlier SDL error");
}

TEST(FileToRead, AWholeFileTakesNoMoreMemoryThanItsSize) {
    TempDir dir;
    // 1 MiB plus 3 bytes (1048579), a size that is not a whole number of large chunks.
    const std::string path = dir.write("sprites.slp", std::string((size_t(1) << 20) + 3, 'x'));
    std::vector<uint8_t> bytes;
    bool complete = false;
    // The optional third argument reports whether the whole file was read.
    ASSERT_TRUE(ut::readFileBytes(path, bytes, &complete));
    EXPECT_TRUE(complete);
    ASSERT_EQ(bytes.size(), (size_t(1) << 20) + 3);
    // The capacity may exceed the size by at most 4096 bytes, so the buffer was never doubled past
    // the end of the file.
    EXPECT_LE(bytes.capacity(), bytes.size() + 4096) << "the end of the file was found without a larger copy";
}

TEST(FileToRead, AFileThatGrowsIsReadOnUpToItsCap) {
    TempDir dir;
    struct Case {
        size_t added;
        bool refused;
    };
    // 50 bytes when opened, at most 100, or 10000 for growth beyond a read.
    for (const Case& c : {Case{50, false}, Case{51, true}, Case{9950, false}, Case{9951, true}}) {
        SCOPED_TRACE(c.added);
        // With 50 bytes at the start, cap 100 accepts 50 added bytes (100 in all) and refuses 51
        // (101 in all). Cap 10000 accepts 9950 added bytes and refuses 9951.
        const std::uintmax_t cap = c.added < 100 ? 100 : 10000;
        const std::string path = dir.write("growing.txt", std::string(50, 'a'));
        ut::FileToRead file(path, "sprite description file", cap);
        ASSERT_TRUE(file.isOpen());
        // Appends after the file was opened, so the size seen at open (50) is smaller than what
        // readAll meets.
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(c.added, 'b');
        std::vector<uint8_t> bytes;
        bool complete = false;
        const std::string error = errorOf([&] { file.readAll(bytes, &complete); });
        if (c.refused) {
            // The message names the cap and the kind of file given to the constructor.
            EXPECT_EQ(error, "Unable to read the sprite description file '" + path + "': it grew beyond the " +
                                 std::to_string(cap) +
                                 " bytes a sprite description file may have while it was read");
        } else {
            EXPECT_EQ(error, "<no error>");
            EXPECT_TRUE(complete);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(50, 'a') + std::string(c.added, 'b'));
        }
    }
}

TEST(FileToRead, KernelFilesAreRefusedBeforeTheyAreOpened) {
    // Files of /proc and /sys that cannot even be opened for reading (write-only
    // settings): only a refusal by the path gives the reason rather than the
    // failed open.
    const std::pair<const char*, const char*> files[] = {{"/proc/sys/vm/compact_memory", "/proc"},
                                                         {"/sys/bus/pci/rescan", "/sys"}};
    int tried = 0;
    for (const auto& [path, system] : files) {
        // These paths are optional on a given machine, so an absent one is skipped rather than
        // failed.
        if (!fs::exists(path))
            continue;
        ++tried;
        EXPECT_EQ(errorOf([&] { ut::readFile(path, "shader file"); }),
                  std::string("Unable to read the shader file '") + path + "': it is a file of the kernel's " +
                      system + " file system, not a regular file");
    }
    // Skips the test when neither kernel file exists, so the run does not pass without checking
    // anything.
    if (tried == 0)
        GTEST_SKIP() << "no write-only kernel file here";
}

TEST(Palette, EntriesInFileOrderWithAnyLineEnd) {
    for (const char* eol : {"\n", "\r\n"}) {
        // Labels each pass by its line end, so a failure shows which form broke.
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        auto p = paletteOf(ramp256(eol));
        ASSERT_EQ(p->ncolors, 256);
        for (int i = 0; i < 256; ++i) {
            const SDL_Color& c = p->colors[i];
            ASSERT_EQ(c.r, i);
            ASSERT_EQ(c.g, 255 - i);
            ASSERT_EQ(c.b, i / 2);
            // The file gives no alpha, and every entry gets 255.
            ASSERT_EQ(c.a, 255);
        }
    }
}

TEST(Palette, ReadFromAFile) {
    TempDir dir;
    // A CRLF file read from disk through its path, the same text the stream test parses.
    auto p = ut::loadPalette(dir.write("p.pal", ramp256("\r\n")));
    ASSERT_EQ(p->ncolors, 256);
    EXPECT_EQ(p->colors[200].g, 55);
}

TEST(Palette, ChannelsKeepTheirLowEightBits) {
    // Each channel keeps its low byte. 300 gives 44, -1 gives 255, 256 gives 0, 511 gives 255 and
    // -256 gives 0. Words after the third number are ignored.
    auto p = paletteOf("JASC-PAL\n0100\n2\n300 -1 7\n256 511 -256 trailing words\n");
    EXPECT_EQ(p->colors[0].r, 44);
    EXPECT_EQ(p->colors[0].g, 255);
    EXPECT_EQ(p->colors[0].b, 7);
    EXPECT_EQ(p->colors[0].a, 255);
    EXPECT_EQ(p->colors[1].r, 0);
    EXPECT_EQ(p->colors[1].g, 255);
    EXPECT_EQ(p->colors[1].b, 0);
}

TEST(Palette, MissingLinesRepeatTheLastColour) {
    // The count says 3 but only one entry line follows. The missing entries copy the last colour
    // read.
    auto p = paletteOf("JASC-PAL\n0100\n3\n10 20 30\n");
    ASSERT_EQ(p->ncolors, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p->colors[i].r, 10);
        EXPECT_EQ(p->colors[i].g, 20);
        EXPECT_EQ(p->colors[i].b, 30);
    }
    // A line with fewer than three numbers keeps the channels it does not give.
    auto q = paletteOf("JASC-PAL\n0100\n3\n10 20 30\n40\nnot numbers\n");
    EXPECT_EQ(q->colors[1].r, 40);
    EXPECT_EQ(q->colors[1].g, 20);
    EXPECT_EQ(q->colors[2].r, 40);
}

TEST(Palette, CountLine) {
    EXPECT_EQ(paletteOf("a\nb\n  +4 colours\n")->ncolors, 4);
    // The engine's stoi messages, naming the file and its line.
    EXPECT_EQ(errorOf([] { paletteOf("JASC-PAL\n0100\nx256\n"); }),
              "invalid stoi argument: line 3 of the palette file 'test.pal' is not a colour count: 'x256'");
    EXPECT_EQ(errorOf([] { paletteOf("JASC-PAL\n0100\n"); }),
              "invalid stoi argument: the palette file 'test.pal' has no line 3, the line of its colour count");
    EXPECT_EQ(errorOf([] { paletteOf(""); }),
              "invalid stoi argument: the palette file 'test.pal' has no line 3, the line of its colour count");
    // The third line of this binary header holds non-printable bytes. The message shows each of
    // them as a \x escape with upper-case hex.
    EXPECT_EQ(errorOf([] { paletteOf(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n\xff\xfe", 19)); }),
              "invalid stoi argument: line 3 of the palette file 'test.pal' is not a colour count: "
              "'\\x00\\x00\\x00\\x0DIHDR'");
    // 1 << 40 is 1099511627776, beyond int. It throws out_of_range with its own message, while "z"
    // below throws invalid_argument.
    EXPECT_THROW(paletteOf("a\nb\n" + std::to_string(1LL << 40) + "\n"), std::out_of_range);
    EXPECT_EQ(errorOf([] { paletteOf("a\nb\n" + std::to_string(1LL << 40) + "\n"); }),
              "stoi argument out of range: line 3 of the palette file 'test.pal' gives a colour count beyond the "
              "int range: '1099511627776'");
    EXPECT_THROW(paletteOf("a\nb\nz\n"), std::invalid_argument);
    // The limit is 65536 colours. A larger count gets a plain message that does not mention stoi.
    EXPECT_EQ(errorOf([] { paletteOf("a\nb\n99999999\n"); }),
              "Palette test.pal declares 99999999 colors, more than the 65536 supported");
    // A zero or negative count is refused as a runtime_error.
    for (const char* count : {"0", "-3"})
        EXPECT_THROW(paletteOf(std::string("a\nb\n") + count + "\n"), std::runtime_error) << count;
    // The upper bound is inclusive: exactly 65536 colours is accepted.
    EXPECT_EQ(paletteOf("a\nb\n65536\n")->ncolors, 65536);
}

TEST(SetPixel, WritesInsideAndLogsOutside) {
    auto s = rgbaSurface(5, 4);
    SdlLogCapture log;
    // Each point lies just past one edge of the 5 x 4 surface, and the last pair uses the extreme
    // int values.
    const std::pair<int, int> outside[] = {{5, 0}, {0, 4}, {-1, 0}, {0, -1}, {INT32_MIN, INT32_MAX}};
    for (auto [x, y] : outside)
        ut::setPixel(s, x, y, 0xDEADBEEFu);
    // One log line per refused call, five in all.
    EXPECT_EQ(log.count("Trying to set a pixel outside of the surface"), 5u);
    // Every pixel of the new surface must still read 0, so any write that slipped through the
    // bounds check would show here.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(pixelAt(s, x, y), 0u);
    // (4, 3) is the last valid corner of a 5 x 4 surface.
    ut::setPixel(s, 4, 3, 0xDEADBEEFu);
    EXPECT_EQ(pixelAt(s, 4, 3), 0xDEADBEEFu);
    // The count is still 5, so the write inside the surface logged nothing.
    EXPECT_EQ(log.count("outside"), 5u);
}

TEST(SetPixel, ColourFormMapsToTheSurfaceFormat) {
    auto s = rgbaSurface(2, 1);
    ut::setPixel(s, 0, 0, Color(uint8_t(255), uint8_t(0), uint8_t(0), uint8_t(255)));
    ut::setPixel(s, 1, 0, Color(uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)));
    EXPECT_EQ(pixelAt(s, 0, 0), 0xFF0000FFu);
    // The Color overload maps through the surface format: red 1 lands in the low byte, alpha 4 in
    // the high byte.
    EXPECT_EQ(pixelAt(s, 1, 0), 0x04030201u);
}
