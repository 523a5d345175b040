// SLP decoding: every row command, the sheet layout, palettes, and malformed
// files. File fixtures come from tools/slp_fixtures.py (through the embedded
// interpreter), so the decoder is checked against the grids they encode.
#include "SdlLogCapture.h"
#include "support/TempFolder.h"
#include "support/TestHelpers.h"
#include "units/SLP.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 32-bit surface with red in the lowest byte and alpha in the highest, and hands it to a
// shared_ptr whose deleter is SDL_FreeSurface. The tests read any pixel that no command wrote as
// 0.
std::shared_ptr<SDL_Surface> makeSurface(int w, int h) {
    return std::shared_ptr<SDL_Surface>(
        SDL_CreateRGBSurface(0, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000), SDL_FreeSurface);
}

// Reads the 4-byte pixel at byte offset y * pitch + x * 4. It uses memcpy instead of a cast so
// that alignment and aliasing don't matter. There is no bounds check, so callers must keep x and y
// inside the surface.
Uint32 pixelAt(const SDL_Surface* s, int x, int y) {
    Uint32 v;
    std::memcpy(&v, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
    return v;
}

// A colour table whose entry i is easy to recognise (and never 0).
SLPColorTable testColors(int count = 256) {
    // Fills all 256 entries whatever `count` is. `count` alone decides which indices the decoder
    // accepts, so testColors(8) still has an entry for 255 but marks it as beyond the palette.
    SLPColorTable t;
    t.count = count;
    // Entry i repeats i in each colour byte under an opaque alpha, for example 5 gives 0xFF050505.
    // The alpha byte keeps every entry non-zero, so it can never be mistaken for an untouched
    // pixel.
    for (int i = 0; i < 256; ++i)
        t.pixels[static_cast<size_t>(i)] = 0xFF000000u | static_cast<Uint32>(i) * 0x010101u;
    return t;
}
// Gives the pixel that palette index i decodes to with testColors. It must stay the same formula
// as the loop above.
Uint32 P(int i) {
    return 0xFF000000u | static_cast<Uint32>(i) * 0x010101u;
}
// Gives the pixel a player-colour byte decodes to, which is the byte minus one. For example C(5)
// is 4, and C(0) wraps to 0xFFFFFFFF, as SLPRow.PlayerColourAndShadowValues also checks.
Uint32 C(int byte) {
    return static_cast<Uint32>(byte - 1);
}
// The value every shadow pixel takes, equal to slpShadowPixel.
constexpr Uint32 S = 0x64000000u;

// One row-decoding case. It holds the raw bytes, the start column, the pixels expected at the left
// of row 0, the way the row should end, and how many bytes the stream should have read.
struct RowCase {
    const char* name;
    Bytes bytes;
    int x;
    std::vector<Uint32> expected; // row 0 of a 12-pixel surface, zeros after
    SLPRowEnd end;
    // Compared with stream.position(), so it shows whether a command read its operands and whether
    // decoding stopped at the right byte.
    size_t consumed;
};

// For the short commands the count is taken from the upper bits of the command byte, for example
// 0x0C gives 3 colours and 0x37 gives a fill of 3. Where those bits are zero, the count comes from
// the next byte instead. The "long" commands add the high nibble times 256 to the next byte. Any
// byte whose low nibble is F ends the row. The "past the right edge" cases show that the decoder
// stops reading as soon as a pixel falls beyond the 12-pixel width.
std::vector<RowCase> rowCases() {
    using E = SLPRowEnd;
    return {
        {"colour list", {0x0C, 1, 2, 3, 0x0F}, 0, {P(1), P(2), P(3)}, E::EndOfRow, 5},
        {"colour list of 2 (low nibble 8)", {0x08, 1, 2, 0x0F}, 0, {P(1), P(2)}, E::EndOfRow, 4},
        {"colour list of 0", {0x00, 0x04, 5, 0x0F}, 0, {P(5)}, E::EndOfRow, 4},
        {"skip in the command", {0x09, 0x04, 5, 0x0F}, 0, {0, 0, P(5)}, E::EndOfRow, 4},
        {"skip of 1 (low nibble 5)", {0x05, 0x04, 6, 0x0F}, 0, {0, P(6)}, E::EndOfRow, 4},
        {"skip from the next byte", {0x01, 3, 0x04, 5, 0x0F}, 0, {0, 0, 0, P(5)}, E::EndOfRow, 5},
        {"long colour list", {0x02, 3, 7, 8, 9, 0x0F}, 0, {P(7), P(8), P(9)}, E::EndOfRow, 6},
        {"long skip", {0x03, 4, 0x04, 1, 0x0F}, 0, {0, 0, 0, 0, P(1)}, E::EndOfRow, 5},
        {"player list in the command", {0x26, 5, 0, 0x0F}, 0, {C(5), C(0)}, E::EndOfRow, 4},
        {"player list from the next byte", {0x06, 3, 2, 3, 4, 0x0F}, 0, {C(2), C(3), C(4)}, E::EndOfRow, 6},
        {"player list of 0 reads nothing more", {0x06, 0x00, 0x04, 9, 0x0F}, 0, {P(9)}, E::EndOfRow, 5},
        {"fill in the command", {0x37, 4, 0x0F}, 0, {P(4), P(4), P(4)}, E::EndOfRow, 3},
        {"fill from the next byte", {0x07, 4, 6, 0x0F}, 0, {P(6), P(6), P(6), P(6)}, E::EndOfRow, 4},
        {"fill of 0 still reads its index", {0x07, 0x00, 0x0F, 0x04, 9, 0x0F}, 0, {P(9)}, E::EndOfRow, 6},
        {"player fill in the command", {0x2A, 5, 0x0F}, 0, {C(5), C(5)}, E::EndOfRow, 3},
        {"player fill from the next byte", {0x0A, 3, 0, 0x0F}, 0, {C(0), C(0), C(0)}, E::EndOfRow, 4},
        {"player fill of 0 still reads its byte", {0x0A, 0x00, 0x0F, 0x04, 9, 0x0F}, 0, {P(9)}, E::EndOfRow, 6},
        {"shadow in the command", {0x3B, 0x0F}, 0, {S, S, S}, E::EndOfRow, 2},
        {"shadow from the next byte", {0x0B, 2, 0x0F}, 0, {S, S}, E::EndOfRow, 3},
        {"shadow of 0", {0x0B, 0x00, 0x04, 9, 0x0F}, 0, {P(9)}, E::EndOfRow, 5},
        {"one-pixel skips", {0x4E, 0x6E, 0x04, 9, 0x0F}, 0, {0, 0, P(9)}, E::EndOfRow, 5},
        {"outline skips", {0x5E, 2, 0x7E, 1, 0x04, 9, 0x0F}, 0, {0, 0, 0, P(9)}, E::EndOfRow, 7},
        {"ignored extended commands",
         {0x0E, 0x1E, 0x2E, 0x3E, 0xBE, 0xCE, 0xDE, 0xEE, 0xFE, 0x04, 9, 0x0F},
         0,
         {P(9)},
         E::EndOfRow,
         12},
        {"unsupported commands take no operand", {0x8E, 0x04, 9, 0x9E, 0xAE, 0x0F}, 0, {P(9)}, E::EndOfRow, 6},
        {"end of row with a high nibble", {0x04, 1, 0xFF, 0x04, 2}, 0, {P(1)}, E::EndOfRow, 3},
        {"start column", {0x04, 1, 0x0F}, 3, {0, 0, 0, P(1)}, E::EndOfRow, 3},
        {"data ends inside a colour list", {0x0C, 1}, 0, {P(1)}, E::EndOfData, 2},
        {"data ends before a count byte", {0x07}, 0, {}, E::EndOfData, 1},
        {"data ends before a fill index", {0x37}, 0, {}, E::EndOfData, 1},
        {"data ends inside a player list", {0x36, 2, 3}, 0, {C(2), C(3)}, E::EndOfData, 3},
        {"data ends before a long count", {0x02}, 0, {}, E::EndOfData, 1},
        {"data ends before an outline skip", {0x5E}, 0, {}, E::EndOfData, 1},
        {"no end-of-row command", {0x04, 1}, 0, {P(1)}, E::EndOfData, 2},
        {"no data", {}, 0, {}, E::EndOfData, 0},
        {"past the right edge ends the row",
         {0x07, 20, 5, 0x04, 1, 0x0F},
         0,
         std::vector<Uint32>(12, P(5)),
         E::PastSurface,
         3},
        {"skip past the edge, then a pixel", {0x03, 30, 0x04, 1, 0x0F}, 0, {}, E::PastSurface, 4},
    };
}

// Wraps the Python module slp_fixtures. The module is imported whenever a Fixtures object is
// built, so the embedded interpreter must already be running.
struct Fixtures {
    py::module_ fx = py::module_::import("slp_fixtures");

    Bytes bytes(const std::string& name) const {
        // The Python side returns the file as a string of bytes. It is copied byte for byte into
        // the vector.
        const std::string data = fx.attr("slp_bytes")(name).cast<std::string>();
        return Bytes(data.begin(), data.end());
    }
    // Sends the palette's RGBA colours as a list of tuples, so the Python side builds the expected
    // pixels from the same colours the decoder used. It returns the sheet's width and height
    // through `w` and `h`, and the pixels as one row-major list.
    std::vector<Uint32> expected(const std::string& name, const SDL_Palette& palette, int& w, int& h) const {
        py::list colours;
        for (int i = 0; i < palette.ncolors; ++i) {
            const SDL_Color& c = palette.colors[i];
            colours.append(py::make_tuple(c.r, c.g, c.b, c.a));
        }
        py::tuple t = fx.attr("expected")(name, colours);
        w = t[0].cast<int>();
        h = t[1].cast<int>();
        return t[2].cast<std::vector<Uint32>>();
    }
    std::vector<std::string> names() const { return fx.attr("names")().cast<std::vector<std::string>>(); }
};

// Decodes from memory. `name` only shows up in error and log messages, for example "Error when
// processing SLP: bad.slp".
std::shared_ptr<SDL_Surface> decode(const Bytes& bytes, std::vector<SpriteInfo>& sprites,
                                    const std::string& name = "test.slp") {
    return loadSLPFromMemory(bytes.data(), bytes.size(), name, sprites);
}

// Writes v little-endian at byte `at`. Nothing checks the size, so at + 3 must already be inside
// the vector.
void putU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// Reads a little-endian 32-bit value. It is the inverse of putU32.
uint32_t getU32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Flattens the surface row by row, so the result can be compared directly with Fixtures::expected.
std::vector<Uint32> sheetPixels(const SDL_Surface* s) {
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            out.push_back(pixelAt(s, x, y));
    return out;
}

class SLPFiles : public ::testing::Test {
protected:
    // Loads the palettes once, before any test of this suite runs. palette0() dereferences the
    // result without a check, so it relies on this having succeeded.
    static void SetUpTestSuite() { ensureSLPPalettes(); }
    Fixtures fixtures;
    const SDL_Palette& palette0() { return *getSLPPalette(0); }
};

} // namespace

