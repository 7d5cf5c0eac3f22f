// Bloom: the bright parts of the frame on quarter- and eighth-size targets, spread by blurs,
// drawn out into star streaks and a hexagonal blur, then added back onto the frame.
//
// Bindings
//   b0  the kernel (DownScale4x4PS, GaussBlur5x5PS, GaussBlur15x1PS, StarPS: offsets in .xy,
//       weights), or the composite's three switches (FinalPassPS)
//   b2  FrameConstants: the scene number and the 32 music bands (band i in .x)
//   t0  the pass's source; FinalPassPS also reads t1 (eighth-size bloom), t2-t6 (the five
//       star streaks) and t7 (the hexagonal blur)
//   s0-s7  trilinear, clamped
// The texture coordinate runs from (0, 0) at the top-left to (1, 1) at the bottom-right.

cbuffer SampleKernel : register(b0)
{
    float4 sampleOffsets[16];
    float4 sampleWeights[16];
};

cbuffer FinalPassConstants : register(b0)
{
    int bloomOn;   // add the soft bloom and the hexagonal blur
    int starsOn;   // add the star streaks
    int glowOnly;  // show the glow alone, without the frame (a look at what bloom adds)
    int finalPad;
};

#include "frame_constants.hlsli"

Texture2D source : register(t0);
Texture2D bloomTexture : register(t1);
Texture2D star0 : register(t2);
Texture2D star1 : register(t3);
Texture2D star2 : register(t4);
Texture2D star3 : register(t5);
Texture2D star4 : register(t6);
Texture2D hexTexture : register(t7);
SamplerState clampSampler : register(s0);

#include "quad.hlsli"

float4 tap(float2 uv) { return source.Sample(clampSampler, uv); }

float luma(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

// 16 reads spread over 4 x 4 quarter-size texels, averaged.
float4 DownScale4x4PS(PSInput input) : SV_Target
{
    float4 sum = 0.0;
    [unroll] for (int i = 0; i < 16; ++i)
        sum += tap(input.texcoord + sampleOffsets[i].xy);
    return sum / 16.0;
}

// What rises above the threshold, with a soft knee; the threshold drops on the kick, so the
// glow pumps with the music.
float4 BrightPassPS(PSInput input) : SV_Target
{
    float3 c = max(tap(input.texcoord).rgb, 0.0);
    float kick = saturate((bands[0].x + bands[1].x + bands[2].x) * 0.36);
    float threshold = 0.85 - 0.25 * kick;
    float knee = 0.3;
    float l = max(max(c.r, c.g), c.b);
    float soft = clamp(l - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 1e-4);
    float contribution = max(soft, l - threshold) / max(l, 1e-4);
    return float4(c * contribution * (1.0 + 0.5 * kick), 1.0);
}

// The 13-tap diamond, weighted.
float4 GaussBlur5x5PS(PSInput input) : SV_Target
{
    float4 sum = 0.0;
    [unroll] for (int i = 0; i < 13; ++i)
        sum += tap(input.texcoord + sampleOffsets[i].xy) * sampleWeights[i];
    return sum;
}

// 15 taps along one axis; the weight is in .x.
float4 GaussBlur15x1PS(PSInput input) : SV_Target
{
    float4 sum = 0.0;
    [unroll] for (int i = 0; i < 15; ++i)
        sum += tap(input.texcoord + sampleOffsets[i].xy) * sampleWeights[i].x;
    return sum;
}

// One streak: eight taps marching away from the pixel with decaying weights, and a read
// halfway between each pair so the streak is a line rather than a row of dots. A tap with a
// zero weight ends the streak. Farther taps shift toward blue, as in a diffraction star.
float4 StarPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float3 sum = 0.0;
    float total = 0.0;
    [unroll] for (int i = 0; i < 8; ++i)
    {
        float w = sampleWeights[i].x;
        float3 tint = lerp(float3(1.0, 0.95, 0.9), float3(0.75, 0.9, 1.25), i / 7.0);
        sum += tap(uv + sampleOffsets[i].xy).rgb * w * tint;
        total += w;
        if (i < 7)
        {
            float next = sampleWeights[i + 1].x;
            float wm = next > 0.0 ? (w + next) * 0.5 : 0.0;
            float2 mid = (sampleOffsets[i].xy + sampleOffsets[i + 1].xy) * 0.5;
            sum += tap(uv + mid).rgb * wm * tint;
            total += wm;
        }
    }
    return float4(sum / max(total, 1e-4), 1.0);
}

// The frame plus its glow: the soft bloom, the hexagonal blur and the five streaks.
float4 FinalPassPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float4 frame = tap(uv);
    float3 glow = 0.0;
    if (bloomOn != 0)
    {
        // Two Gaussian passes carry a gain of about 3.9; the hexagons stay a faint shape.
        glow += bloomTexture.Sample(clampSampler, uv).rgb * 0.35;
        glow += hexTexture.Sample(clampSampler, uv).rgb * 0.6;
    }
    if (starsOn != 0)
    {
        float3 streaks = star0.Sample(clampSampler, uv).rgb + star1.Sample(clampSampler, uv).rgb +
                         star2.Sample(clampSampler, uv).rgb + star3.Sample(clampSampler, uv).rgb +
                         star4.Sample(clampSampler, uv).rgb;
        glow += streaks * 1.1;
    }
    float3 c = glowOnly != 0 ? glow : frame.rgb + glow;
    return float4(c, frame.a);
}
