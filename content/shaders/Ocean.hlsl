// "Ocean": a low flight over an open sea at dusk. The sea is a plane met analytically; its waves
// exist only in the normal (eight directional swells summed with their slopes, fading with
// distance), so the scene costs no marching at all. Amber sun on the horizon, teal water, long
// streaks of cloud. The low bands swell the waves and the sun's halo, the high bands make the
// glitter on the water sparkle.
//
// Constant slot 0: time in seconds in .x (the rest zero). Slot 2: the frame's music bands.

#include "scene_block_16.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "value_noise.hlsli"

static const float3 kSunDir = normalize(float3(0.25, 0.09, 1.0));

float3 sky(float3 rd, float low)
{
    float h = max(rd.y, 0.0);
    float3 zenith = float3(0.01, 0.07, 0.11);
    float3 horizon = float3(0.95, 0.45, 0.2);
    float3 colour = lerp(horizon, zenith, saturate(pow(h * 2.6, 0.55)));
    colour = lerp(colour, float3(0.25, 0.5, 0.55), 0.25 * exp(-h * 6.0));  // teal haze band
    float sun = max(dot(rd, kSunDir), 0.0);
    // A halo and a disc bright enough for a little bloom, not so bright that the glow swallows
    // the horizon and the caption below it.
    colour += float3(1.0, 0.55, 0.22) * pow(sun, 24.0) * (0.25 + 0.3 * low);
    colour += float3(1.0, 0.75, 0.45) * pow(sun, 300.0) * 1.1;
    // Long cloud streaks on a plane high above, lit from below by the sun.
    if (rd.y > 0.0)
    {
        float2 cloudUv = rd.xz / (rd.y + 0.08) * float2(0.6, 0.25) + float2(time * 0.02, time * 0.05);
        float clouds = valueNoise(cloudUv * 2.0) * 0.6 + valueNoise(cloudUv * 5.1 + 3.0) * 0.3 +
                       valueNoise(cloudUv * 11.3 + 7.0) * 0.1;
        clouds = smoothstep(0.45, 0.8, clouds) * smoothstep(0.0, 0.12, rd.y);
        float3 cloudColour = lerp(float3(0.18, 0.12, 0.14), float3(1.0, 0.5, 0.25), pow(sun, 4.0));
        colour = lerp(colour, cloudColour, clouds * 0.85);
    }
    return colour;
}

// Slopes (d height / dx, d height / dz) of eight swells at p, fading with distance.
float2 waveSlope(float2 p, float dist, float swell)
{
    float2 slope = float2(0.0, 0.0);
    float amplitude = 0.22 * swell;
    float frequency = 0.35;
    float angle = 0.3;
    [unroll] for (int i = 0; i < 8; ++i)
    {
        float2 dir = float2(cos(angle), sin(angle));
        float phase = dot(dir, p) * frequency + time * sqrt(9.8 * frequency) * 0.9;
        // Sharpened crests: derivative of a^(1 - |cos|) style peaking, kept cheap.
        float wave = cos(phase);
        slope += dir * (amplitude * frequency * wave * (1.0 + 0.6 * sin(phase)));
        float fade = saturate(1.0 - dist * frequency * 0.012);
        amplitude *= 0.62 * fade;
        frequency *= 1.72;
        angle += 2.1;
    }
    return slope;
}

float4 FractalCloudPS(PSInput input) : SV_Target
{
    float low = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    float high = saturate((bands[26].x + bands[28].x + bands[30].x) * 0.5);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Camera gliding forward, rolling gently with the swell.
    float roll = 0.04 * sin(time * 0.5);
    float3 ro = float3(0.0, 1.6 + 0.15 * sin(time * 0.7), time * 3.0);
    float3 forward = normalize(float3(0.12 * sin(time * 0.11), -0.06, 1.0));
    float3 right = normalize(cross(float3(sin(roll), cos(roll), 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.6 * forward);

    float3 colour;
    if (rd.y < -0.002)
    {
        float t = -ro.y / rd.y;
        float3 hit = ro + rd * t;
        float2 slope = waveSlope(hit.xz, t, 1.0 + 0.8 * low);
        float3 n = normalize(float3(-slope.x, 1.0, -slope.y));
        float3 reflected = reflect(rd, n);
        reflected.y = abs(reflected.y);
        float fresnel = 0.02 + 0.98 * pow(1.0 - saturate(dot(n, -rd)), 5.0);
        float3 deep = float3(0.004, 0.05, 0.07);
        float3 shallow = float3(0.02, 0.28, 0.3);
        // Light scattered inside the crests that face the sun.
        float scatter = saturate(dot(n, kSunDir) * 0.5 + 0.5) * saturate(slope.x * 2.0 + 0.3);
        float3 water = lerp(deep, shallow, scatter * 0.6);
        colour = lerp(water, sky(reflected, low), fresnel);
        // Sun glitter: a tight highlight broken into sparks by a fine noise.
        float sparkle = pow(saturate(dot(reflected, kSunDir)), 400.0);
        float spark = valueNoise(hit.xz * 9.0 + time * 2.0);
        colour += float3(1.0, 0.75, 0.45) * sparkle * (0.9 + 2.5 * high * step(0.6, spark));
        colour += float3(1.0, 0.55, 0.25) * pow(saturate(dot(reflected, kSunDir)), 20.0) * 0.12;
        // Haze toward the horizon.
        float haze = 1.0 - exp(-t * 0.012);
        colour = lerp(colour, sky(float3(rd.x, 0.0, rd.z), low), haze);
    }
    else
    {
        colour = sky(rd, low);
    }

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
