/*
 * Defines the one process-wide engineState that engine_state.h declares extern.
 */
#include "app/engine_state.h"

EngineState engineState;
