// "CloudTunnel": a flight down a winding tunnel bored through cloud, toward an amber light at its
// far end. The walls are a three-octave 3D value noise marched front to back, stopping once the
// view is opaque: 12 long steps in flight, where the glitches cover the slicing, 24 finer ones
// behind the sphere, where the calm picture would show it: cold teal where they face away, warm where the light at the
// end reaches them. The bass fires flashes of lightning inside the walls, the hats light specks
// of ice drifting past.
//
// Constant slot 0: x = time in seconds; y = calm (0 for the full flight; 0.2 when the tunnel is
// the backdrop of the chrome sphere: slower, centred, no lightning); z = time again; w unused.
// Slot 2: the frame's music bands.

#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "cloud_tunnel.hlsli"

float4 CloudTunnelPS(PSInput input) : SV_Target
{
    float calm = saturate(params.y * 5.0);  // 0 in flight, 1 behind the sphere
    // 12 long steps in flight, where the glitches cover the slicing; 24 finer ones behind the
    // sphere, where the calm picture would show it.
    return float4(cloudTunnelColour(input.texcoord, params.x, calm, calm > 0.5), 1.0);
}
