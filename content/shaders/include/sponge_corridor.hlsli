// The corridor through the endless fractal sponge of "Vuvevaredo", "Vuvevaredo2" and
// "VuvevaredoHeat": three levels of Menger folding whose inner levels slide against each other
// with time, so the walls rearrange themselves as the camera passes; amber lamps hang down the
// corridor, teal haze fills the distance and the finest holes glow cyan on the beat. Needs the
// 592-byte scene block (time).

#include "tetrahedron_normal.hlsli"

static float3 slide;  // how far the inner levels have slid, set once per pixel

// The corridor's centre line: a slow weave in x and y along z.
float2 corridorCentre(float z)
{
    return float2(1.2 * sin(z * 0.09), 0.7 * sin(z * 0.063 + 1.0));
}

// Distance to the sponge with the corridor carved out. x: distance, y: depth of the last hole
// level that shaped the surface (0 coarse .. 2 finest), for the glow.
float2 field(float3 p)
{
    const float scale = 2.6;
    float3 q = p / scale;
    float d = -1e5;
    float level = 0.0;
    float s = 1.0;
    [unroll] for (int m = 0; m < 3; ++m)
    {
        float3 x = q * s + slide * float(m) + 1.0;
        float3 a = x - 2.0 * floor(x * 0.5) - 1.0;  // repeat every 2, centred
        s *= 3.0;
        float3 r = abs(1.0 - 3.0 * abs(a));
        float da = max(r.x, r.y);
        float db = max(r.y, r.z);
        float dc = max(r.z, r.x);
        float c = (min(da, min(db, dc)) - 1.0) / s;
        if (c > d)
        {
            d = c;
            level = float(m);
        }
    }
    d *= scale;
    // The corridor: a rounded box around the centre line.
    float2 off = p.xy - corridorCentre(p.z);
    float2 box = abs(off) - float2(1.7, 1.3);
    float corridor = length(max(box, 0.0)) + min(max(box.x, box.y), 0.0) - 0.4;
    return float2(max(d, -corridor), level);
}

// Sphere-traces the sponge from `ro` along `rd`: at most `count` steps, the surface met once the
// distance falls below `tolerance` x t. Returns t where it stopped (past 28: nothing met before
// the haze); `hit` is the last field sample, `steps` the index of the last step, `met` whether the
// surface was met.
float corridorMarch(float3 ro, float3 rd, int count, float tolerance, out float2 hit, out int steps, out bool met)
{
    float t = 0.02;
    hit = float2(1.0, 0.0);
    steps = 0;
    met = false;
    [loop] for (int i = 0; i < count; ++i)
    {
        hit = field(ro + rd * t);
        steps = i;
        met = hit.x < tolerance * t;
        if (met) break;
        t += hit.x;
        if (t > 28.0) break;
    }
    return t;
}

// The corridor's own flight path at `time`: down the centre line, looking a little ahead along
// the weave, rolling with it.
void corridorFlight(float time, out float3 ro, out float3 forward, out float3 right, out float3 up)
{
    float z = time * 2.2;
    ro = float3(corridorCentre(z), z);
    float3 ahead = float3(corridorCentre(z + 2.5), z + 2.5);
    forward = normalize(ahead - ro);
    float roll = 0.35 * sin(time * 0.17);
    right = normalize(cross(float3(sin(roll), cos(roll), 0.0), forward));
    up = cross(forward, right);
}

// The teal haze down the corridor, thickening with the mids.
float3 corridorHaze(float mids)
{
    float3 teal = float3(0.04, 0.26, 0.3);
    return teal * (0.55 + 0.25 * mids);
}

