// The settings dialog and the modal message box on a private X server, answered with real key
// presses (xdotool). The dialog runs in a child process, so a dialog that never ends costs a
// timeout, not a hung test.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/settings_dialog.h"
#include "xserver.h"

namespace {

// Instead of keys: the close button of the window's caption.
const std::string kCloseButton = "<close>";

struct KeyStep {
    std::string windowPattern;  // xdotool --name pattern of the window to focus
    std::string keys;
};

// Runs body() in a child process that reports one line through a pipe, while the steps type
// their keys into the child's windows; waits at most 20 s.
template <class Body>
std::string inChild(Body body, const std::vector<KeyStep>& steps) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string line = body();
        ssize_t n = write(fds[1], line.data(), line.size());
        (void)n;
        _exit(0);
    }
    close(fds[1]);
    int rc = 0;
    for (const KeyStep& step : steps) {
        std::string id = lvtest::xdotool("search --sync --onlyvisible --name " + step.windowPattern, &rc);
        id = id.substr(0, id.find('\n'));
        if (id.empty()) break;
        if (step.keys == kCloseButton) {
            lvtest::sendCloseRequest(id);
            continue;
        }
        lvtest::xdotool("windowfocus --sync " + id);
        lvtest::xdotool("key --delay 40 " + step.keys);
    }
    int status = 0;
    if (!lvtest::XServer::waitFor(pid, 20000, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fds[0]);
        return "timeout (xdotool exit " + std::to_string(rc) + ")";
    }
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

struct DialogCase {
    const char* name;
    const char* screen;
    bool startWindowed;
    const char* keys;
    const char* expected;  // "result width height windowed multisampling items..."
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class SettingsDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(SettingsDialog, AnsweredFromTheKeyboard) {
    const DialogCase& c = GetParam();
    lvtest::XServer server;
    std::string error;
    ASSERT_TRUE(server.start(c.screen, error)) << error;
    bool startWindowed = c.startWindowed;
    std::string got = inChild(
        [startWindowed] {
            DemoSettings settings;
            settings.windowed = startWindowed ? 1 : 0;
            settingsDialogTarget = &settings;
            INT_PTR result =
                DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSettingsDialogResource), nullptr,
                                settingsDialogProc, 0);
            char line[256];
            std::snprintf(line, sizeof line, "%d %d %d %d %d", static_cast<int>(result), settings.width,
                          settings.height, settings.windowed, settings.multisampling);
            std::string s = line;
            char text[kResolutionTextSize];
            for (int i = 0; i < engineState.resolutions.count; ++i) {
                formatResolution(text, engineState.resolutions.entries[i]);
                s += std::string(" [") + text + "]";
            }
            return s;
        },
        {{"'^Tandrel$'", c.keys}});
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsDialog,
    ::testing::Values(
        // Enter is "Run"; the only mode is the default size, so the settings stay as they were.
        DialogCase{"EnterRunsWithTheMatchingDefault", "1280x720x24", false, "Return", "1 1280 720 0 0 [1280 * 720]"},
        // Without the default size among the modes, the last item is preselected and taken.
        DialogCase{"EnterTakesThePreselectedLastItem", "1920x1080x24", false, "Return",
                   "1 1920 1080 0 0 [1920 * 1080]"},
        DialogCase{"EscapeCancelsAndKeepsTheDefaults", "1920x1080x24", false, "Escape", "0 1280 720 0 0 [1920 * 1080]"},
        DialogCase{"CloseButtonCancels", "1920x1080x24", true, "<close>", "0 1280 720 1 0 [1920 * 1080]"},
        // Tab order follows the template: Run, Cancel, the list, the check box.
        DialogCase{"EnterOnTheFocusedCancelButtonCancels", "1280x720x24", false, "Tab Return",
                   "0 1280 720 0 0 [1280 * 720]"},
        DialogCase{"CheckingWindowedThenEnter", "1280x720x24", false, "Tab Tab Tab space Return",
                   "1 1280 720 1 0 [1280 * 720]"},
        DialogCase{"WindowedDefaultShowsChecked", "1280x720x24", true, "Return", "1 1280 720 1 0 [1280 * 720]"},
        // A 16-bit display offers no 32-bit mode: empty list, and Run keeps the size.
        DialogCase{"NoThirtyTwoBitModeRunKeepsTheSize", "1024x768x16", false, "Return", "1 1280 720 0 0"}),
    [](const auto& info) { return std::string(info.param.name); });

LRESULT demoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The program's own order: the dialog, then the demo window in the same process. The dialog
// leaves the process locale as it was ("C": number parsing must not change), and the window
// that follows takes keys and carries a title X tools can find.
TEST(SettingsDialogThenWindow, OneProcessRunsBothAndEscapeQuits) {
    lvtest::XServer server;
    std::string error;
    ASSERT_TRUE(server.start("1280x720x24", error)) << error;
    std::string got = inChild(
        [] {
            DemoSettings settings;
            settingsDialogTarget = &settings;
            INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSettingsDialogResource),
                                             nullptr, settingsDialogProc, 0);
            std::string line = "dialog " + std::to_string(result) + " locale " + std::setlocale(LC_ALL, nullptr);
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = demoProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "D3D11Class";
            RegisterClassExA(&wc);
            RECT r{0, 0, settings.width, settings.height};
            AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
            HWND w = CreateWindowExA(0, "D3D11Class", "Tandrel - Lumivane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                     CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                     wc.hInstance, nullptr);
            if (!w) return line + " no window";
            ShowWindow(w, SW_SHOWDEFAULT);
            MSG msg{};
            DWORD start = GetTickCount();
            while (GetTickCount() - start < 15000) {
                if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    Sleep(2);
                    continue;
                }
                if (msg.message == WM_QUIT) return line + " quit " + std::to_string(msg.wParam);
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            return line + " no quit";
        },
        {{"'^Tandrel$'", "Return"}, {"'^Tandrel - Lumivane$'", "Escape"}});
    EXPECT_EQ(got, "dialog 1 locale C quit 0");
}

TEST(SettingsDialogWithoutDisplay, CannotBeShownAndReturnsZero) {
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        DemoSettings settings;
        settingsDialogTarget = &settings;
        INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kSettingsDialogResource), nullptr, settingsDialogProc, 0);
        // An unknown resource is no dialog either.
        INT_PTR unknown = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, settingsDialogProc, 0);
        _exit(r == 0 && unknown == 0 && settings.width == 1280 ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(lvtest::XServer::waitFor(pid, 20000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ModalMessageBox, ShowsCaptionAndTextAndOkAnswers) {
    lvtest::XServer server;
    std::string error;
    ASSERT_TRUE(server.start("1024x768x24", error)) << error;
    std::string got = inChild(
        [] {
            int r = lv::gtkMessageBox(nullptr, "Error json create.", "ERROR", MB_OK);
            return std::to_string(r);
        },
        {{"'^ERROR$'", "Return"}});
    EXPECT_EQ(got, std::to_string(IDOK));
}

}  // namespace
