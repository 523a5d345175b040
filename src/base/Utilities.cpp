#include "base/Utilities.h"

#include "base/ScopeGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace ut {

namespace {

std::string refusal(const char* kind, const std::string& path, const std::string& why) {
    return std::string("Unable to read the ") + kind + " '" + path + "': " + why;
}

// Why a file of this type cannot be read as a file, or null for a regular one.
const char* notRegular(mode_t mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a FIFO (named pipe), not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    if (S_ISCHR(mode))
        return "it is a character device, not a regular file";
    if (S_ISBLK(mode))
        return "it is a block device, not a regular file";
    return "it is not a regular file";
}

void refuseUnlessRegular(const struct stat& status, const std::string& path, const char* kind) {
    if (const char* why = notRegular(status.st_mode))
        throw std::runtime_error(refusal(kind, path, why));
}

void refuseIfTooLarge(std::uintmax_t size, std::uintmax_t maxBytes, const std::string& path, const char* kind) {
    if (size > maxBytes)
        throw std::runtime_error(refusal(kind, path,
                                         "it holds " + std::to_string(size) + " bytes, more than the " +
                                             std::to_string(maxBytes) + " a " + kind + " may have"));
}

void refuseNul(const std::string& path, const char* kind) {
    if (path.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string("The path of the ") + kind +
                                    " holds a NUL byte (embedded null byte)");
}

#ifdef __linux__
// The kernel's /proc and /sys files say nothing true of their size: what
// reads them may never end.
void refuseKernelFile(const struct statfs& system, const std::string& path, const char* kind) {
    if (system.f_type == PROC_SUPER_MAGIC)
        throw std::runtime_error(
            refusal(kind, path, "it is a file of the kernel's /proc file system, not a regular file"));
    if (system.f_type == SYSFS_MAGIC)
        throw std::runtime_error(
            refusal(kind, path, "it is a file of the kernel's /sys file system, not a regular file"));
}
#endif

// What is refused by the path alone, before anything is opened. A path that
// does not exist is left to the caller's own error.
void checkFileToRead(const std::string& path, std::uintmax_t maxBytes, const char* kind) {
    refuseNul(path, kind);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return;
    refuseUnlessRegular(status, path, kind);
#ifdef __linux__
    struct statfs system;
    if (::statfs(path.c_str(), &system) == 0)
        refuseKernelFile(system, path, kind);
#endif
    refuseIfTooLarge(static_cast<std::uintmax_t>(status.st_size), maxBytes, path, kind);
}

} // namespace

FileToRead::FileToRead(const std::string& filePath, const char* fileKind, std::uintmax_t limit)
    : path(filePath), kind(fileKind), maxBytes(limit) {
    // What is not a regular file is refused before it is opened: opening a
    // FIFO waits for a writer, and opening a device may act on it.
    checkFileToRead(path, maxBytes, kind);
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The system's reason, as Python's open() gives it ("No such file or
        // directory", "Permission denied").
        whyNotOpen = strerror(errno);
        return;
    }
    auto closeIt = ut::onFailure([this] {
        ::close(fd);
        fd = -1;
    });
    // The same checks on what was opened, which may have replaced the path
    // in between.
    struct stat status;
    if (::fstat(fd, &status) != 0)
        throw std::runtime_error(refusal(kind, path, std::string("its status is unknown: ") + strerror(errno)));
    refuseUnlessRegular(status, path, kind);
#ifdef __linux__
    struct statfs system;
    if (::fstatfs(fd, &system) == 0)
        refuseKernelFile(system, path, kind);
#endif
    knownSize = static_cast<std::uintmax_t>(status.st_size);
    refuseIfTooLarge(knownSize, maxBytes, path, kind);
    // Reads wait for data again (a regular file never makes them wait).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

FileToRead::~FileToRead() {
    if (fd >= 0)
        ::close(fd);
}

void FileToRead::readAll(std::vector<uint8_t>& bytes, bool* complete) {
    bytes.clear();
    if (complete)
        *complete = true;
    if (fd < 0) {
        if (complete)
            *complete = false;
        return;
    }
    bytes.resize(static_cast<size_t>(knownSize));
    size_t total = 0;
    bool failed = false;
    for (;;) {
        ssize_t got;
        if (total < bytes.size()) {
            got = ::read(fd, bytes.data() + total, bytes.size() - total);
        } else {
            // The file may have grown since it was opened: it is read on,
            // never beyond maxBytes, through a small buffer, so that the
            // bytes of its known size are not moved to find its end.
            uint8_t more[4096];
            got = ::read(fd, more, sizeof more);
            if (got > 0) {
                if (total + static_cast<size_t>(got) > maxBytes)
                    throw std::runtime_error(refusal(kind, path,
                                                     "it grew beyond the " + std::to_string(maxBytes) +
                                                         " bytes a " + kind + " may have while it was read"));
                bytes.insert(bytes.end(), more, more + got);
            }
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        total += static_cast<size_t>(got);
    }
    bytes.resize(total);
    if (complete && (failed || total < knownSize))
        *complete = false;
}

SDL_RWops* FileToRead::releaseToSDL() {
    if (fd < 0)
        throw std::runtime_error(openFailure());
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        whyNotOpen = strerror(errno);
        ::close(fd);
        fd = -1;
        throw std::runtime_error(openFailure());
    }
    fd = -1;
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream) {
        whyNotOpen = SDL_GetError();
        ::fclose(file);
        throw std::runtime_error(openFailure());
    }
    return stream;
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, bool* complete, std::uintmax_t maxBytes,
                   const char* kind) {
    bytes.clear();
    FileToRead file(path, kind, maxBytes);
    if (!file.isOpen())
        return false;
    file.readAll(bytes, complete);
    return true;
}

