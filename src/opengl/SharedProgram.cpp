#include "opengl/SharedProgram.h"

#include "opengl/GLContext.h"

SharedProgram::SharedProgram(std::string vertexPath, std::string fragmentPath)
    : vertexFile(std::move(vertexPath)), fragmentFile(std::move(fragmentPath)) {}

SharedProgram::~SharedProgram() {
    // Static programs die at process exit, possibly after their context:
    // their names go with the context, so nothing is deleted here.
    for (auto& entry : programs)
        entry.second.release();
}

Program& SharedProgram::get() {
    for (auto& entry : programs)
        if (entry.first == glContextGeneration)
            return *entry.second;
    // The programs of other contexts stay: their names mean nothing here,
    // and deleting them here would delete names of this context.
    auto fresh = std::make_unique<Program>(vertexFile, fragmentFile);
    programs.emplace_back(glContextGeneration, std::move(fresh));
    return *programs.back().second;
}
