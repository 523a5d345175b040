#pragma once
// A shader program shared by every drawable of one kind, built on first use.
// A window whose run has ended leaves its GL context behind, and the next
// window makes a new one; the program is then built again for the new
// context (names of one context mean nothing in another). A window made
// before an earlier run ended draws in the older context again, so the
// program of each context is kept.
#include "opengl/Program.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SharedProgram {
public:
    SharedProgram(std::string vertexFile, std::string fragmentFile);
    SharedProgram(const SharedProgram&) = delete;
    SharedProgram& operator=(const SharedProgram&) = delete;
    ~SharedProgram();

    // The program of the current GL context, built if needed (throws the
    // program's errors; a later call tries again).
    Program& get();

private:
    std::string vertexFile;
    std::string fragmentFile;
    // One program per context number; their GL names are never deleted here
    // (see ~SharedProgram).
    std::vector<std::pair<unsigned, std::unique_ptr<Program>>> programs;
};
