#include "opengl/SharedProgram.h"

#include "opengl/GLContext.h"

SharedProgram::SharedProgram(std::string vertexPath, std::string fragmentPath)
    : vertexFile(std::move(vertexPath)), fragmentFile(std::move(fragmentPath)) {}

SharedProgram::~SharedProgram() {
    // Static programs die at process exit, possibly after their context was
    // torn down while still recorded: then the names go with the context and
    // only the memory is given up. Otherwise the program is destroyed, which
    // deletes no name of another context (names check their generation).
    if (program && glContextIsLive(builtForContext))
        static_cast<void>(program.release());
}

Program& SharedProgram::get() {
    if (!program || builtForContext != glContextGeneration) {
        auto fresh = std::make_unique<Program>(vertexFile, fragmentFile);
        // The previous program was made in a context that is no longer the
        // recorded one: destroying it frees its memory and deletes no names
        // (they would be names of the current context).
        program = std::move(fresh);
        builtForContext = glContextGeneration;
    }
    return *program;
}
