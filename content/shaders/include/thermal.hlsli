// The thermal camera of the "...Heat" scenes: a palette from black through purple, red and
// yellow to white as the heat rises, and the sensor that turns a picture into heat.

// Thermal-camera palette: black, purple, red, yellow, white as the heat rises.
float3 thermal(float x)
{
    x = saturate(x);
    float3 c = lerp(float3(0.0, 0.0, 0.0), float3(0.32, 0.02, 0.5), saturate(x * 4.0));
    c = lerp(c, float3(0.88, 0.06, 0.14), saturate(x * 4.0 - 1.0));
    c = lerp(c, float3(1.0, 0.78, 0.06), saturate(x * 4.0 - 2.0));
    return lerp(c, float3(1.0, 1.0, 1.0), saturate(x * 4.0 - 3.0));
}

// What the detector adds to a heat value at `pixel`: fine noise that changes every frame and a
// faint line pattern as from a scanning detector.
float sensorHeat(float heat, float2 pixel, float seconds)
{
    float grain = frac(sin(dot(pixel + frac(seconds * 7.0) * 91.0, float2(12.9898, 78.233))) * 43758.5453);
    heat += (grain - 0.5) * 0.035;
    heat *= 0.96 + 0.04 * sin(pixel.y * 1.7);
    return heat;
}

// The sensor: luminance of the scene as heat, a gain that rises with the music, the detector's
// noise and lines, on the palette.
float3 thermalView(float3 colour, float2 pixel, float gain, float seconds)
{
    float heat = dot(colour, float3(0.3, 0.59, 0.11));
    heat = pow(saturate(heat * gain), 0.75);
    return thermal(sensorHeat(heat, pixel, seconds));
}
