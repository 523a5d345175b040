// Decoding speed of the SLP decoder on a large generated file (200 frames of
// 128 x 128 pixels with colour lists, fills, skips, player colours and
// shadows), compared with a plain copy of the same number of 32-bit pixels.
// Usage: orvo_bench_slp [frames] [side] [rounds]   (ORVO_SOURCE_PATH must be set; bench/slp.py runs it)
#include "units/SLP.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Fixed-seed linear congruential generator, so every run builds the same file and the timings
// compare across runs.
struct Lcg {
    uint32_t state = 12345;
    uint32_t next(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        // The low bits of a power-of-two LCG repeat quickly, so the state is shifted right by 8
        // before the modulo. The result is in 0..n-1.
        return (state >> 8) % n;
    }
};

// Writes v little-endian into four bytes that must already exist in b; it never grows the vector.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// One row of `width` pixels: a transparent margin on both sides (the outline)
// and, between them, runs of every drawing kind.
void encodeRow(Lcg& rng, int width, std::vector<uint8_t>& out, uint16_t& left, uint16_t& right) {
    // Each margin is 0..15 pixels, so a 128-pixel row keeps at least 98 pixels for runs. If width
    // is at most left + right, no run is written and the row is only its end byte.
    left = static_cast<uint16_t>(rng.next(16));
    right = static_cast<uint16_t>(rng.next(16));
    int remaining = width - left - right;
    while (remaining > 0) {
        const int kind = static_cast<int>(rng.next(10));
        // Colour lists (kinds 0..3, 40%) run up to 40 pixels and the other kinds up to 15.
        // Clamping to remaining makes the runs add up to exactly width - left - right.
        int n = 1 + static_cast<int>(rng.next(kind < 4 ? 40 : 15));
        n = std::min(n, remaining);
        if (kind < 4) { // colour list
            if (n <= 63) {
                out.push_back(static_cast<uint8_t>(n << 2));
            } else {
                out.push_back(0x02);
                out.push_back(static_cast<uint8_t>(n));
            }
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<uint8_t>(rng.next(256)));
        } else if (kind < 6) { // fill
            // n is at most 15 here, so it fits the high nibble beside the low command nibble; the
            // same holds for the player-colour and shadow commands below.
            out.push_back(static_cast<uint8_t>(0x07 | (n << 4)));
            out.push_back(static_cast<uint8_t>(rng.next(256)));
        } else if (kind == 6) { // skip
            out.push_back(static_cast<uint8_t>((n << 2) | 0x01));
        } else if (kind == 7) { // player colours
            out.push_back(static_cast<uint8_t>(0x06 | (n << 4)));
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<uint8_t>(1 + rng.next(8)));
        } else if (kind == 8) { // player-colour fill
            out.push_back(static_cast<uint8_t>(0x0A | (n << 4)));
            out.push_back(static_cast<uint8_t>(1 + rng.next(8)));
        } else { // shadow
            out.push_back(static_cast<uint8_t>(0x0B | (n << 4)));
        }
        remaining -= n;
    }
    // 0x0F closes the row; the shadow command above carries no data byte after it.
    out.push_back(0x0F);
}

std::vector<uint8_t> makeFile(int frames, int side) {
    Lcg rng;
    // 32 header bytes, then one 32-byte record per frame, all zero until filled. For 200 frames
    // that is 6432 bytes before the first frame's tables.
    std::vector<uint8_t> b(32 + 32 * static_cast<size_t>(frames), 0);
    put32(b, 4, static_cast<uint32_t>(frames));
    for (int k = 0; k < frames; ++k) {
        const size_t outline = b.size();
        // Reserves two tables of 4 bytes per row: the outline (left and right as 16-bit values)
        // and then the row offsets.
        b.resize(b.size() + 8 * static_cast<size_t>(side));
        const size_t offsets = outline + 4 * static_cast<size_t>(side);
        for (int row = 0; row < side; ++row) {
            std::vector<uint8_t> data;
            uint16_t left, right;
            encodeRow(rng, side, data, left, right);
            b[outline + 4 * row] = static_cast<uint8_t>(left);
            b[outline + 4 * row + 1] = static_cast<uint8_t>(left >> 8);
            b[outline + 4 * row + 2] = static_cast<uint8_t>(right);
            b[outline + 4 * row + 3] = static_cast<uint8_t>(right >> 8);
            // Offsets are absolute file positions, taken before the row's bytes are appended. For
            // frame 0 with side 128, the outline starts at 6432, the offsets at 6944 and row 0's
            // data at 7456.
            put32(b, offsets + 4 * static_cast<size_t>(row), static_cast<uint32_t>(b.size()));
            b.insert(b.end(), data.begin(), data.end());
        }
        // The frame's record is filled only after its rows, once the table positions are known;
        // bytes 8..15 stay zero.
        const size_t r = 32 + 32 * static_cast<size_t>(k);
        put32(b, r, static_cast<uint32_t>(offsets));
        put32(b, r + 4, static_cast<uint32_t>(outline));
        put32(b, r + 16, static_cast<uint32_t>(side));
        put32(b, r + 20, static_cast<uint32_t>(side));
        put32(b, r + 24, static_cast<uint32_t>(side / 2));
        put32(b, r + 28, static_cast<uint32_t>(side));
    }
    return b;
}

