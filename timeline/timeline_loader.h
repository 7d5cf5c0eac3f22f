#pragma once
// The timeline loader behind loadTimeline(), for callers that read another file or bytes held in
// memory (lvtool, tests, fuzzing) or that replace the graphics calls it makes.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/win_types.h"
#include "timeline/timeline.h"

struct HWND__;
struct ID3D11Device;
struct ID3D11ShaderResourceView;

struct TimelineLoadOptions {
    // The device the sprite textures and render targets are made on (none: they stay empty).
    ID3D11Device* device = nullptr;
    // The owner of the message box of an unreadable timeline.
    HWND__* messageOwner = nullptr;
    // Loads one sprite texture; null means the program's PNG loader (loadImageTexture).
    HRESULT (*loadTexture)(ID3D11Device* device, const wchar_t* path, ID3D11ShaderResourceView** view) = nullptr;
    // Creates the render target of a "DrawShader" command; null means createRenderTarget.
    void (*createTarget)(ID3D11Device* device, int width, int height, RenderTarget* target) = nullptr;
    // When set, receives one entry per scene this call appends, holding one entry per command of
    // that scene: the texture path handed to the texture loader ("Data/name"), or "" when the
    // command loads none.
    std::vector<std::vector<std::string>>* texturePaths = nullptr;
    // When set, receives each of the loader's notes about the file (what it refused, left out or
    // ignored, one line each, without the "timeline: NAME: " prefix) instead of standard error.
    std::vector<std::string>* notes = nullptr;
};

// Reads the timeline file `path` ("\" or "/" separators) and appends its scenes to `scenes`.
// 0 on success, 1 on failure; see loader.cpp for what each failure reports.
int loadTimelineFile(const char* path, std::vector<Scene>& scenes, const TimelineLoadOptions& options = {});
// The same from the file's bytes; `name` is the file name that diagnostics mention.
int loadTimelineData(const unsigned char* data, std::size_t size, const char* name, std::vector<Scene>& scenes,
                     const TimelineLoadOptions& options = {});