TEST(SLPRow, EveryCommand) {
    const SLPColorTable colors = testColors();
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        SdlLogCapture log;
        auto surface = makeSurface(12, 2);
        // The copy keeps the stream's view to exactly the case's bytes, so any read past them has
        // to end as EndOfData.
        auto data = std::make_unique<uint8_t[]>(c.bytes.size() + 1); // exact copy, nothing readable beyond
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        SLPByteStream stream(data.get(), c.bytes.size());
        const SLPRowResult r = decodeSLPRow(stream, c.x, 0, surface.get(), colors);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(stream.position(), c.consumed);
        // testColors() accepts all 256 indices, so no case may report an index beyond the palette.
        EXPECT_FALSE(r.indexBeyondPalette);
        for (int x = 0; x < 12; ++x) {
            const Uint32 want =
                static_cast<size_t>(x) < c.expected.size() ? c.expected[static_cast<size_t>(x)] : 0;
            EXPECT_EQ(pixelAt(surface.get(), x, 0), want) << "x = " << x;
            // Row 1 must stay zero, which shows that no command spills into the next row, even
            // when it runs past the right edge.
            EXPECT_EQ(pixelAt(surface.get(), x, 1), 0u) << "next row touched at x = " << x;
        }
    }
}

TEST(SLPRow, PlayerColourAndShadowValues) {
    // A player-colour pixel is the byte minus one, as unsigned 32 bits. So 1 gives 0, and 0 wraps
    // to all ones.
    EXPECT_EQ(slpPlayerColorPixel(5), 0x00000004u);
    EXPECT_EQ(slpPlayerColorPixel(0), 0xFFFFFFFFu);
    EXPECT_EQ(slpPlayerColorPixel(1), 0u);
    EXPECT_EQ(slpShadowPixel, 0x64000000u);
}

