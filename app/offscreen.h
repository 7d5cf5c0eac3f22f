#pragma once
// Frames of the demo rendered off-screen, for tests and for capturing the piece frame by frame.
//
// The engine is started as the program starts it, without the dialog, the window and the audio
// output: an off-screen surface of the chosen size, the graphics device (a headless swap chain,
// no display needed), the whole loading sequence and the show's warm-up (warmUpShow), from the
// Data and Shaders folders of the working directory. Each frame then runs the frame loop's own
// drawFrame (app/demo.h), with the clock set to the asked time and the music analysis taken from
// the decoded track at exactly that position, so a frame depends only on its time and on what
// earlier frames left in the engine state (as in playback: the camera position a scene set stays).
//
// The engine state is one per process: one off-screen session at a time, and not while the
// program's own loop runs.

#include <cstdint>
#include <string>
#include <vector>

struct Scene;

// An image of width x height pixels, four bytes each (red, green, blue, alpha), rows from the
// top: the picture as the window shows it, so alpha is always 255 (the frame's own alpha, which
// sprites and effects leave anywhere between 0 and 1, is not shown). The letterbox bars around a
// picture that is not 16:9 are black.
struct OffscreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Starts a session at width x height pixels. False, with the reason in *error, when the size is
// not positive, a session is already running, or the graphics device cannot be made. A missing
// music file is no failure: the frames are then analysed as silence, as playback without music.
bool startOffscreen(int width, int height, std::string* error = nullptr);

// True while a session runs and the music track could be decoded.
bool offscreenHasMusic();

// Renders the frame at `timeMs` and reads it back. False, with the reason, when no session runs
// or the picture cannot be read back.
bool renderOffscreenFrame(std::uint32_t timeMs, OffscreenImage& image, std::string* why = nullptr);

// Renders the frame at exactly secondsNum / secondsDen seconds (secondsDen > 0, the time not
// negative) and reads it back, for frame rates whose frames fall between milliseconds (frame n of
// 29.97 fps at n x 1001 / 30000 s): timeSec is that time as a float, timeMs it in whole
// milliseconds rounded down, and the music is analysed at the track's frame at that time
// (rounded down). A time on a whole millisecond gives exactly what renderOffscreenFrame gives.
bool renderOffscreenFrameAt(std::int64_t secondsNum, std::int64_t secondsDen, OffscreenImage& image,
                            std::string* why = nullptr);

// The same frame in two steps, so that reading one frame back overlaps drawing the next:
// beginOffscreenFrameAt renders the frame and starts copying it off the GPU into read-back slot
// `slot` (0 .. kOffscreenReadBackSlots - 1) without waiting; finishOffscreenFrame waits for that
// copy and gives the picture. Frames must still be begun in time order; a slot holds one frame
// at a time (beginning a frame in a slot whose frame was not taken drops that frame). The picture
// is the one renderOffscreenFrameAt gives. False, with the reason, when no session runs, the time
// is negative, the slot is out of range or holds no frame, or the picture cannot be read back.
constexpr int kOffscreenReadBackSlots = 2;
bool beginOffscreenFrameAt(std::int64_t secondsNum, std::int64_t secondsDen, int slot, std::string* why = nullptr);
bool finishOffscreenFrame(int slot, OffscreenImage& image, std::string* why = nullptr);

// Ends the session: every object the start made is released; the engine state's drawing fields
// are back to empty.
void stopOffscreen();

// The catch-up rule. A frame depends on what earlier frames left in the engine (the camera the
// sphere scene sets stays for the scenes after it), so a host that shows the frame at `timeMs`
// without having played up to it first draws, unseen, a frame at the start of every scene that
// starts before `timeMs`: these times, distinct and in order. Then it shows what playback shows.
std::vector<std::uint32_t> catchUpTimes(const std::vector<Scene>& scenes, std::uint32_t timeMs);

// Reads the running device's back buffer (any host's, not only an off-screen session's) as the
// window would show it (alpha 255). False, with the reason, when there is no device or the back
// buffer is not 8-bit RGBA.
bool readBackBuffer(OffscreenImage& image, std::string* error = nullptr);
