// "Vuvevaredo" and "Vuvevaredo2": a flight down a corridor cut through an endless fractal sponge.
// The sponge is three levels of Menger folding whose inner levels slide against each other with
// time, so the walls rearrange themselves as the camera passes. Sphere-traced with at most 30
// steps, the surface met within a tolerance that grows with distance (a ray still in the open
// after every step ends in the haze); the step count doubles as ambient occlusion. Amber lamps
// hang down the corridor, teal haze fills the distance, and the finest holes glow cyan on the
// beat.
//
// Constant slot 0 (592 bytes): time in seconds, bands 0, 1 and 2, then at bytes 528-591 the
// camera's up, right, forward and position. When the camera vectors are given ("Vuvevaredo",
// the free camera) they steer the view and the camera drifts along its own forward axis; when
// they are zero ("Vuvevaredo2") the camera flies its own path down the corridor.
// Slot 2: the frame's music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "sponge_corridor.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((band0 + band1 + band2) * 0.26 + (bands[2].x + bands[4].x) * 0.14);
    float mids = saturate((bands[10].x + bands[14].x + bands[18].x) * 0.45);
    slide = float3(0.0, 0.0, 0.06 * sin(time * 0.35)) + float3(0.05, 0.03, 0.0) * sin(time * 0.21);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    float3 ro, forward, right, up;
    if (dot(camForward.xyz, camForward.xyz) > 0.25)
    {
        // Steered: the camera's own axes; its position is an offset from the corridor line.
        forward = normalize(camForward.xyz);
        right = normalize(camRight.xyz);
        up = normalize(camUp.xyz);
        float z = time * 1.6 + camPos.z;
        ro = float3(corridorCentre(z), 0.0) + float3(camPos.x, camPos.y * 0.25, z);
    }
    else
    {
        // The corridor's own path.
        corridorFlight(time, ro, forward, right, up);
    }
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float2 hit;
    int steps;
    bool met;
    float t = corridorMarch(ro, rd, 30, 0.006, hit, steps, met);
    if (!met) t = 28.0;  // still in the open after every step: far down the corridor, in the haze

    float3 colour = corridorColour(ro, rd, t, hit, steps, 36.0, false, mids, bass);

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
