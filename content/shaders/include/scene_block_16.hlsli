// Constant slot 0 of the 16-byte scene blocks that carry only the time (T16, and P16 where the
// time is timeSec): time in seconds in .x, the rest zero.

cbuffer SceneConstants : register(b0)
{
    float time;
    float3 scenePad;
};
