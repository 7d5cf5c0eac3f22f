// "CloudTunnel2": a plunge down a vortex of glowing gas. Luminous filaments twist around the
// axis in shells; the camera falls through them while they spiral. The gas is emissive: 16
// samples along the ray add light from a periodic two-octave noise in tunnel coordinates
// (angle around the axis, depth), teal in the outer shells, amber near the axis. Every kick
// sends a bright ring racing down the tunnel; the hats add sparks to the filaments.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "gas_vortex.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    return float4(vortexColour(input.texcoord), 1.0);
}
