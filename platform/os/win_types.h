/*
 * Fixed-width aliases for the Windows scalar and handle types, the HRESULT and Win32 error codes
 * the platform layers return, and the success tests over them. HWND and HINSTANCE are pointers to
 * distinct incomplete structs, so one cannot be passed where the other is expected. The window
 * layer completes HWND__.
 */
#pragma once
// Basic Windows types and result codes that the engine's platform layers speak.
// Values are the published ones so that stored and printed codes mean the same thing.

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using UINT8 = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT64 = std::uint64_t;
using LONGLONG = std::int64_t;
using SIZE_T = std::size_t;
using FLOAT = float;
using HRESULT = std::int32_t;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;

#ifndef TRUE
// Guarded so that a header which already defines TRUE or FALSE keeps its own macro.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// Signed fields, so frame offsets and positions left of or above the screen origin fit.
struct RECT {
    LONG left, top, right, bottom;
};

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// Each failure code has its top bit set, which makes it negative as an HRESULT and so FAILED.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;

// Zero stays S_OK and a value that is already negative passes through unchanged; any other code
// keeps its low 16 bits under facility 7 with the failure bit. Example: ERROR_FILE_NOT_FOUND (2)
// becomes 0x80070002.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
    return static_cast<HRESULT>(x) <= 0 ? static_cast<HRESULT>(x)
                                        : static_cast<HRESULT>((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
// Any non-negative value succeeds, S_FALSE (1) included, so a caller that must tell the two apart
// compares against S_OK.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
