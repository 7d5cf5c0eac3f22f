#pragma once
// COM basics shared by the graphics interfaces: GUIDs, IUnknown and interface ids.

#include <cstring>

#include "platform/os/win_types.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;
using LPVOID = void*;
using LPCVOID = const void*;
using HMODULE = HINSTANCE;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

// Reference-counted object. Release returns the new count; at zero the object is gone.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Interface ids: each interface type T that has one specialises LvInterfaceId<T>.
template <class T>
struct LvInterfaceId;

#define LV_DECLARE_IID(type, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                       \
    inline constexpr GUID IID_##type = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};           \
    template <>                                                                                  \
    struct LvInterfaceId<type> {                                                                 \
        static constexpr const GUID& value = IID_##type;                                         \
    };

LV_DECLARE_IID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// __uuidof(Interface) as the engine writes it for GetBuffer / QueryInterface.
#ifndef __uuidof
#define __uuidof(type) (LvInterfaceId<type>::value)
#endif
