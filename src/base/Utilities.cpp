#include "base/Utilities.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ut {

void checkFileToRead(const std::string& path, std::uintmax_t maxBytes, const char* kind) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return;
    if (std::filesystem::is_directory(status))
        throw std::runtime_error(std::string("Unable to read the ") + kind + " '" + path +
                                 "': it is a folder, not a file");
    if (!std::filesystem::is_regular_file(status))
        return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > maxBytes)
        throw std::runtime_error(std::string("Unable to read the ") + kind + " '" + path + "': it holds " +
                                 std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
                                 " a " + kind + " may have");
}

namespace {
[[noreturn]] void throwTooLarge(const std::string& path, std::uintmax_t maxBytes) {
    throw std::runtime_error("Unable to read the file '" + path + "': it gives more than the " +
                             std::to_string(maxBytes) + " bytes a file may have");
}
} // namespace

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, bool* complete, std::uintmax_t maxBytes) {
    bytes.clear();
    checkFileToRead(path, maxBytes, "file");
    if (complete)
        *complete = true;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file)
        return false;
    const Sint64 size = SDL_RWsize(file);
    if (size >= 0 && static_cast<std::uintmax_t>(size) > maxBytes) {
        SDL_RWclose(file);
        throwTooLarge(path, maxBytes);
    }
    if (size >= 0 && size <= (Sint64(1) << 31)) {
        bytes.resize(static_cast<size_t>(size));
        size_t total = 0;
        while (total < bytes.size()) {
            const size_t got = SDL_RWread(file, bytes.data() + total, 1, bytes.size() - total);
            if (got == 0)
                break;
            total += got;
        }
        if (total != bytes.size()) {
            bytes.resize(total);
            if (complete)
                *complete = false;
        }
    } else {
        // Size unknown (a pipe): chunks until the end.
        uint8_t chunk[1 << 16];
        for (;;) {
            const size_t got = SDL_RWread(file, chunk, 1, sizeof chunk);
            if (got == 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // Devices such as /dev/zero never end.
            if (bytes.size() > maxBytes) {
                SDL_RWclose(file);
                throwTooLarge(path, maxBytes);
            }
        }
    }
    SDL_RWclose(file);
    return true;
}

std::string readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    bool complete = true;
    if (!readFileBytes(path, bytes, &complete, maxTextFileBytes))
        throw std::runtime_error(SDL_GetError());
    if (!complete)
        return std::string();
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    return std::string(bytes.begin(), nul);
}

const char* sourcePath() {
    return std::getenv("ORVO_SOURCE_PATH");
}

std::shared_ptr<SDL_Palette> loadPalette(const std::string& path) {
    checkFileToRead(path, maxTextFileBytes, "palette file");
    std::ifstream in(path);
    return readPalette(in, path);
}

std::shared_ptr<SDL_Palette> readPalette(std::istream& in, const std::string& name) {
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    line.clear();
    std::getline(in, line);
    const int count = ut::stoi(line);
    if (count > maxPaletteColors)
        throw std::runtime_error("Palette " + name + " declares " + std::to_string(count) +
                                 " colors, more than the " + std::to_string(maxPaletteColors) + " supported");
    SDL_Palette* raw = count > 0 ? SDL_AllocPalette(count) : nullptr;
    if (!raw)
        throw std::runtime_error("Unable to allocate a palette of " + std::to_string(count) + " colors from " +
                                 name);
    std::shared_ptr<SDL_Palette> palette = SDL_make_shared(raw);
    // Channels persist from one line to the next: a missing line, or a line
    // that supplies fewer than three integers, keeps the previous values.
    long long channel[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        line.clear();
        std::getline(in, line);
        std::istringstream fields(line);
        for (long long& c : channel) {
            long long value;
            if (!(fields >> value))
                break;
            c = value;
        }
        SDL_Color& entry = palette->colors[i];
        entry.r = static_cast<Uint8>(channel[0] & 0xFF);
        entry.g = static_cast<Uint8>(channel[1] & 0xFF);
        entry.b = static_cast<Uint8>(channel[2] & 0xFF);
        entry.a = 255;
    }
    return palette;
}

void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint32 pixel) {
    setPixelRaw(surface.get(), x, y, pixel);
}

std::shared_ptr<SDL_Surface> SDL_make_shared(SDL_Surface* surface) {
    auto deleter = [](SDL_Surface* s) { SDL_FreeSurface(s); };
    return std::shared_ptr<SDL_Surface>(surface, deleter);
}

std::shared_ptr<SDL_Palette> SDL_make_shared(SDL_Palette* palette) {
    auto deleter = [](SDL_Palette* p) { SDL_FreePalette(p); };
    return std::shared_ptr<SDL_Palette>(palette, deleter);
}

int stoi(const std::string& text, int base) {
    try {
        return std::stoi(text, nullptr, base);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

} // namespace ut

void copyFloats(std::vector<float>& target, int start, unsigned count, const float* source) {
    std::copy(source, source + count, target.begin() + start);
}
