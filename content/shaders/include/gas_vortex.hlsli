// The gas vortex of "CloudTunnel2" and "CloudTunnel2Heat": luminous filaments twisting around
// the axis in shells while the camera falls through them; 16 samples along the ray add light
// from a periodic two-octave noise in tunnel coordinates (angle around the axis, depth), teal in
// the outer shells, amber near the axis. Every kick sends a bright ring racing down the tunnel;
// the hats add sparks to the filaments. Needs the 592-byte scene block (time) and the frame
// constants (bands).

#include "hash.hlsli"

// Value noise that repeats every `period` cells in x (so it closes around the tunnel).
float periodicNoise(float2 p, float period)
{
    float2 i = floor(p);
    float2 f = frac(p);
    float2 u = f * f * (3.0 - 2.0 * f);
    float x0 = i.x - period * floor(i.x / period);
    float x1 = x0 + 1.0 - period * step(period - 0.5, x0);
    float a = hash21(float2(x0, i.y));
    float b = hash21(float2(x1, i.y));
    float c = hash21(float2(x0, i.y + 1.0));
    float d = hash21(float2(x1, i.y + 1.0));
    return lerp(lerp(a, b, u.x), lerp(c, d, u.x), u.y);
}

static const float kPi = 3.14159265;

// The picture at the pixel of full-screen texture coordinate `texcoord`, vignette included.
float3 vortexColour(float2 texcoord)
{
    float kick = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    float hats = saturate((bands[26].x + bands[28].x + bands[30].x) * 0.5);
    float mids = saturate((bands[9].x + bands[13].x + bands[17].x) * 0.45);

    float2 uv = texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Falling down the axis, the view slowly rolling and tilting off it.
    float z0 = time * 5.0;
    float roll = time * 0.25;
    float3 forward = normalize(float3(0.18 * sin(time * 0.3), 0.12 * cos(time * 0.23), 1.0));
    float3 right = normalize(cross(float3(sin(roll), cos(roll), 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.2 * forward);
    float3 ro = float3(0.0, 0.0, z0);

    float3 teal = float3(0.1, 0.65, 0.75);
    float3 amber = float3(1.0, 0.5, 0.16);
    float3 colour = float3(0.0, 0.0, 0.0);

    // Kick rings: a ring of light sits at a depth that races ahead of the camera each beat.
    float beatPhase = frac(time * 2.1333333);  // 128 beats a minute
    float ringZ = z0 + 2.0 + beatPhase * 18.0;

    float t = 0.3;
    [loop] for (int i = 0; i < 16; ++i)
    {
        float3 pos = ro + rd * t;
        float r = length(pos.xy);
        float angle = atan2(pos.y, pos.x);
        // Twist: the filaments wind around the axis, faster near it.
        float twist = angle + pos.z * 0.12 + time * (0.4 + 0.6 / (0.6 + r));
        float a = twist / (2.0 * kPi) * 6.0;
        float2 q = float2(a, pos.z * 0.35);
        float n = periodicNoise(q, 6.0) * 0.65 + periodicNoise(q * 3.0 + float2(0.0, 3.7), 18.0) * 0.35;
        // Filaments: thin bright ridges of the noise, in shells around radius 1.6.
        float filament = pow(saturate(1.0 - abs(n - 0.5) * 4.0), 3.0);
        float shell = exp(-abs(r - 1.6 - 0.5 * n) * 2.2);
        float3 tint = lerp(amber * 1.2, teal, saturate((r - 0.6) * 0.8));
        float emission = filament * shell * (0.5 + 0.8 * mids) + 0.05 * shell;
        float2 sparkCell = q * 8.0;
        float2 sparkPos = frac(sparkCell) - 0.5;
        emission += step(0.97, hash21(floor(sparkCell))) * exp(-dot(sparkPos, sparkPos) * 30.0) * shell * hats * 3.0;
        float ring = exp(-abs(pos.z - ringZ) * 3.0) * shell * kick * 2.5;
        float fade = exp(-t * 0.09);
        colour += (tint * emission + float3(0.8, 0.95, 1.0) * ring) * fade * (0.3 + 0.03 * t);
        t += 0.55 + t * 0.08;
    }

    // The vanishing point: a hot core down the axis.
    float core = saturate(dot(rd, float3(0.0, 0.0, 1.0)));
    colour += amber * pow(core, 60.0) * (1.2 + kick) + float3(0.02, 0.08, 0.1) * pow(core, 3.0);

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return colour;
}
