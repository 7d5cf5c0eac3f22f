// "CloudTunnelHeat": the flight down the cloud tunnel of "CloudTunnel", seen through a thermal
// camera. The same marched cloud walls and lightning; the picture's luminance becomes heat on a
// black, purple, red, yellow, white scale: the light at the end burns white, the lit edges of
// the puffs glow red and the dense walls stay cold. The sensor's gain rises with the music.
//
// Constant slot 0: x = time in seconds (y = calm, 0 here; z, w unused). Slot 2: the frame's
// music bands.

cbuffer SceneConstants : register(b0)
{
    float4 params;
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

float hash11(float n)
{
    n = frac(n * 0.1031);
    n *= n + 33.33;
    n *= n + n;
    return frac(n);
}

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

float4 CloudTunnelPS(PSInput input) : SV_Target
{
    float time = params.x;
    float calm = saturate(params.y * 5.0);  // 0 in flight, 1 behind the sphere
    wind = 1.0 - 0.8 * calm;
    float bass = saturate((bands[1].x + bands[2].x + bands[3].x) * 0.33) * (1.0 - calm);
    float hats = saturate((bands[27].x + bands[29].x + bands[31].x) * 0.5);

    float2 uv = input.texcoord * 2.0 - 1.0;  // v = 1 at the top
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
    float t = 0.2;
    [loop] for (int i = 0; i < 24; ++i)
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
            float a = density * 0.6;
            colour += (1.0 - alpha) * a * sampleColour;
            alpha += (1.0 - alpha) * a;
            if (alpha > 0.97) break;
        }
        t += 0.25 + t * 0.08;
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
    float music = saturate((bands[1].x + bands[2].x + bands[16].x) * 0.33);
    return float4(thermalView(colour, input.position.xy, 1.6 + 0.5 * music, params.x), 1.0);
}
