// Ridged noise: octaves of value noise, the first two folded into sharp crests, each octave
// turned and at a higher frequency; about 0..1.8.

#include "value_noise.hlsli"

float ridgedNoise(float2 p, int octaves)
{
    const float2x2 turn = float2x2(1.6, 1.2, -1.2, 1.6);
    float h = 0.0;
    float amplitude = 1.0;
    [unroll] for (int i = 0; i < octaves; ++i)
    {
        float n = valueNoise(p);
        n = (i < 2) ? 1.0 - abs(n * 2.0 - 1.0) : n;  // ridges in the large shapes
        h += amplitude * n;
        amplitude *= 0.45;
        p = mul(turn, p);
    }
    return h;
}
