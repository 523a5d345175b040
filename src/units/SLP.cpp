/*
 * Decodes SLP sprite files into one 32-bit sprite sheet plus a list of sprite rectangles. loadSLP
 * reads the file and hands its bytes to loadSLPFromMemory, which checks the header and frame
 * table, lays the frames out in about ten rows, creates the sheet, and decodes each frame's rows
 * with decodeSLPRow while charging the work to a budget. Row decoding looks each command byte up
 * in a table built at compile time and writes runs through RowWriter, which clips them to the
 * sheet. Seven palettes are loaded from files below the source path on first use and chosen by
 * each frame's properties field.
 */
#include "units/SLP.h"

#include "base/Utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// The order matters: getSLPPalette maps the properties values onto these positions, 0 to 6.
const char* const slpPaletteFiles[7] = {
    "/res/palettes/Standard_Graphics.pal",     "/res/palettes/AoE2-HD_Cliff.pal",
    "/res/palettes/AoE2-HD_2_OakTree.pal",     "/res/palettes/AoE2-HD_3_PalmTree.pal",
    "/res/palettes/AoE2-HD_4_PineTree.pal",    "/res/palettes/AoE2-HD_5_SnowPineTree.pal",
    "/res/palettes/AoE2-HD_6_FireEffects.pal",
};

namespace {

// Filled once per process by the first SLP load, kept until exit.
std::vector<std::shared_ptr<SDL_Palette>> slpPalettes;

// Little-endian reads byte by byte, independent of the host's byte order and of the pointer's
// alignment.
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t readI32(const uint8_t* p) {
    // The unsigned value is reinterpreted as two's complement, so frame counts and sizes of
    // 0x80000000 and above come out negative and are rejected by the loader's checks.
    return static_cast<int32_t>(readU32(p));
}

void logOutsideSurface() {
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface");
}

// One frame record of the frame table.
struct SLPFrameInfo {
    // Table offsets count from the start of the file; width and height are signed and rejected
    // when negative.
    uint32_t cmdTableOffset;
    uint32_t outlineTableOffset;
    uint32_t paletteOffset;
    uint32_t properties;
    int32_t width;
    int32_t height;
    int32_t hotspotX;
    int32_t hotspotY;
};

// Writes pixels of one row, run by run, clipped to the surface.
class RowWriter {
public:
    // A row above or below the surface leaves row null, so every later run on it logs and ends the
    // row.
    RowWriter(SDL_Surface* surface, int startX, int y) : x(startX), width(surface->w) {
        if (y >= 0 && y < surface->h)
            row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                            static_cast<ptrdiff_t>(y) * surface->pitch);
    }

    // Writes put(destination, i) for pixel i of a run of n starting at x,
    // for the pixels that lie on the surface, then moves x past the run.
    // Returns false once a pixel falls right of the surface (or the row is
    // not on it): no later pixel of the row can land on the surface then.
    template <typename Put>
    bool run(int64_t n, Put put) {
        // skipped is the offset, inside the run, of the first on-surface pixel, so put receives
        // run-relative indices and can read the matching source byte.
        return span(n, [&](Uint32* first, size_t count, int64_t skipped) {
            for (size_t i = 0; i < count; ++i)
                put(first + i, skipped + static_cast<int64_t>(i));
        });
    }

    // The same for a run of one value: fillRange(destination, count) once.
    template <typename Fill>
    bool fill(int64_t n, Fill fillRange) {
        return span(n, [&](Uint32* first, size_t count, int64_t) { fillRange(first, count); });
    }

    void skip(int64_t n) { x += n; }

