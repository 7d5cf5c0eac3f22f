// Dialog boxes in the browser build: there are none. The page itself stands in for the
// settings dialog (its resolution choice, "Windowed" and "Run"), so DialogBoxParamA answers as
// Windows does when a dialog cannot be shown (0), and message boxes go to the page
// (platform/os/web/win32_web.cpp).

#include <cstdio>

#include "platform/os/dialog.h"

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    std::fprintf(stderr, "DialogBoxParamA: no dialogs in the browser; the page holds the settings\n");
    return 0;
}

BOOL EndDialog(HWND, INT_PTR) { return FALSE; }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return CB_ERR; }
BOOL CheckDlgButton(HWND, int, UINT) { return FALSE; }
UINT IsDlgButtonChecked(HWND, int) { return BST_UNCHECKED; }

namespace lv {
void registerDialogResource(WORD, const DialogTemplate*) {}
int gtkMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { return MessageBoxA(owner, text, caption, type); }
bool gtkAvailable() { return false; }
int dialogUnitsToPixelsX(int units) { return units * 3 / 2; }
int dialogUnitsToPixelsY(int units) { return units * 13 / 8; }
}  // namespace lv