template <typename F>
double bestSeconds(int rounds, F f) {
    // The minimum over the rounds is kept, the run least disturbed by other load; with rounds <= 0
    // the 1e30 start value is returned.
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const int side = argc > 2 ? std::atoi(argv[2]) : 128;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    if (!std::getenv("ORVO_SOURCE_PATH")) {
        std::fprintf(stderr, "orvo_bench_slp: set ORVO_SOURCE_PATH to the source tree (for the palettes)\n");
        return 2;
    }
    ensureSLPPalettes();
    const std::vector<uint8_t> file = makeFile(frames, side);
    // The process id in the name keeps concurrent runs from writing over each other's file.
    const std::string path = "/tmp/orvo_bench_" + std::to_string(::getpid()) + ".slp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // 200 frames of 128 x 128 give 3 276 800 pixels, the count every rate below divides by; the
    // copies move four bytes each, 13 107 200 bytes.
    const double pixels = static_cast<double>(frames) * side * side;

    size_t sheetBytes = 0;
    const double decode = bestSeconds(rounds, [&] {
        std::vector<SpriteInfo> sprites;
        auto sheet = loadSLPFromMemory(file.data(), file.size(), "bench", sprites);
        sheetBytes = static_cast<size_t>(sheet->pitch) * sheet->h;
    });
    const double load = bestSeconds(rounds, [&] {
        std::vector<SpriteInfo> sprites;
        // Unlike the loop above, this timing includes reading the file back from disk.
        loadSLP(path, sprites);
    });
    std::remove(path.c_str());

    // The floor: copying the same number of 32-bit pixels between two warm buffers.
    const size_t bytes = static_cast<size_t>(pixels) * 4;
    std::vector<uint8_t> source(bytes, 1), target(bytes, 0);
    const double copy = bestSeconds(rounds, [&] {
        std::memcpy(target.data(), source.data(), bytes);
        // The empty asm with a memory clobber makes the copied bytes count as used, so the
        // compiler cannot drop the memcpy.
        asm volatile("" : : "r"(target.data()) : "memory");
    });
    // And with a new zeroed destination each time, as the decoder gets.
    const double freshCopy = bestSeconds(rounds, [&] {
        // A vector of this size is zero-filled on creation, so this round also pays for allocating
        // and touching new pages.
        std::vector<uint8_t> fresh(bytes);
        std::memcpy(fresh.data(), source.data(), bytes);
        asm volatile("" : : "r"(fresh.data()) : "memory");
    });

    std::printf("SLP file: %d frames of %d x %d, %.1f MB, sheet %.1f MB\n", frames, side, side, file.size() / 1e6,
                sheetBytes / 1e6);
    std::printf("decode from memory:   %8.3f ms  %8.1f Mpixels/s\n", decode * 1e3, pixels / decode / 1e6);
    std::printf("loadSLP from a file:  %8.3f ms  %8.1f Mpixels/s\n", load * 1e3, pixels / load / 1e6);
    std::printf("memcpy, warm buffers: %8.3f ms  %8.1f Mpixels/s\n", copy * 1e3, pixels / copy / 1e6);
    std::printf("memcpy, new buffer:   %8.3f ms  %8.1f Mpixels/s\n", freshCopy * 1e3, pixels / freshCopy / 1e6);
    std::printf(
        "decode / warm memcpy: %.2f x   loadSLP / warm memcpy: %.2f x   decode / new-buffer copy: %.2f x\n",
        decode / copy, load / copy, decode / freshCopy);
    return 0;
}