    // The pixels of the surface written so far.
    uint64_t written() const { return pixels; }

private:
    // Clips a run of n pixels from x to the surface and hands the part on
    // it to write(first, count, skipped), skipped being the run's pixels
    // left of the surface.
    template <typename Write>
    bool span(int64_t n, Write write) {
        // An empty run neither moves x nor ends the row.
        if (n <= 0)
            return true;
        if (!row) {
            logOutsideSurface();
            return false;
        }
        // Example: width 100, x = -3, n = 10 gives lo 0, hi 7, skipped 3, seven pixels written,
        // one log for the left overhang and x = 7; had x been 95, pixels 95 to 99 would be written
        // and false returned, since end 105 exceeds the width.
        const int64_t begin = x;
        const int64_t end = x + n;
        const int64_t lo = std::max<int64_t>(begin, 0);
        const int64_t hi = std::min<int64_t>(end, width);
        if (begin < 0)
            logOutsideSurface();
        if (lo < hi) {
            write(row + lo, static_cast<size_t>(hi - lo), lo - begin);
            pixels += static_cast<uint64_t>(hi - lo);
        }
        x = end;
        if (end > width) {
            // A run that began left of the surface has already logged, so each run logs at most
            // once.
            if (begin >= 0)
                logOutsideSurface();
            return false;
        }
        return true;
    }

    // Kept in 64 bits so that long skips and runs added to it cannot overflow.
    int64_t x;
    int64_t width;
    Uint32* row = nullptr;
    uint64_t pixels = 0;
};

} // namespace

// Maps each palette colour once to the sheet's pixel format. count clamps ncolors to [0, 256], and
// decodeRow treats any index at or above count as outside the palette.
SLPColorTable makeSLPColorTable(const SDL_Palette& palette, const SDL_PixelFormat* format) {
    SLPColorTable table;
    table.count = std::min(std::max(palette.ncolors, 0), 256);
    for (int i = 0; i < table.count; ++i) {
        const SDL_Color& c = palette.colors[i];
        table.pixels[static_cast<size_t>(i)] = SDL_MapRGBA(format, c.r, c.g, c.b, c.a);
    }
    return table;
}

