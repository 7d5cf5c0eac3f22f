#pragma once
// How the program ends when the desktop or the system ends it, rather than the user.
//
// - SIGINT, SIGTERM, SIGHUP: the handler only notes the signal. The message queue then delivers
//   WM_CLOSE to every window (PeekMessageA), so the frame being drawn is finished and the program
//   shuts down as a closed window does, with the same exit code. A second such signal ends the
//   process at once (the guard of platform/os/display_mode.h still restores the display).
// - SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, while the display is in a mode of ours: the desktop's
//   mode is restored first, then the signal takes its course (the handler that was there before
//   ours, or the default action).
// - SIGPIPE is ignored: a sound server or a pipe going away is an error to handle, not a reason
//   to die.
// - The X server going away (Xlib's fatal I/O error): one line on standard error, then the
//   process ends at once with exit code 1, without touching the dead display again.

namespace lv {

// Installs the termination handlers, SIGPIPE's and the X I/O error handler (once; later calls do
// nothing). Called when the first window is made.
void installTerminationHandlers();
// Installs the crash handlers (once). Called when the display is first switched.
void installCrashHandlers();
// The termination signal received and not yet taken, or 0; taking it clears it.
int takeTerminationSignal();

}  // namespace lv
