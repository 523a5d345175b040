/*
 * Keeps the engine's record of its thread and of its one OpenGL context: which thread may use SDL
 * windows and GL, which window the context is current on, and the serial number each new context
 * gets. recordGLContext, useGLSurface, leaveGLSurface and deleteGLContext take the context through
 * its life and update that record as they go. glContextIsLive compares a stored serial with the
 * record. Other threads hand their cleanup to releaseOnEngineThread, which queues it under a
 * mutex. runPendingReleases drains that queue on the engine thread, and deleteGLContext drains it
 * before the context goes, so the queued deletions still find their names.
 */
#include "opengl/GLContext.h"

#include <GL/glew.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

void setEngineThreadToThisOne() {
    engineState.thread = std::this_thread::get_id();
}

void forgetEngineThread() {
    engineState.thread = std::thread::id();
}

bool onEngineThread() {
    // A default id means that no thread is recorded, so every thread passes before
    // setEngineThreadToThisOne and after forgetEngineThread.
    const std::thread::id owner = engineState.thread;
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

void throwWindowClosed() {
    throw std::runtime_error("The window has been closed: a window runs once, and after run() has ended "
                             "it has no SDL window left");
}

void recordGLContext(SDL_GLContext context, SDL_Window* homeWindow) {
    engineState.glContext = context;
    engineState.glHomeWindow = homeWindow;
    // A context is current on its home window when it is made, so the record starts there.
    engineState.glSurface = homeWindow;
    // The serial counts every context ever made: the first gets 1 and the next gets 2, so an
    // object stamped 1 is refused once the second context exists.
    engineState.glSerial = ++engineState.glContextsMade;
}

void useGLSurface(SDL_Window* window) {
    requireEngineThread();
    if (!engineState.glContext || !window)
        throw std::runtime_error(
            "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    // Checking the record saves a MakeCurrent on every call. When MakeCurrent fails, the record
    // keeps its old window.
    if (engineState.glSurface == window)
        return;
    if (SDL_GL_MakeCurrent(window, engineState.glContext) != 0)
        throw std::runtime_error(std::string("Unable to make the OpenGL context current on a window: ") +
                                 SDL_GetError());
    engineState.glSurface = window;
}

void leaveGLSurface(SDL_Window* window) {
    // Unlike useGLSurface, this returns quietly off the engine thread or when there is no context,
    // since it runs while a window is being torn down.
    if (!engineState.glContext || !onEngineThread())
        return;
    // A software rasterizer torn down with work in flight can wait forever:
    // what was drawn is finished while its window is still there.
    glFinish();
    // Nothing moves when the context is current on another window, or when this is the home
    // window, which deleteGLContext destroys itself.
    if (engineState.glSurface != window || window == engineState.glHomeWindow)
        return;
    if (SDL_GL_MakeCurrent(engineState.glHomeWindow, engineState.glContext) == 0)
        engineState.glSurface = engineState.glHomeWindow;
    else
        engineState.glSurface = nullptr; // made current again on the next window used
}

void deleteGLContext() {
    // The queue is drained first, while glContextIsLive still holds for this serial, so the queued
    // name deletions actually run.
    runPendingReleases();
    SDL_GLContext context = engineState.glContext;
    if (!context)
        return;
    SDL_Window* home = engineState.glHomeWindow;
    if (SDL_GL_MakeCurrent(home, context) == 0) {
        glFinish();
        SDL_GL_MakeCurrent(home, nullptr);
    }
    // The record is cleared before the context is deleted. glSerial is left as it is, so
    // currentGLSerial still returns the last number.
    engineState.glContext = nullptr;
    engineState.glHomeWindow = nullptr;
    engineState.glSurface = nullptr;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(home);
}

bool glContextIsLive(unsigned serial) {
    return engineState.glContext != nullptr && serial == engineState.glSerial;
}

void releaseOnEngineThread(std::function<void()> release) {
    if (onEngineThread()) {
        release();
        return;
    }
    // The push and the flag are both set under the mutex, so the engine thread's swap sees them
    // together.
    std::lock_guard<std::mutex> lock(engineState.releaseMutex);
    engineState.releaseQueue.push_back(std::move(release));
    engineState.releasePending = true;
}

void runPendingReleases() {
    // The flag is read without taking the lock, so the empty case costs one atomic load.
    if (!engineState.releasePending.load() || !onEngineThread())
        return;
    // A release may let go of more (or queue more, on this thread it runs at
    // once): take the queue until it stays empty.
    for (;;) {
        std::vector<std::function<void()>> queued;
        {
            std::lock_guard<std::mutex> lock(engineState.releaseMutex);
            queued.swap(engineState.releaseQueue);
            // The flag is cleared under the same lock as the swap, so a push made after this sets
            // it again and is taken on the next pass.
            engineState.releasePending = false;
        }
        if (queued.empty())
            return;
        for (auto& release : queued) {
            try {
                release();
            } catch (...) {
                // A release that fails leaves the rest to be done.
            }
        }
    }
}
