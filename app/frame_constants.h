#pragma once
// The 528-byte block every pixel shader sees in constant slot 2: the scene number and the 32
// music band levels, one band at the start of each 16-byte register.

#include <cstddef>
#include <cstdint>


struct FrameConstants {
    std::int32_t sceneId;
    std::uint8_t unused[12];
    struct Band {
        float value;
        float unused[3];
    } bands[32];
};
static_assert(sizeof(FrameConstants) == 528);
static_assert(offsetof(FrameConstants, sceneId) == 0);
static_assert(offsetof(FrameConstants, bands) == 16);
static_assert(sizeof(FrameConstants::Band) == 16);

// A block with the scene number and the bands in place; the bytes between are zero.
inline FrameConstants makeFrameConstants(std::int32_t sceneId, const float bands[32]) {
    FrameConstants c{};
    c.sceneId = sceneId;
    for (int i = 0; i < 32; ++i) c.bands[i].value = bands[i];
    return c;
}
