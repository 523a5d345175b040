#include "opengl/SharedProgram.h"

#include "opengl/GLContext.h"

SharedProgram::SharedProgram(std::string vertexPath, std::string fragmentPath)
    : vertexFile(std::move(vertexPath)), fragmentFile(std::move(fragmentPath)) {}

SharedProgram::~SharedProgram() {
    // Static programs die at process exit, possibly after their context:
    // their names go with the context, so only the objects are freed here.
    for (auto& entry : programs)
        entry.second->forgetNames();
}

Program& SharedProgram::get() {
    for (auto& entry : programs)
        if (entry.first == glContextGeneration)
            return *entry.second;
    // The programs of deleted contexts went with them: only the objects are
    // left to free. Those of other live contexts stay: their names mean
    // nothing here, and deleting them here would delete names of this context.
    for (auto it = programs.begin(); it != programs.end();) {
        if (!glContextExists(it->first)) {
            it->second->forgetNames();
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
    auto fresh = std::make_unique<Program>(vertexFile, fragmentFile);
    programs.emplace_back(glContextGeneration, std::move(fresh));
    return *programs.back().second;
}
