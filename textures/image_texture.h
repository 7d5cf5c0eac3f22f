#pragma once
// PNG files into textures with shader-resource views.

#include "platform/os/win_types.h"

struct ID3D11Device;
struct ID3D11ShaderResourceView;

// Loads the PNG at `path` ("\" or "/" separators) into a texture and its view.
// On failure *view stays null and the HRESULT says why.
HRESULT loadImageTexture(ID3D11Device* device, const wchar_t* path, ID3D11ShaderResourceView** view);
