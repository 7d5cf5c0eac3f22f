#pragma once
// Full screen as a DXGI swap chain made with Windowed = FALSE gives it, and the desktop's display
// mode brought back however the program ends.
//
// Two kinds of full screen:
// - Display mode: the display switches to the back buffer's size (a 32-bit mode the display
//   lists; SDL sets it through XRandR on X11) and the window covers the screen. The desktop's
//   mode comes back when the swap chain goes, when the window is destroyed, when another window
//   takes the focus (SDL then minimises the window, as DXGI does; the chosen mode returns with
//   the focus), at exit, and, through a small guard process forked at the first switch, after a
//   crash or a kill.
// - Desktop window: where the mode cannot be switched (not an X11 session, XWayland, a size the
//   display does not list, a switch that fails), a borderless window covers the desktop at its
//   own size and the swap chain scales its back buffer into it (aspect kept, black bars).
// Which one was used, and why, is said once on standard error.
//
// The desktop's mode is the one the screen had before the first switch of any instance. While an
// instance holds the screen in another mode, the desktop's size is kept in a property of the
// root window (with a count of the instances holding it), so a second instance started meanwhile
// restores the real desktop mode, not the first instance's.

#include "platform/os/window.h"

namespace lv {

enum class FullscreenKind { Windowed, DisplayMode, DesktopWindow };

// Makes `window` (an SDL window) cover the screen with a width x height picture. Returns the kind
// used; Windowed for an off-screen surface or a null window.
FullscreenKind enterFullscreen(HWND window, int width, int height);
// Leaves full screen and gives the desktop its mode back; nothing for a window not in full screen.
void leaveFullscreen(HWND window);
FullscreenKind fullscreenKind(HWND window);

// The message queue's report of a keyboard focus change of a window: losing it gives the desktop
// its mode back, regaining it switches to the chosen mode again.
void fullscreenFocusChanged(HWND window, bool focused);

// Asks the guard process to give the desktop its mode back and waits for it (at most a few
// seconds). Async-signal-safe: for the crash handlers (platform/os/signals.h).
void restoreDisplayFromSignal();

}  // namespace lv
