#pragma once
// The start-up settings dialog (dialog resource 101): screen resolution and windowed mode.
//
// The entry point sets settingsDialogTarget to the DemoSettings it has filled with defaults and
// shows the dialog with
//     DialogBoxParamA(instance, MAKEINTRESOURCEA(kSettingsDialogResource), nullptr, settingsDialogProc, 0)
// which returns 1 for "Run" (Enter) and 0 for "Cancel" (Escape, the close button) or when the
// dialog cannot be shown. The drop-down list is engineState.resolutions.

#include <cstdint>

#include "app/engine_state.h"
#include "platform/os/dialog.h"

constexpr WORD kSettingsDialogResource = 101;
constexpr int IDC_RESOLUTION = 1001;
constexpr int IDC_WINDOWED = 1003;
constexpr int IDC_MULTISAMPLING = 1006;

// The settings the dialog edits; engineState.settings when left null.
extern DemoSettings* settingsDialogTarget;

INT_PTR settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// --- the rules behind the dialog ---

// EnumDisplaySettingsA's form, so the list can be built from any source of modes.
using DisplayModeReader = BOOL (*)(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);

enum class ResolutionStep { Added, Skipped, Full };

// One enumerated mode: Full (stop enumerating) once the list holds more than 4096 entries;
// Skipped when its depth is not bitsPerPixel or its size equals the last entry's; else Added.
ResolutionStep addResolution(ResolutionList& list, const DEVMODEA& mode, std::int32_t bitsPerPixel);

// Empties the list and fills it from modes 0, 1, 2, ... of the reader until it fails or the list
// is full. Returns the entry count.
int buildResolutionList(ResolutionList& list, std::int32_t bitsPerPixel,
                        DisplayModeReader readMode = EnumDisplaySettingsA);

// The item to preselect: the last entry of width x height, else the last entry; -1 when empty.
int preselectedResolution(const ResolutionList& list, std::int32_t width, std::int32_t height);

// The item text: "%d * %d" into a 500-character buffer.
constexpr int kResolutionTextSize = 500;
void formatResolution(char (&text)[kResolutionTextSize], const ResolutionList::Entry& entry);

// "Run": width and height from the selected entry (kept when nothing valid is selected, which
// happens only with an empty list), windowed and multisampling from the check boxes.
void applyRunChoice(DemoSettings& settings, const ResolutionList& list, int selected, UINT windowedCheck,
                    UINT multisamplingCheck);