namespace {

// What every command byte means, decided by the row-command tests in their
// order (end of row first, then the low two bits, then the low nibble).
enum class Command : uint8_t {
    EndOfRow,
    ColorList,
    Skip,
    LongColorList,
    LongSkip,
    PlayerColorList,
    Fill,
    PlayerColorFill,
    Shadow,
    OnePixelSkip,
    OutlineSkip,
    Unsupported,
    Ignored,
};

// The tests run in order: the end-of-row nibble 0xF is checked before the low two bits, so 0x0F
// and 0xFF both end a row. Bytes with low bits 00 are colour lists and 01 are skips; the remaining
// nibbles 2, 3, 6, 7, A, B and E choose the other commands.
constexpr Command classify(uint8_t c) {
    if ((c & 0x0F) == 0x0F)
        return Command::EndOfRow;
    if ((c & 0x03) == 0)
        return Command::ColorList;
    if ((c & 0x03) == 1)
        return Command::Skip;
    switch (c & 0x0F) {
    case 0x2:
        return Command::LongColorList;
    case 0x3:
        return Command::LongSkip;
    case 0x6:
        return Command::PlayerColorList;
    case 0x7:
        return Command::Fill;
    case 0xA:
        return Command::PlayerColorFill;
    case 0xB:
        return Command::Shadow;
    default:
        break; // 0xE: the extended commands
    }
    // Among the 0xE bytes, only these seven are recognised; every other one is ignored silently.
    if (c == 0x4E || c == 0x6E)
        return Command::OnePixelSkip;
    if (c == 0x5E || c == 0x7E)
        return Command::OutlineSkip;
    if (c == 0x8E || c == 0x9E || c == 0xAE)
        return Command::Unsupported;
    return Command::Ignored;
}

struct CommandTable {
    Command kinds[256];
    // Built at compile time, so decoding costs one array lookup per command byte instead of the
    // chain of tests.
    constexpr CommandTable() : kinds() {
        for (int c = 0; c < 256; ++c)
            kinds[c] = classify(static_cast<uint8_t>(c));
    }
};
constexpr CommandTable commandTable;

// Reads commands until the row's end-of-row byte, the end of the data or a run past the right
// edge. result.end tells which of these stopped it, and the result also reports pixels written,
// out-of-palette indices and unsupported bytes.
SLPRowResult decodeRow(SLPByteStream& stream, int x, int y, SDL_Surface* surface, const SLPColorTable& colors) {
    SLPRowResult result;
    RowWriter out(surface, x, y);
    const Uint32* palette = colors.pixels.data();
    const int paletteCount = colors.count;
    bool badIndex = false;

    // Result for a row that stops before its end-of-row command.
    auto stop = [&](SLPRowEnd end) {
        result.end = end;
        result.indexBeyondPalette = badIndex;
        result.pixelsWritten = out.written();
        return result;
    };
    // Palette pixels from `count` index bytes that follow in the stream.
    auto colorList = [&](size_t count) -> bool {
        // A list may claim more index bytes than remain; only those present are drawn, and the row
        // then ends as EndOfData.
        const size_t available = std::min(count, stream.length() - stream.position());
        const uint8_t* indices = stream.take(available);
        bool inside;
        // With a full 256-colour table, every byte indexes it, so the per-pixel bound check is
        // dropped.
        if (paletteCount == 256) { // every byte is a valid index
            inside =
                out.run(static_cast<int64_t>(available), [&](Uint32* d, int64_t i) { *d = palette[indices[i]]; });
        } else {
            inside = out.run(static_cast<int64_t>(available), [&](Uint32* d, int64_t i) {
                const uint8_t index = indices[i];
                if (index < paletteCount)
                    *d = palette[index];
                else
                    badIndex = true;
            });
        }
        // Running out of data takes precedence over running past the surface when both happen in
        // one list.
        if (available < count)
            result.end = SLPRowEnd::EndOfData;
        else if (!inside)
            result.end = SLPRowEnd::PastSurface;
        return available == count && inside;
    };
    // Count in the high nibble, or in the next byte when that is 0.
    auto shortCount = [&](uint8_t c, size_t& count) -> bool {
        // Example: 0x27 carries count 2 in its high nibble; 0x07 reads its count from the next
        // byte.
        count = c >> 4;
        if (count != 0)
            return true;
        uint8_t next;
        if (!stream.next(next))
            return false;
        count = next;
        return true;
    };

    for (;;) {
        uint8_t c;
        if (!stream.next(c))
            return stop(SLPRowEnd::EndOfData);
        switch (commandTable.kinds[c]) {
        case Command::EndOfRow:
            return stop(SLPRowEnd::EndOfRow);
        case Command::ColorList:
            // The count is the upper six bits: 0x0C draws 3 palette pixels.
            if (!colorList(c >> 2))
                return stop(result.end);
            break;
        case Command::Skip: {
            // Example: 0x05 skips 1 pixel; 0x01 skips the count held in the following byte.
            size_t count = c >> 2;
            if (count == 0) {
                uint8_t next;
                if (!stream.next(next))
                    return stop(SLPRowEnd::EndOfData);
                count = next;
            }
            out.skip(static_cast<int64_t>(count));
            break;
        }
        case Command::LongColorList: {
            uint8_t next;
            if (!stream.next(next))
                return stop(SLPRowEnd::EndOfData);
            // Example: 0x32 followed by 0x10 lists 3 * 256 + 16 = 784 pixels.
            if (!colorList(static_cast<size_t>(c >> 4) * 256 + next))
                return stop(result.end);
            break;
        }
        case Command::LongSkip: {
            uint8_t next;
            if (!stream.next(next))
                return stop(SLPRowEnd::EndOfData);
            out.skip(static_cast<int64_t>(c >> 4) * 256 + next);
            break;
        }
        case Command::PlayerColorList: {
            size_t count;
            if (!shortCount(c, count))
                return stop(SLPRowEnd::EndOfData);
            const size_t available = std::min(count, stream.length() - stream.position());
            const uint8_t* bytes = stream.take(available);
            const bool inside = out.run(static_cast<int64_t>(available),
                                        [&](Uint32* d, int64_t i) { *d = slpPlayerColorPixel(bytes[i]); });
            if (available < count)
                return stop(SLPRowEnd::EndOfData);
            if (!inside)
                return stop(SLPRowEnd::PastSurface);
            break;
        }
        case Command::Fill: {
            size_t count;
            uint8_t index;
            if (!shortCount(c, count) || !stream.next(index))
                return stop(SLPRowEnd::EndOfData);
            bool inside;
            if (index < paletteCount) {
                const Uint32 value = palette[index];
                inside =
                    out.fill(static_cast<int64_t>(count), [&](Uint32* d, size_t n) { std::fill_n(d, n, value); });
            } else {
                // Only a non-empty fill counts as an out-of-palette index; the run still advances
                // x through the no-op fill.
                badIndex = badIndex || count > 0;
                inside = out.fill(static_cast<int64_t>(count), [](Uint32*, size_t) {});
            }
            if (!inside)
                return stop(SLPRowEnd::PastSurface);
            break;
        }
        case Command::PlayerColorFill: {
            size_t count;
            uint8_t byte;
            if (!shortCount(c, count) || !stream.next(byte))
                return stop(SLPRowEnd::EndOfData);
            const Uint32 value = slpPlayerColorPixel(byte);
            if (!out.fill(static_cast<int64_t>(count), [&](Uint32* d, size_t n) { std::fill_n(d, n, value); }))
                return stop(SLPRowEnd::PastSurface);
            break;
        }
        case Command::Shadow: {
            size_t count;
            if (!shortCount(c, count))
                return stop(SLPRowEnd::EndOfData);
            if (!out.fill(static_cast<int64_t>(count),
                          [](Uint32* d, size_t n) { std::fill_n(d, n, slpShadowPixel); }))
                return stop(SLPRowEnd::PastSurface);
            break;
        }
        case Command::OnePixelSkip:
            out.skip(1);
            break;
        case Command::OutlineSkip: {
            uint8_t next;
            if (!stream.next(next))
                return stop(SLPRowEnd::EndOfData);
            // The outline skip takes its count from the following byte, and a count of zero moves
            // nothing.
            out.skip(next);
            break;
        }
        case Command::Unsupported:
            // Only counted, so the loader can log one line per frame; the next byte is then read
            // as a command.
            ++result.unsupportedCommands;
            break;
        case Command::Ignored:
            break;
        }
    }
}

} // namespace