TEST(SLPRow, LongCountsUseTheHighNibble) {
    auto surface = makeSurface(600, 1);
    // 0x13 has low nibble 3, a long skip, with high nibble 1. The skip is 1 * 256 + 2 = 258
    // pixels.
    Bytes bytes = {0x13, 0x02}; // skip 258
    // 0x12 is a long colour list of 1 * 256 + 3 = 259 indices. That is why the loop below pushes
    // 259 bytes.
    bytes.push_back(0x12);      // colour list of 256 + 3
    bytes.push_back(3);
    for (int i = 0; i < 259; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(0x0F);
    SLPByteStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(decodeSLPRow(stream, 0, 0, surface.get(), testColors()).end, SLPRowEnd::EndOfRow);
    // Pixel 257 is the last one skipped. The list starts at 258 and ends at 516, so pixel 517 must
    // stay zero.
    EXPECT_EQ(pixelAt(surface.get(), 257, 0), 0u);
    for (int i = 0; i < 259; ++i)
        ASSERT_EQ(pixelAt(surface.get(), 258 + i, 0), P(i & 0xFF)) << i;
    EXPECT_EQ(pixelAt(surface.get(), 258 + 259, 0), 0u);
}

TEST(SLPRow, UnsupportedCommandsAreCounted) {
    SdlLogCapture log;
    auto surface = makeSurface(4, 1);
    const Bytes bytes = {0x8E, 0x9E, 0xAE, 0x8E, 0x0F};
    SLPByteStream stream(bytes.data(), bytes.size());
    // The four command bytes are counted one by one. 0x8E appears twice and counts twice.
    EXPECT_EQ(decodeSLPRow(stream, 0, 0, surface.get(), testColors()).unsupportedCommands, 4u);
    EXPECT_EQ(log.count("Error - unimplemented SLP command"), 0u); // the file's decoder logs them
}

TEST(SLPRow, PixelsOutsideTheSurfaceAreLoggedAndNeverWritten) {
    SdlLogCapture log;
    auto surface = makeSurface(4, 3);
    // This is a fill of 200 pixels with index 5. Starting at (2, 1) on a 4-wide surface, only x 2
    // and 3 of row 1 can be written. Those are flat positions 6 and 7 below.
    const Bytes bytes = {0x07, 200, 5, 0x0F};
    SLPByteStream stream(bytes.data(), bytes.size());
    EXPECT_EQ(decodeSLPRow(stream, 2, 1, surface.get(), testColors()).end, SLPRowEnd::PastSurface);
    // The whole overflowing run produces one log line, not one line per lost pixel.
    EXPECT_EQ(log.count("Trying to set a pixel outside of the surface"), 1u);
    const std::vector<Uint32> want = {0, 0, 0, 0, 0, 0, P(5), P(5), 0, 0, 0, 0};
    EXPECT_EQ(sheetPixels(surface.get()), want);

    // A row below the surface, or a start left of it.
    SLPByteStream again(bytes.data(), bytes.size());
    // Row 3 lies below a 3-row surface, so the row ends at once as PastSurface.
    EXPECT_EQ(decodeSLPRow(again, 0, 3, surface.get(), testColors()).end, SLPRowEnd::PastSurface);
    const Bytes three = {0x0C, 1, 2, 3, 0x0F};
    SLPByteStream left(three.data(), three.size());
    // Starting at -2, indices 1 and 2 fall left of the surface and are dropped. Index 3 lands at x
    // 0, and the row still ends normally.
    EXPECT_EQ(decodeSLPRow(left, -2, 0, surface.get(), testColors()).end, SLPRowEnd::EndOfRow);
    EXPECT_EQ(pixelAt(surface.get(), 0, 0), P(3));
    EXPECT_EQ(pixelAt(surface.get(), 1, 0), 0u);
}

TEST(SLPRow, IndicesBeyondThePaletteAreLeftTransparent) {
    auto surface = makeSurface(6, 1);
    // Only indices 0 to 7 are valid here. Index 7 is drawn, 8 and 255 are not, and 0x27 fills 2
    // pixels with index 9, which is also out of range. Only the last 0x04 1 draws again, at x 5.
    const Bytes bytes = {0x0C, 7, 8, 255, 0x27, 9, 0x04, 1, 0x0F};
    SLPByteStream stream(bytes.data(), bytes.size());
    const SLPRowResult r = decodeSLPRow(stream, 0, 0, surface.get(), testColors(8));
    EXPECT_EQ(r.end, SLPRowEnd::EndOfRow);
    EXPECT_TRUE(r.indexBeyondPalette);
    const std::vector<Uint32> want = {P(7), 0, 0, 0, 0, P(1)};
    EXPECT_EQ(sheetPixels(surface.get()), want);
}

TEST(SLPRow, ColorTableMapsThePaletteOnce) {
    SDL_Palette* raw = SDL_AllocPalette(3);
    std::shared_ptr<SDL_Palette> palette(raw, SDL_FreePalette);
    const SDL_Color colours[3] = {{10, 20, 30, 255}, {1, 2, 3, 255}, {255, 0, 0, 255}};
    SDL_SetPaletteColors(raw, colours, 0, 3);
    auto surface = makeSurface(1, 1);
    // Each palette colour is mapped through the surface's format. With red in the low byte, (10,
    // 20, 30, 255) becomes 0xFF1E140A.
    const SLPColorTable t = makeSLPColorTable(*palette, surface->format);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.pixels[0], 0xFF1E140Au);
    EXPECT_EQ(t.pixels[2], 0xFF0000FFu);
}

