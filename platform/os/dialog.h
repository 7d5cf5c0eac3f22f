#pragma once
// Dialog boxes and message boxes over GTK 3.
//
// A dialog resource is a template in code (DialogTemplate below, with the fields of a Windows
// dialog template), registered under its resource number. DialogBoxParamA builds a modal GTK
// window from it: controls at their template positions (dialog units scaled to pixels), in
// template order, which is also the tab order. The dialog procedure sees the Windows messages
// it would see there: WM_INITDIALOG once the controls exist (TRUE focuses the first tab stop),
// WM_COMMAND with the control id when a button is pressed, a check box is clicked or a combo box
// selection changes; Enter sends IDOK (the default button) and Escape and the caption's close
// button send IDCANCEL. The procedure ends the dialog with EndDialog, and DialogBoxParamA returns
// the value given there, or 0 when the dialog cannot be shown (no display, unknown resource).
//
// Controls are reached with SendDlgItemMessageA (combo box: CB_ADDSTRING, CB_GETCOUNT,
// CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_RESETCONTENT; buttons:
// BM_GETCHECK, BM_SETCHECK), CheckDlgButton and IsDlgButtonChecked.

#include <cstdint>

#include "platform/os/win32.h"
#include "platform/os/winuser.h"

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id)); }

constexpr int IDCANCEL = 2;
constexpr int IDC_STATIC = -1;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_ICONWARNING = 0x00000030u;
constexpr UINT MB_ICONINFORMATION = 0x00000040u;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;
// Button, static and combo box styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;

// Dialog messages, notifications and control messages.
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }

// One control of a dialog template. windowClass is "BUTTON", "STATIC" or "COMBOBOX".
struct DialogItemTemplate {
    int id;  // IDC_STATIC for controls without an id
    const char* windowClass;
    const char* text;
    DWORD style;
    short x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
    DWORD style;
    short cx, cy;  // dialog units
    const char* caption;
    const char* fontName;
    WORD pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

namespace lv {
// Makes a template the dialog resource with the given number (a later call replaces it).
void registerDialogResource(WORD id, const DialogTemplate* dialogTemplate);
// A GTK modal message box (caption, text, an OK button; MB_OKCANCEL adds Cancel). Used by
// MessageBoxA when a display is there and the process is not under test; writes to standard
// error and answers IDOK when GTK cannot open the display.
int gtkMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Whether GTK could open the display (initialises GTK on the first call).
bool gtkAvailable();
// Pixels of a dialog-unit rectangle edge: horizontal and vertical scale.
int dialogUnitsToPixelsX(int units);
int dialogUnitsToPixelsY(int units);
}  // namespace lv
