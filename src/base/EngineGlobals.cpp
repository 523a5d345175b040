#include "base/EngineGlobals.h"

// All seven live in this one translation unit so that their dynamic
// initialisation runs in declaration order.
const Uint32 EVENT_CLICK = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_BEGIN = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_MOTION = SDL_RegisterEvents(1);
const Uint32 EVENT_LONG_CLICK_END = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_BEGIN = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_MOTION = SDL_RegisterEvents(1);
const Uint32 EVENT_DRAG_END = SDL_RegisterEvents(1);

const std::string shaderVersionHeader = "#version 330\n";
