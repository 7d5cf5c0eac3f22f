/*
 * Defines the start-up settings dialog's template, registers it under kSettingsDialogResource
 * during static initialisation, and handles its messages. On WM_INITDIALOG the handler fills
 * engineState.resolutions from the display modes of the chosen depth, lists them and preselects
 * the current size and the check boxes. On Run it writes the choice back through applyRunChoice
 * into settingsDialogTarget, or into engineState.settings when that is null. The list rules sit in
 * separate functions, so they can be driven by any DisplayModeReader.
 */
#include "app/settings_dialog.h"

#include <cstdio>

DemoSettings* settingsDialogTarget = nullptr;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Dialog resource 101, in template order (which is also the tab order).
constexpr DialogItemTemplate kSettingsItems[] = {
    {IDOK, "BUTTON", "Run", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 90, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 128, 90, 50, 14},
    {IDC_STATIC, "STATIC", "Resolution:", kChild | SS_RIGHT, 20, 22, 65, 10},
    {IDC_RESOLUTION, "COMBOBOX", nullptr, kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 95, 20, 75, 125},
    {IDC_STATIC, "STATIC", "Windowed", kChild | SS_RIGHT, 20, 36, 65, 10},
    {IDC_WINDOWED, "BUTTON", nullptr, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 95, 36, 9, 10},
    {IDC_STATIC, "STATIC", "Multisampling:", WS_CHILD | SS_RIGHT, 25, 76, 60, 10},  // never shown
    {IDC_STATIC, "STATIC", "Tandrel - Lumivane", kChild | SS_CENTER, 5, 8, 175, 10},
    {IDC_MULTISAMPLING, "BUTTON", nullptr, WS_CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 95, 76, 14, 10},  // never shown
};

constexpr DialogTemplate kSettingsTemplate = {
    DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    186,
    111,
    "Tandrel",
    "Tahoma",
    8,
    kSettingsItems,
    static_cast<int>(sizeof kSettingsItems / sizeof kSettingsItems[0]),
};

// The comma expression yields a bool whatever the call returns, so the registration runs while
// static objects are initialised.
const bool kRegistered = (lv::registerDialogResource(kSettingsDialogResource, &kSettingsTemplate), true);

// Resolved on every message, so the target can change between dialogs.
DemoSettings& target() { return settingsDialogTarget ? *settingsDialogTarget : engineState.settings; }

}  // namespace

ResolutionStep addResolution(ResolutionList& list, const DEVMODEA& mode, std::int32_t bitsPerPixel) {
    // Checked before anything else, so a full list reports Full even for a mode that would be
    // skipped, and entries[count] stays below kCapacity.
    if (list.count > ResolutionList::kCapacity - 1) return ResolutionStep::Full;
    if (static_cast<std::int32_t>(mode.dmBitsPerPel) != bitsPerPixel) return ResolutionStep::Skipped;
    auto width = static_cast<std::int32_t>(mode.dmPelsWidth);
    auto height = static_cast<std::int32_t>(mode.dmPelsHeight);
    if (list.count > 0) {
        const auto& last = list.entries[list.count - 1];
        // Only the last entry is compared, so equal sizes collapse only when they arrive one after
        // another.
        if (last.width == width && last.height == height) return ResolutionStep::Skipped;
    }
    list.entries[list.count++] = {width, height};
    return ResolutionStep::Added;
}

int buildResolutionList(ResolutionList& list, std::int32_t bitsPerPixel, DisplayModeReader readMode) {
    list.count = 0;
    if (!readMode) return 0;
    DEVMODEA mode{};
    // dmSize tells the reader the structure's size; the same mode is reused for every index.
    mode.dmSize = sizeof mode;
    // Stops at the first index the reader rejects.
    for (DWORD i = 0; readMode(nullptr, i, &mode); ++i) {
        if (addResolution(list, mode, bitsPerPixel) == ResolutionStep::Full) break;
    }
    return list.count;
}

int preselectedResolution(const ResolutionList& list, std::int32_t width, std::int32_t height) {
    // Later matches overwrite earlier ones, so the last equal entry wins; on an empty list this
    // stays -1. Example: 800x600, 1024x768, 800x600, asked for 800x600, gives 2.
    int choice = list.count - 1;
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].width == width && list.entries[i].height == height) choice = i;
    return choice;
}

void formatResolution(char (&text)[kResolutionTextSize], const ResolutionList::Entry& entry) {
    std::snprintf(text, sizeof text, "%d * %d", static_cast<int>(entry.width), static_cast<int>(entry.height));
}

void applyRunChoice(DemoSettings& settings, const ResolutionList& list, int selected, UINT windowedCheck,
                    UINT multisamplingCheck) {
    // An out-of-range selection, such as CB_ERR (-1) when the combo box has none, leaves width and
    // height unchanged.
    if (selected >= 0 && selected < list.count) {
        settings.width = list.entries[selected].width;
        settings.height = list.entries[selected].height;
    }
    settings.windowed = windowedCheck == BST_CHECKED ? 1 : 0;
    settings.multisampling = multisamplingCheck == BST_CHECKED ? 1 : 0;
}

INT_PTR settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    (void)kRegistered;
    ResolutionList& list = engineState.resolutions;
    DemoSettings& settings = target();
    switch (message) {
        case WM_INITDIALOG: {
            buildResolutionList(list, settings.bitsPerPixel);
            char text[kResolutionTextSize];
            for (int i = 0; i < list.count; ++i) {
                formatResolution(text, list.entries[i]);
                SendDlgItemMessageA(dialog, IDC_RESOLUTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            }
            int choice = preselectedResolution(list, settings.width, settings.height);
            // A choice of -1 passes as an all-ones WPARAM, which leaves the combo box with no
            // selection.
            SendDlgItemMessageA(dialog, IDC_RESOLUTION, CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(choice)), 0);
            if (settings.windowed) CheckDlgButton(dialog, IDC_WINDOWED, BST_CHECKED);
            if (settings.multisampling) CheckDlgButton(dialog, IDC_MULTISAMPLING, BST_CHECKED);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    auto selected = static_cast<int>(SendDlgItemMessageA(dialog, IDC_RESOLUTION, CB_GETCURSEL, 0, 0));
                    applyRunChoice(settings, list, selected, IsDlgButtonChecked(dialog, IDC_WINDOWED),
                                   IsDlgButtonChecked(dialog, IDC_MULTISAMPLING));
                    EndDialog(dialog, 1);
                    return FALSE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return FALSE;
                default: return FALSE;
            }
        default: return FALSE;
    }
}
