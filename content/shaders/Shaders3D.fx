// The 3D program: the chrome sphere of "CloudTunnelObject".
//
// "VS" moves a mesh vertex through the world, view and projection matrices (row vectors, the
// matrices arrive transposed, so HLSL's default column-major reading gives back the original
// matrix and mul(v, M) applies it) and hands the pixel stage the world position, normal and
// texture coordinate. "DiffuseTextureCubemapPS" lights the base texture (slot 0) with the
// material's ambient, diffuse and specular terms and mirrors the environment cube map (slot 1)
// over it, more strongly at grazing angles, the way polished metal does.
//
// Constant slot 0 of both stages: TransformConstants. Slot 3: MaterialConstants. Samplers 0 and 1
// read the two textures.

cbuffer TransformConstants : register(b0)
{
    float4x4 worldMatrix;
    float4x4 viewMatrix;
    float4x4 projectionMatrix;
    float4x4 inverseViewMatrix;
    float4 tint;
    float3 eyePosition;
    float transformPad;
};

cbuffer MaterialConstants : register(b3)
{
    float4 ambientColor;
    float4 diffuseColor;
    float4 specularColor;
    float3 lightDirection;  // toward the light: (0, 0, -1) lights the side facing a camera looking along +z
    float materialPad0;
    float specularPower;
    float3 materialPad1;
    float4 materialPad2;
};

Texture2D baseTexture : register(t0);
TextureCube environment : register(t1);
SamplerState baseSampler : register(s0);
SamplerState environmentSampler : register(s1);

struct VSInput
{
    float3 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float3 normal : NORMAL;
};

struct PSInput
{
    float4 position : SV_Position;
    float2 texcoord : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 worldPosition : TEXCOORD2;
};

PSInput VS(VSInput input)
{
    PSInput output;
    float4 world = mul(float4(input.position, 1.0), worldMatrix);
    float4 view = mul(world, viewMatrix);
    output.position = mul(view, projectionMatrix);
    output.texcoord = input.texcoord;
    output.normal = mul(input.normal, (float3x3)worldMatrix);
    output.worldPosition = world.xyz;
    return output;
}

float4 DiffuseTextureCubemapPS(PSInput input) : SV_Target
{
    float3 n = normalize(input.normal);
    float3 toEye = normalize(eyePosition - input.worldPosition);
    float3 toLight = normalize(lightDirection);

    float4 base = baseTexture.Sample(baseSampler, input.texcoord);
    float diffuse = saturate(dot(n, toLight));
    float3 lit = base.rgb * (ambientColor.rgb + diffuseColor.rgb * diffuse);

    // Specular highlight (Phong: the light mirrored about the normal, against the eye).
    float3 mirroredLight = reflect(-toLight, n);
    float specular = (diffuse > 0.0) ? pow(saturate(dot(mirroredLight, toEye)), specularPower) : 0.0;

    // The environment seen in the surface, stronger toward the rim.
    float3 reflected = reflect(-toEye, n);
    float3 env = environment.Sample(environmentSampler, reflected).rgb;
    float fresnel = pow(1.0 - saturate(dot(n, toEye)), 4.0);
    float mirror = lerp(0.7, 1.0, fresnel);

    float3 colour = lerp(lit, env, mirror) + specularColor.rgb * specular * specularColor.a;
    return float4(colour * tint.rgb, base.a * tint.a);
}