TEST_F(SLPFiles, DecodedSheetsMatchTheEncodedGrids) {
    // Each fixture is decoded with its own name. Its size, pixel format and pixels must match the
    // grid that Python encoded.
    for (const std::string& name : fixtures.names()) {
        SCOPED_TRACE(name);
        SdlLogCapture log;
        std::vector<SpriteInfo> sprites;
        auto sheet = decode(fixtures.bytes(name), sprites, name);
        int w = 0, h = 0;
        const std::vector<Uint32> want = fixtures.expected(name, palette0(), w, h);
        ASSERT_EQ(sheet->w, w);
        ASSERT_EQ(sheet->h, h);
        EXPECT_EQ(sheet->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888));
        EXPECT_EQ(sheetPixels(sheet.get()), want);
        const bool unsupported = name.find("unsupported") != std::string::npos;
        // Only fixtures whose name contains "unsupported" may log the unimplemented-command error.
        // No fixture may write outside its sheet.
        EXPECT_EQ(log.count("Error - unimplemented SLP command") > 0, unsupported);
        EXPECT_EQ(log.count("outside"), 0u);
    }
}

TEST_F(SLPFiles, FramesArePackedInAboutTenRows) {
    // frames per sheet row, from the packing rule
    const std::map<std::string, std::vector<int>> rows = {
        {"frames_1", {1}},
        {"frames_5", {1, 1, 1, 1, 1}},
        {"frames_15", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"frames_20", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"frames_40", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    };
    // Rebuilds the expected layout from the frames-per-row list. Frames go left to right with
    // their widths added up, and each sheet row is as tall as its tallest frame. The sheet is as
    // wide as the widest row and as high as the sum of the row heights.
    for (const auto& [name, perRow] : rows) {
        SCOPED_TRACE(name);
        std::vector<SpriteInfo> sprites;
        auto sheet = decode(fixtures.bytes(name), sprites);
        size_t k = 0;
        int top = 0, sheetWidth = 0;
        for (int n : perRow) {
            int x = 0, rowHeight = 0;
            for (int i = 0; i < n; ++i, ++k) {
                ASSERT_LT(k, sprites.size());
                EXPECT_EQ(sprites[k].x, x) << "frame " << k;
                EXPECT_EQ(sprites[k].y, top) << "frame " << k;
                x += sprites[k].w;
                rowHeight = std::max(rowHeight, sprites[k].h);
            }
            sheetWidth = std::max(sheetWidth, x);
            top += rowHeight;
        }
        // Every record must have been placed in one of the listed rows, no more and no fewer.
        EXPECT_EQ(k, sprites.size());
        EXPECT_EQ(sheet->w, sheetWidth);
        EXPECT_EQ(sheet->h, top);
    }
}

TEST_F(SLPFiles, RecordsCarryFrameSizesAndAnchors) {
    py::module_ writer = py::module_::import("slp_writer");
    py::list grid;
    grid.append(py::cast(std::vector<int>{1, 2, 3}));
    grid.append(py::cast(std::vector<int>{4, 5, 6}));
    py::list frames;
    // The first frame carries an explicit anchor of (-7, 99). The second frame leaves the anchor
    // to slp_writer's default.
    frames.append(writer.attr("frame_from_grid")(grid, py::make_tuple(-7, 99)));
    frames.append(writer.attr("frame_from_grid")(grid));
    const std::string data = writer.attr("build_slp")(frames).cast<std::string>();
    // The record already in the vector must survive, because decoding appends after it.
    std::vector<SpriteInfo> sprites = {{9, 9, 9, 9, 9, 9}}; // records are appended
    decode(Bytes(data.begin(), data.end()), sprites);
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[1], (SpriteInfo{0, 0, 3, 2, -7, 99}));
    // The second frame starts a new sheet row at y 2, below the first frame's 2 rows.
    EXPECT_EQ(sprites[2], (SpriteInfo{0, 2, 3, 2, 1, 2}));
}

