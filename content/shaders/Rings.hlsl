// "Rings": a gyroscope of six nested chrome rings turning around an amber core in a teal void.
// Each ring sits in the frame of the one outside it and turns on its own axis, so the whole
// mechanism tumbles. Sphere-traced (at most 64 steps); the core lights the inner faces, the
// void's teal light the outer ones. Every ring carries a thin emissive groove that lights with
// its own slice of the spectrum, and the core breathes with the bass.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands.

#include "scene_block_592.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"

static const int kRings = 6;
static float3x3 ringFrame[kRings];  // world to ring i, filled once per pixel
static float coreRadius;

float3x3 rotation(float3 axis, float angle)
{
    float s = sin(angle);
    float c = cos(angle);
    float k = 1.0 - c;
    float3 a = axis;
    return float3x3(k * a.x * a.x + c, k * a.x * a.y - s * a.z, k * a.x * a.z + s * a.y,
                    k * a.x * a.y + s * a.z, k * a.y * a.y + c, k * a.y * a.z - s * a.x,
                    k * a.x * a.z - s * a.y, k * a.y * a.z + s * a.x, k * a.z * a.z + c);
}

float ringRadius(int i)
{
    return 2.35 - 0.33 * float(i);
}

// Distance to the mechanism: x = distance, y = what was hit (0..5 rings, 6 core).
float2 field(float3 p)
{
    float2 best = float2(length(p) - coreRadius, 6.0);
    [unroll] for (int i = 0; i < kRings; ++i)
    {
        float3 q = mul(ringFrame[i], p);
        float thickness = 0.07 - 0.006 * float(i);
        float2 section = float2(length(q.xz) - ringRadius(i), q.y);
        // A flattened section: wider than tall, like a machined band.
        float d = length(section * float2(1.0, 0.55)) - thickness;
        if (d < best.x) best = float2(d, float(i));
    }
    return best;
}

float3 normalAt(float3 p)
{
    const float2 e = float2(0.002, 0.0);
    return normalize(float3(field(p + e.xyy).x - field(p - e.xyy).x, field(p + e.yxy).x - field(p - e.yxy).x,
                            field(p + e.yyx).x - field(p - e.yyx).x));
}

float hash31(float3 p)
{
    p = frac(p * 0.3183099 + 0.1);
    p *= 17.0;
    return frac(p.x * p.y * p.z * (p.x + p.y + p.z));
}

// The void: a teal glow above, a faint warm floor of light below, and drifting dust.
float3 voidColour(float3 rd)
{
    float glow = pow(saturate(0.5 + 0.5 * rd.y), 2.0);
    float3 colour = lerp(float3(0.006, 0.02, 0.026), float3(0.04, 0.2, 0.23), glow) +
                    float3(0.25, 0.12, 0.04) * pow(saturate(-rd.y), 3.0) * 0.4;
    float3 cell = floor(rd * 300.0 + float3(0.0, time * 1.5, 0.0));
    colour += step(0.996, hash31(cell)) * float3(0.6, 0.9, 1.0);
    return colour;
}

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    coreRadius = 0.42 + 0.12 * bass;

    // Cumulative frames: ring i turns inside ring i - 1.
    float3x3 frame = float3x3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    [unroll] for (int r = 0; r < kRings; ++r)
    {
        float speed = 0.35 + 0.12 * float(r);
        float3 axis = (r % 2 == 0) ? float3(1.0, 0.0, 0.0) : float3(0.0, 0.0, 1.0);
        frame = mul(rotation(axis, time * speed + float(r) * 1.3), frame);
        ringFrame[r] = frame;
    }

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    float orbit = time * 0.2;
    float3 ro = float3(5.6 * sin(orbit), 1.2 + 0.8 * sin(time * 0.15), -5.6 * cos(orbit));
    float3 forward = normalize(-ro);
    float3 right = normalize(cross(float3(0.0, 1.0, 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 2.3 * forward);

    float t = 0.0;
    float2 hit = float2(1.0, -1.0);
    float coreGlow = 0.0;
    [loop] for (int i = 0; i < 64; ++i)
    {
        float3 pos = ro + rd * t;
        hit = field(pos);
        coreGlow += 0.02 / (0.05 + dot(pos, pos));
        if (hit.x < 0.001 * t) break;
        t += hit.x * 0.9;
        if (t > 12.0)
        {
            hit.y = -1.0;
            break;
        }
    }

    float3 amber = float3(1.0, 0.55, 0.2);
    float3 colour = voidColour(rd);
    if (hit.y >= 0.0 && hit.x < 0.05)
    {
        float3 pos = ro + rd * t;
        float3 n = normalAt(pos);
        if (hit.y > 5.5)
        {
            // The core: a hot amber sphere with a white heart.
            float rim = pow(1.0 - saturate(dot(n, -rd)), 2.0);
            colour = lerp(float3(1.4, 1.1, 0.8), amber * 1.3, rim) * (1.0 + 1.2 * bass);
        }
        else
        {
            int id = (int)hit.y;
            float3 toCore = -normalize(pos);
            float coreLight = saturate(dot(n, toCore)) / (0.3 + dot(pos, pos) * 0.25);
            float3 reflected = reflect(rd, n);
            float3 env = voidColour(reflected);
            float coreSpec = pow(saturate(dot(reflected, toCore)), 24.0);
            float fresnel = 0.25 + 0.75 * pow(1.0 - saturate(dot(n, -rd)), 3.0);
            colour = float3(0.05, 0.06, 0.07) + env * 2.2 * fresnel + amber * coreLight * (0.8 + bass) +
                     amber * coreSpec * 3.0;
            // The groove: a thin bright line around the ring, lit by its slice of the spectrum.
            float3 q = mul(ringFrame[id], pos);
            float groove = smoothstep(0.016, 0.004, abs(q.y));
            float level = saturate(bands[4 + id * 4].x * 1.5);
            colour += float3(0.25, 0.95, 1.0) * groove * (0.3 + 2.5 * level);
            colour *= 1.0 - 0.35 * saturate(t / 12.0);
        }
    }

    // Light of the core scattered in the void around it.
    colour += amber * coreGlow * (0.06 + 0.08 * bass);
    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
