// "Vuvevaredo" and "Vuvevaredo2": a flight down a corridor cut through an endless fractal sponge.
// The sponge is three levels of Menger folding whose inner levels slide against each other with
// time, so the walls rearrange themselves as the camera passes. Sphere-traced with at most 30
// steps, the surface met within a tolerance that grows with distance (a ray still in the open
// after every step ends in the haze); the step count doubles as ambient occlusion. Amber lamps
// hang down the corridor, teal haze fills the distance, and the finest holes glow cyan on the
// beat.
//
// Constant slot 0 (592 bytes): time in seconds, bands 0, 1 and 2, then at bytes 528-591 the
// camera's up, right, forward and position. When the camera vectors are given ("Vuvevaredo",
// the free camera) they steer the view and the camera drifts along its own forward axis; when
// they are zero ("Vuvevaredo2") the camera flies its own path down the corridor.
// Slot 2: the frame's music bands.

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

// Normal from four samples at the corners of a tetrahedron.
float3 normalAt(float3 p)
{
    const float e = 0.003;
    const float3 a = float3(1.0, -1.0, -1.0);
    const float3 b = float3(-1.0, -1.0, 1.0);
    const float3 c = float3(-1.0, 1.0, -1.0);
    const float3 d = float3(1.0, 1.0, 1.0);
    return normalize(a * field(p + a * e).x + b * field(p + b * e).x + c * field(p + c * e).x +
                     d * field(p + d * e).x);
}

float4 RM_PS(PSInput input) : SV_Target
{
    float bass = saturate((band0 + band1 + band2) * 0.26 + (bands[2].x + bands[4].x) * 0.14);
    float mids = saturate((bands[10].x + bands[14].x + bands[18].x) * 0.45);
    slide = float3(0.0, 0.0, 0.06 * sin(time * 0.35)) + float3(0.05, 0.03, 0.0) * sin(time * 0.21);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
    float2 p = float2(uv.x * 1.7777778, uv.y);

    float3 ro, forward, right, up;
    if (dot(camForward.xyz, camForward.xyz) > 0.25)
    {
        // Steered: the camera's own axes; its position is an offset from the corridor line.
        forward = normalize(camForward.xyz);
        right = normalize(camRight.xyz);
        up = normalize(camUp.xyz);
        float z = time * 1.6 + camPos.z;
        ro = float3(corridorCentre(z), 0.0) + float3(camPos.x, camPos.y * 0.25, z);
    }
    else
    {
        // Own path: down the corridor, looking a little ahead along the weave, rolling with it.
        float z = time * 2.2;
        ro = float3(corridorCentre(z), z);
        float3 ahead = float3(corridorCentre(z + 2.5), z + 2.5);
        forward = normalize(ahead - ro);
        float roll = 0.35 * sin(time * 0.17);
        right = normalize(cross(float3(sin(roll), cos(roll), 0.0), forward));
        up = cross(forward, right);
    }
    float3 rd = normalize(p.x * right + p.y * up + 1.4 * forward);

    float t = 0.02;
    float2 hit = float2(1.0, 0.0);
    int steps = 0;
    bool met = false;
    [loop] for (int i = 0; i < 30; ++i)
    {
        hit = field(ro + rd * t);
        steps = i;
        met = hit.x < 0.006 * t;
        if (met) break;
        t += hit.x;
        if (t > 28.0) break;
    }
    if (!met) t = 28.0;  // still in the open after every step: far down the corridor, in the haze

    float3 teal = float3(0.04, 0.26, 0.3);
    float3 amber = float3(1.0, 0.55, 0.22);
    float3 haze = teal * (0.55 + 0.25 * mids);
    float3 colour = haze;
    if (t < 28.0)
    {
        float3 pos = ro + rd * t;
        float3 n = normalAt(pos);
        float occlusion = 1.0 - float(steps) / 36.0;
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
    return float4(colour, 1.0);
}
