#include "opengl/GLContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

SDL_GLContext glContext = nullptr;
unsigned glContextGeneration = 0;
unsigned glContextsMade = 0;

namespace {

struct ContextRecord {
    SDL_GLContext context = nullptr;
    unsigned generation = 0;
    std::vector<SDL_Window*> users;
};

std::vector<ContextRecord> contexts;

// Read by any thread that calls into the engine (and by destructors run on
// other threads), written by the engine's own thread.
std::atomic<std::thread::id> engineThread{std::thread::id()};

ContextRecord* findRecord(unsigned generation) {
    for (ContextRecord& record : contexts)
        if (record.generation == generation)
            return &record;
    return nullptr;
}

bool windowExists(SDL_Window* window, Uint32 id) {
    return window && id != 0 && SDL_GetWindowFromID(id) == window;
}

bool isCurrentOn(SDL_Window* window, SDL_GLContext context) {
    return SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == window;
}

// Lets the driver carry out what the context has queued, with the context
// current on `window` (a software rasterizer torn down with work in flight
// can wait forever), then deletes it.
void finishAndDelete(unsigned generation, SDL_Window* window) {
    ContextRecord* record = findRecord(generation);
    if (!record)
        return;
    SDL_GLContext context = record->context;
    if (window && makeCurrentIfNeeded(window, context)) {
        glFinish();
        SDL_GL_MakeCurrent(window, nullptr);
    }
    if (glContext == context)
        glContext = nullptr;
    contexts.erase(contexts.begin() + (record - contexts.data()));
    SDL_GL_DeleteContext(context);
}

} // namespace

void throwWindowClosed() {
    throw std::runtime_error("The window has been closed: a window runs once, and after run() has ended "
                             "it has no SDL window left");
}

void setEngineThreadToThisOne() {
    engineThread = std::this_thread::get_id();
}

void forgetEngineThread() {
    engineThread = std::thread::id();
}

bool onEngineThread() {
    const std::thread::id owner = engineThread;
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

void requireEngineThread(const char* what) {
    if (onEngineThread())
        return;
    const std::string why = " on the engine's thread, the one that made the Context: the engine's windows and "
                            "OpenGL objects belong to that thread";
    if (what)
        throw std::runtime_error(std::string(what) + " must be called" + why);
    throw std::runtime_error("OpenGL and window calls must be made" + why);
}

bool makeCurrentIfNeeded(SDL_Window* window, SDL_GLContext context) {
    return isCurrentOn(window, context) || SDL_GL_MakeCurrent(window, context) == 0;
}

bool glContextIsLive(unsigned generation) {
    return glContext != nullptr && generation == glContextGeneration && onEngineThread();
}

unsigned addGLContext(SDL_GLContext context) {
    ContextRecord record;
    record.context = context;
    record.generation = ++glContextsMade;
    contexts.push_back(record);
    return record.generation;
}

bool glContextExists(unsigned generation) {
    return findRecord(generation) != nullptr;
}

void addGLContextUser(unsigned generation, SDL_Window* window) {
    ContextRecord* record = findRecord(generation);
    if (record && std::find(record->users.begin(), record->users.end(), window) == record->users.end())
        record->users.push_back(window);
}

void removeGLContextUser(unsigned generation, SDL_Window* window) {
    ContextRecord* record = findRecord(generation);
    if (!record)
        return;
    auto& users = record->users;
    users.erase(std::remove(users.begin(), users.end(), window), users.end());
    if (users.empty()) {
        finishAndDelete(generation, window);
    } else if (isCurrentOn(window, record->context)) {
        // The window goes while others go on with the context: what is
        // queued for it is carried out while it is still there.
        glFinish();
    }
}

void deleteAllGLContexts() {
    while (!contexts.empty()) {
        const ContextRecord& record = contexts.back();
        finishAndDelete(record.generation, record.users.empty() ? nullptr : record.users.front());
    }
    glContext = nullptr;
}

GLContextState saveGLContextState() {
    GLContextState state;
    if (glContext && glContextExists(glContextGeneration))
        state.recorded = glContextGeneration;
    state.window = SDL_GL_GetCurrentWindow();
    state.windowId = state.window ? SDL_GetWindowID(state.window) : 0;
    return state;
}

void restoreGLContextState(const GLContextState& state) {
    ContextRecord* record = state.recorded ? findRecord(state.recorded) : nullptr;
    if (!record || !onEngineThread()) {
        glContext = nullptr;
        return;
    }
    SDL_Window* target = nullptr;
    const auto& users = record->users;
    if (windowExists(state.window, state.windowId) &&
        std::find(users.begin(), users.end(), state.window) != users.end())
        target = state.window;
    else if (!users.empty())
        target = users.front();
    if (!target || !makeCurrentIfNeeded(target, record->context)) {
        glContext = nullptr;
        return;
    }
    glContext = record->context;
    glContextGeneration = record->generation;
}
