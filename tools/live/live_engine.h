#pragma once
// What lumivane-live replaces in the running engine when a file is saved: every shader program
// with the source it is built from and how it is built, and every texture the engine loads by
// itself (the timeline's sprites are the timeline's), each with the field that holds it.

#include <string>
#include <vector>

#include "platform/gpu/d3d11.h"

struct ShaderProgram;

struct ProgramSlot {
    ShaderProgram** program;  // the owner's field
    std::string source;       // the source path the program is built from, "/" between folders
    const char* pixelEntry;
    const D3D11_INPUT_ELEMENT_DESC* layout;
    UINT layoutCount;
    UINT constantSize;
};
// Every program the loading sequence builds, from the tables of the layers that own them (the 2D
// programs of render/, the effects of post/, the scenes' of scenes/), in loading order.
std::vector<ProgramSlot> engineProgramSlots();

struct TextureSlot {
    ID3D11ShaderResourceView** view;  // the owner's field (null when the owner is missing)
    std::string file;                 // its path in render/content_files.h ("Data/noise.png")
};
// Every texture the loading sequence loads by itself.
std::vector<TextureSlot> engineTextureSlots();

// Loads a PNG or DDS file (by its extension) into a new view. False with the reason, in words.
bool loadTextureFile(const std::string& file, ID3D11ShaderResourceView** view, std::string* reason);

// An HRESULT of the loaders in words ("the file cannot be opened", "not a PNG image", ...).
std::string describeLoadFailure(HRESULT result);
