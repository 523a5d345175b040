#pragma once
// Process-wide constants, fixed as soon as the module's file is loaded (the
// engine's changing state is in EngineState.h).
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
