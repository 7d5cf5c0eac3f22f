// "Smoke": slow columns of smoke rising through a shaft of amber light, cold teal in the
// shadows. Two levels of domain warping over a four-octave value noise give the curling wisps;
// the low bands push the light through the smoke, the high bands sparkle embers in it.
//
// Constant slot 0: time in seconds in .x (the rest zero). Slot 2: the frame's music bands.

#include "scene_block_16.hlsli"
#include "frame_constants.hlsli"
#include "quad.hlsli"
#include "value_noise.hlsli"

// Four octaves, each rotated against the last so no grid shows.
float fbm(float2 p)
{
    const float2x2 turn = float2x2(1.6, 1.2, -1.2, 1.6);
    float sum = 0.0;
    float amplitude = 0.5;
    [unroll] for (int i = 0; i < 4; ++i)
    {
        sum += amplitude * valueNoise(p);
        p = mul(turn, p);
        amplitude *= 0.5;
    }
    return sum;
}

float4 Effect3PS(PSInput input) : SV_Target
{
    float low = saturate(0.5 * (bands[1].x + bands[2].x + bands[3].x) * 0.6667);
    float high = saturate((bands[27].x + bands[29].x + bands[31].x) * 0.5);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // The smoke rises: sample the field moving downward over time, stretched vertically.
    float2 q = float2(p.x * 1.4, p.y * 0.9 - time * 0.22);
    float2 warpA = float2(fbm(q + float2(0.0, time * 0.05)), fbm(q + float2(5.2, 1.3)));
    float2 warpB = float2(fbm(q + 3.0 * warpA + float2(1.7, 9.2) + time * 0.07),
                          fbm(q + 3.0 * warpA + float2(8.3, 2.8) - time * 0.04));
    float density = fbm(q + 2.6 * warpB);

    // Columns: the smoke is thickest in a band around the centre and fades to the sides.
    float column = exp(-p.x * p.x * 0.55);
    density = smoothstep(0.3, 0.78, density) * (0.4 + 0.6 * column);
    density *= smoothstep(-1.25, 0.2, p.y) * (1.0 - 0.35 * smoothstep(0.4, 1.1, p.y));

    // A shaft of light slanting down from the upper right, brighter on the beat.
    float shaft = exp(-abs(dot(p - float2(0.45, 1.0), normalize(float2(0.9, -0.45)))) * 2.2);
    shaft *= smoothstep(-1.2, 0.8, p.y);
    float3 amber = float3(1.0, 0.58, 0.22);
    float3 teal = float3(0.07, 0.5, 0.56);

    float3 background = lerp(float3(0.006, 0.02, 0.03), float3(0.02, 0.06, 0.075), uv.y * 0.5 + 0.5);
    background += amber * shaft * (0.06 + 0.1 * low);

    // Lit side of the wisps: where the warp field leans toward the light.
    float lit = saturate(0.5 + 1.4 * (warpB.x - warpB.y));
    float3 smokeColour = lerp(teal * 0.9, amber * 1.3, lit * (0.3 + 0.7 * shaft));
    smokeColour *= 0.9 + 2.0 * shaft * (0.7 + 0.6 * low);
    float3 colour = lerp(background, smokeColour, density);

    // Embers: sparse bright specks carried up with the smoke, flaring with the hats.
    float2 emberCell = floor(float2(p.x * 14.0, (p.y - time * 0.35) * 14.0));
    float ember = hash21(emberCell);
    float2 emberJitter = float2(hash21(emberCell + 17.1), hash21(emberCell + 31.7)) - 0.5;
    float2 emberPos = frac(float2(p.x * 14.0, (p.y - time * 0.35) * 14.0)) - 0.5 - 0.6 * emberJitter;
    float emberGlow = step(0.985, ember) * exp(-dot(emberPos, emberPos) * 40.0);
    colour += amber * emberGlow * (0.6 + 2.0 * high) * column;

    // Vignette.
    colour *= 1.0 - 0.35 * dot(uv * float2(0.8, 1.0), uv * float2(0.8, 1.0));
    return float4(colour, 1.0);
}
