// Constant slot 2 of every pixel shader (FrameConstants): the scene number and the 32 music
// bands, band i in .x of register i + 1. Bands 1-3 carry the kick and bass, 8-20 the snare,
// chords and lead, 26-31 the hats.

cbuffer FrameConstants : register(b2)
{
    int sceneId;
    float3 framePad;
    float4 bands[32];  // band i in .x
};
