#include "opengl/SharedProgram.h"

SharedProgram::SharedProgram(std::string vertexPath, std::string fragmentPath)
    : vertexFile(std::move(vertexPath)), fragmentFile(std::move(fragmentPath)) {}

SharedProgram::~SharedProgram() {
    // Static programs die at process exit, possibly after SDL and the GL
    // context: their names go with the context, so only the object is freed.
    if (program)
        program->forgetNames();
}

Program& SharedProgram::get() {
    if (program && program->nameIsLive())
        return *program;
    // A program of an earlier context: its names went with it.
    if (program)
        program->forgetNames();
    program.reset();
    program = std::make_unique<Program>(vertexFile, fragmentFile);
    return *program;
}