// A wall met at `pos` (normal `n`, `t` along the ray `rd`, `level` the hole level that shaped it,
// `occlusion` 0..1 from the march's step count), lit by the nearest lamp and fading into `haze`.
float3 corridorSurface(float3 pos, float3 rd, float3 n, float t, float level, float occlusion, float bass, float3 haze)
{
    float3 teal = float3(0.04, 0.26, 0.3);
    float3 amber = float3(1.0, 0.55, 0.22);
    occlusion *= occlusion;
    // The nearest lamp: one every 8 units down the corridor (at 4, 12, 20, ...), on its centre line.
    float lampZ = floor((pos.z - 4.0) / 8.0 + 0.5) * 8.0 + 4.0;
    float3 lamp = float3(corridorCentre(lampZ), lampZ) + float3(0.0, 0.9, 0.0);
    float3 toLamp = lamp - pos;
    float lampDist2 = dot(toLamp, toLamp);
    float3 l = toLamp * rsqrt(lampDist2);
    float lampLight = saturate(dot(n, l)) * 16.0 / (1.0 + lampDist2) * (1.0 + 0.6 * bass);
    float3 base = lerp(float3(0.32, 0.3, 0.28), float3(0.2, 0.26, 0.28), saturate(n.y * 0.5 + 0.5));
    float3 colour = base * (amber * lampLight + teal * (0.45 + 0.55 * n.y) * 1.2) * occlusion;
    float3 h = normalize(l - rd);
    colour += amber * pow(saturate(dot(n, h)), 40.0) * lampLight * 0.6;
    // The finest holes glow cyan, breathing with the beat.
    float glow = (level > 1.5) ? 1.0 : 0.0;
    colour += float3(0.2, 0.85, 1.0) * glow * (0.02 + 0.5 * bass) * occlusion * occlusion;
    float fog = 1.0 - exp(-t * 0.085);
    return lerp(colour, haze, fog);
}

// `colour` with the halos of the next three lamps down the corridor in front of `t` added.
float3 corridorHalos(float3 colour, float3 ro, float3 rd, float t, float bass)
{
    float3 amber = float3(1.0, 0.55, 0.22);
    float lampZ0 = floor((ro.z - 4.0) / 8.0) * 8.0 + 12.0;
    [unroll] for (int k = 0; k < 3; ++k)
    {
        float3 lamp = float3(corridorCentre(lampZ0 + 8.0 * k), lampZ0 + 8.0 * k) + float3(0.0, 0.9, 0.0);
        float3 toLamp = lamp - ro;
        float along = dot(toLamp, rd);
        if (along > 0.0 && along < t)
        {
            float3 offAxis = toLamp - rd * along;
            colour += amber * 0.05 / (0.002 + dot(offAxis, offAxis)) * (0.6 + 0.6 * bass) * exp(-along * 0.08) * 0.05;
        }
    }
    return colour;
}

// The wall's normal at `p`: from four samples at the corners of a tetrahedron, or (with
// `sixSamples`) from central differences along the axes.
float3 corridorNormal(float3 p, bool sixSamples)
{
    if (sixSamples)
    {
        const float2 e = float2(0.003, 0.0);
        return normalize(float3(field(p + e.xyy).x - field(p - e.xyy).x, field(p + e.yxy).x - field(p - e.yxy).x,
                                field(p + e.yyx).x - field(p - e.yyx).x));
    }
    const float e = 0.003;
    return tetrahedronNormal(field(p + kTetraA * e).x, field(p + kTetraB * e).x, field(p + kTetraC * e).x,
                             field(p + kTetraD * e).x);
}

// The picture along the ray `rd` from `ro` that the march stopped at `t` (28 or more: nothing met),
// with `hit` and `steps` from the march (`fullSteps` steps give no light at all), the walls lit
// by the lamps, the haze and the lamps' halos; vignette not included.
float3 corridorColour(float3 ro, float3 rd, float t, float2 hit, int steps, float fullSteps, bool sixSampleNormal,
                      float mids, float bass)
{
    float3 haze = corridorHaze(mids);
    float3 colour = haze;
    if (t < 28.0)
    {
        float3 pos = ro + rd * t;
        float occlusion = 1.0 - float(steps) / fullSteps;
        colour = corridorSurface(pos, rd, corridorNormal(pos, sixSampleNormal), t, hit.y, occlusion, bass, haze);
    }
    // Lamp halos seen down the corridor.
    return corridorHalos(colour, ro, rd, t, bass);
}
