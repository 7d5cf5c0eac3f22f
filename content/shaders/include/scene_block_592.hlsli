// Constant slot 0 of the 592-byte scene blocks (T592, M592, C592): time in seconds, then bands 0,
// 1 and 2 of the music (M592 and C592; zero in T592), 32 empty registers, and the camera's up,
// right, forward and position (C592 only; zero otherwise).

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