TEST_F(SLPFiles, NoFramesGiveAnEmptySheet) {
    std::vector<SpriteInfo> sprites;
    auto sheet = decode(fixtures.bytes("frames_0"), sprites);
    EXPECT_EQ(sheet->w, 0);
    EXPECT_EQ(sheet->h, 0);
    EXPECT_TRUE(sprites.empty());
}

TEST_F(SLPFiles, EmptyRowMarksAreNeverFollowed) {
    // Each outline entry holds two 16-bit values, left then right. Writing 0x8000 into either one
    // marks the row as empty.
    for (size_t field : {0u, 2u}) { // left, then right outline value
        SCOPED_TRACE(field);
        Bytes bytes = fixtures.bytes("frames_1");
        // Bytes 32 and 36 are frame 0's record fields for its row-offset table and its outline
        // table.
        const uint32_t offsets = getU32(bytes, 32);
        const uint32_t outline = getU32(bytes, 36);
        bytes[outline + field] = 0x00;
        bytes[outline + field + 1] = 0x80;
        // With row 0's offset at 0, following it would decode the file header. The expected pixels
        // therefore only hold if the empty mark is obeyed.
        putU32(bytes, offsets, 0); // row 0 would decode the header if followed
        std::vector<SpriteInfo> sprites;
        auto sheet = decode(bytes, sprites);
        int w, h;
        std::vector<Uint32> want = fixtures.expected("frames_1", palette0(), w, h);
        // The empty row 0 must come out transparent across the whole sheet width.
        std::fill(want.begin(), want.begin() + w, 0u);
        EXPECT_EQ(sheetPixels(sheet.get()), want);
    }
}

TEST_F(SLPFiles, OutlineLeftPlacesTheFirstPixel) {
    py::module_ writer = py::module_::import("slp_writer");
    py::list outline, rows;
    outline.append(py::make_tuple(3, 0));
    rows.append(py::bytes("\x04\x05\x0f", 3));
    py::list frames;
    // The frame is 5 by 1, with an outline of left 3 and right 0. Its one row draws a single pixel
    // of index 5.
    frames.append(writer.attr("Frame")(5, 1, outline, rows));
    const std::string data = writer.attr("build_slp")(frames).cast<std::string>();
    std::vector<SpriteInfo> sprites;
    auto sheet = decode(Bytes(data.begin(), data.end()), sprites);
    const SDL_Color c = palette0().colors[5];
    // The left outline value shifts that pixel to x 3, and the rest of the row stays clear.
    const std::vector<Uint32> want = {0, 0, 0, SDL_MapRGBA(sheet->format, c.r, c.g, c.b, c.a), 0};
    EXPECT_EQ(sheetPixels(sheet.get()), want);
}

TEST_F(SLPFiles, PropertiesSelectThePalette) {
    for (uint32_t properties : {0u, 0x10u, 0x18u, 0x10000u, 0x30000u, 0x60000u}) {
        SCOPED_TRACE(properties);
        // The same grid is encoded with each properties value. The expected pixels use the palette
        // that getSLPPalette picks for it.
        const std::string data = fixtures.fx.attr("slp_bytes")("edges_mixed", properties).cast<std::string>();
        std::vector<SpriteInfo> sprites;
        auto sheet = decode(Bytes(data.begin(), data.end()), sprites);
        int w, h;
        const SDL_Palette& palette = *getSLPPalette(properties);
        EXPECT_EQ(sheetPixels(sheet.get()), fixtures.expected("edges_mixed", palette, w, h));
    }
}

TEST_F(SLPFiles, UnknownPropertiesFailAfterTheRecords) {
    // 0x70000 is decimal 458752, as the message shows.
    const std::string data = fixtures.fx.attr("slp_bytes")("frames_5", 0x70000).cast<std::string>();
    std::vector<SpriteInfo> sprites;
    EXPECT_EQ(errorOf([&] { decode(Bytes(data.begin(), data.end()), sprites, "units/a.slp"); }),
              "Error when processing SLP: units/a.slp \nCouldn't read palette 458752");
    // All 5 frame records are appended before the palette lookup fails.
    EXPECT_EQ(sprites.size(), 5u);

    // Properties 7 takes a separate path and throws its own error.
    const std::string raw = fixtures.fx.attr("slp_bytes")("frames_1", 7).cast<std::string>();
    EXPECT_EQ(errorOf([&] { decode(Bytes(raw.begin(), raw.end()), sprites); }),
              "Error when processing SLP palette: raw 32-bits values not supported yet");
}