SLPRowResult decodeSLPRow(SLPByteStream& stream, int x, int y, SDL_Surface* surface, const SLPColorTable& colors) {
    // RowWriter writes Uint32 pixels, so only surfaces of 4 bytes per pixel are accepted; a null
    // surface throws the same way.
    if (!surface || surface->format->BytesPerPixel != 4)
        throw std::invalid_argument("SLP rows are decoded into 32-bit surfaces only");
    // Decoding through a local copy keeps the read position in a register.
    SLPByteStream local = stream;
    const SLPRowResult result = decodeRow(local, x, y, surface, colors);
    // The caller's stream is left where the row stopped, which the loader uses to measure how many
    // bytes the row consumed.
    stream = local;
    return result;
}

// 0, 0x10 and 0x18 select the first palette, and 0x10000 to 0x60000 the other six. Any other
// value, or a palette not yet loaded, gives null, which the loader turns into an error.
std::shared_ptr<SDL_Palette> getSLPPalette(uint32_t properties) {
    size_t index;
    switch (properties) {
    case 0:
    case 0x10:
    case 0x18:
        index = 0;
        break;
    case 0x10000:
        index = 1;
        break;
    case 0x20000:
        index = 2;
        break;
    case 0x30000:
        index = 3;
        break;
    case 0x40000:
        index = 4;
        break;
    case 0x50000:
        index = 5;
        break;
    case 0x60000:
        index = 6;
        break;
    case 7:
        // Value 7 throws with its own message instead of returning null.
        throw std::runtime_error("Error when processing SLP palette: raw 32-bits values not supported yet");
    default:
        return nullptr;
    }
    // Guards against calls made before ensureSLPPalettes has filled the list.
    if (index >= slpPalettes.size())
        return nullptr;
    return slpPalettes[index];
}

