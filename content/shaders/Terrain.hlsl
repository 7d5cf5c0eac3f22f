// "Terrain": a flight low over dark ridges at dusk. The land is a four-octave value-noise height
// field, sphere-traced with at most 56 steps; an amber sun grazes the crests, the valleys fill
// with teal haze, and luminous survey lines sweep across the slopes, flaring with the bass.
//
// Constant slot 0 (592 bytes): time in seconds, then bands 0, 1 and 2 of the music; the rest is
// zero here. Slot 2: the frame's music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "terrain.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    float pulse = saturate((band0 + band1 + band2) * 0.36);
    return float4(terrainColour(input.texcoord, pulse), 1.0);
}
