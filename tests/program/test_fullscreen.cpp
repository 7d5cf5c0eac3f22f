// The program in full screen on a screen that really switches display modes: Xorg with the dummy
// video driver, its desktop at 1920 x 1080 and also offering 1280 x 720 (the dialog's default),
// 1024 x 768 and 640 x 480. Checked from outside, as a viewer would see it: the screen's size with
// xrandr, the top-most window, and pictures of the screen and of the window.
//
// Without Xorg these tests fail in CI and as root (where scripts/setup.sh installs it) and are
// skipped, with the reason, elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/os_window/x_screen.h"
#include "tests/program/program_run.h"

using lvtest::secondsSince;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDialogTitle = "'^Tandrel$'";
constexpr const char* kWindowTitle = "'^Tandrel - Lumivane$'";
constexpr const char* kSwitched = "full screen: the display is switched to 1280 x 720";

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!server_.startXorg({"1920x1080", "1280x720", "1024x768", "640x480"}, error)) {
            if (lvtest::xorgRequired()) FAIL() << error;
            GTEST_SKIP() << error;
        }
        ASSERT_TRUE(run_.prepare(error)) << error;
        ASSERT_EQ(lvtest::screenSizeText(), "1920x1080");
    }

    // Starts the program, answers the dialog with Enter (1280 x 720, full screen) and waits for
    // the switch.
    void startFullScreen(const std::vector<std::string>& environment = {}) {
        run_.start(environment);
        ASSERT_TRUE(lvtest::keysTo(kDialogTitle, "Return", 30)) << run_.output();
        ASSERT_TRUE(run_.waitForOutput(kSwitched, 60)) << run_.output();
        ASSERT_TRUE(lvtest::waitForScreen("1280x720", 10)) << lvtest::screenSizeText();
    }

    // The demo window covers the whole 1280 x 720 screen and shows a picture (not only black).
    void expectPictureCoversTheScreen() {
        const std::string id = lvtest::visibleWindow(kWindowTitle, 30);
        ASSERT_FALSE(id.empty()) << run_.output();
        const lvtest::WindowPlace top = lvtest::topWindow();
        EXPECT_EQ(std::to_string(top.id), id) << "the demo window is the top-most";
        EXPECT_EQ(top.x, 0);
        EXPECT_EQ(top.y, 0);
        EXPECT_EQ(top.width, 1280);
        EXPECT_EQ(top.height, 720);
        lvtest::Shot screen;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        do {
            screen = lvtest::grab();
            if (screen.width == 1280 && screen.nonBlack(0, 0, 1280, 720) > 1280 * 720 / 20) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } while (Clock::now() < deadline);
        EXPECT_EQ(screen.width, 1280);
        EXPECT_EQ(screen.height, 720);
        EXPECT_GT(screen.nonBlack(0, 0, screen.width, screen.height), 1280 * 720 / 20)
            << "no picture on the screen within 60 s\n"
            << run_.output();
    }

    lvtest::XServer server_;
    lvtest::ProgramRun run_;  // destroyed before the server: the program goes first
};

// --- every way the program ends gives the desktop its mode back ---

