#pragma once
// A shader program shared by every drawable of one kind, built on first use
// in the process's GL context, and built again for the next context once the
// last Context has gone (names of one context mean nothing in another).
#include "opengl/Program.h"

#include <memory>
#include <string>

class SharedProgram {
public:
    SharedProgram(std::string vertexFile, std::string fragmentFile);
    SharedProgram(const SharedProgram&) = delete;
    SharedProgram& operator=(const SharedProgram&) = delete;
    ~SharedProgram();

    // The program of the GL context, built if needed (throws the program's
    // errors; a later call tries again).
    Program& get();

private:
    std::string vertexFile;
    std::string fragmentFile;
    std::unique_ptr<Program> program;
};
