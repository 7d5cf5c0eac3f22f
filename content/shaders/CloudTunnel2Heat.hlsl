// "CloudTunnel2Heat": the gas vortex of "CloudTunnel2" through a thermal camera. The same
// emissive filaments and kick rings; their luminance becomes heat on a black, purple, red,
// yellow, white scale, so the core and the rings burn white while the outer shells smoulder.
// The sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "gas_vortex.hlsli"
#include "thermal.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    float3 colour = vortexColour(input.texcoord);
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.6 + 0.5 * music, time), 1.0);
}