TEST_F(SLPFiles, PaletteSelection) {
    const std::shared_ptr<SDL_Palette> p0 = getSLPPalette(0);
    ASSERT_TRUE(p0);
    // 0x10 and 0x18 share palette 0 with properties 0 and return the same pointer.
    EXPECT_EQ(getSLPPalette(0x10), p0);
    EXPECT_EQ(getSLPPalette(0x18), p0);
    std::vector<SDL_Palette*> seen = {p0.get()};
    // Each of the six multiples of 0x10000 gives its own 256-colour palette, different from
    // palette 0 and from each other.
    for (uint32_t k = 1; k <= 6; ++k) {
        SDL_Palette* p = getSLPPalette(k * 0x10000).get();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), p), seen.end());
        EXPECT_EQ(p->ncolors, 256);
        seen.push_back(p);
    }
    // Any other value gives an empty pointer, except 7, which throws.
    for (uint32_t other : {1u, 8u, 0x11u, 0x70000u, 0x10010u, 0xFFFFFFFFu})
        EXPECT_FALSE(getSLPPalette(other)) << other;
    EXPECT_THROW(getSLPPalette(7), std::runtime_error);
}

TEST_F(SLPFiles, PalettesAreReadOncePerProcess) {
    const std::shared_ptr<SDL_Palette> before = getSLPPalette(0);
    const char* saved = std::getenv("ORVO_SOURCE_PATH");
    const std::string restore = saved ? saved : "";
    // The source path now points nowhere. Decoding can only still succeed if the palettes loaded
    // earlier are reused rather than read again.
    setenv("ORVO_SOURCE_PATH", "/nonexistent-orvo-source", 1);
    std::vector<SpriteInfo> sprites;
    EXPECT_NO_THROW(decode(fixtures.bytes("frames_1"), sprites));
    EXPECT_EQ(getSLPPalette(0), before);
    // The variable is restored even when an expectation above fails, because EXPECT checks don't
    // stop the test.
    if (saved)
        setenv("ORVO_SOURCE_PATH", restore.c_str(), 1);
    else
        unsetenv("ORVO_SOURCE_PATH");
}

TEST(SLPPalettes, MissingSourcePathOrFilesAreClearErrors) {
    // A null root is refused with a message that names the environment variable.
    EXPECT_NE(errorOf([] { loadSLPPaletteFiles(nullptr); }).find("ORVO_SOURCE_PATH is not set"),
              std::string::npos);
    EXPECT_EQ(errorOf([] { loadSLPPaletteFiles("/nonexistent-orvo"); }),
              "Unable to open SLP palette file /nonexistent-orvo/res/palettes/Standard_Graphics.pal"
              " (ORVO_SOURCE_PATH is '/nonexistent-orvo')");
    EXPECT_THROW(loadSLPPaletteFiles(nullptr), std::runtime_error);

    // A palette file that exists but is malformed: the reader's error passes through.
    const testsupport::TempFolder folder("orvo_slp_palettes_");
    const fs::path& root = folder.root;
    fs::create_directories(root / "res" / "palettes");
    // Every palette file first gets a valid two-colour table. Then only file 4 is made malformed,
    // so the error can only come from that file.
    for (const char* file : slpPaletteFiles)
        std::ofstream(root.string() + file) << "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n";
    std::ofstream(root.string() + slpPaletteFiles[4]) << "JASC-PAL\n0100\nmany\n";
    // The parser's message passes through unchanged, including the file path and the offending
    // line.
    EXPECT_EQ(errorOf([&] { loadSLPPaletteFiles(root.c_str()); }),
              "invalid stoi argument: line 3 of the palette file '" + root.string() + slpPaletteFiles[4] +
                  "' is not a colour count: 'many'");
    // After a valid rewrite, all 7 palettes load. File 4 keeps the colour count it declares, here
    // 1.
    std::ofstream(root.string() + slpPaletteFiles[4]) << "JASC-PAL\n0100\n1\n7 8 9\n";
    const auto palettes = loadSLPPaletteFiles(root.c_str());
    ASSERT_EQ(palettes.size(), 7u);
    EXPECT_EQ(palettes[4]->ncolors, 1);
    EXPECT_EQ(palettes[4]->colors[0].b, 9);
}

