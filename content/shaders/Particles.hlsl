// "Particles": a swarm of glowing motes streaming out of the dark toward the viewer, in eight
// depth layers with parallax. Far motes are sharp specks, near ones bloom into soft out-of-focus
// discs; each layer drifts on its own slow current and swirls around the centre. Colours are
// drawn from the show's teal and amber. Each layer answers one slice of the spectrum: motes swell
// and brighten with it, so the kick lights the near discs and the hats the far specks.
//
// Constant slot 0: time in seconds in .x (the rest zero). Slot 2: the frame's music bands.

#include "scene_block_16.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "hash.hlsli"

float2 hash22(float2 p)
{
    float h = hash21(p);
    return float2(h, hash21(p + h * 19.19));
}

static const int kLayers = 8;

float4 Effect4PS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    float3 teal = float3(0.15, 0.75, 0.85);
    float3 amber = float3(1.0, 0.55, 0.2);

    // Background: a faint glow behind the swarm, drifting.
    float radius = length(p);
    float3 colour = lerp(float3(0.03, 0.11, 0.13), float3(0.004, 0.01, 0.016), saturate(radius * 0.7));
    colour += amber * 0.05 * exp(-dot(p - float2(0.5 * sin(time * 0.2), 0.2), p - float2(0.5 * sin(time * 0.2), 0.2)) * 2.0);

    // Each layer has a depth that loops: motes come from far away, pass the viewer and return.
    [unroll] for (int i = 0; i < kLayers; ++i)
    {
        float fi = float(i);
        float depth = frac(fi / float(kLayers) - time * 0.06);  // 0 near .. 1 far
        float z = lerp(0.25, 6.0, depth);
        float fadeIn = smoothstep(1.0, 0.8, depth) * smoothstep(0.0, 0.06, depth);

        // Swirl around the centre, stronger for nearer layers; a slow current per layer.
        float swirl = time * 0.08 + fi * 0.7 + 0.15 / z;
        float s = sin(swirl);
        float c = cos(swirl);
        float2 q = float2(c * p.x - s * p.y, s * p.x + c * p.y) * z * 1.8;
        q += float2(fi * 13.7, time * 0.15 + fi * 5.3);

        float2 cell = floor(q);
        float2 local = frac(q) - 0.5;
        float2 jitter = hash22(cell + fi * 3.1) - 0.5;
        float present = step(lerp(0.35, 0.8, depth), hash21(cell * 1.7 + fi));
        float level = saturate(bands[min(i * 4 + 1, 31)].x * 1.3);

        // Focus: sharp at mid depth, blurred near; the disc's size is in cell units.
        float size = lerp(0.05, 0.02, depth) * (1.0 + 0.6 * level);
        float blur = min(saturate(0.35 - z * 0.25), 0.16) + 0.012;
        float dist = length(local - jitter * 0.3);
        float2 edge = abs(local);
        float inCell = smoothstep(0.5, 0.36, max(edge.x, edge.y));  // nothing may cross the cell
        float disc = smoothstep(size + blur, size - blur * 0.3, dist);
        float halo = exp(-dist * dist / (size * size * 6.0 + 0.0004)) * 0.35;

        float pick = hash21(cell + 7.7 + fi);
        float3 tint = lerp(teal, amber, step(0.6, pick));
        tint = lerp(tint, float3(1.0, 1.0, 1.0), 0.25 * step(0.93, pick));
        // Out-of-focus discs are dimmer per area, as a lens spreads their light.
        float energy = (0.7 + 1.6 * level) * lerp(1.0, 0.45, saturate(blur * 3.0));
        colour += tint * (disc + halo) * inCell * energy * present * fadeIn * (0.4 + 0.6 * (1.0 - depth));
    }

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
