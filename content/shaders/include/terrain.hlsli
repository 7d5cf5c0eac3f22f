// The dusk flight of "Terrain" and "TerrainHeat": a four-octave ridged height field
// sphere-traced with at most 56 steps, an amber sun grazing the crests, teal haze in the valleys,
// stars, and luminous survey lines (height contours) sweeping across the slopes, thickening and
// flaring with the bass. Needs the 592-byte scene block (time) and the frame constants (bands).

#include "ridged_noise.hlsli"

// Ridged height: sharp crests from folded noise, softer detail on top.
float terrainHeight(float2 p, int octaves)
{
    return ridgedNoise(p * 0.18, octaves) * 3.2 - 2.2;
}

static const float3 kSunDir = normalize(float3(-0.35, 0.1, 1.0));

float3 skyColour(float3 rd, float pulse)
{
    float h = saturate(rd.y);
    float3 colour = lerp(float3(0.9, 0.42, 0.18), float3(0.01, 0.05, 0.09), saturate(pow(h * 3.0, 0.5)));
    float sun = saturate(dot(rd, kSunDir));
    colour += float3(1.0, 0.55, 0.2) * (pow(sun, 16.0) * (0.4 + 0.5 * pulse) + pow(sun, 500.0) * 4.0);
    // A few stars where the sky is dark.
    float2 starUv = rd.xz / (rd.y + 0.3) * 60.0;
    float star = step(0.992, hash21(floor(starUv)));
    colour += star * smoothstep(0.25, 0.6, h) * 0.7;
    return colour;
}

// The picture at the pixel of full-screen texture coordinate `texcoord`, vignette included;
// `pulse` (0..1) is the bass that swells the lines and the sun's halo.
float3 terrainColour(float2 texcoord, float pulse)
{
    float shimmer = saturate((bands[8].x + bands[12].x + bands[16].x) * 0.5);

    float2 uv = texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Flight path: forward with a lazy sideways weave, keeping above the ground below.
    float z = time * 4.0;
    float3 ro = float3(6.0 * sin(time * 0.13), 0.0, z);
    float ground = max(terrainHeight(ro.xz, 3), terrainHeight(ro.xz + float2(0.0, 6.0), 3));
    ro.y = max(ground, -0.6) + 1.5;
    float3 forward = normalize(float3(0.78 * cos(time * 0.13) * 0.13 * 6.0 / 4.0, -0.16, 1.0));
    float3 right = normalize(cross(float3(0.0, 1.0, 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.5 * forward);

    const float far = 48.0;
    const float highest = 3.4;  // no ridge rises above this
    float t = 0.05;
    float hitT = -1.0;
    [loop] for (int i = 0; i < 56; ++i)
    {
        float3 pos = ro + rd * t;
        float d = pos.y - terrainHeight(pos.xz, 4);
        if (d < 0.002 * t)
        {
            hitT = t;
            break;
        }
        t += d * 0.7;
        if (t > far || (pos.y > highest && rd.y > 0.0)) break;
    }

    float3 sky = skyColour(rd, pulse);
    float3 colour = sky;
    if (hitT > 0.0)
    {
        float3 pos = ro + rd * hitT;
        float e = 0.02 + 0.002 * hitT;
        float hc = terrainHeight(pos.xz, 6);
        float3 n = normalize(float3(hc - terrainHeight(pos.xz + float2(e, 0.0), 6), e,
                                    hc - terrainHeight(pos.xz + float2(0.0, e), 6)));
        float sunLight = saturate(dot(n, kSunDir));
        float skyLight = saturate(0.5 + 0.5 * n.y);
        float3 rock = lerp(float3(0.16, 0.11, 0.09), float3(0.07, 0.1, 0.1), smoothstep(0.5, 0.9, n.y));
        float grain = valueNoise(pos.xz * 3.0) * 0.5 + 0.75;
        colour = rock * grain * (float3(2.4, 1.2, 0.55) * sunLight + float3(0.16, 0.5, 0.58) * skyLight);
        // Rim of light on the crests that face the sun.
        colour += float3(0.9, 0.45, 0.15) * pow(saturate(1.0 - dot(n, -rd)), 4.0) * sunLight * 0.5;
        // Survey lines: height contours that sweep forward, brighter on the kick.
        float contour = frac(pos.y * 2.5 - time * 0.6);
        float lineWidth = 0.012 * (1.0 + 2.0 * pulse) + 0.002 * hitT;
        float lineGlow = smoothstep(lineWidth + 0.02, lineWidth, abs(contour - 0.5));
        float sweep = 0.35 + 0.65 * smoothstep(0.0, 1.0, sin(pos.z * 0.15 - time * 2.0));
        colour += float3(0.2, 0.9, 1.0) * lineGlow * sweep * (0.25 + 1.4 * pulse + 0.4 * shimmer) * exp(-hitT * 0.05);
        // Teal haze filling the valleys, thickening with distance.
        float fog = 1.0 - exp(-hitT * 0.055);
        float valley = exp(-max(pos.y + 1.2, 0.0) * 1.2);
        colour = lerp(colour, float3(0.06, 0.22, 0.26), saturate(valley * 0.5));
        colour = lerp(colour, skyColour(float3(rd.x, 0.02, rd.z), pulse), fog);
    }

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return colour;
}
