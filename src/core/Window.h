#pragma once
// Window: the SDL window with its OpenGL surface, the manager of the window's
// components, the camera the scene is rendered through, and the main loop.
#include "core/Component.h"
#include "core/MainLoop.h"
#include "core/Manager.h"

#include <SDL.h>
#include <glm/glm.hpp>

#include <memory>

class Camera;
class TexturedRectangle;

class Window : public Manager<Component>, public SimulationTiming {
public:
    Window(glm::ivec4 windowScreenRect, Uint32 windowFlags);
    Window(glm::ivec2 windowSize, Uint32 windowFlags);
    // The components go with the window: each is deleted (a manager deletes
    // its elements with it). The SDL window is closed at once on the
    // engine's thread, by that thread later when the window goes on another.
    ~Window() override;

    void run(int nbSteps = -1);
    void close();

    glm::ivec2 getWindowSize() const;
    void setWindowSize(glm::ivec2 size);
    static float getDPIZoom();

    std::shared_ptr<Camera> getCamera() const { return camera; }
    void setCamera(std::shared_ptr<Camera> camera);

    // The SDL window; null once the window is closed (its run has ended, or
    // SDL was shut down by the last Context).
    SDL_Window* getSDLWindow() const;
    // Like getSDLWindow, but throws once the window has been closed, and on
    // a thread other than the engine's.
    SDL_Window* requireSDLWindow() const;

    // Makes the GL context current on this window (cheap when it already
    // is). Throws once the window is closed.
    void useOwnSurface();

    // The first component of type T (after consolidating the list, so a
    // component deleted meanwhile is not found); empty when there is none.
    template <typename T>
    std::shared_ptr<T> findComponent() {
        consolidateElements();
        for (const auto& component : elements) {
            if (auto found = std::dynamic_pointer_cast<T>(component))
                return found;
        }
        return nullptr;
    }

private:
    void runFrame(Uint32& frameStart, int& nbSteps);
    void shutdownAfterRun();
    void rebuildScreenQuad();
    // Calls `hook` on each component of a fresh listing, with the GL context
    // current on this window for each: a hook may have run or made another
    // window.
    template <typename Hook>
    void forEachComponent(const Hook& hook);
    bool isOpen() const;
    // Destroys the SDL window (with the UI layer that takes its events and
    // the events still queued for it).
    void closeSDLWindow();

    bool running = false;
    bool closeRequested = false;
    std::shared_ptr<Camera> camera;
    std::unique_ptr<TexturedRectangle> screenQuad;
    SDL_Window* sdlWindow = nullptr;
    Uint32 sdlWindowId = 0;
    // The start of SDL the SDL window was made in (Context::sdlSession).
    unsigned sdlSession = 0;
};
