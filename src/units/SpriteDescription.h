#pragma once
// Sprite-description text files: one sprite record per line,
// "x, y, w, h, hotspotX, hotspotY".
#include "units/SpriteInfo.h"

#include <glm/glm.hpp>

#include <istream>
#include <string>
#include <vector>

// Reads records line by line. A line whose first character is '#' is a
// comment; in every other line commas count as blanks and up to six signed
// decimal integers are read in order. Reading stops at the first value that
// cannot be read: it and the later values are 0. Text after the sixth value is
// ignored. Every non-comment line gives one record (an empty line gives all
// zeros); a final newline adds none. A failed read (no memory left for a
// line) throws instead of ending the list. `lineNumbers`, when given, gets
// the line (counted from 1) of each record.
std::vector<SpriteInfo> readSpriteDescription(std::istream& in, std::vector<int>* lineNumbers = nullptr);

// The same from a file. A file that cannot be opened throws
// std::runtime_error naming the path and the system's reason, and so does
// what ut::FileToRead refuses (a folder, a FIFO, a device, a file beyond
// ut::maxTextFileBytes).
std::vector<SpriteInfo> loadSpriteDescription(const std::string& path, std::vector<int>* lineNumbers = nullptr);

// Throws std::runtime_error naming the description file (and the line) unless
// each rectangle has no negative side and lies within an image of
// `imageSize` pixels, and at least one of them is not empty (width and
// height above 0).
void checkSpriteRecords(const std::vector<SpriteInfo>& records, const std::vector<int>& lineNumbers,
                        glm::ivec2 imageSize, const std::string& descriptionPath, const std::string& imagePath);