std::string readFile(const std::string& path, const char* kind) {
    FileToRead file(path, kind, maxTextFileBytes);
    if (!file.isOpen())
        throw FileOpenError(file.openFailure());
    std::vector<uint8_t> bytes;
    bool complete = true;
    file.readAll(bytes, &complete);
    if (!complete)
        return std::string();
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    return std::string(bytes.begin(), nul);
}

const char* sourcePath() {
    const char* value = std::getenv("ORVO_SOURCE_PATH");
    return value && *value ? value : nullptr;
}

std::string sourcePathNote(const char* value) {
    if (!value)
        return " (ORVO_SOURCE_PATH is not set)";
    return std::string(" (ORVO_SOURCE_PATH is '") + value + "')";
}

namespace {
// The palette text of a file, or false when it cannot be opened.
bool paletteBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    return readFileBytes(path, bytes, nullptr, maxTextFileBytes, "palette file");
}

std::shared_ptr<SDL_Palette> readPaletteText(std::istream& in, const std::string& name, const char* unopened);

std::shared_ptr<SDL_Palette> readPaletteBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                                              const char* unopened = nullptr) {
    BytesStreamBuffer buffer(bytes);
    std::istream in(&buffer);
    return readPaletteText(in, path, unopened);
}

// Up to 40 characters of a line for a message, bytes that are not printable
// as \xNN.
std::string shownLine(const std::string& line) {
    std::string shown;
    for (size_t i = 0; i < line.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return line.size() > 40 ? shown + "..." : shown;
}

// The colour count of line 3; the errors of ut::stoi name the file and the
// line.
int paletteCount(const std::string& line, bool present, const std::string& name, const char* unopened) {
    try {
        return ut::stoi(line);
    } catch (const std::invalid_argument& e) {
        std::string file = "the palette file '" + name + "'";
        if (unopened)
            file += std::string(" (") + unopened + ")";
        if (!present)
            throw std::invalid_argument(std::string(e.what()) + ": " + file +
                                        " has no line 3, the line of its colour count");
        throw std::invalid_argument(std::string(e.what()) + ": line 3 of " + file + " is not a colour count: '" +
                                    shownLine(line) + "'");
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(std::string(e.what()) + ": line 3 of the palette file '" + name +
                                "' gives a colour count beyond the int range: '" + shownLine(line) + "'");
    }
}
} // namespace

std::shared_ptr<SDL_Palette> loadPalette(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A file that cannot be opened reads as no lines.
    if (!paletteBytes(path, bytes))
        return readPaletteBytes(bytes, path, "which cannot be opened");
    return readPaletteBytes(bytes, path);
}

bool loadPaletteFile(const std::string& path, std::shared_ptr<SDL_Palette>& palette) {
    std::vector<uint8_t> bytes;
    if (!paletteBytes(path, bytes))
        return false;
    palette = readPaletteBytes(bytes, path);
    return true;
}

std::shared_ptr<SDL_Palette> readPalette(std::istream& in, const std::string& name) {
    return readPaletteText(in, name, nullptr);
}

namespace {
std::shared_ptr<SDL_Palette> readPaletteText(std::istream& in, const std::string& name, const char* unopened) {
    RethrowStreamFailures failures(in);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    line.clear();
    const bool present = static_cast<bool>(std::getline(in, line));
    const int count = paletteCount(line, present, name, unopened);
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
} // namespace

void setPixel(const std::shared_ptr<SDL_Surface>& surface, int x, int y, Uint32 pixel) {
    if (x >= 0 && y >= 0 && x < surface->w && y < surface->h) {
        const int bpp = surface->format->BytesPerPixel;
        Uint8* p = static_cast<Uint8*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
                   static_cast<ptrdiff_t>(x) * bpp;
        // Little-endian: a narrower pixel takes the value's low bytes.
        std::memcpy(p, &pixel, static_cast<size_t>(bpp < 4 ? bpp : 4));
    } else {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Trying to set a pixel outside of the surface");
    }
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
