/*
 * Turns sprite description text into SpriteInfo records and checks them against an image.
 * loadSpriteDescription reads the whole file, capped at ut::maxTextFileBytes, and parses it from
 * memory with readSpriteDescription. That function makes one record per line that does not start
 * with '#'. It can also fill a vector that stays parallel to the records, giving each record's
 * 1-based line number. checkSpriteRecords takes that vector so its errors can name the line where
 * the bad record sits.
 */
#include "units/SpriteDescription.h"

#include "base/Utilities.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>

std::vector<SpriteInfo> readSpriteDescription(std::istream& in, std::vector<int>* lineNumbers) {
    ut::RethrowStreamFailures failures(in);
    std::vector<SpriteInfo> records;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Only a '#' in the first column makes a comment. A line such as "  # note" is parsed
        // instead and gives an all-zero record.
        if (!line.empty() && line[0] == '#')
            continue;
        // Commas become spaces, so "1, 2" and "1 2" read the same.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        int32_t values[6] = {0, 0, 0, 0, 0, 0};
        // At most six numbers are read. The first field that fails ends the line, including a
        // value outside the int32_t range. Fields not read stay 0 and any extra fields are
        // ignored. For example, "5,6,abc" gives {5, 6, 0, 0, 0, 0}, and an empty line gives an
        // all-zero record that is still kept.
        for (int32_t& v : values) {
            int32_t read = 0;
            if (!(fields >> read))
                break;
            v = read;
        }
        records.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
        // Comment lines are counted but get no entry, so entry i is the file line of record i.
        if (lineNumbers)
            lineNumbers->push_back(number);
    }
    return records;
}

std::vector<SpriteInfo> loadSpriteDescription(const std::string& path, std::vector<int>* lineNumbers) {
    const char* kind = "sprite description file";
    ut::FileToRead file(path, kind, ut::maxTextFileBytes);
    if (!file.isOpen())
        throw std::runtime_error("Unable to read the " + std::string(kind) + " '" + path +
                                 "': " + file.openError());
    std::vector<uint8_t> bytes;
    file.readAll(bytes);
    ut::BytesStreamBuffer buffer(bytes);
    std::istream in(&buffer);
    return readSpriteDescription(in, lineNumbers);
}

void checkSpriteRecords(const std::vector<SpriteInfo>& records, const std::vector<int>& lineNumbers,
                        glm::ivec2 imageSize, const std::string& descriptionPath, const std::string& imagePath) {
    const std::string file = "The sprite description file '" + descriptionPath + "'";
    const std::string format =
        "each sprite is one line \"x, y, w, h, hotspotX, hotspotY\" (lines starting with # are comments)";
    if (records.empty())
        throw std::runtime_error(file + " describes no sprite: " + format);
    for (size_t i = 0; i < records.size(); ++i) {
        const SpriteInfo& s = records[i];
        // Without a line number for a record, the message uses its 1-based index.
        const std::string where =
            file + ", line " + std::to_string(i < lineNumbers.size() ? lineNumbers[i] : static_cast<int>(i + 1));
        const std::string rect = "(x " + std::to_string(s.x) + ", y " + std::to_string(s.y) + ", w " +
                                 std::to_string(s.w) + ", h " + std::to_string(s.h) + ")";
        if (s.w < 0 || s.h < 0)
            throw std::runtime_error(where + ": the sprite " + rect + " has a negative width or height");
        // The sums are taken in int64 so that x + w cannot overflow int32_t.
        const int64_t right = static_cast<int64_t>(s.x) + s.w;
        const int64_t bottom = static_cast<int64_t>(s.y) + s.h;
        // The right and bottom edges are exclusive. In a 64-pixel-wide image, x 32 with w 32 gives
        // right 64, which is accepted, while w 33 is rejected. Empty records are checked too, so
        // their origin must lie within the image.
        if (s.x < 0 || s.y < 0 || right > imageSize.x || bottom > imageSize.y)
            throw std::runtime_error(where + ": the sprite " + rect + " lies outside the image '" + imagePath +
                                     "' of " + std::to_string(imageSize.x) + " x " + std::to_string(imageSize.y) +
                                     " pixels");
    }
    // Lines that give nothing to show (an empty line, "0 0 0 0") may sit
    // between sprites, but a description of nothing else shows no unit.
    const bool anyVisible =
        std::any_of(records.begin(), records.end(), [](const SpriteInfo& s) { return s.w > 0 && s.h > 0; });
    if (!anyVisible)
        throw std::runtime_error(file +
                                 " describes no sprite: every rectangle in it is empty (a width or height "
                                 "of 0); " +
                                 format);
}
