// "VuvevaredoHeat": the corridor through the fractal sponge of "Vuvevaredo", through a thermal
// camera, on the scene's own flight path. The amber lamps and the walls they warm burn bright,
// the finest holes flash hot on the beat, the haze down the corridor is cold. Luminance becomes
// heat on a black, purple, red, yellow, white scale; the sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero (no camera: the flight
// is the scene's own). Slot 2: the frame's music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "sponge_corridor.hlsli"

#include "thermal.hlsli"

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((bands[0].x + bands[1].x + bands[2].x) * 0.26 + (bands[2].x + bands[4].x) * 0.14);
    float mids = saturate((bands[10].x + bands[14].x + bands[18].x) * 0.45);
    slide = float3(0.0, 0.0, 0.06 * sin(time * 0.35)) + float3(0.05, 0.03, 0.0) * sin(time * 0.21);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Down the corridor on its own path.
    float3 ro, forward, right, up;
    corridorFlight(time, ro, forward, right, up);
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float2 hit;
    int steps;
    bool met;
    float t = corridorMarch(ro, rd, 64, 0.0015, hit, steps, met);

    float3 colour = corridorColour(ro, rd, t, hit, steps, 64.0, true, mids, bass);

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.6 + 0.5 * music, time), 1.0);
}
