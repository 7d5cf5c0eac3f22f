#pragma once
// The runnable folder: every file the program reads, under the path it reads it by (relative to
// the working directory, "/" between folders). The loaders, the content checker (lvtool check),
// the fault sweep and the authoring tools all take the names from here.
//
// Two folders: Data/ holds the timeline, the music, the textures, the sphere and the fonts;
// Shaders/ holds one shader package per source, named after the source path with ".shader" in
// place of its extension (shaderPackageName, render/shader_package.h). The sources themselves are
// authored in content/shaders/ under the same file names ("Shaders/Rings.hlsl" is packed from
// content/shaders/Rings.hlsl), and the sprite textures are whatever files of Data/ the timeline
// names.

#include <cstddef>
#include <string>

inline constexpr char kDataFolder[] = "Data";
inline constexpr char kShaderFolder[] = "Shaders";

// --- Data/ ---
inline constexpr char kTimelineFile[] = "Data/scenes.dat";
inline constexpr char kMusicFile[] = "Data/KAV_rev_cut2_45s.ogg";
inline constexpr char kSphereMeshFile[] = "Data/sphere1.vbo";
inline constexpr char kCubeMapFile[] = "Data/LobbyCube.dds";          // the sphere's environment
inline constexpr char kDefaultTextureFile[] = "Data/seafloor.dds";    // 3D drawing's base texture
inline constexpr char kNoiseTextureFile[] = "Data/noise.png";         // "Intro"
inline constexpr char kGrainTextureFile[] = "Data/OstrelGrain5.png";  // MPEGArtifact
inline constexpr char kLensDirtTextureFile[] = "Data/ZEB_lensdirt_proba.png";  // Glitch
inline constexpr char kLutTextureFile[] = "Data/LUT2.png";            // Colorize
inline constexpr char kOverlayFontFile[] = "Data/segoeui.ttf";        // slot 3: overlay, music display
inline constexpr char kCaptionFontFile[] = "Data/saira-regular.ttf";  // slot 4: the timeline's texts
// The fonts as loadFont names them: the file name within Data/.
inline constexpr const char* kOverlayFontName = kOverlayFontFile + sizeof kDataFolder;
inline constexpr const char* kCaptionFontName = kCaptionFontFile + sizeof kDataFolder;

// --- Shaders/ (source paths; each is read from its package) ---
inline constexpr char kShaders2DSource[] = "Shaders/Shaders2D.fx";
inline constexpr char kShaders3DSource[] = "Shaders/Shaders3D.fx";
inline constexpr char kPostProcessSource[] = "Shaders/PostProcess.hlsl";
inline constexpr char kBloomSource[] = "Shaders/Bloom.hlsl";
inline constexpr char kVuvevaredoSource[] = "Shaders/Vuvevaredo.hlsl";
inline constexpr char kTerrainSource[] = "Shaders/Terrain.hlsl";
inline constexpr char kTerrainHeatSource[] = "Shaders/TerrainHeat.hlsl";
inline constexpr char kCloudTunnel2Source[] = "Shaders/CloudTunnel2.hlsl";
inline constexpr char kRingsSource[] = "Shaders/Rings.hlsl";
inline constexpr char kCloudTunnelSource[] = "Shaders/CloudTunnel.hlsl";
inline constexpr char kFractalCloudSource[] = "Shaders/FractalCloud.hlsl";
inline constexpr char kParticlesSource[] = "Shaders/Particles.hlsl";
inline constexpr char kCloudTunnelHeatSource[] = "Shaders/CloudTunnelHeat.hlsl";
inline constexpr char kCloudTunnel2HeatSource[] = "Shaders/CloudTunnel2Heat.hlsl";
inline constexpr char kSmokeSource[] = "Shaders/Smoke.hlsl";
inline constexpr char kOceanSource[] = "Shaders/Ocean.hlsl";
inline constexpr char kVuvevaredoHeatSource[] = "Shaders/VuvevaredoHeat.hlsl";
inline constexpr char kVuvevaredoTerrainHeatSource[] = "Shaders/VuvevaredoTerrainHeat.hlsl";

enum class ContentKind {
    Timeline,  // zlib-packed JSON
    Music,     // Ogg Vorbis
    Mesh,      // ".vbo"
    Dds,       // a DDS texture or cube map
    Png,       // a PNG texture
    Font,      // a TrueType font
    Shader,    // a shader source, read from its package
};

struct ContentFile {
    const char* path;  // for a shader: its source path (the file on disk is its package)
    ContentKind kind;
};

// Every file the program reads, but the sprite textures the timeline names, in loading order.
inline constexpr ContentFile kContentFiles[] = {
    {kShaders2DSource, ContentKind::Shader},
    {kDefaultTextureFile, ContentKind::Dds},
    {kMusicFile, ContentKind::Music},
    {kPostProcessSource, ContentKind::Shader},
    {kBloomSource, ContentKind::Shader},
    {kGrainTextureFile, ContentKind::Png},
    {kLensDirtTextureFile, ContentKind::Png},
    {kLutTextureFile, ContentKind::Png},
    {kTimelineFile, ContentKind::Timeline},
    {kSphereMeshFile, ContentKind::Mesh},
    {kCubeMapFile, ContentKind::Dds},
    {kOverlayFontFile, ContentKind::Font},
    {kCaptionFontFile, ContentKind::Font},
    {kVuvevaredoSource, ContentKind::Shader},
    {kTerrainSource, ContentKind::Shader},
    {kTerrainHeatSource, ContentKind::Shader},
    {kCloudTunnel2Source, ContentKind::Shader},
    {kRingsSource, ContentKind::Shader},
    {kCloudTunnelSource, ContentKind::Shader},
    {kFractalCloudSource, ContentKind::Shader},
    {kParticlesSource, ContentKind::Shader},
    {kCloudTunnelHeatSource, ContentKind::Shader},
    {kCloudTunnel2HeatSource, ContentKind::Shader},
    {kSmokeSource, ContentKind::Shader},
    {kOceanSource, ContentKind::Shader},
    {kVuvevaredoHeatSource, ContentKind::Shader},
    {kVuvevaredoTerrainHeatSource, ContentKind::Shader},
    {kShaders3DSource, ContentKind::Shader},
    {kNoiseTextureFile, ContentKind::Png},
};
inline constexpr std::size_t kContentFileCount = sizeof kContentFiles / sizeof kContentFiles[0];

// A path of this list as the texture loaders take it (their names are wide; these are ASCII).
inline std::wstring widePath(const char* path) { return std::wstring(path, path + std::char_traits<char>::length(path)); }
