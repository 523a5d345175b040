#include "base/ImageHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ut {

namespace {

constexpr int64_t claimCap = int64_t(1) << 40;

int64_t capped(double value) {
    if (!(value > 0.0))
        return 0;
    return value >= static_cast<double>(claimCap) ? claimCap : static_cast<int64_t>(std::ceil(value));
}

uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t be16(const uint8_t* p) {
    return static_cast<uint32_t>((p[0] << 8) | p[1]);
}
uint32_t le24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
uint32_t le32(const uint8_t* p) {
    return le24(p) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
int64_t magnitude(int32_t v) {
    return v < 0 ? -static_cast<int64_t>(v) : v;
}

// Reads parts of the stream by offset from where it stood, or byte after
// byte through a small buffer; puts the stream back where it stood.
class Reader {
public:
    explicit Reader(SDL_RWops* stream) : src(stream), origin(SDL_RWtell(stream)) {}
    ~Reader() { SDL_RWseek(src, origin, RW_SEEK_SET); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Exactly n bytes at `offset`.
    bool at(int64_t offset, uint8_t* out, size_t n) {
        count = used = 0;
        if (offset < 0 || SDL_RWseek(src, origin + offset, RW_SEEK_SET) < 0)
            return false;
        size_t total = 0;
        while (total < n) {
            const size_t got = SDL_RWread(src, out + total, 1, n - total);
            if (got == 0)
                return false;
            total += got;
        }
        return true;
    }

    // Byte after byte from `offset` on.
    bool from(int64_t offset) {
        count = used = 0;
        next = offset;
        return offset >= 0 && SDL_RWseek(src, origin + offset, RW_SEEK_SET) >= 0;
    }
    bool byte(uint8_t& c) {
        if (used == count) {
            count = SDL_RWread(src, buffer, 1, sizeof buffer);
            used = 0;
            if (count == 0)
                return false;
        }
        c = buffer[used++];
        ++next;
        return true;
    }
    // Skips n bytes of the byte-after-byte reading: within the buffer when
    // they lie in it (a file of many short blocks costs no seek per block).
    bool skip(int64_t n) {
        if (n >= 0 && static_cast<uint64_t>(n) <= count - used) {
            used += static_cast<size_t>(n);
            next += n;
            return true;
        }
        return from(next + n);
    }
    int64_t position() const { return next; }

private:
    SDL_RWops* src;
    Sint64 origin;
    uint8_t buffer[4096];
    size_t count = 0;
    size_t used = 0;
    int64_t next = 0;
};

ImageClaim sized(int64_t width, int64_t height) {
    ImageClaim claim;
    claim.known = true;
    claim.width = std::min(std::max<int64_t>(width, 0), claimCap);
    claim.height = std::min(std::max<int64_t>(height, 0), claimCap);
    return claim;
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Decimal digits into a number that stops growing at the cap.
void addDigit(int64_t& number, uint8_t c) {
    number = std::min(number * 10 + (c - '0'), claimCap);
}

// Signed decimal integers of a text, as sscanf's %d reads them.
struct IntScanner {
    const std::string& text;
    size_t at = 0;
    bool next(int64_t& value) {
        while (at < text.size() && isSpace(static_cast<uint8_t>(text[at])))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        if (at >= text.size() || !isDigit(static_cast<uint8_t>(text[at])))
            return false;
        value = 0;
        while (at < text.size() && isDigit(static_cast<uint8_t>(text[at])))
            addDigit(value, static_cast<uint8_t>(text[at++]));
        if (negative)
            value = -value;
        return true;
    }
};

ImageClaim tga(Reader& in) {
    uint8_t h[18];
    if (!in.at(0, h, sizeof h))
        return {};
    return sized(le16(h + 12), le16(h + 14));
}

ImageClaim bmp(Reader& in) {
    uint8_t h[26];
    if (!in.at(0, h, sizeof h))
        return {};
    if (le32(h + 14) == 12) // the OS/2 header, of 16-bit sides
        return sized(le16(h + 18), le16(h + 20));
    return sized(magnitude(static_cast<int32_t>(le32(h + 18))), magnitude(static_cast<int32_t>(le32(h + 22))));
}

// Icons and cursors: the bitmap header of every image in the directory.
ImageClaim icon(Reader& in) {
    uint8_t h[6];
    if (!in.at(0, h, sizeof h))
        return {};
    ImageClaim claim = sized(0, 0);
    const uint32_t count = le16(h + 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!in.at(6 + 16 * static_cast<int64_t>(i), entry, sizeof entry))
            return {};
        uint8_t bitmap[12];
        if (!in.at(le32(entry + 12), bitmap, sizeof bitmap) || le32(bitmap) != 40)
            continue; // not an image the decoder reads
        claim.width = std::max(claim.width, magnitude(static_cast<int32_t>(le32(bitmap + 4))));
        claim.height = std::max(claim.height, magnitude(static_cast<int32_t>(le32(bitmap + 8))));
    }
    return claim;
}

// The logical screen, and the first image's own size (the larger of each).
ImageClaim gif(Reader& in) {
    uint8_t h[13];
    if (!in.at(0, h, sizeof h))
        return {};
    ImageClaim claim = sized(le16(h + 6), le16(h + 8));
    if (!in.from(13 + ((h[10] & 0x80) ? 3 * (int64_t(2) << (h[10] & 7)) : 0)))
        return {};
    uint8_t c;
    while (in.byte(c)) {
        if (c == ';')
            break;
        if (c == '!') { // extension: a label, then blocks up to an empty one
            uint8_t length;
            if (!in.byte(c))
                break;
            while (in.byte(length) && length != 0)
                if (!in.skip(length))
                    return claim;
            continue;
        }
        if (c != ',')
            continue;
        uint8_t d[9];
        for (uint8_t& b : d)
            if (!in.byte(b))
                return claim;
        claim.width = std::max<int64_t>(claim.width, le16(d + 4));
        claim.height = std::max<int64_t>(claim.height, le16(d + 6));
        break;
    }
    return claim;
}

// The markers up to the first start of frame.
ImageClaim jpeg(Reader& in) {
    uint8_t c;
    if (!in.from(0) || !in.byte(c) || c != 0xFF || !in.byte(c) || c != 0xD8)
        return {};
    for (;;) {
        do {
            if (!in.byte(c))
                return {};
        } while (c != 0xFF);
        do {
            if (!in.byte(c))
                return {};
        } while (c == 0xFF);
        if (c == 0xD9 || c == 0xDA || c == 0x00)
            return {}; // end of image or of the headers, or no marker: no frame
        if ((c >= 0xD0 && c <= 0xD7) || c == 0x01)
            continue; // markers without a segment
        uint8_t length[2];
        if (!in.byte(length[0]) || !in.byte(length[1]))
            return {};
        const uint32_t segment = be16(length);
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame) {
            uint8_t f[5];
            for (uint8_t& b : f)
                if (!in.byte(b))
                    return {};
            return sized(be16(f + 3), be16(f + 1));
        }
        if (segment < 2 || !in.skip(segment - 2))
            return {};
    }
}

// The bitmap header chunk, before the body.
ImageClaim lbm(Reader& in) {
    int64_t at = 12;
    for (;;) {
        uint8_t chunk[12];
        if (!in.at(at, chunk, sizeof chunk))
            return {};
        if (std::memcmp(chunk, "BMHD", 4) == 0)
            return sized(be16(chunk + 8), be16(chunk + 10));
        if (std::memcmp(chunk, "BODY", 4) == 0)
            return {};
        const uint32_t size = be32(chunk + 4);
        at += 8 + static_cast<int64_t>(size) + (size & 1);
    }
}

ImageClaim pcx(Reader& in) {
    uint8_t h[12];
    if (!in.at(0, h, sizeof h))
        return {};
    auto s16 = [&](int offset) { return static_cast<int64_t>(static_cast<int16_t>(le16(h + offset))); };
    return sized(s16(8) - s16(4) + 1, s16(10) - s16(6) + 1);
}

ImageClaim png(Reader& in) {
    uint8_t h[24];
    if (!in.at(0, h, sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0)
        return {};
    return sized(be32(h + 16), be32(h + 20));
}

// Two numbers after the signature, each after blanks and comments.
ImageClaim pnm(Reader& in) {
    if (!in.from(2))
        return {};
    int64_t sides[2] = {0, 0};
    for (int64_t& side : sides) {
        uint8_t c;
        do {
            if (!in.byte(c))
                return {};
            if (c == '#')
                do {
                    if (!in.byte(c))
                        return {};
                } while (c != '\r' && c != '\n');
        } while (isSpace(c));
        if (!isDigit(c))
            return {};
        do
            addDigit(side, c);
        while (in.byte(c) && isDigit(c));
    }
    return sized(sides[0], sides[1]);
}

ImageClaim tiff(Reader& in) {
    uint8_t h[8];
    if (!in.at(0, h, sizeof h))
        return {};
    const bool little = h[0] == 'I';
    auto u16 = [little](const uint8_t* p) { return little ? le16(p) : be16(p); };
    auto u32 = [little](const uint8_t* p) { return little ? le32(p) : be32(p); };
    const int64_t directory = u32(h + 4);
    uint8_t countBytes[2];
    if (!in.at(directory, countBytes, 2))
        return {};
    const uint32_t count = u16(countBytes);
    int64_t sides[2] = {-1, -1};
    for (uint32_t i = 0; i < count && (sides[0] < 0 || sides[1] < 0); ++i) {
        uint8_t entry[12];
        if (!in.at(directory + 2 + 12 * static_cast<int64_t>(i), entry, sizeof entry))
            return {};
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        const int64_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        sides[tag - 256] = value;
    }
    if (sides[0] < 0 || sides[1] < 0)
        return {};
    return sized(sides[0], sides[1]);
}

ImageClaim xcf(Reader& in) {
    uint8_t h[22];
    if (!in.at(0, h, sizeof h))
        return {};
    return sized(be32(h + 14), be32(h + 18));
}

// The first quoted string holds "width height colours characters-per-pixel".
ImageClaim xpm(Reader& in) {
    uint8_t c;
    if (!in.from(0))
        return {};
    do {
        if (!in.byte(c))
            return {};
    } while (c != '"');
    std::string values;
    while (in.byte(c) && c != '"') {
        if (values.size() > 4096)
            return {};
        values += static_cast<char>(c);
    }
    IntScanner scan{values};
    int64_t v[4];
    for (int64_t& x : v)
        if (!scan.next(x))
            return {};
    ImageClaim claim = sized(v[0], v[1]);
    // The decoder keeps a pixel's characters on its stack.
    constexpr int64_t maxCharsPerPixel = 16;
    if (v[3] > maxCharsPerPixel)
        claim.refusal = "gives " + std::to_string(v[3]) + " characters per pixel, more than the " +
                        std::to_string(maxCharsPerPixel) + " the decoder takes";
    return claim;
}

// Lines of at most 1023 characters: the signature, comments up to the one
// that ends them, then "width height".
ImageClaim xv(Reader& in) {
    if (!in.from(0))
        return {};
    auto line = [&](std::string& text) {
        text.clear();
        uint8_t c;
        while (in.byte(c)) {
            if (c == '\r')
                continue;
            if (c == '\n')
                return true;
            if (text.size() >= 1023)
                return false;
            text += static_cast<char>(c);
        }
        return false;
    };
    std::string text;
    if (!line(text) || text.compare(0, 6, "P7 332") != 0)
        return {};
    while (line(text)) {
        if (text.compare(0, 9, "#BUILTIN:") == 0)
            return {};
        if (text.compare(0, 16, "#END_OF_COMMENTS") == 0) {
            if (!line(text))
                return {};
            IntScanner scan{text};
            int64_t w, h;
            if (!scan.next(w) || !scan.next(h))
                return {};
            return sized(w, h);
        }
    }
    return {};
}

ImageClaim webp(Reader& in) {
    uint8_t h[30];
    if (!in.at(0, h, sizeof h))
        return {};
    const uint8_t* data = h + 20;
    if (std::memcmp(h + 12, "VP8 ", 4) == 0) {
        if (data[3] != 0x9D || data[4] != 0x01 || data[5] != 0x2A)
            return {};
        return sized(le16(data + 6) & 0x3FFF, le16(data + 8) & 0x3FFF);
    }
    if (std::memcmp(h + 12, "VP8L", 4) == 0) {
        if (data[0] != 0x2F)
            return {};
        const uint32_t bits = le32(data + 1);
        return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (std::memcmp(h + 12, "VP8X", 4) == 0)
        return sized(int64_t(le24(data + 4)) + 1, int64_t(le24(data + 7)) + 1);
    return {};
}

ImageClaim qoi(Reader& in) {
    uint8_t h[12];
    if (!in.at(0, h, sizeof h))
        return {};
    return sized(be32(h + 4), be32(h + 8));
}

// SVG: the drawing's size comes from the width, height and viewBox of the
// document's svg elements (the last one that gives each wins, as the
// decoder reads them; those inside defs do not count). The tags are read as
// the decoder's simple XML reader reads them: from "<" to the next ">",
// skipping those that begin with "?" or "!".
double svgLength(const std::string& text) {
    size_t i = 0;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number += text[i++];
    while (i < text.size() && isDigit(static_cast<uint8_t>(text[i])))
        number += text[i++];
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && isDigit(static_cast<uint8_t>(text[i])))
            number += text[i++];
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') &&
        !(i + 1 < text.size() && (text[i + 1] == 'm' || text[i + 1] == 'x'))) {
        number += text[i++];
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            number += text[i++];
        while (i < text.size() && isDigit(static_cast<uint8_t>(text[i])))
            number += text[i++];
    }
    const double value = std::strtod(number.c_str(), nullptr);
    const std::string units = text.substr(i, 2);
    constexpr double dpi = 96.0;
    if (units == "pt")
        return value / 72.0 * dpi;
    if (units == "pc")
        return value / 6.0 * dpi;
    if (units == "mm")
        return value / 25.4 * dpi;
    if (units == "cm")
        return value / 2.54 * dpi;
    if (units == "in")
        return value * dpi;
    if (units == "em" || units == "ex" || (!units.empty() && units[0] == '%'))
        return 0.0; // relative to nothing at the document's top: no size
    return value;
}

struct SvgSize {
    double width = 0, height = 0, viewWidth = 0, viewHeight = 0;
};

// One tag, without its "<" and ">", as the decoder's reader splits it: the
// name up to the first blank, then name="value" pairs; a "/" where a name
// would start ends the element at once.
void svgElement(const std::string& tag, SvgSize& size, bool& inDefs) {
    size_t i = 0;
    while (i < tag.size() && isSpace(static_cast<uint8_t>(tag[i])))
        ++i;
    if (i < tag.size() && (tag[i] == '?' || tag[i] == '!'))
        return;
    const bool closing = i < tag.size() && tag[i] == '/';
    if (closing)
        ++i;
    size_t end = i;
    while (end < tag.size() && !isSpace(static_cast<uint8_t>(tag[end])))
        ++end;
    const std::string name = tag.substr(i, end - i);
    if (closing) {
        if (name == "defs")
            inDefs = false;
        return;
    }
    SvgSize given = size;
    bool selfClosing = false;
    i = end;
    for (int attributes = 0; i < tag.size() && attributes < 126;) {
        while (i < tag.size() && isSpace(static_cast<uint8_t>(tag[i])))
            ++i;
        if (i >= tag.size())
            break;
        if (tag[i] == '/') {
            selfClosing = true;
            break;
        }
        const size_t nameStart = i;
        while (i < tag.size() && !isSpace(static_cast<uint8_t>(tag[i])) && tag[i] != '=')
            ++i;
        const std::string attribute = tag.substr(nameStart, i - nameStart);
        if (i < tag.size())
            ++i;
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'')
            ++i;
        if (i >= tag.size())
            break;
        const char quote = tag[i++];
        const size_t valueStart = i;
        while (i < tag.size() && tag[i] != quote)
            ++i;
        const std::string value = tag.substr(valueStart, i - valueStart);
        if (i < tag.size())
            ++i;
        ++attributes;
        if (attribute == "width") {
            given.width = svgLength(value);
        } else if (attribute == "height") {
            given.height = svgLength(value);
        } else if (attribute == "viewBox") {
            std::string numbers = value;
            std::replace_if(
                numbers.begin(), numbers.end(), [](char ch) { return ch == ',' || ch == '%'; }, ' ');
            double box[4] = {0, 0, 0, 0};
            const char* p = numbers.c_str();
            for (double& b : box) {
                char* after = nullptr;
                b = std::strtod(p, &after);
                if (after == p)
                    break;
                p = after;
            }
            given.viewWidth = box[2];
            given.viewHeight = box[3];
        }
    }
    if (inDefs) // the decoder reads nothing but gradients there
        return;
    if (name == "defs")
        inDefs = !selfClosing;
    else if (name == "svg")
        size = given;
}

ImageClaim svg(Reader& in) {
    if (!in.from(0))
        return {};
    // An svg tag longer than this is no drawing's header.
    constexpr size_t maxTag = size_t(1) << 20;
    SvgSize size;
    bool inDefs = false;
    bool inTag = false;
    bool keep = false;     // the tag may be svg or defs: kept whole
    bool nameDone = false; // the tag's name is complete
    std::string tag;
    uint8_t c;
    while (in.byte(c)) {
        if (!inTag) {
            if (c == '<') {
                inTag = keep = true;
                nameDone = false;
                tag.clear();
            }
            continue;
        }
        if (c == '>') {
            if (keep)
                svgElement(tag, size, inDefs);
            inTag = false;
            continue;
        }
        if (!keep)
            continue;
        tag += static_cast<char>(c);
        if (!nameDone && isSpace(c)) {
            const size_t start = tag.find_first_not_of(" \t\n\r\v\f");
            if (start != std::string::npos) {
                nameDone = true;
                const std::string name = tag.substr(start, tag.size() - 1 - start);
                keep = name == "svg" || name == "defs" || name == "/defs";
            }
        }
        if (tag.size() > maxTag) {
            ImageClaim claim;
            claim.refusal = "has a tag of more than " + std::to_string(maxTag) + " bytes";
            return claim;
        }
    }
    const double width = size.width != 0 ? size.width : size.viewWidth;
    const double height = size.height != 0 ? size.height : size.viewHeight;
    if (!(width > 0) || !(height > 0))
        return {};
    ImageClaim claim = sized(capped(width), capped(height));
    claim.drawnAtClaimedSize = true;
    return claim;
}

} // namespace

