#pragma once
// The HLSL compiler: HLSL source to the device's bytecode (here: GLSL 4.50 with the reflection
// the device needs, produced through glslang and SPIRV-Cross).

#include "platform/gpu/d3dcommon.h"

constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
constexpr UINT D3DCOMPILE_SKIP_VALIDATION = 1u << 1;
constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
constexpr UINT D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 1u << 3;
constexpr UINT D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 1u << 4;
constexpr UINT D3DCOMPILE_PARTIAL_PRECISION = 1u << 5;
constexpr UINT D3DCOMPILE_FORCE_VS_SOFTWARE_NO_OPT = 1u << 6;
constexpr UINT D3DCOMPILE_FORCE_PS_SOFTWARE_NO_OPT = 1u << 7;
constexpr UINT D3DCOMPILE_NO_PRESHADER = 1u << 8;
constexpr UINT D3DCOMPILE_AVOID_FLOW_CONTROL = 1u << 9;
constexpr UINT D3DCOMPILE_PREFER_FLOW_CONTROL = 1u << 10;
constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;
constexpr UINT D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY = 1u << 12;
constexpr UINT D3DCOMPILE_IEEE_STRICTNESS = 1u << 13;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL1 = 0;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL2 = (1u << 14) | (1u << 15);
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 1u << 18;

// Compiles one entry point of an HLSL text. pSourceName names the source in every message.
// Targets: vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1, ps_5_0. On failure *ppCode is null, the
// result is E_FAIL (E_INVALIDARG for bad arguments or an unknown target), and *ppErrorMsgs (when
// asked for) holds zero-terminated text, one line per message: "NAME(LINE): error: ...".
HRESULT D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize, LPCSTR pSourceName, const D3D_SHADER_MACRO* pDefines,
                   ID3DInclude* pInclude, LPCSTR pEntrypoint, LPCSTR pTarget, UINT Flags1, UINT Flags2,
                   ID3DBlob** ppCode, ID3DBlob** ppErrorMsgs);

// A blob of Size bytes (zeroed).
HRESULT D3DCreateBlob(SIZE_T Size, ID3DBlob** ppBlob);
