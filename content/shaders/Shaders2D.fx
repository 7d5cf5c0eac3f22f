// 2D programs: text, solid rectangles and sprites, all drawn on the 1280 x 720 canvas.
// Every program shares the vertex entry "VS" and one float4 colour in constant slot 0.
//
// Texture coordinates arrive as the 2D drawing code writes them: (0, 0) is the top-left texel
// of the image. (The immutable full-screen quad carries v = 1 at the top instead; a program drawn
// with that quad flips v itself. None of the programs here is drawn that way.)

cbuffer ColorConstants : register(b0)
{
    float4 color;
};

Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

#include "quad.hlsli"

// Glyphs: the atlas is one 8-bit channel of coverage; it scales the colour's alpha.
float4 TTFPS(PSInput input) : SV_TARGET
{
    float coverage = image.Sample(imageSampler, input.texcoord).r;
    return float4(color.rgb, color.a * coverage);
}

// Solid rectangles: the colour as it is.
float4 ColorPS(PSInput input) : SV_TARGET
{
    return color;
}

// Sprites: the image tinted by the colour (white leaves it unchanged).
float4 Texture2DPS(PSInput input) : SV_TARGET
{
    return image.Sample(imageSampler, input.texcoord) * color;
}
