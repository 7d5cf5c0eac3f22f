// "VuvevaredoTerrainHeat": a thermal-camera pass low over a landscape cut out of the fractal
// sponge of "Vuvevaredo". The ground is the sponge wherever it lies below a ridged height field,
// so every slope shows the sponge's square holes in section. The holes vent heat: their depths
// glow, brighter on the beat, while the sunlit slopes are warm and the sky cold. Sphere-traced
// with at most 40 steps, the surface met within a tolerance that grows with distance; the picture's luminance becomes heat on a black, purple, red, yellow,
// white scale, and the sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "ridged_noise.hlsli"
#include "tetrahedron_normal.hlsli"

// Ridged height: three octaves, the first two folded into crests.
float terrainHeight(float2 p)
{
    return ridgedNoise(p * 0.12, 3) * 3.4 - 3.0;
}

// Three levels of Menger folding, repeating every 2 x 1.8 units.
float sponge(float3 p)
{
    const float scale = 1.8;
    float3 q = p / scale;
    float d = -1e5;
    float s = 1.0;
    [unroll] for (int m = 0; m < 3; ++m)
    {
        float3 x = q * s + 1.0;
        float3 a = x - 2.0 * floor(x * 0.5) - 1.0;
        s *= 3.0;
        float3 r = abs(1.0 - 3.0 * abs(a));
        float c = (min(max(r.x, r.y), min(max(r.y, r.z), max(r.z, r.x))) - 1.0) / s;
        d = max(d, c);
    }
    return d * scale;
}

float field(float3 p)
{
    float ground = (p.y - terrainHeight(p.xz)) * 0.6;
    if (ground > 0.3) return ground;  // well above the ground the sponge cannot be nearer
    return max(sponge(p), ground);
}

// Normal from four samples at the corners of a tetrahedron.
float3 normalAt(float3 p)
{
    const float e = 0.004;
    return tetrahedronNormal(field(p + kTetraA * e), field(p + kTetraB * e), field(p + kTetraC * e),
                             field(p + kTetraD * e));
}

#include "thermal.hlsli"

static const float3 kSunDir = normalize(float3(-0.4, 0.35, 0.85));

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // A low pass over the ground, weaving, keeping clear of the ridges below.
    float z = time * 2.6;
    float3 ro = float3(4.0 * sin(time * 0.1), 0.0, z);
    ro.y = max(terrainHeight(ro.xz), terrainHeight(ro.xz + float2(0.0, 3.0))) + 1.3;
    float3 forward = normalize(float3(0.4 * cos(time * 0.1) * 0.154, -0.32, 1.0));
    float3 right = normalize(cross(float3(0.0, 1.0, 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float t = 0.02;
    int steps = 0;
    bool hit = false;
    [loop] for (int i = 0; i < 40; ++i)
    {
        float d = field(ro + rd * t);
        steps = i;
        if (d < 0.004 * t)
        {
            hit = true;
            break;
        }
        t += d;
        if (t > 30.0 || (ro.y + rd.y * t > 2.7 && rd.y > 0.0)) break;  // above every ridge, climbing
    }

    // Heat in arbitrary units: the sky is cold, warmer toward the sun.
    float sun = saturate(dot(rd, kSunDir));
    float sky = 0.08 + 0.12 * (1.0 - saturate(rd.y * 2.0)) + pow(sun, 200.0) * 0.9 + pow(sun, 8.0) * 0.12;
    float heat = sky;
    if (hit)
    {
        float3 pos = ro + rd * t;
        float3 n = normalAt(pos);
        float occlusion = 1.0 - float(steps) / 40.0;
        // Sunlit faces are warm, shaded ones cool.
        float warmth = 0.06 + 0.42 * saturate(dot(n, kSunDir)) + 0.06 * saturate(n.y);
        warmth *= occlusion * occlusion;
        // Vents: the deeper a point lies inside a hole (the more the march had to creep), the
        // hotter it is; they flare on the beat.
        float depth = saturate((0.8 - occlusion) * 2.2);
        float vent = depth * depth * (0.5 + 0.9 * bass);
        heat = warmth + vent;
        heat = lerp(heat, sky + 0.1, 1.0 - exp(-t * 0.06));
    }
    heat = pow(saturate(heat * (0.95 + 0.35 * music)), 0.85);
    float3 colour = thermal(sensorHeat(heat, input.position.xy, time));

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