const char* imageFormatName(ImageFormat format) {
    static const char* const names[] = {"TGA", "AVIF", "CUR", "ICO", "BMP", "GIF", "JPG", "JXL",  "LBM", "PCX",
                                        "PNG", "PNM",  "SVG", "TIF", "XCF", "XPM", "XV",  "WEBP", "QOI"};
    return names[static_cast<int>(format)];
}

ImageClaim readImageClaim(SDL_RWops* src, ImageFormat format) {
    Reader in(src);
    switch (format) {
    case ImageFormat::TGA:
        return tga(in);
    case ImageFormat::BMP:
        return bmp(in);
    case ImageFormat::CUR:
    case ImageFormat::ICO:
        return icon(in);
    case ImageFormat::GIF:
        return gif(in);
    case ImageFormat::JPG:
        return jpeg(in);
    case ImageFormat::LBM:
        return lbm(in);
    case ImageFormat::PCX:
        return pcx(in);
    case ImageFormat::PNG:
        return png(in);
    case ImageFormat::PNM:
        return pnm(in);
    case ImageFormat::SVG:
        return svg(in);
    case ImageFormat::TIF:
        return tiff(in);
    case ImageFormat::XCF:
        return xcf(in);
    case ImageFormat::XPM:
        return xpm(in);
    case ImageFormat::XV:
        return xv(in);
    case ImageFormat::WEBP:
        return webp(in);
    case ImageFormat::QOI:
        return qoi(in);
    case ImageFormat::AVIF:
    case ImageFormat::JXL:
        break;
    }
    ImageClaim claim;
    claim.refusal = std::string("is an ") + imageFormatName(format) +
                    " image, whose size the engine does not read before decoding";
    return claim;
}

} // namespace ut
