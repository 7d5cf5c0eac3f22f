#pragma once
// Ogg Vorbis in and out: the encoder writes the track, the decoder reads it back for checks.

#include <string>

#include "render.h"

namespace lv::music {

// Encodes 44.1 kHz stereo with libvorbisenc in VBR mode (quality -0.1..1). The stream's serial
// number is fixed, so the same samples always give the same file. Writes to a temporary file
// beside `path` and renames it, so a failed run never leaves a half-written track.
bool encodeOgg(const StereoBuffer& audio, const std::string& path, float quality, std::string* error = nullptr);

// Decodes an Ogg Vorbis file to float samples (stereo files only).
bool decodeOgg(const std::string& path, StereoBuffer& audio, long& sampleRate, std::string* error = nullptr);

}  // namespace lv::music