std::vector<std::shared_ptr<SDL_Palette>> loadSLPPaletteFiles(const char* sourcePath) {
    // An unset or empty source path throws before any file is tried.
    if (!sourcePath || !*sourcePath)
        throw std::runtime_error("ORVO_SOURCE_PATH is not set (or empty): the SLP palettes (res/palettes "
                                 "below it) cannot be found");
    std::vector<std::shared_ptr<SDL_Palette>> palettes;
    for (const char* file : slpPaletteFiles) {
        const std::string path = std::string(sourcePath) + file;
        std::shared_ptr<SDL_Palette> palette;
        // Any file that fails aborts the whole set, so the result holds either all seven palettes
        // or none.
        if (!ut::loadPaletteFile(path, palette))
            throw std::runtime_error("Unable to open SLP palette file " + path + ut::sourcePathNote(sourcePath));
        palettes.push_back(std::move(palette));
    }
    return palettes;
}

void ensureSLPPalettes() {
    // The list is assigned only when every file loaded; after a failure it stays empty and the
    // next load tries again.
    if (slpPalettes.empty())
        slpPalettes = loadSLPPaletteFiles(ut::sourcePath());
}

std::shared_ptr<SDL_Surface> loadSLPFromMemory(const uint8_t* data, size_t size, const std::string& name,
                                               std::vector<SpriteInfo>& sprites, const SLPSheetLimits& limits) {
    ensureSLPPalettes();
    auto fail = [&](const std::string& detail) {
        throw std::runtime_error("Error when processing SLP: " + name + " \n" + detail);
    };

    // Header and frame table.
    if (size < 32)
        fail("The file is too short for an SLP header");
    // The frame count sits at byte 4 of the 32-byte header, and each frame's 32-byte record
    // follows the header in order.
    const int32_t numFrames = readI32(data + 4);
    if (numFrames < 0)
        fail("Invalid frame count " + std::to_string(numFrames));
    // The 64-bit product keeps a huge frame count from overflowing before it is compared with the
    // file size.
    if (32 + 32 * static_cast<uint64_t>(numFrames) > size)
        fail("The table of " + std::to_string(numFrames) + " frames ends outside of the file");
    std::vector<SLPFrameInfo> frames(static_cast<size_t>(numFrames));
    for (size_t k = 0; k < frames.size(); ++k) {
        const uint8_t* r = data + 32 + 32 * k;
        frames[k] = {readU32(r),      readU32(r + 4),  readU32(r + 8),  readU32(r + 12),
                     readI32(r + 16), readI32(r + 20), readI32(r + 24), readI32(r + 28)};
        // Negative sizes would break the layout sums and the 4-bytes-per-row table sizes below.
        if (frames[k].width < 0 || frames[k].height < 0)
            fail("Frame " + std::to_string(k) + " has an invalid size " + std::to_string(frames[k].width) + "x" +
                 std::to_string(frames[k].height));
    }

    // Pack the frames into about ten rows of frames, in frame order.
    std::vector<SpriteInfo> layout;
    layout.reserve(frames.size());
    // row counts the rows of frames started so far; top is the y of the current one, and maxWidth
    // is the widest finished row.
    int64_t row = 1, x = 0, top = 0, rowHeight = 0, maxWidth = 0, totalRows = 0;
    bool tooLarge = false;
    for (int64_t k = 0; k < numFrames; ++k) {
        const SLPFrameInfo& f = frames[static_cast<size_t>(k)];
        // A new row of frames starts at each multiple of numFrames / 10. With 25 frames, breaks
        // fall at k = 2, 5, 7, 10 and so on, giving 10 rows. With 3 frames every threshold is 0,
        // so each frame starts a row of its own.
        if (k >= row * numFrames / 10) {
            ++row;
            maxWidth = std::max(maxWidth, x);
            x = 0;
            top += rowHeight;
            rowHeight = 0;
        }
        // Checked per frame, so an oversized layout stops before the positions can outgrow int32;
        // the finished sheet is checked again below.
        if (x > limits.maxSide || top > limits.maxSide) {
            tooLarge = true;
            break;
        }
        layout.push_back(
            {static_cast<int32_t>(x), static_cast<int32_t>(top), f.width, f.height, f.hotspotX, f.hotspotY});
        rowHeight = std::max<int64_t>(rowHeight, f.height);
        x += f.width;
        // totalRows sums the frame heights, which is the number of row records to decode, and it
        // bounds the budget's per-row share.
        totalRows += f.height;
    }
    const int64_t sheetWidth = std::max(maxWidth, x);
    const int64_t sheetHeight = top + rowHeight;
    if (tooLarge || sheetWidth > limits.maxSide || sheetHeight > limits.maxSide ||
        sheetWidth * sheetHeight > limits.maxPixels)
        fail("The sprite sheet of the frames is too large (at most " + std::to_string(limits.maxSide) +
             " pixels a side and " + std::to_string(limits.maxPixels) + " pixels in all)");
    // Sprites are appended only once the sheet's size has passed the limits.
    sprites.insert(sprites.end(), layout.begin(), layout.end());

    // A 32-bit surface whose masks put red in the lowest byte and alpha in the highest.
    SDL_Surface* rawSheet = SDL_CreateRGBSurface(0, static_cast<int>(sheetWidth), static_cast<int>(sheetHeight),
                                                 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!rawSheet)
        fail(std::string("Unable to create the sprite sheet: ") + SDL_GetError());
    std::shared_ptr<SDL_Surface> sheet = ut::SDL_make_shared(rawSheet);

    // The decoding's work: one for each row visited, each command byte read
    // and each pixel written. A well-formed file reads its bytes about once,
    // writes each pixel of its sheet about once and has no more rows than
    // its sheet has pixels (each row of a frame covers at least one). Rows
    // may point into one another, frames may share their tables and a
    // 0-wide frame's rows may run across the sheet, but only up to this
    // budget, so that no file can make the decoder work without end.
    const uint64_t sheetPixels = static_cast<uint64_t>(sheetWidth * sheetHeight);
    // Example: a 10 000-byte file with a 100x100 sheet and 80 rows gets 10 000 + 40 000 + 640 + 65
    // 536 = 116 176 units of work.
    const uint64_t budget =
        size + 4 * sheetPixels + 8 * std::min(static_cast<uint64_t>(totalRows), sheetPixels) + 65536;
    uint64_t decoded = 0;
    // Throws as soon as the running total passes the budget, ending the load partway through a
    // frame.
    auto spend = [&](uint64_t work) {
        decoded += work;
        if (decoded > budget)
            fail("Its rows overlap so much that decoding them would not end");
    };
    bool indexBeyondPalette = false;
    std::shared_ptr<SDL_Palette> mappedPalette;
    SLPColorTable colors;
    SLPByteStream stream(data, size);

    for (size_t k = 0; k < frames.size(); ++k) {
        const SLPFrameInfo& f = frames[k];
        const SpriteInfo& s = layout[k];
        // A zero-height frame has no tables to read, but its palette must still exist, so a bad
        // properties value fails for it as for any other frame.
        if (s.h == 0) { // no rows: no tables to read
            if (!getSLPPalette(f.properties))
                throw std::runtime_error("Error when processing SLP: " + name + " \nCouldn't read palette " +
                                         std::to_string(f.properties));
            continue;
        }
        const size_t tableBytes = 4 * static_cast<size_t>(s.h);
        // Both tables hold 4 bytes a row: the outline gives the pixels left blank at each row's
        // left and right, and the offset table gives where each row's commands start.
        const uint8_t* outline = stream.seek(f.outlineTableOffset) ? stream.take(tableBytes) : nullptr;
        if (!outline)
            fail("The outline table of frame " + std::to_string(k) + " lies outside of the file");
        const uint8_t* offsets = stream.seek(f.cmdTableOffset) ? stream.take(tableBytes) : nullptr;
        if (!offsets)
            fail("The row offset table of frame " + std::to_string(k) + " lies outside of the file");
        std::shared_ptr<SDL_Palette> palette = getSLPPalette(f.properties);
        if (!palette)
            throw std::runtime_error("Error when processing SLP: " + name + " \nCouldn't read palette " +
                                     std::to_string(f.properties));
        // The colour table is rebuilt only when the palette changes, so consecutive frames sharing
        // a palette map its colours once.
        if (palette != mappedPalette) {
            colors = makeSLPColorTable(*palette, sheet->format);
            mappedPalette = palette;
        }
        uint64_t unsupported = 0;
        for (int32_t i = 0; i < s.h; ++i) {
            const uint16_t left = readU16(outline + 4 * static_cast<size_t>(i));
            const uint16_t right = readU16(outline + 4 * static_cast<size_t>(i) + 2);
            // 0x8000 in either half marks a row with no pixels: it is not decoded but still costs
            // one unit of budget.
            if (left == 0x8000 || right == 0x8000) {
                spend(1);
                continue;
            }
            const uint32_t rowOffset = readU32(offsets + 4 * static_cast<size_t>(i));
            SLPRowResult r;
            if (stream.seek(rowOffset)) {
                // The row starts at the frame's x plus the row's left blank width from the outline
                // table.
                r = decodeSLPRow(stream, s.x + left, s.y + i, sheet.get(), colors);
                // Each row is charged one unit, plus the bytes it consumed and the pixels it
                // wrote, so rows that point into the same bytes pay every time they are read.
                spend(1 + (stream.position() - rowOffset) + r.pixelsWritten);
            } else {
                // A row offset outside the file is treated like data that ends early.
                r.end = SLPRowEnd::EndOfData;
            }
            indexBeyondPalette = indexBeyondPalette || r.indexBeyondPalette;
            unsupported += r.unsupportedCommands;
            // A row whose data runs outside the file stops the rest of this frame with one log
            // line; a row that only ran past the surface does not, and later frames still decode.
            if (r.end == SLPRowEnd::EndOfData) {
                SDL_LogError(SDL_LOG_CATEGORY_APPLICATION,
                             "Error - SLP row data ends outside of the file: %s, frame %d, row %d", name.c_str(),
                             static_cast<int>(k), static_cast<int>(i));
                break;
            }
        }
        // One line a frame, however many such bytes its rows hold.
        if (unsupported > 0)
            SDL_LogError(SDL_LOG_CATEGORY_APPLICATION,
                         "Error - unimplemented SLP command (%llu command bytes skipped in %s, frame %d)",
                         static_cast<unsigned long long>(unsupported), name.c_str(), static_cast<int>(k));
    }
    // Logged once for the whole file, however many frames had such indices.
    if (indexBeyondPalette)
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION,
                     "Error - SLP palette index beyond the palette's colors in %s (pixels left transparent)",
                     name.c_str());
    return sheet;
}

std::shared_ptr<SDL_Surface> loadSLP(const std::string& path, std::vector<SpriteInfo>& sprites) {
    // Ensured here as well, so missing palettes fail before the file is even read.
    ensureSLPPalettes();
    std::vector<uint8_t> bytes;
    // The reader is given the sprite file size limit; if it cannot open the file, the load throws
    // with the reader's own reason.
    ut::FileToRead file(path, "SLP file", ut::maxSpriteFileBytes);
    if (!file.isOpen())
        throw std::runtime_error("Error loading SLP file " + path + ": " + file.openError());
    file.readAll(bytes);
    // Called without limits, so the default SLPSheetLimits from the declaration apply.
    return loadSLPFromMemory(bytes.data(), bytes.size(), path, sprites);
}
