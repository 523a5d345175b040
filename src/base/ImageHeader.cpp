/*
 * Tells an image's format from its file name and first bytes, and names formats for messages. The
 * enum's order matters: the decoded formats run from PNG to TGA, and both isDecodedImageFormat and
 * decodedImageFormats depend on TGA being the last of them. identifyImageFormat tries the name
 * first, then fixed signatures in a set order, and a search for "<svg" last.
 */
#include "base/ImageHeader.h"

#include <SDL.h>

#include <cstring>

namespace ut {

namespace {

bool startsWith(const uint8_t* head, size_t size, const char* signature, size_t length) {
    return size >= length && std::memcmp(head, signature, length) == 0;
}

// Fails when the head is too short to hold the text at that offset. For example, the AVIF test at
// offset 8 needs at least 12 bytes.
bool at(const uint8_t* head, size_t size, size_t offset, const char* text, size_t length) {
    return size >= offset + length && std::memcmp(head + offset, text, length) == 0;
}

// Reads little-endian: the bytes 01 00 give 1.
uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// Only the text after the last dot counts, so "a.b.TGA" matches. A name with no dot does not
// match, and neither does "x.".
bool hasTgaName(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && SDL_strcasecmp(name.c_str() + dot + 1, "tga") == 0;
}

// Icons and cursors: reserved 0, type 1 or 2, a count of images.
bool isIcon(const uint8_t* head, size_t size, uint32_t type) {
    // The header is three 16-bit fields at offsets 0, 2 and 4. For example, 00 00 01 00 02 00 is
    // an icon holding two images, while a count of zero is never an icon.
    return size >= 6 && le16(head) == 0 && le16(head + 2) == type && le16(head + 4) != 0;
}

// The first line is "P7 332" (the image library's XV thumbnails).
bool isXV(const uint8_t* head, size_t size) {
    return startsWith(head, size, "P7 332", 6);
}

// Tries every offset where the text fits, so a head shorter than the text gives false.
bool containsText(const uint8_t* head, size_t size, const char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = 0; i + length <= size; ++i)
        if (std::memcmp(head + i, text, length) == 0)
            return true;
    return false;
}

} // namespace

const char* imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::PNG:
        return "PNG";
    case ImageFormat::JPEG:
        return "JPEG";
    case ImageFormat::WebP:
        return "WebP";
    case ImageFormat::TIFF:
        return "TIFF";
    case ImageFormat::GIF:
        return "GIF";
    case ImageFormat::BMP:
        return "BMP";
    case ImageFormat::TGA:
        return "TGA";
    case ImageFormat::AVIF:
        return "AVIF";
    case ImageFormat::CUR:
        return "CUR (Windows cursor)";
    case ImageFormat::ICO:
        return "ICO (Windows icon)";
    case ImageFormat::JXL:
        return "JPEG XL";
    case ImageFormat::LBM:
        return "LBM (IFF ILBM)";
    case ImageFormat::PCX:
        return "PCX";
    case ImageFormat::PNM:
        return "PNM (PBM, PGM or PPM)";
    case ImageFormat::QOI:
        return "QOI";
    case ImageFormat::SVG:
        return "SVG";
    case ImageFormat::XCF:
        return "XCF (GIMP)";
    case ImageFormat::XPM:
        return "XPM";
    case ImageFormat::XV:
        return "XV thumbnail";
    case ImageFormat::Unknown:
        break;
    }
    // Unknown, and any value outside the enum, end up here.
    return "unknown";
}

bool isDecodedImageFormat(ImageFormat format) {
    // Depends on every decoded format coming before TGA in the enum.
    return static_cast<int>(format) <= static_cast<int>(ImageFormat::TGA);
}

std::string decodedImageFormats() {
    std::string text;
    const int last = static_cast<int>(ImageFormat::TGA);
    // Joins the names with commas and puts "and" before the last: "PNG, JPEG, WebP, TIFF, GIF, BMP
    // and TGA".
    for (int f = 0; f <= last; ++f) {
        if (f > 0)
            text += f == last ? " and " : ", ";
        text += imageFormatName(static_cast<ImageFormat>(f));
    }
    return text;
}

ImageFormat identifyImageFormat(const uint8_t* head, size_t size, const std::string& fileName) {
    // The name wins over any signature, so a PNG file named "x.tga" goes to the TGA reader.
    if (hasTgaName(fileName))
        return ImageFormat::TGA;
    if (size >= 12 && at(head, size, 4, "ftyp", 4) &&
        (at(head, size, 8, "avif", 4) || at(head, size, 8, "avis", 4)))
        return ImageFormat::AVIF;
    if (isIcon(head, size, 2))
        return ImageFormat::CUR;
    if (isIcon(head, size, 1))
        return ImageFormat::ICO;
    if (startsWith(head, size, "BM", 2))
        return ImageFormat::BMP;
    if (startsWith(head, size, "GIF87a", 6) || startsWith(head, size, "GIF89a", 6))
        return ImageFormat::GIF;
    if (startsWith(head, size, "\xFF\xD8\xFF", 3))
        return ImageFormat::JPEG;
    // The explicit lengths let memcmp compare the embedded zero bytes, which a string function
    // would stop at.
    if (startsWith(head, size, "\xFF\x0A", 2) || startsWith(head, size, "\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))
        return ImageFormat::JXL;
    if (startsWith(head, size, "FORM", 4) && (at(head, size, 8, "ILBM", 4) || at(head, size, 8, "PBM ", 4)))
        return ImageFormat::LBM;
    // Needs at least 128 bytes, so a shorter file that starts with 10 5 falls through to the later
    // checks.
    if (size >= 128 && head[0] == 10 && head[1] == 5 && (head[2] == 0 || head[2] == 1))
        return ImageFormat::PCX;
    if (startsWith(head, size, "\x89PNG", 4))
        return ImageFormat::PNG;
    // Two bytes are enough here. "P7" is left out because '7' is past '6', which leaves it to the
    // XV test below.
    if (size >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return ImageFormat::PNM;
    if (startsWith(head, size, "II*\0", 4) || startsWith(head, size, "MM\0*", 4) ||
        startsWith(head, size, "II+\0", 4) || startsWith(head, size, "MM\0+", 4))
        return ImageFormat::TIFF;
    if (startsWith(head, size, "gimp xcf ", 9))
        return ImageFormat::XCF;
    if (startsWith(head, size, "/* XPM */", 9))
        return ImageFormat::XPM;
    if (isXV(head, size))
        return ImageFormat::XV;
    if (startsWith(head, size, "RIFF", 4) && at(head, size, 8, "WEBPVP8", 7))
        return ImageFormat::WebP;
    if (startsWith(head, size, "qoif", 4))
        return ImageFormat::QOI;
    // Last: a text anywhere in the first bytes is the weakest sign.
    if (containsText(head, size, "<svg"))
        return ImageFormat::SVG;
    return ImageFormat::Unknown;
}

} // namespace ut
