// "VuvevaredoTerrainHeat": a thermal-camera pass low over a landscape cut out of the fractal
// sponge of "Vuvevaredo". The ground is the sponge wherever it lies below a ridged height field,
// so every slope shows the sponge's square holes in section. The holes vent heat: their depths
// glow, brighter on the beat, while the sunlit slopes are warm and the sky cold. Sphere-traced
// with at most 40 steps, the surface met within a tolerance that grows with distance; the picture's luminance becomes heat on a black, purple, red, yellow,
// white scale, and the sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero. Slot 2: the frame's
// music bands.

cbuffer SceneConstants : register(b0)
{
    float time;
    float band0;
    float band1;
    float band2;
    float4 scenePad[32];
    float4 camUp;       // byte 528
    float4 camRight;    // byte 544
    float4 camForward;  // byte 560
    float4 camPos;      // byte 576
};

cbuffer FrameConstants : register(b2)
{
    int sceneId;
    float3 framePad;
    float4 bands[32];  // band i in .x
};

struct VSInput
{
    float3 position : POSITION;
    float2 texcoord : TEXCOORD0;
};

struct PSInput
{
    float4 position : SV_Position;
    float2 texcoord : TEXCOORD0;
};

PSInput VS(VSInput input)
{
    PSInput output;
    output.position = float4(input.position, 1.0);
    output.texcoord = input.texcoord;
    return output;
}

float hash21(float2 p)
{
    p = frac(p * float2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return frac(p.x * p.y);
}

float valueNoise(float2 p)
{
    float2 i = floor(p);
    float2 f = frac(p);
    float2 u = f * f * (3.0 - 2.0 * f);
    return lerp(lerp(hash21(i), hash21(i + float2(1.0, 0.0)), u.x),
                lerp(hash21(i + float2(0.0, 1.0)), hash21(i + float2(1.0, 1.0)), u.x), u.y);
}

// Ridged height: three octaves, the first two folded into crests.
float terrainHeight(float2 p)
{
    const float2x2 turn = float2x2(1.6, 1.2, -1.2, 1.6);
    float h = 0.0;
    float amplitude = 1.0;
    p *= 0.12;
    [unroll] for (int i = 0; i < 3; ++i)
    {
        float n = valueNoise(p);
        n = (i < 2) ? 1.0 - abs(n * 2.0 - 1.0) : n;
        h += amplitude * n;
        amplitude *= 0.45;
        p = mul(turn, p);
    }
    return h * 3.4 - 3.0;
}

// Three levels of Menger folding, repeating every 2 x 1.8 units.
float sponge(float3 p)
{
    const float scale = 1.8;
    float3 q = p / scale;
    float d = -1e5;
    float s = 1.0;
    [unroll] for (int m = 0; m < 3; ++m)
    {
        float3 x = q * s + 1.0;
        float3 a = x - 2.0 * floor(x * 0.5) - 1.0;
        s *= 3.0;
        float3 r = abs(1.0 - 3.0 * abs(a));
        float c = (min(max(r.x, r.y), min(max(r.y, r.z), max(r.z, r.x))) - 1.0) / s;
        d = max(d, c);
    }
    return d * scale;
}

float field(float3 p)
{
    float ground = (p.y - terrainHeight(p.xz)) * 0.6;
    if (ground > 0.3) return ground;  // well above the ground the sponge cannot be nearer
    return max(sponge(p), ground);
}

// Normal from four samples at the corners of a tetrahedron.
float3 normalAt(float3 p)
{
    const float e = 0.004;
    const float3 a = float3(1.0, -1.0, -1.0);
    const float3 b = float3(-1.0, -1.0, 1.0);
    const float3 c = float3(-1.0, 1.0, -1.0);
    const float3 d = float3(1.0, 1.0, 1.0);
    return normalize(a * field(p + a * e) + b * field(p + b * e) + c * field(p + c * e) + d * field(p + d * e));
}

// Thermal-camera palette: black, purple, red, yellow, white as the heat rises.
float3 thermal(float x)
{
    x = saturate(x);
    float3 c = lerp(float3(0.0, 0.0, 0.0), float3(0.32, 0.02, 0.5), saturate(x * 4.0));
    c = lerp(c, float3(0.88, 0.06, 0.14), saturate(x * 4.0 - 1.0));
    c = lerp(c, float3(1.0, 0.78, 0.06), saturate(x * 4.0 - 2.0));
    return lerp(c, float3(1.0, 1.0, 1.0), saturate(x * 4.0 - 3.0));
}

static const float3 kSunDir = normalize(float3(-0.4, 0.35, 0.85));

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33);
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // A low pass over the ground, weaving, keeping clear of the ridges below.
    float z = time * 2.6;
    float3 ro = float3(4.0 * sin(time * 0.1), 0.0, z);
    ro.y = max(terrainHeight(ro.xz), terrainHeight(ro.xz + float2(0.0, 3.0))) + 1.3;
    float3 forward = normalize(float3(0.4 * cos(time * 0.1) * 0.154, -0.32, 1.0));
    float3 right = normalize(cross(float3(0.0, 1.0, 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float t = 0.02;
    int steps = 0;
    bool hit = false;
    [loop] for (int i = 0; i < 40; ++i)
    {
        float d = field(ro + rd * t);
        steps = i;
        if (d < 0.004 * t)
        {
            hit = true;
            break;
        }
        t += d;
        if (t > 30.0 || (ro.y + rd.y * t > 2.7 && rd.y > 0.0)) break;  // above every ridge, climbing
    }

    // Heat in arbitrary units: the sky is cold, warmer toward the sun.
    float sun = saturate(dot(rd, kSunDir));
    float sky = 0.08 + 0.12 * (1.0 - saturate(rd.y * 2.0)) + pow(sun, 200.0) * 0.9 + pow(sun, 8.0) * 0.12;
    float heat = sky;
    if (hit)
    {
        float3 pos = ro + rd * t;
        float3 n = normalAt(pos);
        float occlusion = 1.0 - float(steps) / 40.0;
        // Sunlit faces are warm, shaded ones cool.
        float warmth = 0.06 + 0.42 * saturate(dot(n, kSunDir)) + 0.06 * saturate(n.y);
        warmth *= occlusion * occlusion;
        // Vents: the deeper a point lies inside a hole (the more the march had to creep), the
        // hotter it is; they flare on the beat.
        float depth = saturate((0.8 - occlusion) * 2.2);
        float vent = depth * depth * (0.5 + 0.9 * bass);
        heat = warmth + vent;
        heat = lerp(heat, sky + 0.1, 1.0 - exp(-t * 0.06));
    }
    heat = pow(saturate(heat * (0.95 + 0.35 * music)), 0.85);
    float grain = frac(sin(dot(input.position.xy + frac(time * 7.0) * 91.0, float2(12.9898, 78.233))) * 43758.5453);
    heat += (grain - 0.5) * 0.035;
    heat *= 0.96 + 0.04 * sin(input.position.y * 1.7);
    float3 colour = thermal(heat);

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    return float4(colour, 1.0);
}
