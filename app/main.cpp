// The program "lumivane": no command line; everything it does is in demoMain (app/demo.h).
#include "app/demo.h"
#include "app/engine_state.h"

int main() {
#ifdef LV_DEV_FLAGS
    // Development build: one fixed scene with the free camera, and the debug overlay.
    engineState.testMode = true;
    engineState.showOverlay = true;
    engineState.freeCamera = true;
#endif
    return demoMain(GetModuleHandleA(nullptr), SW_SHOWDEFAULT);
}