TEST(SLPPalettes, ShippedPalettesHold256OpaqueColours) {
    // Needs ORVO_SOURCE_PATH to point at the real sources. Each shipped palette must have 256
    // colours, all fully opaque.
    const auto palettes = loadSLPPaletteFiles(std::getenv("ORVO_SOURCE_PATH"));
    ASSERT_EQ(palettes.size(), 7u);
    for (const auto& p : palettes) {
        ASSERT_EQ(p->ncolors, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(p->colors[i].a, 255);
    }
}

TEST_F(SLPFiles, LoadsFromAFileAndReportsMissingOnes) {
    const testsupport::TempFolder folder("orvo_slp_files_");
    const fs::path& dir = folder.root;
    const Bytes bytes = fixtures.bytes("demo_mixed");
    const std::string path = (dir / "demo.slp").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<SpriteInfo> fromFile, fromMemory;
    // Loading from a file must give the same sheet and the same records as decoding the same bytes
    // from memory.
    auto a = loadSLP(path, fromFile);
    auto b = decode(bytes, fromMemory);
    EXPECT_EQ(sheetPixels(a.get()), sheetPixels(b.get()));
    EXPECT_EQ(fromFile, fromMemory);

    std::vector<SpriteInfo> none;
    // A missing file reports the system's error text. A folder is refused with a message of its
    // own.
    EXPECT_EQ(errorOf([&] { loadSLP((dir / "missing.slp").string(), none); }),
              "Error loading SLP file " + (dir / "missing.slp").string() + ": No such file or directory");
    EXPECT_EQ(errorOf([&] { loadSLP(dir.string(), none); }),
              "Unable to read the SLP file '" + dir.string() + "': it is a folder, not a file");
}

TEST_F(SLPFiles, MalformedFilesAreRefusedWithClearErrors) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"short header", [](Bytes& b) { b.resize(31); }, "too short for an SLP header"},
        {"negative frame count", [](Bytes& b) { putU32(b, 4, 0xFFFFFFFF); }, "Invalid frame count -1"},
        {"frame table past the end", [](Bytes& b) { putU32(b, 4, 1000); }, "table of 1000 frames ends outside"},
        {"huge frame count", [](Bytes& b) { putU32(b, 4, 0x7FFFFFFF); }, "ends outside of the file"},
        {"negative width", [](Bytes& b) { putU32(b, 48, static_cast<uint32_t>(-3)); }, "invalid size -3x"},
        {"negative height", [](Bytes& b) { putU32(b, 52, static_cast<uint32_t>(-1)); }, "invalid size"},
        {"sheet too wide", [](Bytes& b) { putU32(b, 48, 20000); }, "too large"},
        {"sheet too high", [](Bytes& b) { putU32(b, 52, 0x7FFFFFFF); }, "too large"},
        {"too many pixels", [](Bytes& b) { putU32(b, 48, 16000), putU32(b, 52, 16000); }, "too large"},
        {"outline table past the end", [](Bytes& b) { putU32(b, 52, 5000); }, "outline table of frame 0"},
        {"outline table offset past the end", [](Bytes& b) { putU32(b, 36, 0xFFFFFFF0); },
         "outline table of frame 0"},
        {"row offsets past the end", [](Bytes& b) { putU32(b, 32, static_cast<uint32_t>(b.size()) - 2); },
         "row offset table of frame 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fixtures.bytes("frames_1");
        c.damage(bytes);
        std::vector<SpriteInfo> sprites;
        const std::string message = errorOf([&] { decode(bytes, sprites, "bad.slp"); });
        // Every message starts with the file name followed by a newline. Only the detail after
        // that changes from case to case.
        EXPECT_EQ(message.rfind("Error when processing SLP: bad.slp \n", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// A frame of height 0 reads no rows, so table offsets that lie outside the file are never checked.
TEST_F(SLPFiles, FramesWithoutRowsNeedNoTables) {
    Bytes bytes = fixtures.bytes("frames_1");
    putU32(bytes, 52, 0);          // height 0
    putU32(bytes, 32, 0xFFFFFFF0); // tables nowhere
    putU32(bytes, 36, 0xFFFFFFF0);
    std::vector<SpriteInfo> sprites;
    auto sheet = decode(bytes, sprites);
    EXPECT_EQ(sheet->h, 0);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].h, 0);
    // Byte 44 is frame 0's properties field (record + 12). An unknown value still fails with the
    // palette error after the records are read.
    putU32(bytes, 44, 0x70000);
    EXPECT_NE(errorOf([&] { decode(bytes, sprites); }).find("Couldn't read palette 458752"), std::string::npos);
}

TEST_F(SLPFiles, RowsThatLeaveTheFileEndTheirFrame) {
    // Row 1 of frame 0 points past the end: frame 0 keeps row 0, the other
    // frames are decoded in full.
    SdlLogCapture log;
    Bytes bytes = fixtures.bytes("frames_5");
    const uint32_t offsets = getU32(bytes, 32);
    // The second entry of frame 0's row table now points far past the end of the file.
    putU32(bytes, offsets + 4, 0xFFFFFF00);
    std::vector<SpriteInfo> sprites;
    auto sheet = decode(bytes, sprites);
    int w, h;
    std::vector<Uint32> want = fixtures.expected("frames_5", palette0(), w, h);
    // frames_5 puts one frame per sheet row, so frame 0 covers the top-left corner. Its rows from
    // 1 down stay transparent.
    for (int y = 1; y < sprites[0].h; ++y)
        for (int x = 0; x < sprites[0].w; ++x)
            want[static_cast<size_t>(y * w + x)] = 0;
    EXPECT_EQ(sheetPixels(sheet.get()), want);
    // The bad row is logged once, and the decoder goes on with the other frames instead of
    // throwing.
    EXPECT_EQ(log.count("SLP row data ends outside of the file"), 1u);

    // A file cut inside its last row keeps what was read before.
    Bytes cut = fixtures.bytes("frames_1");
    // Cutting 2 bytes leaves the last row without its end. The decoder logs this and keeps the
    // pixels already written.
    cut.resize(cut.size() - 2);
    std::vector<SpriteInfo> s2;
    EXPECT_NO_THROW(decode(cut, s2));
    EXPECT_EQ(log.count("SLP row data ends outside of the file"), 2u);
}

TEST_F(SLPFiles, UnsupportedCommandsAreLoggedOnceAFrame) {
    // Two frames of 4096 rows, each row 16 unsupported command bytes (the
    // rows share them): one line each, with the count.
    const uint32_t height = 4096, frames = 2;
    // The file is a 32-byte header plus one 32-byte record for each frame. The tables and the
    // shared row are appended after that.
    Bytes b(32 + 32 * frames, 0);
    putU32(b, 4, frames);
    const uint32_t outlineAt = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4 * height); // outline: all zero
    const uint32_t offsetsAt = static_cast<uint32_t>(b.size());
    b.resize(b.size() + 4 * height);
    const uint32_t rowsAt = static_cast<uint32_t>(b.size());
    b.insert(b.end(), 16, 0x8E);
    b.push_back(0x0F);
    for (uint32_t i = 0; i < height; ++i)
        putU32(b, offsetsAt + 4 * i, rowsAt);
    for (uint32_t k = 0; k < frames; ++k) {
        putU32(b, 32 + 32 * k, offsetsAt);
        putU32(b, 36 + 32 * k, outlineAt);
        putU32(b, 48 + 32 * k, 1);
        putU32(b, 52 + 32 * k, height);
    }
    SdlLogCapture log;
    std::vector<SpriteInfo> sprites;
    decode(b, sprites, "rows.slp");
    ASSERT_EQ(log.count("Error - unimplemented SLP command"), 2u);
    // 16 bytes × 4096 rows is 65536 bytes skipped per frame, reported in a single line naming the
    // file and the frame.
    EXPECT_EQ(log.count("Error - unimplemented SLP command (65536 command bytes skipped in rows.slp, frame 0)"),
              1u);
    EXPECT_EQ(log.count("Error - unimplemented SLP command (65536 command bytes skipped in rows.slp, frame 1)"),
              1u);
}

