// "Intro": dawn over a sea of cloud. The camera rises out of the cloud deck and glides over it
// under a deep teal sky, a low amber sun off to the right: the middle of the frame stays free
// for the title card, whose letters never stand on the sun. The clouds are volumetric: a slab
// marched front to back (at most 30 samples) whose density comes from the noise texture's two
// fractal channels, sheared with height so the 2D layers read as 3D billows; one sample toward
// the sun per step shades them. The low bands light the deck from within, like distant
// lightning.
//
// Constant slot 0: x = time in units of 5 seconds (the demo time in ms / 5000), the rest zero.
// Resource slot 0 with sampler 0: the tileable noise texture (red: value fBm, green: gradient
// fBm). It is read with explicit wrapping and level 0, so any sampler serves.
// Slot 2: the frame's music bands.

#include "scene_block_16.hlsli"
#include "frame_constants.hlsli"

Texture2D noiseTexture : register(t0);
SamplerState noiseSampler : register(s0);

#include "quad.hlsli"

static const float3 kSunDir = normalize(float3(1.0, 0.1, 1.0));  // 45 degrees right, low
static const float kDeckBottom = -0.9;
static const float kDeckTop = 0.45;
static float seconds;

float4 noiseAt(float2 uv)
{
    return noiseTexture.SampleLevel(noiseSampler, frac(uv), 0.0);
}

// Cloud density at p: the two fractal channels at two scales and the cell channel's puffs at a
// third, sheared by height, shaped so the deck is dense in its middle and frays at the top.
// `detail` 0 leaves out the finest layer (for the shadow sample).
float density(float3 p, float detail)
{
    float2 drift = float2(0.004, 0.011) * seconds;
    float2 shear = float2(0.37, 0.61) * p.y;
    float large = noiseAt(p.xz * 0.045 + shear * 0.06 + drift).r;
    float fine = noiseAt(p.xz * 0.17 - shear * 0.11 + drift * 2.3).g;
    float puffs = (detail > 0.0) ? noiseAt(p.xz * 0.21 + shear * 0.2 - drift * 3.0).b : 0.5;
    float h = (p.y - kDeckBottom) / (kDeckTop - kDeckBottom);
    float shape = smoothstep(0.0, 0.25, h) * smoothstep(1.0, 0.5, h);
    return saturate((large * 0.75 + fine * 0.4 + puffs * 0.3 - 0.8 + 0.45 * shape) * 3.6) * shape;
}

static const float3 kSunColour = float3(1.0, 0.6, 0.28);

// The sky and the sun's halo; the disc itself is drawn in the picture's plane (sunDisc), so it
// stays round although it stands far off the axis of a wide lens.
float3 skyColour(float3 rd, float glow)
{
    float h = saturate(rd.y);
    float3 colour = lerp(float3(1.0, 0.52, 0.24), float3(0.02, 0.12, 0.17), saturate(pow(h * 3.0, 0.6)));
    float sun = saturate(dot(rd, kSunDir));
    colour += kSunColour * pow(sun, 10.0) * (0.35 + 0.3 * glow);
    return colour;
}

// The sun's disc around its place in the picture (p in the units of the ray set-up below).
float3 sunDisc(float2 p, float3 right, float3 up, float3 forward)
{
    float ahead = dot(kSunDir, forward);
    float2 at = 1.5 * float2(dot(kSunDir, right), dot(kSunDir, up)) / max(ahead, 1e-3);
    float2 d = p - at;
    return kSunColour * 5.0 * exp(-dot(d, d) * 110.0) * step(0.0, ahead);
}

float4 FractalCloudPS(PSInput input) : SV_Target
{
    seconds = time * 5.0;
    float low = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    float pad = saturate((bands[8].x + bands[10].x + bands[12].x) * 0.45);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Rise out of the deck over the first ten seconds, then glide just above it.
    float rise = smoothstep(0.0, 9.0, seconds);
    float3 ro = float3(0.6 * sin(seconds * 0.05), lerp(0.1, 0.95, rise), seconds * 0.55);
    float3 forward = normalize(float3(0.05, lerp(0.05, -0.14, rise), 1.0));
    float3 right = normalize(cross(float3(0.0, 1.0, 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.5 * forward);

    float3 sky = skyColour(rd, pad) + sunDisc(p, right, up, forward);

    // The part of the ray inside the deck.
    float tBottom = (kDeckBottom - ro.y) / rd.y;
    float tTop = (kDeckTop - ro.y) / rd.y;
    float tEnter = max(min(tBottom, tTop), 0.0);
    float tExit = min(max(tBottom, tTop), 14.0);
    if (abs(rd.y) < 1e-4)
    {
        tEnter = 0.0;
        tExit = (ro.y > kDeckBottom && ro.y < kDeckTop) ? 14.0 : 0.0;
    }

    float3 amber = float3(1.0, 0.56, 0.24);
    float3 teal = float3(0.08, 0.4, 0.47);
    float3 colour = float3(0.0, 0.0, 0.0);
    float transmission = 1.0;
    if (tExit > tEnter)
    {
        float stepLength = max((tExit - tEnter) / 30.0, 0.06);
        float t = tEnter + stepLength * frac(sin(dot(input.position.xy, float2(12.9898, 78.233))) * 43758.5453);
        [loop] for (int i = 0; i < 30; ++i)
        {
            if (t > tExit) break;
            float3 pos = ro + rd * t;
            float d = density(pos, 1.0);
            if (d > 0.01)
            {
                // Light reaching this sample: one step toward the sun.
                float toward = density(pos + kSunDir * 0.45, 0.0);
                float sunLit = exp(-toward * 6.0);
                float h = saturate((pos.y - kDeckBottom) / (kDeckTop - kDeckBottom));
                float3 lit = amber * 1.7 * sunLit * (0.2 + 0.8 * h) + teal * (0.1 + 0.45 * h);
                // Lightning inside the deck on the low bands, strongest in its lower half.
                lit += float3(0.6, 0.85, 1.0) * low * low * 1.8 * (1.0 - h);
                float a = 1.0 - exp(-d * stepLength * 7.0);
                colour += transmission * a * lit;
                transmission *= 1.0 - a;
                if (transmission < 0.03) break;
            }
            t += stepLength;
        }
        // Haze over the distance the ray spent in the deck.
        float haze = 1.0 - exp(-max(tExit - tEnter, 0.0) * 0.02);
        colour = lerp(colour, skyColour(float3(rd.x, 0.03, rd.z), pad) * 0.8, haze * transmission);
    }
    colour += transmission * sky;

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
