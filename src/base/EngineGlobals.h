#pragma once
// Process-wide values that exist as soon as the module's file is loaded.
#include <SDL.h>

#include <string>

// SDL user event types of the click, long-click and drag detector, reserved
// one SDL_RegisterEvents(1) call each, in this order, when the file loads.
extern const Uint32 EVENT_CLICK;
extern const Uint32 EVENT_LONG_CLICK_BEGIN;
extern const Uint32 EVENT_LONG_CLICK_MOTION;
extern const Uint32 EVENT_LONG_CLICK_END;
extern const Uint32 EVENT_DRAG_BEGIN;
extern const Uint32 EVENT_DRAG_MOTION;
extern const Uint32 EVENT_DRAG_END;

// GLSL version line put in front of every shader source.
extern const std::string shaderVersionHeader;

// The SDL window whose events the UI layer takes while it exists (null when
// there is none): only that window's event manager hands events to the UI,
// and only that window's selector leaves the mouse to it.
extern SDL_Window* uiLayerWindow;
// Set by the UI layer: makes the UI manager that holds the layer let go of
// it. Called when the layer's window ends its run or goes, and when SDL
// shuts down, whether or not the manager is listed among the components.
extern void (*uiLayerRelease)();
