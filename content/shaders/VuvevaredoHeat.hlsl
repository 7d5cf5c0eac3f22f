// "VuvevaredoHeat": the corridor through the fractal sponge of "Vuvevaredo", through a thermal
// camera, on the scene's own flight path. The amber lamps and the walls they warm burn bright,
// the finest holes flash hot on the beat, the haze down the corridor is cold. Luminance becomes
// heat on a black, purple, red, yellow, white scale; the sensor's gain rises with the music.
//
// Constant slot 0 (592 bytes): time in seconds at byte 0, the rest zero (no camera: the flight
// is the scene's own). Slot 2: the frame's music bands.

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

float3 normalAt(float3 p)
{
    const float2 e = float2(0.003, 0.0);
    return normalize(float3(field(p + e.xyy).x - field(p - e.xyy).x, field(p + e.yxy).x - field(p - e.yxy).x,
                            field(p + e.yyx).x - field(p - e.yyx).x));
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

// The sensor: luminance of the scene as heat, a gain that rises with the music, fine noise
// and a faint line pattern as from a scanning detector.
float3 thermalView(float3 colour, float2 pixel, float gain, float seconds)
{
    float heat = dot(colour, float3(0.3, 0.59, 0.11));
    heat = pow(saturate(heat * gain), 0.75);
    float grain = frac(sin(dot(pixel + frac(seconds * 7.0) * 91.0, float2(12.9898, 78.233))) * 43758.5453);
    heat += (grain - 0.5) * 0.035;
    heat *= 0.96 + 0.04 * sin(pixel.y * 1.7);
    return thermal(heat);
}

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((bands[0].x + bands[1].x + bands[2].x) * 0.26 + (bands[2].x + bands[4].x) * 0.14);
    float mids = saturate((bands[10].x + bands[14].x + bands[18].x) * 0.45);
    slide = float3(0.0, 0.0, 0.06 * sin(time * 0.35)) + float3(0.05, 0.03, 0.0) * sin(time * 0.21);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    // Down the corridor, looking a little ahead along the weave, rolling with it.
    float z = time * 2.2;
    float3 ro = float3(corridorCentre(z), z);
    float3 ahead = float3(corridorCentre(z + 2.5), z + 2.5);
    float3 forward = normalize(ahead - ro);
    float roll = 0.35 * sin(time * 0.17);
    float3 right = normalize(cross(float3(sin(roll), cos(roll), 0.0), forward));
    float3 up = cross(forward, right);
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float t = 0.02;
    float2 hit = float2(1.0, 0.0);
    int steps = 0;
    [loop] for (int i = 0; i < 64; ++i)
    {
        hit = field(ro + rd * t);
        steps = i;
        if (hit.x < 0.0015 * t) break;
        t += hit.x;
        if (t > 28.0) break;
    }

    float3 teal = float3(0.04, 0.26, 0.3);
    float3 amber = float3(1.0, 0.55, 0.22);
    float3 haze = teal * (0.55 + 0.25 * mids);
    float3 colour = haze;
    if (t < 28.0)
    {
        float3 pos = ro + rd * t;
        float3 n = normalAt(pos);
        float occlusion = 1.0 - float(steps) / 64.0;
        occlusion *= occlusion;
        // The nearest lamp: one every 8 units down the corridor (at 4, 12, 20, ...), on its centre line.
        float lampZ = floor((pos.z - 4.0) / 8.0 + 0.5) * 8.0 + 4.0;
        float3 lamp = float3(corridorCentre(lampZ), lampZ) + float3(0.0, 0.9, 0.0);
        float3 toLamp = lamp - pos;
        float lampDist2 = dot(toLamp, toLamp);
        float3 l = toLamp * rsqrt(lampDist2);
        float lampLight = saturate(dot(n, l)) * 16.0 / (1.0 + lampDist2) * (1.0 + 0.6 * bass);
        float3 base = lerp(float3(0.32, 0.3, 0.28), float3(0.2, 0.26, 0.28), saturate(n.y * 0.5 + 0.5));
        colour = base * (amber * lampLight + teal * (0.45 + 0.55 * n.y) * 1.2) * occlusion;
        float3 h = normalize(l - rd);
        colour += amber * pow(saturate(dot(n, h)), 40.0) * lampLight * 0.6;
        // The finest holes glow cyan, breathing with the beat.
        float glow = (hit.y > 1.5) ? 1.0 : 0.0;
        colour += float3(0.2, 0.85, 1.0) * glow * (0.02 + 0.5 * bass) * occlusion * occlusion;
        float fog = 1.0 - exp(-t * 0.085);
        colour = lerp(colour, haze, fog);
    }
    // Lamp halos seen down the corridor.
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

    colour *= 1.0 - 0.3 * dot(uv * float2(0.7, 0.9), uv * float2(0.7, 0.9));
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.6 + 0.5 * music, time), 1.0);
}
