#pragma once
// Timeline records: scenes with their commands, as read from Data/scenes.dat.

#include <cstdint>
#include <vector>

#include "render/render_target.h"

struct HWND__;
struct ID3D11Device;
struct ID3D11ShaderResourceView;

enum FunctionKind : std::int32_t {
    FunctionNone = 0,
    FunctionDrawSprite = 1,
    FunctionDrawSpriteAnim = 2,
    FunctionNotify = 3,
    FunctionDrawShader = 4,
    FunctionPostProcess = 5,
    FunctionDrawText = 6,
    FunctionStrobo = 7,
};

constexpr int kTextFieldSize = 256;  // every text field: at most 255 bytes and a NUL

// One numeric parameter: a plain number in `value`, or an expression in `text`.
struct ExprParam {
    float value = 0.0f;
    char text[kTextFieldSize] = {};
};

// One command of a scene. Flat and fixed-size: copied whole into the scene and per frame.
struct SceneFunction {
    FunctionKind kind = FunctionNone;
    ExprParam x, y, w, h;
    ExprParam uvSpeedU, uvSpeedV;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    char colorText[4][kTextFieldSize] = {};
    ExprParam scale{1.0f}, multiplier{1.0f}, rotation;
    ID3D11ShaderResourceView* texture = nullptr;
    std::int32_t column = 1;
    std::int32_t row = 1;
    float animSpeed = 1.0f;
    char message[kTextFieldSize] = {};
    std::uint32_t fadeInStart = 0, fadeInEnd = 0;
    std::uint32_t fadeOutStart = 0, fadeOutEnd = 0;
    std::uint8_t hasFadeIn = 0, hasFadeOut = 0, centered = 0, textureColorOverride = 0;
    std::uint32_t reserved = 0;
    RenderTarget renderTarget;
};

struct Scene {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::vector<SceneFunction> functions;
};

// Reads kTimelineFile (render/content_files.h) and appends its scenes to `scenes`, loading the
// sprite textures on `device`; an unreadable timeline is shown in a message box owned by
// `messageOwner`. 0 on success, 1 on failure (timeline/timeline_loader.h tells what each failure
// reports).
int loadTimeline(std::vector<Scene>& scenes, ID3D11Device* device, HWND__* messageOwner);
// Releases every command's texture and render target and empties the list.
void releaseTimeline(std::vector<Scene>& scenes);

// The load rule of one numeric parameter. A text that is not empty and consists only of digits,
// "." and "-" is a plain number: atof into `value`, `text` left empty. Anything else is an
// expression: copied into `text`, `value` keeps what it held. Returns false, changing nothing,
// when an expression is longer than the 255 bytes the text field holds.
bool parseParam(const char* text, ExprParam* param);
// The same rule for a colour component held as a separate number and text.
bool parseParam(const char* text, float* value, char (&textField)[kTextFieldSize]);
