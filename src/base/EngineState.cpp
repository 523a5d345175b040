/*
 * Defines the single EngineState record that the whole process shares.
 */
#include "base/EngineState.h"

EngineState engineState;
