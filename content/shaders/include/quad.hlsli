// The vertex entry "VS" of every full-screen and 2D program: the quad's POSITION and TEXCOORD
// passed through unchanged. The full-screen quad carries v = 1 at the top of the screen.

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