struct Ending {
    const char* name;
    const char* keys;  // typed into the demo window, or null
    int signal;        // sent to the program, or 0
    bool closeRequest; // the window manager's close button
    int exitStatus;    // as ProgramRun::waitExit reports it
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class FullScreenEnding : public FullScreen, public ::testing::WithParamInterface<Ending> {};

TEST_P(FullScreenEnding, GivesTheDesktopItsModeBack) {
    const Ending& e = GetParam();
    startFullScreen();
    expectPictureCoversTheScreen();
    ASSERT_TRUE(lvtest::waitForPlayback(90)) << "the show never appeared on the screen\n" << run_.output();
    ASSERT_TRUE(run_.running()) << run_.output();

    const std::string id = lvtest::visibleWindow(kWindowTitle, 10);
    ASSERT_FALSE(id.empty());
    int rc = 0;
    if (e.keys) lvtest::xdotool("windowfocus --sync " + id, &rc);
    ASSERT_EQ(rc, 0);
    const auto when = Clock::now();
    if (e.keys) {
        lvtest::xdotool(std::string("key ") + e.keys, &rc);
        ASSERT_EQ(rc, 0);
    } else if (e.signal) {
        ASSERT_EQ(kill(run_.pid(), e.signal), 0);
    } else if (e.closeRequest) {
        ASSERT_TRUE(lvtest::sendCloseRequest(id));
    }
    EXPECT_EQ(run_.waitExit(60), e.exitStatus) << run_.output();
    EXPECT_LT(secondsSince(when), 30.0) << "ending took too long";
    EXPECT_TRUE(lvtest::waitForScreen("1920x1080", 10)) << "the screen stayed at " << lvtest::screenSizeText();
    std::printf("%s: the desktop's 1920 x 1080 was back %.2f s after it\n", e.name, secondsSince(when));
    EXPECT_EQ(run_.output().find("cannot start"), std::string::npos) << run_.output();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FullScreenEnding,
    ::testing::Values(Ending{"Escape", "Escape", 0, false, 0},
                      Ending{"CloseRequest", nullptr, 0, true, 0},
                      // Handled: the frame is finished and the program ends as a closed window does.
                      Ending{"SIGTERM", nullptr, SIGTERM, false, 0},
                      Ending{"SIGINT", nullptr, SIGINT, false, 0},
                      Ending{"SIGHUP", nullptr, SIGHUP, false, 0},
                      // Crashes and kills: the guard process gives the mode back, the signal takes
                      // its course.
                      Ending{"SIGSEGV", nullptr, SIGSEGV, false, -2000 - SIGSEGV},
                      Ending{"SIGABRT", nullptr, SIGABRT, false, -2000 - SIGABRT},
                      Ending{"SIGKILL", nullptr, SIGKILL, false, -2000 - SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

// Losing the focus gives the desktop its mode back while the demo plays on; the focus coming back
// takes the chosen mode again. Hidden, the loop draws nothing (and uses next to no processor
// time). Left alone, the demo ends by itself 46 s after the music started and the desktop's mode
// comes back. The one long test here.
TEST_F(FullScreen, FocusLossAndHidingThenTheEndByItself) {
    startFullScreen();
    const auto answered = Clock::now();
    const std::string id = lvtest::visibleWindow(kWindowTitle, 30);
    ASSERT_FALSE(id.empty());
    {
        lvtest::FocusThief other;
        ASSERT_TRUE(other.ok());
        EXPECT_TRUE(lvtest::waitForScreen("1920x1080", 10)) << "focus lost, the screen stayed at "
                                                            << lvtest::screenSizeText();
        EXPECT_TRUE(run_.running());
    }
    int rc = 0;
    lvtest::xdotool("windowfocus --sync " + id, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(lvtest::waitForScreen("1280x720", 10)) << "focus back, the screen is at " << lvtest::screenSizeText();

    lvtest::xdotool("windowunmap --sync " + id, &rc);
    EXPECT_EQ(rc, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = run_.cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double used = run_.cpuSeconds() - before;
    EXPECT_LT(used, 1.0) << "hidden, the program used " << used << " s of processor time in 4 s";
    lvtest::xdotool("windowmap --sync " + id, &rc);
    EXPECT_EQ(rc, 0);

    EXPECT_EQ(run_.waitExit(150), 0) << run_.output();
    const double seconds = secondsSince(answered);
    EXPECT_GE(seconds, 46.5);
    EXPECT_LT(seconds, 140.0);
    EXPECT_TRUE(lvtest::waitForScreen("1920x1080", 10)) << "after the end the screen is at "
                                                        << lvtest::screenSizeText();
}

// Windowed, the display mode never changes; a window made larger by the window manager shows the
// whole picture, letterboxed (black bars above and below a 1280 x 720 picture in 1280 x 1000).
TEST_F(FullScreen, WindowedNeverChangesTheModeAndAResizedWindowIsLetterboxed) {
    run_.start();
    ASSERT_TRUE(lvtest::keysTo(kDialogTitle, "Tab Tab Tab space Return", 30)) << run_.output();  // "Windowed", Run
    const std::string id = lvtest::visibleWindow(kWindowTitle, 30);
    ASSERT_FALSE(id.empty()) << run_.output();
    EXPECT_EQ(lvtest::screenSizeText(), "1920x1080");
    int rc = 0;
    lvtest::xdotool("windowmove --sync " + id + " 0 0", &rc);
    ASSERT_EQ(rc, 0);
    lvtest::xdotool("windowsize --sync " + id + " 1280 1000", &rc);
    ASSERT_EQ(rc, 0);
    lvtest::Shot shot;
    bool letterboxed = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!letterboxed && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        shot = lvtest::grab(std::stoul(id));
        letterboxed = shot.width == 1280 && shot.height == 1000 && shot.nonBlack(0, 0, 1280, 140) == 0 &&
                      shot.nonBlack(0, 860, 1280, 1000) == 0 && shot.nonBlack(0, 140, 1280, 860) > 1280 * 720 / 20 &&
                      shot.nonBlack(0, 140, 1280, 150) > 0 && shot.nonBlack(0, 850, 1280, 860) > 0;
    }
    if (!letterboxed) shot.save(run_.folder() + "/../lv-letterbox-failure.ppm");
    EXPECT_TRUE(letterboxed) << "window " << shot.width << " x " << shot.height << ", bars "
                             << shot.nonBlack(0, 0, 1280, 140) << " and " << shot.nonBlack(0, 860, 1280, 1000)
                             << " non-black pixels, picture " << shot.nonBlack(0, 140, 1280, 860);
    EXPECT_EQ(lvtest::screenSizeText(), "1920x1080");
    ASSERT_TRUE(lvtest::keysTo(kWindowTitle, "Escape", 10));
    EXPECT_EQ(run_.waitExit(60), 0) << run_.output();
    EXPECT_EQ(lvtest::screenSizeText(), "1920x1080");
    EXPECT_EQ(run_.output().find("full screen"), std::string::npos) << run_.output();
}

// A second instance started while one plays in full screen: the first gives the mode back when
// the second's dialog takes the focus, the second takes it, and whichever order they end in, the
// desktop's own mode is what stays (not the mode the second found when it started).
TEST_F(FullScreen, ASecondInstanceLeavesTheDesktopModeBehind) {
    startFullScreen();
    lvtest::ProgramRun second;
    std::string error;
    ASSERT_TRUE(second.prepare(error)) << error;
    second.start();
    // The second's dialog takes the keyboard: the first, losing it, gives the desktop its mode back
    // as soon as its loop gets to the message. Only then is the second told to go on, so that its
    // switch is the last one.
    const std::string dialog = lvtest::visibleWindow(kDialogTitle, 30);
    ASSERT_FALSE(dialog.empty()) << second.output();
    lvtest::xdotool("windowfocus --sync " + dialog);
    ASSERT_TRUE(lvtest::waitForScreen("1920x1080", 30)) << lvtest::screenSizeText();
    ASSERT_TRUE(lvtest::keysTo(kDialogTitle, "Return", 30)) << second.output();
    ASSERT_TRUE(second.waitForOutput(kSwitched, 60)) << second.output();
    EXPECT_TRUE(lvtest::waitForScreen("1280x720", 10));
    EXPECT_TRUE(run_.running());
    ASSERT_EQ(kill(second.pid(), SIGTERM), 0);
    EXPECT_EQ(second.waitExit(60), 0) << second.output();
    EXPECT_TRUE(lvtest::waitForScreen("1920x1080", 10)) << "after the second ended: " << lvtest::screenSizeText();
    ASSERT_EQ(kill(run_.pid(), SIGTERM), 0);
    EXPECT_EQ(run_.waitExit(60), 0) << run_.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(lvtest::screenSizeText(), "1920x1080");
}

// --- faults at run time; none of them loses the way back to the desktop's mode ---

// The X server going away: the program ends at once with a clear line and exit code 1, not with
// a hang or a core dump.
TEST_F(FullScreen, TheXServerGoingAwayEndsTheProgramPromptly) {
    startFullScreen();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(server_.pid(), SIGKILL), 0);
    const auto when = Clock::now();
    EXPECT_EQ(run_.waitExit(30), 1) << run_.output();
    EXPECT_LT(secondsSince(when), 20.0);
    EXPECT_NE(run_.output().find("the connection to the X server " + server_.display() + " was lost"),
              std::string::npos)
        << run_.output();
}

// A present that fails (the driver no longer shows the picture) is reported once; the loop goes
// on, and Escape still ends the program and gives the mode back.
TEST_F(FullScreen, AFailingPresentIsReportedOnceAndTheDemoGoesOn) {
    startFullScreen({"LD_PRELOAD=" LV_PRESENT_FAULT_LIBRARY, "LV_FAIL_PRESENTS_FROM=5"});
    ASSERT_TRUE(run_.waitForOutput("Present failed", 60)) << run_.output();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(run_.running()) << run_.output();
    ASSERT_TRUE(lvtest::keysTo(kWindowTitle, "Escape", 10));
    EXPECT_EQ(run_.waitExit(60), 0) << run_.output();
    EXPECT_TRUE(lvtest::waitForScreen("1920x1080", 10));
    const std::string text = run_.output();
    const std::size_t first = text.find("Present failed");
    EXPECT_EQ(text.find("Present failed", first + 1), std::string::npos) << text;
}

}  // namespace