TEST_F(SLPFiles, RowsReadOverAndOverAreRefused) {
    // One frame of 4000 rows, all pointing at one long run of commands that
    // draw nothing: decoding them all would take hundreds of millions of steps.
    const uint32_t height = 4000, run = 200000;
    // The header and one record take 64 bytes. They are followed by a zero outline table and the
    // row-offset table, each 4 * height bytes long.
    Bytes b(32 + 32 + 8 * height, 0);
    putU32(b, 4, 1);
    putU32(b, 32, 64 + 4 * height); // row offsets
    putU32(b, 36, 64);              // outline (all zero)
    putU32(b, 48, 1);
    putU32(b, 52, height);
    const uint32_t rowsAt = static_cast<uint32_t>(b.size());
    for (uint32_t i = 0; i < height; ++i)
        putU32(b, 64 + 4 * height + 4 * i, rowsAt);
    b.insert(b.end(), run, 0x0E);
    b.push_back(0x0F);
    std::vector<SpriteInfo> sprites;
    // The decoder refuses this with an error that mentions overlap, rather than reading the shared
    // run again and again.
    EXPECT_NE(errorOf([&] { decode(b, sprites); }).find("overlap"), std::string::npos);
}

TEST_F(SLPFiles, RowsThatFillTheSheetOverAndOverAreRefused) {
    // 1000 frames of 100 rows, all but the first 0 pixels wide and sharing
    // one outline table, one row table and one row: four shadow fills across
    // the whole 1000-pixel sheet. A few bytes a row, but 10^8 pixels to
    // write where the sheet holds 10^6.
    const uint32_t frames = 1000, height = 100, width = 1000;
    // All frames share one outline table, one row table and one row, placed after the 1000
    // records.
    const uint32_t outlineAt = 32 + 32 * frames, rowTableAt = outlineAt + 4 * height;
    const uint32_t rowAt = rowTableAt + 4 * height;
    Bytes b(rowAt, 0);
    putU32(b, 4, frames);
    for (uint32_t k = 0; k < frames; ++k) {
        const size_t record = 32 + 32 * static_cast<size_t>(k);
        putU32(b, record, rowTableAt);
        putU32(b, record + 4, outlineAt);
        // Only frame 0 has width. The others are 0 wide, but their rows are still decoded.
        putU32(b, record + 16, k == 0 ? width : 0);
        putU32(b, record + 20, height);
    }
    for (uint32_t i = 0; i < height; ++i)
        putU32(b, rowTableAt + 4 * i, rowAt);
    // Four shadow fills of 255 + 255 + 255 + 235 = 1000 pixels span the whole sheet width in 9
    // bytes.
    for (uint8_t count : {255, 255, 255, 235}) {
        b.push_back(0x0B);
        b.push_back(count);
    }
    b.push_back(0x0F);
    std::vector<SpriteInfo> sprites;
    EXPECT_NE(errorOf([&] { decode(b, sprites); }).find("overlap"), std::string::npos);
}

TEST_F(SLPFiles, EmptyRowsOfSharedTablesCountTowardsTheWork) {
    // 60000 frames of 1000 rows marked empty, all sharing one outline table:
    // nothing to draw, but 6 * 10^7 rows to visit for a file of 2 MB.
    const uint32_t frames = 60000, height = 1000;
    // All 60000 records point at one table of 1000 entries. The file is 32 + 32 × 60000 + 4000
    // bytes, about 1.9 MB.
    const uint32_t outlineAt = 32 + 32 * frames;
    Bytes b(outlineAt + 4 * height, 0);
    putU32(b, 4, frames);
    for (uint32_t k = 0; k < frames; ++k) {
        const size_t record = 32 + 32 * static_cast<size_t>(k);
        // The row table and the outline table are the same bytes. Because every row is marked
        // empty, no entry is ever followed as a row offset.
        putU32(b, record, outlineAt);
        putU32(b, record + 4, outlineAt);
        putU32(b, record + 16, k == 0 ? 1 : 0);
        putU32(b, record + 20, height);
    }
    for (uint32_t i = 0; i < height; ++i)
        putU32(b, outlineAt + 4 * i, 0x80008000u);
    std::vector<SpriteInfo> sprites;
    EXPECT_NE(errorOf([&] { decode(b, sprites); }).find("overlap"), std::string::npos);
}
