#pragma once
// Sprite-description text files: one sprite record per line,
// "x, y, w, h, hotspotX, hotspotY".
#include "units/SpriteInfo.h"

#include <istream>
#include <string>
#include <vector>

// Reads records line by line. A line whose first character is '#' is a
// comment; in every other line commas count as blanks and up to six signed
// decimal integers are read in order. Reading stops at the first value that
// cannot be read: it and the later values are 0. Text after the sixth value is
// ignored. Every non-comment line gives one record (an empty line gives all
// zeros); a final newline adds none. A failed read (no memory left for a
// line) throws instead of ending the list.
std::vector<SpriteInfo> readSpriteDescription(std::istream& in);

// The same from a file; a file that cannot be opened gives no records. What
// ut::FileToRead refuses (a folder, a FIFO, a device, a file beyond
// ut::maxTextFileBytes) throws std::runtime_error naming the path.
std::vector<SpriteInfo> loadSpriteDescription(const std::string& path);
