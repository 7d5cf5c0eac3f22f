// The flight down the cloud tunnel of "CloudTunnel", "CloudTunnelObject" and "CloudTunnelHeat":
// the walls are a three-octave 3D value noise marched front to back, stopping once the view is
// opaque, cold teal where they face away, warm where the light at the end reaches them. The bass
// fires lightning inside the walls, the hats light specks of ice drifting past.
//
// Constant slot 0: x = time in seconds; y = calm (0 for the full flight; 0.2 when the tunnel is
// the backdrop of the chrome sphere: slower, centred, no lightning); z = time again; w unused.
// Needs the frame constants (bands).

cbuffer SceneConstants : register(b0)
{
    float4 params;
};

#include "hash11.hlsli"

float noise3(float3 p)
{
    float3 i = floor(p);
    float3 f = frac(p);
    float3 u = f * f * (3.0 - 2.0 * f);
    float n = i.x + i.y * 57.0 + i.z * 113.0;
    float a = lerp(hash11(n), hash11(n + 1.0), u.x);
    float b = lerp(hash11(n + 57.0), hash11(n + 58.0), u.x);
    float c = lerp(hash11(n + 113.0), hash11(n + 114.0), u.x);
    float d = lerp(hash11(n + 170.0), hash11(n + 171.0), u.x);
    return lerp(lerp(a, b, u.y), lerp(c, d, u.y), u.z);
}

float fbm3(float3 p)
{
    return noise3(p) * 0.55 + noise3(p * 2.03 + 1.7) * 0.3 + noise3(p * 4.01 + 3.1) * 0.15;
}

static float wind;

float2 tunnelCentre(float z)
{
    return float2(1.6 * sin(z * 0.13), 1.1 * cos(z * 0.09)) * wind;
}

// The picture at the pixel of full-screen texture coordinate `texcoord`, vignette included.
// `calm` 0..1 slows and centres the flight and stills the lightning; `fine` marches 24 short
// steps instead of 12 long ones.
float3 cloudTunnelColour(float2 texcoord, float time, float calm, bool fine)
{
    wind = 1.0 - 0.8 * calm;
    float bass = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33) * (1.0 - calm);
    float hats = saturate((bands[27].x + bands[29].x + bands[31].x) * 0.5);

    float2 uv = texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    float z = time * lerp(3.2, 1.2, calm);
    float3 ro = float3(tunnelCentre(z), z);
    float3 target = float3(tunnelCentre(z + 3.0), z + 3.0);
    float3 forward = normalize(target - ro);
    float bank = 0.25 * sin(z * 0.13) * wind;
    float3 right = normalize(cross(float3(sin(bank), cos(bank), 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.3 * forward);

    float3 amber = float3(1.0, 0.55, 0.22);
    float3 teal = float3(0.1, 0.55, 0.62);

    // Where the lightning strikes this beat: a point in the walls ahead that jumps every beat.
    float beat = floor(time * 2.1333333);  // 128 beats a minute
    float3 flashPos = float3(tunnelCentre(z + 5.0) + 2.2 * float2(hash11(beat) - 0.5, hash11(beat + 7.0) - 0.5) * 2.0,
                             z + 4.0 + 4.0 * hash11(beat + 3.0));

    float3 colour = float3(0.0, 0.0, 0.0);
    float alpha = 0.0;
    // Steps of base + growth * t: 12 of 0.5 + 16 % reach about as deep as 24 of 0.25 + 8 %.
    int count = fine ? 24 : 12;
    float stepBase = fine ? 0.25 : 0.5;
    float stepGrowth = fine ? 0.08 : 0.16;
    float t = 0.2;
    [loop] for (int i = 0; i < count; ++i)
    {
        float3 pos = ro + rd * t;
        float r = length(pos.xy - tunnelCentre(pos.z));
        float n = fbm3(pos * 0.9 + float3(0.0, 0.0, time * 0.3));
        float density = saturate((r - 1.45 + 1.6 * (n - 0.5)) * 2.6);
        if (density > 0.01)
        {
            // Light: the thin edges of the puffs catch the light that fills the tunnel; their
            // dense cores stay dark teal. Far down the tunnel the light turns amber.
            float edge = 1.0 - density;
            float warm = saturate((t - 1.5) * 0.2) * saturate(1.8 - r * 0.7);
            float3 lit = lerp(teal * 1.9, amber * 1.7, warm);
            float3 sampleColour = lerp(teal * 0.12, lit, edge * edge * 0.9 + 0.1 * n);
            float3 toFlash = pos - flashPos;
            sampleColour += float3(0.7, 0.9, 1.0) * bass * 3.0 / (1.0 + dot(toFlash, toFlash) * 1.5);
            // Opacity of one step: 0.6 density for the fine steps, 1 - (1 - 0.6 density)^2 for
            // the long ones.
            float a = density * (fine ? 0.6 : 1.2 - 0.36 * density);
            colour += (1.0 - alpha) * a * sampleColour;
            alpha += (1.0 - alpha) * a;
            if (alpha > 0.97) break;
        }
        t += stepBase + t * stepGrowth;
    }

    // The light at the end of the tunnel, behind whatever cloud is left.
    float toEnd = saturate(dot(rd, forward));
    float3 endLight = amber * pow(toEnd, 40.0) * 2.2 + float3(0.05, 0.2, 0.24) * pow(toEnd, 4.0) +
                      float3(0.01, 0.03, 0.04);
    colour += (1.0 - alpha) * endLight;

    // Ice specks streaming past, flaring with the hats.
    float2 streak = float2(atan2(rd.y, rd.x) * 12.0, 1.0 / max(1.0 - toEnd, 0.02) * 0.2 - time * 2.0);
    float2 cell = floor(streak);
    float speck = step(0.93, hash11(cell.x * 31.0 + cell.y * 7.0)) * smoothstep(0.4, 0.0, length(frac(streak) - 0.5));
    colour += float3(0.7, 0.95, 1.0) * speck * (0.1 + 0.9 * hats) * (1.0 - alpha) * (1.0 - calm);

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return colour;
}
