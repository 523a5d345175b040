#include "units/SpriteDescription.h"

#include "base/Utilities.h"

#include <algorithm>
#include <sstream>

std::vector<SpriteInfo> readSpriteDescription(std::istream& in) {
    ut::RethrowStreamFailures failures(in);
    std::vector<SpriteInfo> records;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        int32_t values[6] = {0, 0, 0, 0, 0, 0};
        for (int32_t& v : values) {
            int32_t read = 0;
            if (!(fields >> read))
                break;
            v = read;
        }
        records.push_back({values[0], values[1], values[2], values[3], values[4], values[5]});
    }
    return records;
}

std::vector<SpriteInfo> loadSpriteDescription(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ut::readFileBytes(path, bytes, nullptr, ut::maxTextFileBytes, "sprite description file"))
        return {};
    ut::BytesStreamBuffer buffer(bytes);
    std::istream in(&buffer);
    return readSpriteDescription(in);
}
