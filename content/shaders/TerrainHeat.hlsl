// "TerrainHeat": the dusk flight over the ridges of "Terrain", seen through a thermal camera.
// The same height field and survey lines; the picture's luminance becomes heat on a black,
// purple, red, yellow, white scale, so the sunlit crests and the pulsing lines run hot and the
// sky and valleys cold. The sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands (the bass drives the lines here).

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "terrain.hlsli"
#include "thermal.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    float pulse = saturate((bands[0].x + bands[1].x + bands[2].x) * 0.36);
    float3 colour = terrainColour(input.texcoord, pulse);
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.1 + 0.4 * music, time), 1.0);
}
