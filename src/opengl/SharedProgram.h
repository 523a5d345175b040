#pragma once
// A shader program shared by every drawable of one kind, built on first use.
// Windows made after an earlier run ended draw in a new GL context; the
// program is then built again for it (names of one context mean nothing in
// another). A window made before an earlier run ended draws in the older
// context again, so the program of each live context is kept, and those of
// deleted contexts are dropped.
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
    // (see ~SharedProgram): they go with their context.
    std::vector<std::pair<unsigned, std::unique_ptr<Program>>> programs;
};
