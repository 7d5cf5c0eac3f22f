// "CloudTunnelHeat": the flight down the cloud tunnel of "CloudTunnel", seen through a thermal
// camera. The same marched cloud walls and lightning; the picture's luminance becomes heat on a
// black, purple, red, yellow, white scale: the light at the end burns white, the lit edges of
// the puffs glow red and the dense walls stay cold. The sensor's gain rises with the music.
//
// Constant slot 0: x = time in seconds (y = calm, 0 here; z, w unused). Slot 2: the frame's
// music bands.

#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "cloud_tunnel.hlsli"
#include "thermal.hlsli"

float4 CloudTunnelPS(PSInput input) : SV_Target
{
    float calm = saturate(params.y * 5.0);
    float3 colour = cloudTunnelColour(input.texcoord, params.x, calm, true);
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.6 + 0.5 * music, params.x), 1.0);
}
