#pragma once
// Captured frames as PNG files.

#include <string>

struct OffscreenImage;

// Writes the image's colour (red, green, blue; the alpha channel is dropped, as on screen) to an
// 8-bit RGB PNG at `path`. False with the reason in *error.
bool writeFramePng(const std::string& path, const OffscreenImage& image, std::string* error);
