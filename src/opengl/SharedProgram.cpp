#include "opengl/SharedProgram.h"

#include "opengl/GLContext.h"

SharedProgram::SharedProgram(std::string vertexPath, std::string fragmentPath)
    : vertexFile(std::move(vertexPath)), fragmentFile(std::move(fragmentPath)) {}

SharedProgram::~SharedProgram() {
    // Static programs die at process exit, possibly after their context:
    // their names go with the context, so nothing is deleted here.
    program.release();
}

Program& SharedProgram::get() {
    if (!program || builtForContext != glContextGeneration) {
        auto fresh = std::make_unique<Program>(vertexFile, fragmentFile);
        // The previous program's names belong to a context that is no longer
        // current; deleting them here would delete names of this one.
        program.release();
        program = std::move(fresh);
        builtForContext = glContextGeneration;
    }
    return *program;
}
