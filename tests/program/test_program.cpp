// The program "lumivane" as a user meets it, on a private X server (Xvfb): the settings dialog
// answered from the keyboard, the demo window with its title, Escape, Cancel, a run without the
// music file, a graphics layer that cannot make the device, and one run left alone to its end.
//
// Every test runs the program from its own copy of the runnable folder (so files can be
// deleted), with the audio on SDL's dummy driver, and every wait has a time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/os_window/x_screen.h"
#include "tests/program/program_run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lvtest::secondsSince;

namespace {

constexpr const char* kDialogTitle = "'^Tandrel$'";
constexpr const char* kWindowTitle = "'^Tandrel - Lumivane$'";

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(run_.prepare(error)) << error;
        folder_ = run_.folder();
        ASSERT_TRUE(server_.start("1280x720x24", error)) << error;
    }

    void start(const std::vector<std::string>& extraEnvironment = {}) { run_.start(extraEnvironment); }
    int waitExit(int seconds) { return run_.waitExit(seconds); }
    bool running() { return run_.running(); }
    std::string output() const { return run_.output(); }

    // Types `keys` into the first visible window titled `pattern` once it shows (within `seconds`).
    bool keysTo(const char* pattern, const char* keys, int seconds) { return lvtest::keysTo(pattern, keys, seconds); }

    // The id of the visible demo window once it shows (within `seconds`), "" if it does not.
    std::string demoWindow(int seconds) { return lvtest::visibleWindow(kWindowTitle, seconds); }

    lvtest::XServer server_;
    lvtest::ProgramRun run_;  // destroyed before the server: the program goes first
    std::string folder_;
};

// Run with Enter: the window comes up with its title and client size, the demo plays, and
// Escape ends it with exit code 0 well before the 46 s limit.
TEST_F(Program, RunThenEscapeEndsWithExitCodeZero) {
    start();
    ASSERT_TRUE(keysTo(kDialogTitle, "Return", 30)) << output();
    const std::string id = demoWindow(30);
    ASSERT_FALSE(id.empty()) << "no window titled \"Tandrel - Lumivane\"\n" << output();
    EXPECT_EQ(lvtest::xdotool("getwindowname " + id), "Tandrel - Lumivane\n");
    // Windowed is not the default: a pop-up of the whole chosen size at the top-left corner.
    EXPECT_NE(lvtest::xdotool("getwindowgeometry " + id).find("Geometry: 1280x720"), std::string::npos);
    ASSERT_TRUE(lvtest::waitForPlayback(90)) << "the show never appeared on the screen\n" << output();
    ASSERT_TRUE(running()) << output();
    const auto escape = Clock::now();
    ASSERT_TRUE(keysTo(kWindowTitle, "Escape", 10));
    EXPECT_EQ(waitExit(60), 0) << output();
    EXPECT_LT(secondsSince(escape), 20.0);
    EXPECT_EQ(output().find("cannot start"), std::string::npos) << output();
}

// Where the display cannot switch to the chosen mode (Xvfb has one fixed mode, here 16 bits a
// pixel, so the dialog lists nothing and Run keeps 1280 x 720), full screen is a window over the
// whole desktop with the picture scaled into it, aspect kept, black bars; standard error says so
// and why, once.
TEST_F(Program, WithoutTheModeFullScreenIsTheDesktopWithThePictureScaledIntoIt) {
    server_.stop();
    std::string error;
    ASSERT_TRUE(server_.start("1024x768x16", error)) << error;
    start();
    ASSERT_TRUE(keysTo(kDialogTitle, "Return", 30)) << output();
    ASSERT_TRUE(run_.waitForOutput("full screen:", 60)) << output();
    lvtest::Shot screen;
    bool letterboxed = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!letterboxed && Clock::now() < deadline) {  // 1024 x 576 at y 96
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        screen = lvtest::grab();
        letterboxed = screen.width == 1024 && screen.nonBlack(0, 0, 1024, 96) == 0 &&
                      screen.nonBlack(0, 672, 1024, 768) == 0 && screen.nonBlack(0, 96, 1024, 672) > 1024 * 576 / 20;
    }
    EXPECT_TRUE(letterboxed) << "screen " << screen.width << " x " << screen.height;
    const lvtest::WindowPlace top = lvtest::topWindow();
    EXPECT_EQ(top.width, 1024);
    EXPECT_EQ(top.height, 768);
    ASSERT_TRUE(keysTo(kWindowTitle, "Escape", 10));
    EXPECT_EQ(waitExit(60), 0) << output();
    const std::string text = output();
    const char* line =
        "full screen: a window over the whole 1024 x 768 desktop, the 1280 x 720 picture scaled into it (the display "
        "offers no 32-bit 1280 x 720 mode)\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("full screen:"), text.rfind("full screen:")) << "said once";
}

// Cancel (Escape in the dialog): exit code -1 before any window exists.
TEST_F(Program, CancelInTheDialogExitsWithMinusOne) {
    start();
    ASSERT_TRUE(keysTo(kDialogTitle, "Escape", 30)) << output();
    EXPECT_EQ(waitExit(30), 255) << output();
    EXPECT_EQ(demoWindow(1), "");
}

// Windowed, without the music file: the client area is exactly the chosen size, the demo plays
// silently on the tick counter, and closing the window (the window manager's close request)
// ends it with exit code 0.
TEST_F(Program, WindowedWithoutTheMusicFileItRunsAndClosingTheWindowEndsIt) {
    ASSERT_TRUE(fs::remove(folder_ + "/Data/KAV_rev_cut2_45s.ogg"));
    start();
    ASSERT_TRUE(keysTo(kDialogTitle, "Tab Tab Tab space Return", 30)) << output();  // check "Windowed", Run
    const std::string id = demoWindow(30);
    ASSERT_FALSE(id.empty()) << output();
    EXPECT_NE(lvtest::xdotool("getwindowgeometry " + id).find("Geometry: 1280x720"), std::string::npos);
    ASSERT_TRUE(lvtest::waitForPlayback(90)) << "the show never appeared on the screen\n" << output();
    ASSERT_TRUE(running()) << output();
    ASSERT_TRUE(lvtest::sendCloseRequest(id));
    EXPECT_EQ(waitExit(60), 0) << output();
}

// A graphics layer that cannot make the device (here: an OpenGL too old for it) is reported
// naming what failed, and the program ends with E_FAIL instead of running blind.
TEST_F(Program, NoGraphicsDeviceIsReportedAndEndsTheProgram) {
    start({"MESA_GL_VERSION_OVERRIDE=3.3", "MESA_GLSL_VERSION_OVERRIDE=330"});
    ASSERT_TRUE(keysTo(kDialogTitle, "Return", 30)) << output();
    EXPECT_EQ(waitExit(60), 5) << output();  // E_FAIL, 0x80004005, as an exit status
    const std::string text = output();
    EXPECT_NE(text.find("[Error] Tandrel - Lumivane cannot start: the graphics device"), std::string::npos) << text;
}

// Left alone, the demo ends by itself 46 s after the music started (46.5 s after loading), with
// exit code 0. The one long test.
TEST_F(Program, LeftAloneItEndsByItselfAfterFortySixSeconds) {
    start();
    ASSERT_TRUE(keysTo(kDialogTitle, "Return", 30)) << output();
    const auto answered = Clock::now();
    ASSERT_FALSE(demoWindow(30).empty()) << output();
    EXPECT_EQ(waitExit(150), 0) << output();
    const double seconds = secondsSince(answered);
    EXPECT_GE(seconds, 46.5);
    EXPECT_LT(seconds, 140.0);
}

}  // namespace
