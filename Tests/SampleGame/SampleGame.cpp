#include "Tests/SampleGame/SampleGame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Resources/Tests/ResourceManagerTestAccess.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Playables/Director/PlayableDirector.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/BuiltinFont.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Tests/ShaderFixtures/CRTCounterFixtureShader.h"
#include "Tests/ShaderFixtures/ComputeFixtureFile.h"
#include "Tests/ShaderFixtures/GILitFixtureShader.h"
#include "Tests/ShaderFixtures/ParticleUnlitFixtureShader.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"
#include "Tests/ShaderFixtures/TreeFixtureShaders.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Tools/GIPrecompute/GIPrecompute.h"
namespace
{
// The graphics settings have no fields in this player yet, but the first load needs their slot
// filled: the file carries a record of their class with none.

// Older than the oldest layout the build settings' reader accepts.
constexpr const char* kSampleGameIncompatibleVersion = "4.7.2f1";

// The game's script assembly, as the build compiles it and as the managed folder holds it.
constexpr const char* kSampleGameScriptAssembly = "Assembly-CSharp.dll";
// The script classes of the game's own scripts, in the order of their script assets and of the
// components they make.
const std::vector<std::string> kSampleGameScriptClasses = {"Player", "PlayerListener", "Walker"};

// The game's own classes, or the given ones; each level the options add brings its script along
// with the game's own (the terrain level's in place of the Player's, as it runs its own frames).
std::vector<std::string> SampleGameScriptClasses(const SampleGameOptions& options)
{
    if (!options.scriptClasses.empty())
        return options.scriptClasses;
    std::vector<std::string> classes = kSampleGameScriptClasses;
    if (options.withTerrain)
        classes = {"TerrainLevel", "TerrainWind"};
    if (options.withTilemap)
        classes.push_back("TilemapBlock");
    if (options.withNavigation)
        classes.push_back("AgentProbe");
    if (options.withPlayables)
    {
        classes.push_back("PlayablesProbe");
        classes.push_back("DirectorProbe");
    }
    if (options.withAnimation)
    {
        classes.push_back("AnimProbe");
        classes.push_back("PropellerProbe");
    }
    if (options.withParticles)
        classes.push_back("ParticleProbe");
    // The GI level's script runs its own frames in place of the Player's, which quits too soon.
    if (options.withGI)
        classes = {"GIRoom"};
    return classes;
}
// The engine's assemblies by their index in the managed manager's list (the others stay empty).
constexpr const char* kSampleGameEngineAssemblies[] = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
    "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.AIModule.dll", "QueltEngine.ClothModule.dll",
    "QueltEngine.TerrainPhysicsModule.dll", "QueltEngine.Physics2DModule.dll", "QueltEngine.DirectorModule.dll",
    "QueltEngine.AnimationModule.dll", "QueltEngine.TextRenderingModule.dll",
    "QueltEngine.AudioModule.dll", "QueltEngine.JSONSerializeModule.dll", "QueltEngine.QueltWebRequestModule.dll",
    "QueltEngine.UIModule.dll", "QueltEngine.IMGUIModule.dll",
    "QueltEngine.ParticlesLegacyModule.dll", "QueltEngine.ParticleSystemModule.dll", "QueltEngine.VideoModule.dll",
    "QueltEngine.QueltConnectModule.dll", "QueltEngine.Networking.dll", "QueltEngine.QueltWebRequestTextureModule.dll",
    "QueltEngine.QueltWebRequestAudioModule.dll", "QueltEngine.QueltWebRequestWWWModule.dll"};
// The terrain level's scripts speak to the terrain module's assembly, listed after the others.
constexpr const char* kSampleGameTerrainModuleAssembly = "QueltEngine.TerrainModule.dll";
// The file that holds the script assets, as the files that point at them name it (file ID 1).
constexpr const char* kSampleGameScriptsFile = "globalgamemanagers.assets";
// The row of the first scene whose GameObject carries the script components that have no
// GameObject of their class's name.
constexpr size_t kSampleGameScriptedNode = 1;

// Path ID of a script asset in the scripts file (its preload data is at 1).
constexpr int64_t SampleGameScriptPathID(size_t script)
{
    return static_cast<int64_t>(script) + 2;
}
// The instance ID written for a reference to a script asset: odd numbers that belong to no live
// object, each mapped to the asset's stored reference.
constexpr int32_t SampleGameScriptWriteID(size_t script)
{
    return 1900000001 - 2 * static_cast<int32_t>(script);
}
void MapSampleGameScripts(SerializedFileFixture& fixture, int32_t fileID, const std::vector<std::string>& scriptClasses)
{
    for (size_t i = 0; i < scriptClasses.size(); ++i)
        fixture.MapReference(SampleGameScriptWriteID(i), fileID, SampleGameScriptPathID(i));
}

// The render pipeline's script asset numbers past every script of the game's own levels, and its
// asset lies after it in the scripts file.
constexpr size_t kSampleGamePipelineScript = 32;
constexpr int64_t kSampleGamePipelineAssetPathID = SampleGameScriptPathID(kSampleGamePipelineScript) + 1;
// The graphics settings' reference to the pipeline asset, before the writer maps it to the file.
constexpr int32_t kSampleGamePipelineAssetStandIn = 1800000001;

// The playables level's stored director plays a script asset of the game's: its class's script
// asset numbers past the pipeline's, and the asset lies after it in the scripts file.
constexpr size_t kSampleGameDirectorAssetScript = kSampleGamePipelineScript + 2;
constexpr const char* kSampleGameDirectorAssetClass = "DirectorProbeAsset";
constexpr int64_t kSampleGameDirectorAssetPathID = SampleGameScriptPathID(kSampleGameDirectorAssetScript) + 1;
// The stored director's reference to the asset, before the writer maps it to the file.
constexpr int32_t kSampleGameDirectorAssetStandIn = 1800000003;

bool SampleGameHasPipeline(const SampleGameOptions& options)
{
    return options.withScripts && !options.renderPipelineAssembly.empty() && !options.renderPipelineAssetClass.empty();
}

std::string SampleGamePipelineAssemblyName(const SampleGameOptions& options)
{
    return std::filesystem::path(options.renderPipelineAssembly).filename().string();
}

// One GameObject with its Transform: its name, its father's row (-1 for a root) and local pose.
struct SampleGameNode
{
    const char* name;
    int parent;
    Vector3f position;
    Quaternionf rotation;
};

constexpr float kSampleGameDegrees = 3.14159265f / 180.0f;

// Each scene: a root with two children, one of which has a child, and further roots.
const SampleGameNode kSampleGameMainScene[] = {
    {"Ground", -1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
    {"Player", 0, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1)},
    // Pitched 20 degrees down, so that the Player lies in the middle of its camera's view.
    {"Camera Rig", 0, Vector3f(0, 3, -6), Quaternionf(0.17365f, 0, 0, 0.98481f)},
    // Clear of the Player's cube: no mesh cuts another.
    {"Lantern", 1, Vector3f(0.8f, 0.25f, 0), Quaternionf(0, 0, 0, 1)},
    // The directional light, pointing down at 50 degrees of elevation and -30 of azimuth: the
    // Player's shadow falls on the Ground behind it.
    {"Sun", -1, Vector3f(0, 20, 0), EulerToQuaternion(Vector3f(50.0f * kSampleGameDegrees, -30.0f * kSampleGameDegrees, 0.0f))},
    // Moved by its script only; no renderer draws it.
    {"Walker", -1, Vector3f(2, 0, 3), Quaternionf(0, 0, 0, 1)},
    // The point light, front left of the Player and above it.
    {"Lamp", -1, Vector3f(-1.5f, 2.5f, -1.0f), Quaternionf(0, 0, 0, 1)},
};
const SampleGameNode kSampleGameSecondScene[] = {
    {"Arena", -1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
    {"Gate", 0, Vector3f(0, 0, 10), Quaternionf(0, 0, 0, 1)},
    {"Tower", 0, Vector3f(-8, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f)},
    {"Flag", 2, Vector3f(0, 12, 0), Quaternionf(0, 0, 0, 1)},
    {"Sky", -1, Vector3f(0, 50, 0), Quaternionf(0, 0, 0, 1)},
};

struct SampleGameScene
{
    const char* path;
    const SampleGameNode* nodes;
    size_t nodeCount;
    /// With its render settings, camera and drawn meshes (the tables below).
    bool drawn;
};
const SampleGameScene kSampleGameScenes[] = {
    {"Assets/Scenes/Main.quelt", kSampleGameMainScene, std::size(kSampleGameMainScene), true},
    {"Assets/Scenes/Second.quelt", kSampleGameSecondScene, std::size(kSampleGameSecondScene), false},
};

// Where the player looks for the scene's GI data: "GI/<scene name>" beside the scene's path, in
// the data folder `dataFolder`.
std::string SampleGameSceneGIFolder(const SampleGameScene& scene, const std::string& dataFolder)
{
    const std::filesystem::path path(scene.path);
    return (std::filesystem::path(dataFolder) / path.parent_path() / "GI" / path.stem()).string();
}

// The main scene's camera, on "Camera Rig": a perspective view clearing to dark blue.
constexpr size_t kSampleGameCameraNode = 2;
constexpr uint32_t kSampleGameCameraClearFlags = 2;
constexpr float kSampleGameCameraBackground[4] = {0.0625f, 0.125f, 0.375f, 1.0f};
constexpr float kSampleGameCameraFieldOfView = 60.0f;
constexpr float kSampleGameCameraNear = 0.3f;
constexpr float kSampleGameCameraFar = 1000.0f;
/// The built-in tag "MainCamera".
constexpr uint32_t kSampleGameMainCameraTag = 5;

// The shader every drawn mesh's material uses: the unlit textured fixture's programs, or with lit
// materials the lit one.
constexpr const char* kSampleGameShaderName = "Sample/Unlit";
constexpr const char* kSampleGameLitShaderName = "Sample/Lit";
/// The drawn scene's shared-assets file (of the first of kSampleGameScenes), which keeps that
/// shader: the scene's materials and the shader name registry both refer to it there.
constexpr const char* kSampleGameDrawnSharedAssets = "sharedassets0.assets";
constexpr int64_t kSampleGameShaderPathID = 2;
constexpr int64_t kSampleGameLitShaderPathID = 5;
// The terrain level's shaders, kept beside the drawn scene's under the shader fixtures' path IDs:
// the tree's (naming its imposter shader as "BillboardShader"), the billboards', the splat passes'
// and the details'; the registry lists each by name.
constexpr int64_t kSampleGameTerrainShaderPathIDs[] = {kShaderFixtureTreeMesh, kShaderFixtureTreeMeshImposter,
    kShaderFixtureTreeBillboard, kShaderFixtureTerrainSplatFirstPass, kShaderFixtureTerrainSplatAddPass,
    kShaderFixtureDetailGrass, kShaderFixtureDetailBillboardGrass, kShaderFixtureDetailVertexLit};
const char* const kSampleGameTerrainShaderNames[] = {"Test/TreeMesh", "Test/TreeMeshImposter",
    "Hidden/TerrainEngine/BillboardTree", kTerrainEngineFixtureShaderNames[0], kTerrainEngineFixtureShaderNames[1],
    kTerrainEngineFixtureShaderNames[2], kTerrainEngineFixtureShaderNames[3], kTerrainEngineFixtureShaderNames[4]};

// The textures: a checker of 8-texel cells for the ground, plain white for the tinted cubes.
struct SampleGameTexture
{
    const char* name;
    int32_t side;
    int32_t cell;  // 0: one colour
    /// With one colour: that colour (RGB, opaque); null: white.
    const uint8_t* color = nullptr;
};
const SampleGameTexture kSampleGameTextures[] = {
    {"Checker", 64, 8},
    {"White", 4, 0},
};
constexpr uint8_t kSampleGameCheckerLight[4] = {224, 224, 224, 255};
constexpr uint8_t kSampleGameCheckerDark[4] = {48, 96, 48, 255};
constexpr uint8_t kSampleGameWhite[4] = {255, 255, 255, 255};

// The drawn meshes: on which node, a plane (two triangles on y = 0, centred) or a cube, its side,
// its material's texture and colour.
struct SampleGameDrawnMesh
{
    size_t node;
    bool plane;
    float side;
    size_t texture;
    float color[4];
};
const SampleGameDrawnMesh kSampleGameDrawnMeshes[] = {
    {0, true, 10.0f, 0, {1.0f, 1.0f, 1.0f, 1.0f}},
    {1, false, 1.0f, 1, {1.0f, 0.5f, 0.0f, 1.0f}},
    {3, false, 0.3f, 1, {1.0f, 0.875f, 0.125f, 1.0f}},
};

// The main scene's lights: on which node, directional or point, colour, intensity, range and
// shadows (1 hard, 2 soft) at full strength.
struct SampleGameLight
{
    size_t node;
    bool directional;
    float color[3];
    float intensity;
    float range;
    int32_t shadows;
};
const SampleGameLight kSampleGameLights[] = {
    {4, true, {1.0f, 1.0f, 1.0f}, 1.0f, 10.0f, 2},
    {6, false, {1.0f, 0.8f, 0.6f}, 1.0f, 8.0f, 1},
};
// The quality level's shadows: all kinds, up to 40 units, in 2 cascades.
constexpr int32_t kSampleGameQualityShadows = 2;
constexpr float kSampleGameShadowDistance = 40.0f;
constexpr int32_t kSampleGameShadowCascades = 2;
constexpr float kSampleGameShadowCascade2Split = 1.0f / 3.0f;
// The flat ambient light, in gamma space.
constexpr float kSampleGameAmbient[3] = {0.212f, 0.227f, 0.259f};

// A mesh's vertices (position, normal, uv0) and triangles.
// Quads of four corners (corner bit 0 along the first axis, bit 1 along the second), each two
// triangles.
void AddSampleGameQuadIndices(SampleGameMeshData& mesh, uint16_t quads)
{
    for (uint16_t quad = 0; quad < quads; ++quad)
        for (const uint16_t corner : {0, 1, 2, 2, 1, 3})
            mesh.indices.push_back(uint16_t(quad * 4 + corner));
}

SampleGameMeshData SampleGameMesh(const SampleGameDrawnMesh& drawn)
{
    SampleGameMeshData mesh;
    const float half = drawn.side * 0.5f;
    if (drawn.plane)
    {
        for (uint32_t corner = 0; corner < 4; ++corner)
        {
            mesh.positions.insert(mesh.positions.end(), {(corner & 1) ? half : -half, 0.0f, (corner & 2) ? half : -half});
            mesh.normals.insert(mesh.normals.end(), {0.0f, 1.0f, 0.0f});
            mesh.uvs.insert(mesh.uvs.end(), {(corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f});
        }
        AddSampleGameQuadIndices(mesh, 1);
        return mesh;
    }
    // Four vertices per face, faces +x, -x, +y, -y, +z, -z; each face's uv (0, 0) to (1, 1).
    for (uint32_t v = 0; v < 24; ++v)
    {
        const uint32_t face = v / 4;
        const uint32_t axis = face / 2;
        float position[3] = {};
        position[(axis + 1) % 3] = (v & 1) ? half : -half;
        position[(axis + 2) % 3] = (v & 2) ? half : -half;
        position[axis] = face % 2 == 0 ? half : -half;
        mesh.positions.insert(mesh.positions.end(), position, position + 3);
        float normal[3] = {};
        normal[axis] = face % 2 == 0 ? 1.0f : -1.0f;
        mesh.normals.insert(mesh.normals.end(), normal, normal + 3);
        mesh.uvs.insert(mesh.uvs.end(), {(v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f});
    }
    AddSampleGameQuadIndices(mesh, 6);
    return mesh;
}

AABB SampleGameMeshBounds(const SampleGameDrawnMesh& drawn)
{
    const float half = drawn.side * 0.5f;
    return AABB(Vector3f(0, 0, 0), Vector3f(half, drawn.plane ? 0.0f : half, half));
}

// RGBA32, first stored row first.
std::vector<uint8_t> SampleGameTextureBytes(const SampleGameTexture& texture)
{
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < texture.side; ++y)
        for (int32_t x = 0; x < texture.side; ++x)
        {
            const uint8_t* texel = texture.cell == 0 ? kSampleGameWhite
                : ((x / texture.cell + y / texture.cell) % 2 == 0 ? kSampleGameCheckerLight : kSampleGameCheckerDark);
            if (texture.cell == 0 && texture.color != nullptr)
                bytes.insert(bytes.end(), {texture.color[0], texture.color[1], texture.color[2], uint8_t(255)});
            else
                bytes.insert(bytes.end(), texel, texel + 4);
        }
    return bytes;
}

// The files of the game, by name within the data folder, in the order they are written.
using SampleGameFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

SerializedFileFixture SampleGameFixture()
{
    SerializedFileFixture fixture;
    fixture.engineVersion = GetEngineVersionText();
    return fixture;
}

template<class Class>
Class* MakeSampleGameObject(std::vector<Object*>& made)
{
    auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    made.push_back(object);
    return object;
}


Texture2D* MakeSampleGameTexture(const SampleGameTexture& entry, std::vector<Object*>& made, std::string& error);

// The sprite atlas resource's objects in their order: the page, the atlas, then its sprites. Empty,
// with `error` set, when the page could not be made.
std::vector<Object*> MakeSampleGameSpriteAtlas(const std::string& name, std::vector<Object*>& made, std::string& error)
{
    Texture2D* page = MakeSampleGameTexture(SampleGameTexture{"AtlasPage", 32, 0}, made, error);
    if (page == nullptr)
        return {};
    auto* atlas = MakeSampleGameObject<SpriteAtlas>(made);
    atlas->Reset();
    atlas->SetName(name.c_str());
    atlas->SetTag(core::string("checks"));
    std::vector<Object*> objects = {page, atlas};
    const char* const names[] = {"Leaf", "Stone"};
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* sprite = MakeSampleGameObject<Sprite>(made);
        sprite->Reset();
        sprite->SetName(names[i]);
        const float x = 16.0f * float(i);
        sprite->Initialize(*page, Rectf(x, 0.0f, 16.0f, 16.0f), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
        SpriteRenderDataKey key;
        key.first.data[0] = 0x5A17u;
        key.second = i + 1;
        sprite->SetRenderDataKey(key);
        SpriteAtlasData placement;
        placement.texture = page->GetInstanceID();
        placement.textureRect = Rectf(x, 16.0f, 16.0f, 16.0f);
        placement.atlasRectOffset = Vector2f(-1.0f, -1.0f);
        placement.uvTransform = Vector4f(100.0f, x + 8.0f, 100.0f, 24.0f);
        placement.downscaleMultiplier = 1.0f;
        placement.settingsRaw = 0x03;  // packed, rectangle packing, no rotation
        atlas->AddRenderData(key, placement);
        atlas->AddPackedSprite(sprite->GetInstanceID(), core::string(names[i]));
        objects.push_back(sprite);
    }
    return objects;
}

// The late-bound sprite resource's objects in their order: the sprite's own texture, the sprite,
// the atlas's page, then the atlas. Empty, with `error` set, when a texture could not be made.
std::vector<Object*> MakeSampleGameLateBoundSprite(const std::string& name, std::vector<Object*>& made, std::string& error)
{
    Texture2D* own = MakeSampleGameTexture(SampleGameTexture{"LateSpriteTexture", 16, 0, kSampleGameLateSpriteColor}, made, error);
    Texture2D* page = own != nullptr ? MakeSampleGameTexture(SampleGameTexture{"LateAtlasPage", 32, 0, kSampleGameLateAtlasColor}, made, error)
                                     : nullptr;
    if (page == nullptr)
        return {};
    const core::string tag("late");
    auto* sprite = MakeSampleGameObject<Sprite>(made);
    sprite->Reset();
    sprite->SetName(name.c_str());
    sprite->Initialize(*own, Rectf(0.0f, 0.0f, 16.0f, 16.0f), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
    SpriteRenderDataKey key;
    key.first.data[0] = 0x1A7Eu;
    key.second = 1;
    sprite->SetRenderDataKey(key);
    dynamic_array<core::string> tags;
    tags.push_back(tag);
    sprite->SetAtlasTags(tags);

    auto* atlas = MakeSampleGameObject<SpriteAtlas>(made);
    atlas->Reset();
    atlas->SetName((name + " atlas").c_str());
    atlas->SetTag(tag);
    SpriteAtlasData placement;
    placement.texture = page->GetInstanceID();
    placement.textureRect = Rectf(0.0f, 16.0f, 16.0f, 16.0f);
    placement.atlasRectOffset = Vector2f(-1.0f, -1.0f);
    placement.uvTransform = Vector4f(100.0f, 8.0f, 100.0f, 24.0f);
    placement.downscaleMultiplier = 1.0f;
    placement.settingsRaw = 0x03;  // packed, rectangle packing, no rotation
    atlas->AddRenderData(key, placement);
    return {own, sprite, page, atlas};
}

// Stands for the custom render texture resource's shader, stored in the same file, while its
// material is written.
constexpr int32_t kSampleGameCRTShaderStandIn = 0x3d000005;

// The custom render texture resource's objects in their order: the material, then the texture;
// the shader at `pathID` goes into the fixture itself. Empty, with `error` set, when the shader
// could not be encoded.
std::vector<Object*> MakeSampleGameCustomRenderTexture(const std::string& name, SerializedFileFixture& fixture, int64_t pathID,
    std::vector<Object*>& made, std::string& error)
{
    if (!AddCRTCounterFixtureShader(fixture, error, pathID))
        return {};
    fixture.MapReference(kSampleGameCRTShaderStandIn, 0, pathID);
    auto* material = MakeSampleGameObject<Material>(made);
    material->SetName((name + " material").c_str());
    material->SetShaderID(kSampleGameCRTShaderStandIn);
    auto* texture = MakeSampleGameObject<CustomRenderTexture>(made);
    texture->SetName(name.c_str());
    RenderTextureDescriptor desc;
    desc.width = 16;
    desc.height = 16;
    desc.colorFormat = kRTFormatColor8888;
    desc.depthFormat = kDepthFormatNone;
    texture->SetRenderTextureDesc(desc);
    // Each update reads the texture texel for texel: a quality level forcing anisotropic filtering
    // must not widen that read (lavapipe's anisotropic sampling blends neighbours even at one
    // texel a pixel).
    texture->SetAnisoLevel(0);
    texture->SetMaterial(material->GetInstanceID());
    texture->SetInitializationColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    texture->SetInitializationMode(0);
    texture->SetUpdateMode(2);
    texture->SetDoubleBuffered(true);
    CustomRenderTextureUpdateZoneRecord zone;
    zone.center[0] = 0.25f;
    zone.size[0] = 0.5f;
    texture->SetUpdateZones(&zone, 1);
    return {material, texture};
}

// Stands for the particle material resource's shader, stored in the same file, while the material
// is written.
constexpr int32_t kSampleGameParticleShaderStandIn = 0x3d000008;

// The particle material resource: its shader at `pathID` goes into the fixture itself, the
// material is answered. Empty, with `error` set, when the shader could not be encoded.
std::vector<Object*> MakeSampleGameParticleMaterial(const std::string& name, SerializedFileFixture& fixture, int64_t pathID,
    std::vector<Object*>& made, std::string& error)
{
    if (!AddParticleUnlitFixtureShader(fixture, pathID, error))
        return {};
    fixture.MapReference(kSampleGameParticleShaderStandIn, 0, pathID);
    auto* material = MakeSampleGameObject<Material>(made);
    material->SetName(name.c_str());
    material->SetShaderID(kSampleGameParticleShaderStandIn);
    return {material};
}

// The resource assets follow the global managers in their file, from this path ID on.
constexpr int64_t kSampleGameFirstResourcePathID = 100;

// The objects of the resources, with their path IDs in the managers' file, each entered into the
// index under its path (a prefab by its GameObject, its Transform written after it). A resource
// that cannot be made fails the whole list with `error` set: a game missing it would fail later
// with nothing to say why.
bool MakeSampleGameResources(const SampleGameOptions& options, ResourceManager& index, SerializedFileFixture& fixture,
    std::vector<Object*>& made, std::vector<std::pair<Object*, int64_t>>& objects, std::string& error)
{
    int64_t pathID = kSampleGameFirstResourcePathID;
    // A resource of several objects stores them at consecutive path IDs.
    const auto storeInOrder = [&](const std::vector<Object*>& list) {
        for (Object* object : list)
        {
            fixture.MapReference(object->GetInstanceID(), 0, pathID);
            objects.emplace_back(object, pathID++);
        }
    };
    std::vector<SampleGameOptions::Resource> resources = options.resources;
    // The particle script level's systems draw with the material its probe loads.
    if (options.withParticles && options.withScripts)
    {
        SampleGameOptions::Resource particleMaterial;
        particleMaterial.path = kSampleGameParticleMaterialPath;
        particleMaterial.particleMaterial = true;
        resources.push_back(particleMaterial);
    }
    for (const SampleGameOptions::Resource& resource : resources)
    {
        Object* entry = nullptr;
        if (resource.computeShader)
        {
            auto* shader = MakeSampleGameObject<ComputeShader>(made);
            FillComputeFixtureShader(*shader);
            fixture.MapReference(shader->GetInstanceID(), 0, pathID);
            objects.emplace_back(shader, pathID);
            entry = shader;
            pathID += 1;
        }
        else if (resource.lightProbeCount > 0)
        {
            auto* probes = MakeSampleGameObject<LightProbes>(made);
            probes->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            std::vector<Vector3f> positions;
            for (int32_t i = 0; i < resource.lightProbeCount; ++i)
                positions.emplace_back(float(i), 0.0f, 0.0f);
            probes->SetProbeData(positions.data(), resource.lightProbeCount, nullptr, 0, nullptr, 0);
            const std::vector<SphericalHarmonicsL2> coefficients(size_t(resource.lightProbeCount), SphericalHarmonicsL2{});
            probes->SetBakedProbes(coefficients.data(), resource.lightProbeCount);
            fixture.MapReference(probes->GetInstanceID(), 0, pathID);
            objects.emplace_back(probes, pathID);
            entry = probes;
            pathID += 1;
        }
        else if (resource.lightProbeCube)
        {
            auto* probes = MakeSampleGameObject<LightProbes>(made);
            probes->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            LightProbeTestGrid cube = MakeLightProbeTestFiveCellCube(2.0f);
            for (size_t i = 0; i < cube.positions.size(); ++i)
            {
                const Vector3f& p = cube.positions[i];
                cube.coefficients[i].m_Coefficients[0] = p.x + 2.0f * p.y + 3.0f * p.z + 1.0f;
            }
            // A cube whose cells were refused is left out of the index, so loading it finds nothing.
            if (!LoadLightProbeTestGrid(*probes, cube))
                continue;
            fixture.MapReference(probes->GetInstanceID(), 0, pathID);
            objects.emplace_back(probes, pathID);
            entry = probes;
            pathID += 1;
        }
        else if (resource.spriteAtlas)
        {
            const std::vector<Object*> atlasObjects =
                MakeSampleGameSpriteAtlas(resource.path.substr(resource.path.rfind('/') + 1), made, error);
            if (atlasObjects.empty())
                return false;
            storeInOrder(atlasObjects);
            entry = atlasObjects[1];
        }
        else if (resource.makeObjects)
        {
            const std::vector<Object*> madeObjects = resource.makeObjects(resource.path.substr(resource.path.rfind('/') + 1), made);
            if (madeObjects.empty())
            {
                error = "the resource " + resource.path + " made no objects";
                return false;
            }
            storeInOrder(madeObjects);
            entry = madeObjects[resource.makeObjectsEntry < madeObjects.size() ? resource.makeObjectsEntry : 0];
        }
        else if (resource.lateBoundSprite)
        {
            const std::vector<Object*> lateObjects =
                MakeSampleGameLateBoundSprite(resource.path.substr(resource.path.rfind('/') + 1), made, error);
            if (lateObjects.empty())
                return false;
            storeInOrder(lateObjects);
            ObjectReference atlasReference;
            atlasReference.m_InstanceID = lateObjects[3]->GetInstanceID();
            ResourceManagerTestAccess::Container(index).emplace(core::string((resource.path + "atlas").c_str()), atlasReference);
            entry = lateObjects[1];
        }
        else if (resource.particleMaterial)
        {
            const std::vector<Object*> materialObjects =
                MakeSampleGameParticleMaterial(resource.path.substr(resource.path.rfind('/') + 1), fixture, pathID, made, error);
            if (materialObjects.empty())
                return false;
            pathID += 1;
            storeInOrder(materialObjects);
            entry = materialObjects.back();
        }
        else if (resource.customRenderTexture)
        {
            const std::vector<Object*> crtObjects =
                MakeSampleGameCustomRenderTexture(resource.path.substr(resource.path.rfind('/') + 1), fixture, pathID, made, error);
            if (crtObjects.empty())
                return false;
            pathID += 1;
            storeInOrder(crtObjects);
            entry = crtObjects.back();
        }
        else if (resource.renderTextureSize > 0)
        {
            auto* texture = MakeSampleGameObject<RenderTexture>(made);
            texture->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            RenderTextureDescriptor desc;
            desc.width = resource.renderTextureSize;
            desc.height = resource.renderTextureSize;
            desc.colorFormat = kRTFormatColor8888;
            desc.depthFormat = kDepthFormat24;
            texture->SetRenderTextureDesc(desc);
            fixture.MapReference(texture->GetInstanceID(), 0, pathID);
            objects.emplace_back(texture, pathID);
            entry = texture;
            pathID += 1;
        }
        else if (resource.legacyParticles)
        {
            auto* gameObject = MakeSampleGameObject<GameObject>(made);
            auto* transform = MakeSampleGameObject<Transform>(made);
            gameObject->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            transform->Reset();
            gameObject->AppendComponent(*transform);
            BuildTransformHierarchy(*transform);
            auto* emitter = MakeSampleGameObject<EllipsoidParticleEmitter>(made);
            gameObject->AppendComponentWithoutAttach(*emitter);
            emitter->SetEmit(false);
            auto* animator = MakeSampleGameObject<ParticleAnimator>(made);
            gameObject->AppendComponentWithoutAttach(*animator);
            auto* renderer = MakeSampleGameObject<ParticleRenderer>(made);
            gameObject->AppendComponentWithoutAttach(*renderer);
            renderer->Reset();
            auto* collider = MakeSampleGameObject<WorldParticleCollider>(made);
            gameObject->AppendComponentWithoutAttach(*collider);
            collider->Reset();
            collider->SetBounceFactor(resource.legacyParticleBounce);
            collider->SetCollisionEnergyLoss(resource.legacyParticleEnergyLoss);
            collider->SetSendCollisionMessage(true);
            // Stored active, as a prefab asset is, so that its copies come up active; only the
            // flag, since the writer's objects never join a running world.
            gameObject->SetActiveFlagRecursively(true);
            storeInOrder({gameObject, transform, emitter, animator, renderer, collider});
            entry = gameObject;
        }
        else if (resource.prefab)
        {
            auto* gameObject = MakeSampleGameObject<GameObject>(made);
            auto* transform = MakeSampleGameObject<Transform>(made);
            gameObject->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            transform->Reset();
            gameObject->AppendComponent(*transform);
            BuildTransformHierarchy(*transform);
            fixture.MapReference(gameObject->GetInstanceID(), 0, pathID);
            fixture.MapReference(transform->GetInstanceID(), 0, pathID + 1);
            objects.emplace_back(gameObject, pathID);
            objects.emplace_back(transform, pathID + 1);
            entry = gameObject;
            pathID += 2;
        }
        else
        {
            auto* text = MakeSampleGameObject<TextAsset>(made);
            text->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            text->SetScript(core::string(resource.text.c_str(), resource.text.size()));
            fixture.MapReference(text->GetInstanceID(), 0, pathID);
            objects.emplace_back(text, pathID);
            entry = text;
            pathID += 1;
        }
        ObjectReference reference;
        reference.m_InstanceID = entry->GetInstanceID();
        ResourceManagerTestAccess::Container(index).emplace(core::string(resource.path.c_str()), reference);
    }
    return true;
}

// Stands for the built-in depth-normals shader while the graphics settings naming it are written.
constexpr int32_t kSampleGameDepthNormalsShaderStandIn = 0x3d000002;
// Stands for the built-in screen-space shadow collector, which the graphics settings name too.
constexpr int32_t kSampleGameScreenSpaceShadowsShaderStandIn = 0x3d000004;
// Stand for the shaders the shader name registry lists while it is written: the drawn scene's
// shader, then the built-in ones in their order; the lit shader.
constexpr int32_t kSampleGameRegistryShaderStandIn = 0x3d000100;
constexpr int32_t kSampleGameRegistryLitShaderStandIn = 0x3d0000ff;
// The terrain level's shaders in the registry, in the order of kSampleGameTerrainShaderPathIDs.
constexpr int32_t kSampleGameRegistryTerrainShaderStandIn = 0x3d000200;

// Empty with `error` set when the managers could not be written.
std::vector<uint8_t> WriteSampleGameManagers(const SampleGameOptions& options, std::string& error)
{
    // The depth-normals pass draws with the built-in shader, referred to inside the resources file
    // every player ships, as a game's settings do.
    const int64_t depthNormalsShader = BuiltinTableLocalIdentifier(kBuiltinDepthNormalsShaderName, error);
    if (depthNormalsShader == 0)
        return {};

    std::vector<Object*> made;
    auto* player = MakeSampleGameObject<PlayerSettings>(made);
    player->Reset();
    player->m_CompanyName = options.companyName.c_str();
    player->m_ProductName = options.productName.c_str();
    // A windowed 640 x 480 start with no resolution dialog and, unless asked for, no splash screen,
    // so that a batch run's window choice and first scene need nothing but the defaults.
    player->m_DefaultScreenWidth = 640;
    player->m_DefaultScreenHeight = 480;
    player->m_DefaultIsFullScreen = false;
    player->m_ResizableWindow = options.resizableWindow;
    player->m_RunInBackground = options.runInBackground;
    player->m_DefaultIsNativeResolution = false;
    player->m_DisplayResolutionDialog = 0;
    SplashScreenSettings& splash = player->GetSplashScreenSettings();
    splash.m_ShowQueltSplashScreen = options.splashScreen;
    splash.m_ShowQueltSplashLogo = options.splashScreen;
    if (options.splashScreen)
    {
        splash.m_SplashScreenBackgroundColor = ColorRGBAf(float((options.splashBackground >> 16) & 0xFF) / 255.0f,
            float((options.splashBackground >> 8) & 0xFF) / 255.0f, float(options.splashBackground & 0xFF) / 255.0f, 1.0f);
        splash.m_SplashScreenOverlayOpacity = 0.0f;
        for (int logo = 0; logo < 2; ++logo)
            splash.m_SplashScreenLogos.push_back(SplashScreenLogo {SpriteReference {0}, 2.0f});
    }

    auto* input = MakeSampleGameObject<InputManager>(made);
    input->Reset();
    auto* tags = MakeSampleGameObject<TagManager>(made);
    auto* time = MakeSampleGameObject<TimeManager>(made);
    time->Reset();
    auto* delayedCalls = MakeSampleGameObject<DelayedCallManager>(made);

    auto* build = MakeSampleGameObject<BuildSettings>(made);
    BuildSettings::Contents contents;
    for (const SampleGameScene& scene : kSampleGameScenes)
        contents.scenes.push_back(core::string(scene.path));
    // An old build keeps every byte after its version, as old data does: the reader stops there.
    contents.version = options.incompatibleBuild ? kSampleGameIncompatibleVersion : GetEngineVersionText();
    for (const std::string& plugin : options.preloadedPlugins)
        contents.preloadedPlugins.push_back(core::string(plugin.c_str()));
    for (const int32_t api : options.graphicsAPIs)
        contents.graphicsAPIs.push_back(api);
    for (const std::string& device : options.enabledVRDevices)
        contents.enabledVRDevices.push_back(core::string(device.c_str()));
    contents.isDebugBuild = false;
    contents.usesOnMouseEvents = false;
    build->SetContents(contents);

    auto* quality = MakeSampleGameObject<QualitySettings>(made);
    quality->Reset();
    if (options.qualityAntiAliasing >= 0)
        quality->SetAntiAliasing(options.qualityAntiAliasing);
    else if (options.withTerrain)
        quality->SetAntiAliasing(0);
    quality->SetShadows(kSampleGameQualityShadows);
    quality->SetShadowDistance(kSampleGameShadowDistance);
    quality->SetShadowCascades(kSampleGameShadowCascades);
    quality->SetShadowCascade2Split(kSampleGameShadowCascade2Split);
    auto* graphics = MakeSampleGameObject<GraphicsSettings>(made);
    graphics->PostReset();
    graphics->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).shader.m_InstanceID =
        kSampleGameDepthNormalsShaderStandIn;
    // The Sun's cascades are collected into the screen-space shadow its receivers read, which
    // every tier must allow: a tier without cascaded shadow maps collects none, and "Sample/Lit"
    // reads a directional light's shadow from that collection only.
    graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).shader.m_InstanceID =
        kSampleGameScreenSpaceShadowsShaderStandIn;
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    // The shader name registry: every shader of the game's scenes and every built-in shader, so
    // that a lookup by name finds each.
    std::vector<BuiltinShaderNameEntry> builtinShaders;
    if (!ListBuiltinShaderNames(builtinShaders, error))
    {
        DestroyObjectsTogether(made);
        return {};
    }
    auto* shaderNames = MakeSampleGameObject<ScriptMapper>(made);
    shaderNames->GetShaders().Add(kSampleGameRegistryShaderStandIn, core::string(kSampleGameShaderName));
    shaderNames->GetShaders().Add(kSampleGameRegistryLitShaderStandIn, core::string(kSampleGameLitShaderName));
    for (size_t i = 0; i < builtinShaders.size(); ++i)
        shaderNames->GetShaders().Add(kSampleGameRegistryShaderStandIn + 1 + int32_t(i), core::string(builtinShaders[i].shaderName.c_str()));
    if (options.withTerrain)
        for (size_t i = 0; i < std::size(kSampleGameTerrainShaderNames); ++i)
            shaderNames->GetShaders().Add(kSampleGameRegistryTerrainShaderStandIn + int32_t(i), core::string(kSampleGameTerrainShaderNames[i]));
    auto* resources = MakeSampleGameObject<ResourceManager>(made);
    auto* methods = MakeSampleGameObject<RuntimeInitializeOnLoadManager>(made);
    MonoManager* scripts = nullptr;
    if (options.withScripts)
    {
        scripts = MakeSampleGameObject<MonoManager>(made);
        dynamic_array<core::string> names;
        dynamic_array<int32_t> types;
        names.resize_initialized(MonoManager::kFirstGameAssemblyIndex + (SampleGameHasPipeline(options) ? 2 : 1));
        types.resize_initialized(names.size(), 2);
        for (size_t i = 0; i < std::size(kSampleGameEngineAssemblies); ++i)
            names[i] = kSampleGameEngineAssemblies[i];
        if (options.withTerrain)
            names[std::size(kSampleGameEngineAssemblies)] = kSampleGameTerrainModuleAssembly;
        names[MonoManager::kFirstGameAssemblyIndex] = kSampleGameScriptAssembly;
        types[MonoManager::kFirstGameAssemblyIndex] = MonoManager::kUserAssemblyType;
        if (SampleGameHasPipeline(options))
        {
            names[MonoManager::kFirstGameAssemblyIndex + 1] = SampleGamePipelineAssemblyName(options).c_str();
            types[MonoManager::kFirstGameAssemblyIndex + 1] = MonoManager::kUserAssemblyType;
        }
        scripts->SetAssemblyNames(names, types);
        for (size_t i = 0; i < SampleGameScriptClasses(options).size(); ++i)
            scripts->AddScript(SampleGameScriptWriteID(i));
        if (options.withPlayables)
            scripts->AddScript(SampleGameScriptWriteID(kSampleGameDirectorAssetScript));
        if (SampleGameHasPipeline(options))
        {
            scripts->AddScript(SampleGameScriptWriteID(kSampleGamePipelineScript));
            graphics->SetRenderPipelineAsset(kSampleGamePipelineAssetStandIn);
        }
    }

    SerializedFileFixture fixture = SampleGameFixture();
    std::vector<std::pair<Object*, int64_t>> resourceObjects;
    if (!MakeSampleGameResources(options, *resources, fixture, made, resourceObjects, error))
    {
        DestroyObjectsTogether(made);
        return {};
    }
    AddGlobalManagerToFile(fixture, *player, kGlobalManagerPlayerSettings);
    AddGlobalManagerToFile(fixture, *input, kGlobalManagerInputManager);
    AddGlobalManagerToFile(fixture, *tags, kGlobalManagerTagManager);
    if (scripts != nullptr)
    {
        fixture.externals.push_back(FixtureExternal{kSampleGameScriptsFile, GUID(), 0});
        MapSampleGameScripts(fixture, 1, SampleGameScriptClasses(options));
        if (options.withPlayables)
            fixture.MapReference(SampleGameScriptWriteID(kSampleGameDirectorAssetScript), 1,
                SampleGameScriptPathID(kSampleGameDirectorAssetScript));
        if (SampleGameHasPipeline(options))
        {
            fixture.MapReference(SampleGameScriptWriteID(kSampleGamePipelineScript), 1, SampleGameScriptPathID(kSampleGamePipelineScript));
            fixture.MapReference(kSampleGamePipelineAssetStandIn, 1, kSampleGamePipelineAssetPathID);
        }
        AddGlobalManagerToFile(fixture, *scripts, kGlobalManagerMonoManager);
    }
    fixture.externals.push_back(FixtureExternal{kDefaultResourcesPath, GUID(), 0});
    fixture.MapReference(kSampleGameDepthNormalsShaderStandIn, int32_t(fixture.externals.size()), depthNormalsShader);
    fixture.MapReference(kSampleGameScreenSpaceShadowsShaderStandIn, int32_t(fixture.externals.size()),
        kBuiltinScreenSpaceShadowsLocalIdentifier);
    for (size_t i = 0; i < builtinShaders.size(); ++i)
        fixture.MapReference(kSampleGameRegistryShaderStandIn + 1 + int32_t(i), int32_t(fixture.externals.size()),
            builtinShaders[i].localIdentifier);
    fixture.externals.push_back(FixtureExternal{kSampleGameDrawnSharedAssets, GUID(), 0});
    fixture.MapReference(kSampleGameRegistryShaderStandIn, int32_t(fixture.externals.size()), kSampleGameShaderPathID);
    fixture.MapReference(kSampleGameRegistryLitShaderStandIn, int32_t(fixture.externals.size()), kSampleGameLitShaderPathID);
    if (options.withTerrain)
        for (size_t i = 0; i < std::size(kSampleGameTerrainShaderPathIDs); ++i)
            fixture.MapReference(kSampleGameRegistryTerrainShaderStandIn + int32_t(i), int32_t(fixture.externals.size()),
                kSampleGameTerrainShaderPathIDs[i]);
    AddGlobalManagerToFile(fixture, *shaderNames, kGlobalManagerScriptMapper);
    AddGlobalManagerToFile(fixture, *graphics, kGlobalManagerGraphicsSettings);
    AddGlobalManagerToFile(fixture, *time, kGlobalManagerTimeManager);
    AddGlobalManagerToFile(fixture, *delayedCalls, kGlobalManagerDelayedCallManager);
    AddGlobalManagerToFile(fixture, *build, kGlobalManagerBuildSettings);
    AddGlobalManagerToFile(fixture, *quality, kGlobalManagerQualitySettings);
    AddGlobalManagerToFile(fixture, *resources, kGlobalManagerResourceManager);
    AddGlobalManagerToFile(fixture, *methods, kGlobalManagerRuntimeInitializeOnLoadManager);
    if (options.addModuleManagers)
        options.addModuleManagers(fixture, made);
    for (const auto& [object, pathID] : resourceObjects)
        fixture.AddObject(*object, pathID);
    DestroyObjectsTogether(made);
    return WriteSerializedFile(fixture);
}

// A shared-assets file: its preload data at local ID 1, an empty list (its objects load when a
// scene refers to them), for the drawn scene the scene's two shaders and with the terrain level
// the terrain engine's and the trees'. Empty with `error` set when a program of a shader could not
// be encoded.
std::vector<uint8_t> WriteSampleGameAssets(bool withSceneShader, bool withTerrainShaders, std::string& error)
{
    SerializedFileFixture fixture = SampleGameFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    if (withSceneShader && !AddUnlitTexturedFixtureShader(fixture, error, kSampleGameShaderPathID, kSampleGameShaderName))
        return {};
    // The base map draws through the scene's unlit shader, kept beside them either way.
    if (withTerrainShaders &&
        (!AddTreeFixtureShaders(fixture, error) ||
            !AddTerrainEngineFixtureShaders(fixture, kSampleGameShaderName, kSampleGameShaderPathID, error)))
        return {};
    if (withSceneShader && !AddSampleLitFixtureShader(fixture, error, kSampleGameLitShaderPathID, kSampleGameLitShaderName))
        return {};
    return WriteSerializedFile(fixture);
}

// The scripts file with the script assets listed in its preload data; with a render pipeline,
// its asset class's script asset and the asset, a script object of no GameObject; with the
// playables level, the stored director's asset and its class's script asset the same way.
std::vector<uint8_t> WriteSampleGameScriptAssets(const std::vector<std::string>& scriptClasses, const SampleGameOptions& options)
{
    SerializedFileFixture fixture = SampleGameFixture();
    std::vector<Object*> made;
    std::vector<int64_t> listed;
    for (size_t i = 0; i < scriptClasses.size(); ++i)
        listed.push_back(SampleGameScriptPathID(i));
    if (SampleGameHasPipeline(options))
        listed.push_back(SampleGameScriptPathID(kSampleGamePipelineScript));
    if (options.withPlayables)
        listed.push_back(SampleGameScriptPathID(kSampleGameDirectorAssetScript));
    AddPreloadDataToFile(fixture, 1, "", listed);
    for (size_t i = 0; i < scriptClasses.size(); ++i)
    {
        auto* script = MakeSampleGameObject<MonoScript>(made);
        script->SetNames(scriptClasses[i].c_str(), "", kSampleGameScriptAssembly);
        fixture.AddObject(*script, SampleGameScriptPathID(i));
    }
    if (SampleGameHasPipeline(options))
    {
        auto* script = MakeSampleGameObject<MonoScript>(made);
        const std::string assembly = SampleGamePipelineAssemblyName(options);
        script->SetNames(options.renderPipelineAssetClass.c_str(), options.renderPipelineAssetNamespace.c_str(), assembly.c_str());
        fixture.AddObject(*script, SampleGameScriptPathID(kSampleGamePipelineScript));
        auto* asset = MakeSampleGameObject<MonoBehaviour>(made);
        asset->SetScriptInstanceIDUnchecked(SampleGameScriptWriteID(kSampleGamePipelineScript));
        asset->SetEnabled(true);
        fixture.MapReference(SampleGameScriptWriteID(kSampleGamePipelineScript), 0, SampleGameScriptPathID(kSampleGamePipelineScript));
        fixture.AddObject(*asset, kSampleGamePipelineAssetPathID);
    }
    if (options.withPlayables)
    {
        auto* script = MakeSampleGameObject<MonoScript>(made);
        script->SetNames(kSampleGameDirectorAssetClass, "", kSampleGameScriptAssembly);
        fixture.AddObject(*script, SampleGameScriptPathID(kSampleGameDirectorAssetScript));
        auto* asset = MakeSampleGameObject<MonoBehaviour>(made);
        asset->SetScriptInstanceIDUnchecked(SampleGameScriptWriteID(kSampleGameDirectorAssetScript));
        asset->SetName("Stored Probe Asset");
        asset->SetEnabled(true);
        fixture.MapReference(SampleGameScriptWriteID(kSampleGameDirectorAssetScript), 0,
            SampleGameScriptPathID(kSampleGameDirectorAssetScript));
        fixture.AddObject(*asset, kSampleGameDirectorAssetPathID);
    }
    DestroyObjectsTogether(made);
    return WriteSerializedFile(fixture);
}

// Path IDs of a node's GameObject and Transform.
int64_t SampleGameGameObjectPathID(size_t node)
{
    return static_cast<int64_t>(node) * 2 + 1;
}
int64_t SampleGameTransformPathID(size_t node)
{
    return static_cast<int64_t>(node) * 2 + 2;
}

// The GameObject of the scene that carries a script component: the one of its class's name, else
// the scripted one.
GameObject& SampleGameScriptNode(const SampleGameScene& scene, const std::string& scriptClass, const std::vector<GameObject*>& gameObjects)
{
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scriptClass == scene.nodes[i].name)
            return *gameObjects[i];
    }
    return *gameObjects[kSampleGameScriptedNode];
}

// Path IDs of the drawn scene's objects, after every GameObject, Transform and script component.
constexpr int64_t kSampleGameRenderSettingsPathID = 1000;
constexpr int64_t kSampleGameFirstDrawnPathID = 1002;

// Vertex channels of the drawn meshes: the position (0), the normal (1) and uv0 (3).
constexpr int32_t kSampleGameNormalChannel = 1;
constexpr int32_t kSampleGameTexCoord0Channel = 3;
constexpr uint32_t kSampleGameMeshChannels = (1u << 0) | (1u << kSampleGameNormalChannel) | (1u << kSampleGameTexCoord0Channel);
// Stands for the level's shader while the materials naming it are written.
// Stands for the terrain level's tree shader while the tree's material is written.
constexpr int32_t kSampleGameTreeShaderStandIn = 0x3d000003;
// Stands for the Wind Tree's shader (the tree imposter fixture, which needs no terrain's bend).
constexpr int32_t kSampleGameWindTreeShaderStandIn = 0x3d000006;
// Stands for the GI level's shader while the room's materials are written.
constexpr int32_t kSampleGameGIShaderStandIn = 0x3d000007;

void WriteSampleGameChannel(VertexData& data, int32_t channelIndex, const std::vector<float>& values, uint32_t components)
{
    const ChannelInfo& channel = data.GetChannel(channelIndex);
    const StreamInfo& stream = data.GetStream(channel.stream);
    const size_t count = values.size() / components;
    for (size_t v = 0; v < count; ++v)
        std::memcpy(data.GetDataPtr() + stream.offset + v * stream.stride + channel.offset, values.data() + v * components,
            components * sizeof(float));
}

Mesh* MakeSampleGameMesh(const SampleGameDrawnMesh& drawn, std::vector<Object*>& made)
{
    auto* mesh = MakeSampleGameObject<Mesh>(made);
    mesh->SetName(drawn.plane ? "Plane" : "Cube");
    FillSampleGameMesh(*mesh, SampleGameMesh(drawn), SampleGameMeshBounds(drawn));
    return mesh;
}

Texture2D* MakeSampleGameTexture(const SampleGameTexture& entry, std::vector<Object*>& made, std::string& error)
{
    auto* texture = MakeSampleGameObject<Texture2D>(made);
    texture->SetName(entry.name);
    if (!texture->CreatePixelStorage(entry.side, entry.side, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        error = std::string("the texture ") + entry.name + " has no storage";
        return nullptr;
    }
    const std::vector<uint8_t> bytes = SampleGameTextureBytes(entry);
    std::memcpy(texture->GetPixelData()->GetBytes(), bytes.data(), bytes.size());
    texture->SetFilterMode(kTexFilterBilinear);
    texture->SetWrapMode(kTexWrapRepeat);
    // Plain bilinear: aniso level 0 keeps anisotropic filtering off even where the quality level
    // forces it on, so the ground seen at a slant samples as the references do.
    texture->GetSettingsForWrite().m_Aniso = 0;
    return texture;
}

// The main scene's drawn part: its render settings, the camera, the shader, the textures, and for
// each drawn mesh its mesh, material, filter and renderer. The GameObjects are active already;
// the new components join them without attaching, as a writer only stores them.
bool AddSampleGameDrawnObjects(SerializedFileFixture& fixture, const std::vector<GameObject*>& gameObjects, bool litMaterials,
    bool withTint, std::vector<Object*>& made, std::string& error)
{
    auto* settings = MakeSampleGameObject<RenderSettings>(made);
    settings->Reset();
    // The ambient light is the sky colour in every direction, whatever skybox there may be.
    settings->SetAmbientMode(RenderSettings::kAmbientFlat);
    settings->SetAmbientSkyColor(ColorRGBAf(kSampleGameAmbient[0], kSampleGameAmbient[1], kSampleGameAmbient[2], 1.0f));
    fixture.AddObject(*settings, kSampleGameRenderSettingsPathID);
    fixture.externals.push_back(FixtureExternal{kSampleGameDrawnSharedAssets, GUID(), 0});
    fixture.MapReference(kSampleGameShaderStandIn, int32_t(fixture.externals.size()),
        litMaterials ? kSampleGameLitShaderPathID : kSampleGameShaderPathID);

    int64_t pathID = kSampleGameFirstDrawnPathID;
    std::vector<std::pair<Object*, int64_t>> objects;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };

    auto* camera = MakeSampleGameObject<Camera>(made);
    camera->Reset();
    camera->SetClearFlags(kSampleGameCameraClearFlags);
    camera->SetBackgroundColor(ColorRGBAf(kSampleGameCameraBackground[0], kSampleGameCameraBackground[1],
        kSampleGameCameraBackground[2], kSampleGameCameraBackground[3]));
    camera->SetFieldOfView(kSampleGameCameraFieldOfView);
    camera->SetNear(kSampleGameCameraNear);
    camera->SetFar(kSampleGameCameraFar);
    gameObjects[kSampleGameCameraNode]->AppendComponentWithoutAttach(*camera);
    // So that scripts find it as the main camera.
    gameObjects[kSampleGameCameraNode]->SetTag(kSampleGameMainCameraTag);
    add(*camera);

    std::vector<Texture2D*> textures;
    for (const SampleGameTexture& entry : kSampleGameTextures)
    {
        Texture2D* texture = MakeSampleGameTexture(entry, made, error);
        if (texture == nullptr)
            return false;
        textures.push_back(texture);
        add(*texture);
        if (std::strcmp(entry.name, "White") == 0)
            fixture.MapReference(kSampleGameWhiteTextureStandIn, 0, objects.back().second);
    }
    for (const SampleGameDrawnMesh& drawn : kSampleGameDrawnMeshes)
    {
        Mesh* mesh = MakeSampleGameMesh(drawn, made);
        add(*mesh);
        auto* material = MakeSampleGameObject<Material>(made);
        material->SetName(gameObjects[drawn.node]->GetName());
        material->SetShaderID(kSampleGameShaderStandIn);
        QueltTexEnv texture;
        texture.m_Texture = textures[drawn.texture]->GetInstanceID();
        material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = texture;
        material->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
            QueltSavedColor {drawn.color[0], drawn.color[1], drawn.color[2], drawn.color[3]};
        add(*material);

        auto* filter = MakeSampleGameObject<MeshFilter>(made);
        gameObjects[drawn.node]->AppendComponentWithoutAttach(*filter);
        filter->SetMesh(mesh);
        add(*filter);
        auto* renderer = MakeSampleGameObject<MeshRenderer>(made);
        gameObjects[drawn.node]->AppendComponentWithoutAttach(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        add(*renderer);
    }
    // The animation level's "Tint": a cube of its own on the white texture, straight in front of
    // the camera and turned as it is, so that the middle of the view shows its material's colour.
    if (withTint)
    {
        auto* tint = MakeSampleGameObject<GameObject>(made);
        tint->SetName("Tint");
        auto* transform = MakeSampleGameObject<Transform>(made);
        transform->Reset();
        tint->AppendComponent(*transform);
        BuildTransformHierarchy(*transform);
        transform->SetLocalPositionRotationScale(
            Vector3f(kSampleGameTintPosition[0], kSampleGameTintPosition[1], kSampleGameTintPosition[2]),
            kSampleGameMainScene[kSampleGameCameraNode].rotation, Vector3f(1, 1, 1));
        add(*tint);
        add(*transform);
        const size_t white = 1;
        const SampleGameDrawnMesh drawn{kSampleGameCameraNode, false, kSampleGameTintSide, white,
            {kSampleGameTintColor[0], kSampleGameTintColor[1], kSampleGameTintColor[2], kSampleGameTintColor[3]}};
        Mesh* mesh = MakeSampleGameMesh(drawn, made);
        add(*mesh);
        auto* material = MakeSampleGameObject<Material>(made);
        material->SetName("Tint");
        material->SetShaderID(kSampleGameShaderStandIn);
        QueltTexEnv texture;
        texture.m_Texture = textures[white]->GetInstanceID();
        material->GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = texture;
        material->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
            QueltSavedColor {drawn.color[0], drawn.color[1], drawn.color[2], drawn.color[3]};
        add(*material);
        auto* filter = MakeSampleGameObject<MeshFilter>(made);
        tint->AppendComponentWithoutAttach(*filter);
        filter->SetMesh(mesh);
        add(*filter);
        auto* renderer = MakeSampleGameObject<MeshRenderer>(made);
        tint->AppendComponentWithoutAttach(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        add(*renderer);
        tint->Activate();
    }
    for (const SampleGameLight& entry : kSampleGameLights)
    {
        auto* light = MakeSampleGameObject<Light>(made);
        light->Reset();
        light->SetType(entry.directional ? kLightDirectional : kLightPoint);
        light->SetColor(ColorRGBAf(entry.color[0], entry.color[1], entry.color[2], 1.0f));
        light->SetIntensity(entry.intensity);
        light->SetRange(entry.range);
        light->SetShadows(entry.shadows);
        gameObjects[entry.node]->AppendComponentWithoutAttach(*light);
        add(*light);
    }
    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
    return true;
}

} // namespace

void FillSampleGameMesh(Mesh& mesh, const SampleGameMeshData& data, const AABB& bounds)
{
    const uint32_t vertexCount = uint32_t(data.positions.size() / 3);
    mesh.ResizeVertices(vertexCount, kSampleGameMeshChannels);
    VertexData& vertices = mesh.GetGeometry().m_VertexData;
    WriteSampleGameChannel(vertices, 0, data.positions, 3);
    WriteSampleGameChannel(vertices, kSampleGameNormalChannel, data.normals, 3);
    WriteSampleGameChannel(vertices, kSampleGameTexCoord0Channel, data.uvs, 2);
    dynamic_array<uint8_t> indices(kMemVertexData);
    indices.resize_uninitialized(data.indices.size() * sizeof(uint16_t));
    std::memcpy(indices.data(), data.indices.data(), indices.size());
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(data.indices.size());
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh.SetIndexData(indices, subMeshes);
    mesh.GetGeometry().m_SubMeshes[0].localAABB = bounds;
    mesh.SetBounds(bounds);
}

double SampleGameTerrainSurface(double u, double v)
{
    return 0.45 + 0.3 * std::sin(u * 6.0) * std::cos(v * 4.0) + 0.1 * u * v;
}

double SampleGameTerrainHeight(int32_t x, int32_t z)
{
    return SampleGameTerrainSurface(double(x) / double(kSampleGameTerrainResolution - 1),
        double(z) / double(kSampleGameTerrainResolution - 1));
}

void SampleGameTerrainSplatWeights(int32_t x, int32_t y, float weights[kSampleGameTerrainLayers])
{
    // Five bands of the height, each a hat over its neighbours' centres, so neighbouring layers
    // blend across each band's edge.
    const double side = double(kSampleGameTerrainAlphamapResolution);
    const double height = SampleGameTerrainSurface((double(x) + 0.5) / side, (double(y) + 0.5) / side);
    constexpr double kLowest = 0.25, kSpacing = 0.12;
    double total = 0.0;
    double raw[kSampleGameTerrainLayers];
    for (size_t k = 0; k < kSampleGameTerrainLayers; ++k)
    {
        const double centre = kLowest + kSpacing * double(k);
        double w = std::max(0.0, 1.0 - std::abs(height - centre) / kSpacing);
        // Below the lowest band's centre and above the highest one's, that band alone.
        if ((k == 0 && height < centre) || (k + 1 == kSampleGameTerrainLayers && height > centre))
            w = 1.0;
        raw[k] = w;
        total += w;
    }
    for (size_t k = 0; k < kSampleGameTerrainLayers; ++k)
        weights[k] = float(raw[k] / total);
}

void SampleGameTerrainTreePlacement(int32_t tree, float position[3], float& widthScale, float& heightScale)
{
    position[0] = float((tree * 37) % 50) / 50.0f + 0.01f;
    position[1] = 0.0f;
    position[2] = float((tree * 11) % 50) / 50.0f + 0.01f;
    widthScale = 3.0f + 0.05f * float(tree % 7);
    heightScale = 3.0f + 0.1f * float(tree % 5);
}

namespace
{
// The terrain level's textures: five splat layers of one colour each, and the grass.
const SampleGameTexture kSampleGameTerrainTextures[] = {
    {"Meadow", 4, 0, kSampleGameTerrainLayerColors[0]},
    {"Sand", 4, 0, kSampleGameTerrainLayerColors[1]},
    {"Stones", 4, 0, kSampleGameTerrainLayerColors[2]},
    {"Moss", 4, 0, kSampleGameTerrainLayerColors[3]},
    {"Snow", 4, 0, kSampleGameTerrainLayerColors[4]},
    {"Grass", 4, 0, kTerrainFixtureGrassColor},
};
// The tree material's colour: the mesh trees draw it times their instance colour, billboards the
// instance colour alone (both shown in SampleGame.h).
constexpr float kSampleGameTerrainTreeMaterialColor[4] = {1.0f, 0.2f, 1.0f, 1.0f};
constexpr uint8_t kSampleGameTerrainTreeInstanceColor[4] = {230, 230, 40, 255};
// The grass: cells of the detail map, and its patches of cells.
constexpr int32_t kSampleGameTerrainDetailResolution = 64;
constexpr int32_t kSampleGameTerrainDetailPatchCells = 8;
// The terrain's heightmap error on screen, in pixels: small enough that the drawn surface lies
// within a pixel of the full-resolution one.
constexpr float kSampleGameTerrainPixelError = 1.0f;

// The terrain level's objects, kSampleGameTerrainPathID for the asset and the ones after it for
// everything else: the textures, the tree prefab (GameObject, Transform, mesh, material, filter
// and renderer; inactive), the alphamaps, the wind asset, the "Wind Tree" GameObject (Transform,
// material, filter, renderer and Tree) and the "Wind" GameObject with its Transform and zone. The prefab's material names the tree shader of the drawn scene's
// shared-assets file.
bool AddSampleGameTerrain(SerializedFileFixture& fixture, std::vector<Object*>& made, std::string& error)
{
    // External file indices count from 1; the drawn scene's part has listed the file already.
    const auto sharedAssets = std::find_if(fixture.externals.begin(), fixture.externals.end(),
        [](const FixtureExternal& external) { return external.path == kSampleGameDrawnSharedAssets; });
    const int32_t sharedAssetsFile = int32_t(sharedAssets - fixture.externals.begin()) + 1;
    if (sharedAssets == fixture.externals.end())
        fixture.externals.push_back(FixtureExternal{kSampleGameDrawnSharedAssets, GUID(), 0});
    fixture.MapReference(kSampleGameTreeShaderStandIn, sharedAssetsFile, kShaderFixtureTreeMesh);
    fixture.MapReference(kSampleGameWindTreeShaderStandIn, sharedAssetsFile, kShaderFixtureTreeMeshImposter);
    std::vector<std::pair<Object*, int64_t>> objects;
    int64_t pathID = kSampleGameTerrainPathID + 1;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };
    auto* terrain = MakeSampleGameObject<TerrainData>(made);
    terrain->SetName("Sample Terrain");
    fixture.MapReference(terrain->GetInstanceID(), 0, kSampleGameTerrainPathID);
    objects.emplace_back(terrain, kSampleGameTerrainPathID);

    std::vector<Texture2D*> textures;
    for (const SampleGameTexture& entry : kSampleGameTerrainTextures)
    {
        Texture2D* texture = MakeSampleGameTexture(entry, made, error);
        if (texture == nullptr)
            return false;
        textures.push_back(texture);
        add(*texture);
    }

    auto* prefab = MakeSampleGameObject<GameObject>(made);
    prefab->SetName("Tree");
    auto* prefabTransform = MakeSampleGameObject<Transform>(made);
    prefabTransform->Reset();
    prefab->AppendComponent(*prefabTransform);
    BuildTransformHierarchy(*prefabTransform);
    Mesh* treeMesh = MakeSampleGameMesh(SampleGameDrawnMesh{0, false, 1.0f, 0, {1.0f, 1.0f, 1.0f, 1.0f}}, made);
    auto* treeMaterial = MakeSampleGameObject<Material>(made);
    treeMaterial->SetName("Tree");
    treeMaterial->SetShaderID(kSampleGameTreeShaderStandIn);
    treeMaterial->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = QueltSavedColor {kSampleGameTerrainTreeMaterialColor[0],
        kSampleGameTerrainTreeMaterialColor[1], kSampleGameTerrainTreeMaterialColor[2], kSampleGameTerrainTreeMaterialColor[3]};
    auto* treeFilter = MakeSampleGameObject<MeshFilter>(made);
    prefab->AppendComponentWithoutAttach(*treeFilter);
    treeFilter->SetMesh(treeMesh);
    auto* treeRenderer = MakeSampleGameObject<MeshRenderer>(made);
    prefab->AppendComponentWithoutAttach(*treeRenderer);
    treeRenderer->SetMaterialCount(1);
    treeRenderer->SetMaterial(treeMaterial->GetInstanceID(), 0);
    for (Object* object : std::initializer_list<Object*>{prefab, prefabTransform, treeMesh, treeMaterial, treeFilter, treeRenderer})
        add(*object);

    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetResolution(kSampleGameTerrainResolution);
    heightmap.SetSize(Vector3f(kSampleGameTerrainSize[0], kSampleGameTerrainSize[1], kSampleGameTerrainSize[2]));
    const int32_t side = heightmap.GetWidth();
    std::vector<float> heights(size_t(side) * size_t(side));
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            heights[size_t(z) * size_t(side) + size_t(x)] = float(SampleGameTerrainHeight(x, z));
    heightmap.SetHeights(0, 0, side, side, heights.data(), false);

    SplatDatabase& splats = terrain->GetSplatDatabase();
    std::vector<SplatPrototype> layers(kSampleGameTerrainLayers);
    for (size_t k = 0; k < layers.size(); ++k)
    {
        layers[k].texture.m_InstanceID = textures[k]->GetInstanceID();
        layers[k].tileSize = Vector2f(10.0f + 5.0f * float(k), 10.0f + 5.0f * float(k));
    }
    splats.SetAlphamapResolution(kSampleGameTerrainAlphamapResolution);
    splats.SetBaseMapResolution(64);
    splats.SetSplatPrototypes(layers.data(), layers.size());
    for (const Texture2DReference& alphamap : splats.GetAlphaTextures())
    {
        Object* object = FindRegisteredObject(alphamap.m_InstanceID);
        if (object == nullptr)
        {
            error = "the terrain's alphamaps were not made";
            return false;
        }
        made.push_back(object);
        add(*object);
    }
    const int32_t texels = kSampleGameTerrainAlphamapResolution;
    std::vector<float> weights(size_t(texels) * size_t(texels) * kSampleGameTerrainLayers);
    for (int32_t y = 0; y < texels; ++y)
        for (int32_t x = 0; x < texels; ++x)
            SampleGameTerrainSplatWeights(x, y, &weights[(size_t(y) * size_t(texels) + size_t(x)) * kSampleGameTerrainLayers]);
    splats.SetAlphamaps(0, 0, texels, texels, weights.data(), weights.size());

    DetailDatabase& details = terrain->GetDetailDatabase();
    DetailPrototype grass;
    grass.prototypeTexture.m_InstanceID = textures.back()->GetInstanceID();
    // Low tufts: the trees stand out of them.
    grass.minWidth = 0.4f;
    grass.maxWidth = 0.8f;
    grass.minHeight = 0.2f;
    grass.maxHeight = 0.4f;
    details.SetDetailPrototypes(&grass, 1);
    details.SetDetailResolution(kSampleGameTerrainDetailResolution, kSampleGameTerrainDetailPatchCells);
    const int32_t cells = details.GetDetailResolution();
    std::vector<int32_t> counts(size_t(cells) * size_t(cells));
    for (int32_t y = 0; y < cells; ++y)
        for (int32_t x = 0; x < cells; ++x)
            counts[size_t(y) * size_t(cells) + size_t(x)] = (x + 2 * y) % 5 == 0 ? 1 : 0;
    details.SetLayers(0, 0, cells, cells, 0, counts.data());

    // The arrays are filled as a whole: a refresh here would look for the shader the stand-in
    // names, which only the player loads.
    TreeDatabase& trees = terrain->GetTreeDatabase();
    TreePrototype tree;
    tree.prefab.m_InstanceID = prefab->GetInstanceID();
    trees.GetTreePrototypes().push_back(tree);
    for (int32_t i = 0; i < kSampleGameTerrainTrees; ++i)
    {
        TreeInstance instance;
        float position[3];
        SampleGameTerrainTreePlacement(i, position, instance.widthScale, instance.heightScale);
        instance.position = Vector3f(position[0], position[1], position[2]);
        instance.rotation = 0.1f * float(i);
        instance.color = ColorRGBA32(kSampleGameTerrainTreeInstanceColor[0], kSampleGameTerrainTreeInstanceColor[1],
            kSampleGameTerrainTreeInstanceColor[2], kSampleGameTerrainTreeInstanceColor[3]);
        instance.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        trees.GetInstances().push_back(instance);
    }
    trees.SetTreeInstances();
    trees.RecalculateTreePositions();

    auto* wind = MakeSampleGameObject<SpeedTreeWindAsset>(made);
    wind->SetName("Sample Wind");
    // A species that moves: every oscillation curve, the global bend and both branch levels'
    // adherence non-zero, so the clocks run and the sheet's tables carry more than zeros.
    SpeedTreeWind::SParams& windParams = wind->GetWind().m_sParams;
    for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
    {
        for (int r = 0; r < SpeedTreeWind::kOscillationCurves; ++r)
            windParams.m_afOscillation[r][k] = float(r + 1);
        windParams.m_afGlobalDistance[k] = 0.25f;
        windParams.m_afGlobalDirectionAdherence[k] = 0.5f;
        windParams.m_sBranches[0].m_afDirectionAdherence[k] = 0.75f;
        windParams.m_sBranches[1].m_afDirectionAdherence[k] = 1.25f;
    }
    add(*wind);

    // A tree of its own outside the terrain, swaying with the wind asset's wind.
    auto* windTree = MakeSampleGameObject<GameObject>(made);
    windTree->SetName("Wind Tree");
    auto* windTreeTransform = MakeSampleGameObject<Transform>(made);
    windTreeTransform->Reset();
    const double windTreeGround = kSampleGameTerrainSize[1] *
        SampleGameTerrainSurface((kSampleGameWindTreePosition[0] - kSampleGameTerrainPosition[0]) / kSampleGameTerrainSize[0],
            (kSampleGameWindTreePosition[1] - kSampleGameTerrainPosition[2]) / kSampleGameTerrainSize[2]);
    windTreeTransform->SetLocalCopies(
        Vector3f(kSampleGameWindTreePosition[0], float(windTreeGround) + kSampleGameTerrainPosition[1] + 0.5f, kSampleGameWindTreePosition[1]),
        AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kSampleGameWindTreeYawDegrees * 0.017453292f), Vector3f(1, 1, 1));
    windTree->AppendComponent(*windTreeTransform);
    BuildTransformHierarchy(*windTreeTransform);
    auto* windTreeMaterial = MakeSampleGameObject<Material>(made);
    windTreeMaterial->SetName("Wind Tree");
    windTreeMaterial->SetShaderID(kSampleGameWindTreeShaderStandIn);
    windTreeMaterial->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = QueltSavedColor {
        kSampleGameWindTreeColor[0], kSampleGameWindTreeColor[1], kSampleGameWindTreeColor[2], kSampleGameWindTreeColor[3]};
    windTreeMaterial->GetSavedProperties().m_Floats[PropertyNameToId("_WindQuality")] = 1.0f;
    auto* windTreeFilter = MakeSampleGameObject<MeshFilter>(made);
    windTree->AppendComponentWithoutAttach(*windTreeFilter);
    windTreeFilter->SetMesh(treeMesh);
    auto* windTreeRenderer = MakeSampleGameObject<MeshRenderer>(made);
    windTree->AppendComponentWithoutAttach(*windTreeRenderer);
    windTreeRenderer->SetMaterialCount(1);
    windTreeRenderer->SetMaterial(windTreeMaterial->GetInstanceID(), 0);
    auto* windTreeComponent = MakeSampleGameObject<Tree>(made);
    windTreeComponent->SetSpeedTreeWindAsset(wind->GetInstanceID());
    windTree->AppendComponentWithoutAttach(*windTreeComponent);
    windTree->Activate();
    for (Object* object : std::initializer_list<Object*>{
             windTree, windTreeTransform, windTreeMaterial, windTreeFilter, windTreeRenderer, windTreeComponent})
        add(*object);

    auto* windObject = MakeSampleGameObject<GameObject>(made);
    windObject->SetName("Wind");
    auto* windTransform = MakeSampleGameObject<Transform>(made);
    windTransform->Reset();
    windObject->AppendComponent(*windTransform);
    BuildTransformHierarchy(*windTransform);
    windObject->Activate();
    auto* zone = MakeSampleGameObject<WindZone>(made);
    zone->SetMode(0);
    zone->SetWindMain(0.75f);
    zone->SetWindTurbulence(kSampleGameTerrainWindTurbulence);
    // Enabled, as a scene's zone is: only an enabled zone blows.
    zone->SetEnabled(true);
    windObject->AppendComponentWithoutAttach(*zone);
    for (Object* object : std::initializer_list<Object*>{windObject, windTransform, zone})
        add(*object);

    auto* terrainObject = MakeSampleGameObject<GameObject>(made);
    terrainObject->SetName("Terrain");
    auto* terrainTransform = MakeSampleGameObject<Transform>(made);
    terrainTransform->Reset();
    terrainTransform->SetLocalCopies(Vector3f(kSampleGameTerrainPosition[0], kSampleGameTerrainPosition[1], kSampleGameTerrainPosition[2]),
        Quaternionf::kIdentity, Vector3f(1, 1, 1));
    terrainObject->AppendComponent(*terrainTransform);
    BuildTransformHierarchy(*terrainTransform);
    terrainObject->Activate();
    auto* terrainComponent = MakeSampleGameObject<Terrain>(made);
    terrainComponent->Reset();
    terrainComponent->SetTerrainData(terrain->GetInstanceID());
    terrainComponent->SetHeightmapPixelError(kSampleGameTerrainPixelError);
    terrainComponent->SetTreeDistance(kSampleGameTerrainTreeDistance);
    terrainComponent->SetTreeBillboardDistance(kSampleGameTerrainBillboardDistance);
    terrainComponent->SetTreeCrossFadeLength(0.0f);
    terrainComponent->SetDetailObjectDistance(kSampleGameTerrainDetailDistance);
    // Without shadow caster passes in the level's shaders there is nothing to cast.
    terrainComponent->SetCastShadows(false);
    // Enabled before it joins its GameObject: the writer only stores it, the player's load draws it.
    terrainComponent->SetEnabled(true);
    terrainObject->AppendComponentWithoutAttach(*terrainComponent);
    for (Object* object : std::initializer_list<Object*>{terrainObject, terrainTransform, terrainComponent})
        add(*object);

    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
    return true;
}

// The tilemap level's objects from kSampleGameTilemapPathID: the "Grid" GameObject, its Transform
// and Grid, then the "Tilemap" GameObject under it with its Transform and an empty Tilemap.
void AddSampleGameTilemap(SerializedFileFixture& fixture, std::vector<Object*>& made)
{
    int64_t pathID = kSampleGameTilemapPathID;
    std::vector<std::pair<Object*, int64_t>> objects;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };
    auto* gridObject = MakeSampleGameObject<GameObject>(made);
    gridObject->SetName("Grid");
    auto* gridTransform = MakeSampleGameObject<Transform>(made);
    gridTransform->Reset();
    gridObject->AppendComponent(*gridTransform);
    auto* grid = MakeSampleGameObject<Grid>(made);
    grid->Reset();
    gridObject->AppendComponentWithoutAttach(*grid);
    grid->SetEnabled(true);

    auto* tilemapObject = MakeSampleGameObject<GameObject>(made);
    tilemapObject->SetName("Tilemap");
    auto* tilemapTransform = MakeSampleGameObject<Transform>(made);
    tilemapTransform->Reset();
    tilemapObject->AppendComponent(*tilemapTransform);
    gridTransform->GetChildrenInternal().push_back(tilemapTransform);
    tilemapTransform->SetParentInternal(gridTransform);
    BuildTransformHierarchy(*gridTransform);
    auto* tilemap = MakeSampleGameObject<Tilemap>(made);
    tilemap->Reset();
    tilemapObject->AppendComponentWithoutAttach(*tilemap);
    tilemap->SetEnabled(true);
    gridObject->Activate();
    tilemapObject->Activate();
    for (Object* object : std::initializer_list<Object*>{gridObject, gridTransform, grid, tilemapObject, tilemapTransform, tilemap})
        add(*object);
    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
}

// The particle level's objects from kSampleGameParticlesPathID: per system its GameObject, Transform,
// ParticleSystem and ParticleSystemRenderer.
void AddSampleGameParticleSystems(SerializedFileFixture& fixture, std::vector<Object*>& made)
{
    int64_t pathID = kSampleGameParticlesPathID;
    std::vector<std::pair<Object*, int64_t>> objects;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };
    const char* names[] = {kSampleGameClampedParticles, kSampleGameBurstParticles};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        auto* gameObject = MakeSampleGameObject<GameObject>(made);
        gameObject->SetName(names[i]);
        auto* transform = MakeSampleGameObject<Transform>(made);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        const float* position = kSampleGameParticlePositions[i];
        transform->SetLocalPositionRotationScale(Vector3f(position[0], position[1], position[2]), Quaternionf(0, 0, 0, 1),
            Vector3f(1, 1, 1));
        BuildTransformHierarchy(*transform);
        auto* system = MakeSampleGameObject<ParticleSystem>(made);
        gameObject->AppendComponentWithoutAttach(*system);
        auto* renderer = MakeSampleGameObject<ParticleSystemRenderer>(made);
        gameObject->AppendComponentWithoutAttach(*renderer);
        ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
        // Both systems shoot from their emitter's point along +Z: the frame check finds every
        // particle in one cluster, where a cone would scatter sub-pixel quads over the frame.
        system->GetModules().shape.SetEnabled(false);
        if (i == 0)
        {
            settings.lengthInSec = 0.05f;
            settings.simulationSpeed = 200.0f;
            settings.looping = false;
            settings.prewarm = true;
        }
        else
        {
            settings.lengthInSec = 2.0f;
            EmissionModule& emission = system->GetModules().emission;
            emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            emission.burstCount = 3;
            for (int32_t burst = 0; burst < emission.burstCount; ++burst)
            {
                emission.bursts[burst].time = 0.5f * float(burst);
                emission.bursts[burst].countCurve.Reset(kMinMaxCurveScalar, kSampleGameParticleBurstCount);
            }
        }
        gameObject->Activate();
        for (Object* object : std::initializer_list<Object*>{gameObject, transform, system, renderer})
            add(*object);
    }
    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
}

// The navigation level's objects from kSampleGameNavigationPathID: the data asset with its floor
// tile, the scene's "NavMeshSettings" naming it, then the "Agent" GameObject with its Transform
// and NavMeshAgent.
void AddSampleGameNavigation(SerializedFileFixture& fixture, std::vector<Object*>& made)
{
    int64_t pathID = kSampleGameNavigationPathID;
    std::vector<std::pair<Object*, int64_t>> objects;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };
    auto* data = MakeSampleGameObject<NavMeshData>(made);
    data->SetName("Floor NavMesh");
    // The default agent type's settings, with the tile's own cells.
    const NavTestGrid grid;
    data->GetBuildSettings().cellSize = grid.cellSize;
    data->GetBuildSettings().tileSize = grid.cellsPerTile;
    NavMeshTileData tile;
    tile.m_MeshData = MakeGridTile(grid);
    data->GetTiles().push_back(std::move(tile));
    auto* navigation = MakeSampleGameObject<NavMeshSettings>(made);
    navigation->SetNavMeshDataID(data->GetInstanceID());

    auto* agentObject = MakeSampleGameObject<GameObject>(made);
    agentObject->SetName("Agent");
    auto* agentTransform = MakeSampleGameObject<Transform>(made);
    agentTransform->Reset();
    agentTransform->SetLocalCopies(Vector3f(kSampleGameAgentStart[0], kSampleGameAgentStart[1], kSampleGameAgentStart[2]),
        Quaternionf::kIdentity, Vector3f(1, 1, 1));
    agentObject->AppendComponent(*agentTransform);
    BuildTransformHierarchy(*agentTransform);
    auto* agent = MakeSampleGameObject<NavMeshAgent>(made);
    agent->Reset();
    agent->SetBaseOffset(kSampleGameAgentBaseOffset);
    agentObject->AppendComponentWithoutAttach(*agent);
    agent->SetEnabled(true);
    agentObject->Activate();
    for (Object* object : std::initializer_list<Object*>{data, navigation, agentObject, agentTransform, agent})
        add(*object);
    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
}

// The playables level's stored director from kSampleGamePlayablesPathID: its GameObject
// "Stored Director", the Transform and the director, which plays the scripts file's probe asset
// from the scene's load on (initial state playing, wrap mode finish, game time).
void AddSampleGamePlayables(SerializedFileFixture& fixture, std::vector<Object*>& made)
{
    auto* holder = MakeSampleGameObject<GameObject>(made);
    holder->SetName("Stored Director");
    auto* transform = MakeSampleGameObject<Transform>(made);
    transform->Reset();
    holder->AppendComponent(*transform);
    BuildTransformHierarchy(*transform);
    auto* director = MakeSampleGameObject<PlayableDirector>(made);
    director->SetPlayableAsset(kSampleGameDirectorAssetStandIn);
    fixture.MapReference(kSampleGameDirectorAssetStandIn, 1, kSampleGameDirectorAssetPathID);
    holder->AppendComponentWithoutAttach(*director);
    director->SetEnabled(true);
    holder->Activate();
    // Every reference is mapped before the first object is written: the GameObject names the other two.
    const std::initializer_list<Object*> objects{holder, transform, director};
    int64_t pathID = kSampleGamePlayablesPathID;
    for (Object* object : objects)
        fixture.MapReference(object->GetInstanceID(), 0, pathID++);
    pathID = kSampleGamePlayablesPathID;
    for (Object* object : objects)
        fixture.AddObject(*object, pathID++);
}

// The GI level's room. Each surface is a rectangle (centre, half-extent axes, facing U x V, into
// the room); the panel stands a little in front of the back wall, and the +x wall is two of them
// around the window's slot (y from 1.5 to 2.25 along the whole wall), through which the Sun
// (pitched down by 50 degrees, turned towards -x) shines onto the floor.
struct SampleGameGISurface
{
    const char* name;
    float centre[3];
    float u[3];
    float v[3];
    float albedo;
    bool panel;
};
constexpr float kSampleGameGIRoomCentreZ = 0.5f * (kSampleGameGIRoomMin[2] + kSampleGameGIRoomMax[2]);
const SampleGameGISurface kSampleGameGISurfaces[] = {
    {"GI Floor", {0.0f, 0.0f, kSampleGameGIRoomCentreZ}, {0.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 0.0f}, 0.7f, false},
    {"GI Ceiling", {0.0f, 3.0f, kSampleGameGIRoomCentreZ}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}, 0.7f, false},
    {"GI Left Wall", {-2.0f, 1.5f, kSampleGameGIRoomCentreZ}, {0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 2.0f}, 0.6f, false},
    {"GI Back Wall", {0.0f, 1.5f, kSampleGameGIRoomMin[2]}, {2.0f, 0.0f, 0.0f}, {0.0f, 1.5f, 0.0f}, 0.6f, false},
    {"GI Front Wall", {0.0f, 1.5f, kSampleGameGIRoomMax[2]}, {0.0f, 1.5f, 0.0f}, {2.0f, 0.0f, 0.0f}, 0.6f, false},
    {"GI Window Sill", {2.0f, 0.75f, kSampleGameGIRoomCentreZ}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.75f, 0.0f}, 0.6f, false},
    {"GI Window Lintel", {2.0f, 2.625f, kSampleGameGIRoomCentreZ}, {0.0f, 0.0f, 2.0f}, {0.0f, 0.375f, 0.0f}, 0.6f, false},
    {"GI Panel", {0.0f, 1.5f, kSampleGameGIRoomMin[2] + 0.05f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, 0.5f, true},
};
constexpr float kSampleGameGIClusterSize = 0.5f;
constexpr uint32_t kSampleGameGIRayCount = 1024;
constexpr const char* kSampleGameGISystemName = "room";
constexpr const char* kSampleGameGIPanelMaterial = "panel";
constexpr const char* kSampleGameGIProbeSetName = "roomprobes";
// The room's probes: a cube of side 2 about the room's centre, whose middle cell holds the centre.
constexpr float kSampleGameGIProbeCubeSide = 2.0f;

LightProbeTestGrid SampleGameGIProbeCube()
{
    const float half = 0.5f * kSampleGameGIProbeCubeSide;
    const Vector3f centre(0.5f * (kSampleGameGIRoomMin[0] + kSampleGameGIRoomMax[0]),
        0.5f * (kSampleGameGIRoomMin[1] + kSampleGameGIRoomMax[1]), 0.5f * (kSampleGameGIRoomMin[2] + kSampleGameGIRoomMax[2]));
    return MakeLightProbeTestFiveCellCube(kSampleGameGIProbeCubeSide, centre - Vector3f(half, half, half));
}
// The materials' GI flag: their emission is real-time.
constexpr uint32_t kSampleGameGIRealtimeEmissive = 1;

std::string SampleGameGIPrecomputeText()
{
    std::string text = std::string("system ") + kSampleGameGISystemName + "\n";
    char line[256];
    for (const SampleGameGISurface& surface : kSampleGameGISurfaces)
    {
        if (surface.panel)
            text += std::string("material ") + kSampleGameGIPanelMaterial + "\n";
        std::snprintf(line, sizeof(line), "rect %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", surface.centre[0],
            surface.centre[1], surface.centre[2], surface.u[0], surface.u[1], surface.u[2], surface.v[0], surface.v[1],
            surface.v[2]);
        text += line;
    }
    // The probe set sees the room's system (the only one); its probes in the asset's order.
    text += std::string("probes ") + kSampleGameGIProbeSetName;
    for (const Vector3f& position : SampleGameGIProbeCube().positions)
    {
        std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", position.x, position.y, position.z);
        text += line;
    }
    return text + "\n";
}

// A surface's chart in the system's output: its first cell's column (its row is 1) and its cells,
// as the precompute lays the surfaces out (left to right, each inside a border of one texel, a
// cell no larger than the cluster size).
struct SampleGameGIChart
{
    int32_t x = 0;
    int32_t width = 0;
    int32_t height = 0;
};

std::vector<SampleGameGIChart> SampleGameGICharts(int32_t& systemWidth, int32_t& systemHeight)
{
    std::vector<SampleGameGIChart> charts;
    systemWidth = 0;
    systemHeight = 0;
    const auto cells = [](const float axis[3]) {
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        return std::max(1, int32_t(std::ceil(2.0f * length / kSampleGameGIClusterSize)));
    };
    for (const SampleGameGISurface& surface : kSampleGameGISurfaces)
    {
        SampleGameGIChart chart;
        chart.x = systemWidth + 1;
        chart.width = cells(surface.u);
        chart.height = cells(surface.v);
        systemWidth = chart.x + chart.width + 1;
        systemHeight = std::max(systemHeight, chart.height + 2);
        charts.push_back(chart);
    }
    return charts;
}

Mesh* MakeSampleGameGIMesh(const SampleGameGISurface& surface, std::vector<Object*>& made)
{
    auto* mesh = MakeSampleGameObject<Mesh>(made);
    mesh->SetName(surface.name);
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    for (const float b : {-1.0f, 1.0f})
    {
        for (const float a : {-1.0f, 1.0f})
        {
            positions.emplace_back(surface.centre[0] + a * surface.u[0] + b * surface.v[0],
                surface.centre[1] + a * surface.u[1] + b * surface.v[1], surface.centre[2] + a * surface.u[2] + b * surface.v[2]);
            uvs.emplace_back(0.5f * (a + 1.0f), 0.5f * (b + 1.0f));
        }
    }
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    mesh->SetUVs(1, uvs.data(), uint32_t(uvs.size()));
    mesh->SetUVs(2, uvs.data(), uint32_t(uvs.size()));
    mesh->SetIndices16(indices, uint32_t(std::size(indices)), 0, 0, true);
    return mesh;
}

// The room's GI data into `giFolder`, then its shader, lightmap settings and surfaces into the
// level: each surface's renderer on real-time lightmap 0 over its chart's cells, the mapping's one
// system in one atlas.
bool AddSampleGameGIRoom(SerializedFileFixture& fixture, const std::string& giFolder, std::vector<Object*>& made,
    std::string& error)
{
    GIPrecomputeScene precompute;
    if (!ParseGIPrecomputeScene(SampleGameGIPrecomputeText(), precompute, error))
        return false;
    GIPrecomputeOptions precomputeOptions;
    precomputeOptions.m_ClusterSize = kSampleGameGIClusterSize;
    precomputeOptions.m_RayCount = kSampleGameGIRayCount;
    GIPrecomputeResult precomputed;
    if (!RunGIPrecompute(precompute, precomputeOptions, core::string(giFolder.c_str()), precomputed, error))
        return false;
    int32_t systemWidth = 0, systemHeight = 0;
    const std::vector<SampleGameGIChart> charts = SampleGameGICharts(systemWidth, systemHeight);
    if (precomputed.m_Systems.size() != 1 || precomputed.m_ProbeSets.size() != 1 || int32_t(precomputed.m_Systems[0].m_OutputWidth) != systemWidth ||
        int32_t(precomputed.m_Systems[0].m_OutputHeight) != systemHeight)
    {
        error = "the GI room's precomputed output does not have the charts' layout";
        return false;
    }
    const Hash128 systemHash = precomputed.m_Systems[0].m_Hash;
    int32_t atlasSize = 1;
    while (atlasSize < std::max(systemWidth, systemHeight))
        atlasSize *= 2;

    if (!AddGILitFixtureShader(fixture, error))
        return false;
    fixture.MapReference(kSampleGameGIShaderStandIn, 0, kShaderFixtureGILit);

    int64_t pathID = kSampleGameGIPathID;
    std::vector<std::pair<Object*, int64_t>> objects;
    const auto add = [&](Object& object) {
        fixture.MapReference(object.GetInstanceID(), 0, pathID);
        objects.emplace_back(&object, pathID++);
    };
    auto* lightmaps = MakeSampleGameObject<LightmapSettings>(made);
    lightmaps->Reset();
    lightmaps->SetLightmapsMode(kLightmapsModeNonDirectional);
    lightmaps->GetGISettings().enableRealtimeLightmaps = true;
    lightmaps->GetGISettings().enableBakedLightmaps = false;
    add(*lightmaps);
    // The probes the GI's probe set outputs into, which scripts read between them.
    auto* probes = MakeSampleGameObject<LightProbes>(made);
    probes->SetName("GI Room Probes");
    const LightProbeTestGrid cube = SampleGameGIProbeCube();
    if (!LoadLightProbeTestGrid(*probes, cube))
    {
        error = "the GI room's probes do not make valid cells";
        return false;
    }
    ProbeSetIndex probeSet;
    probeSet.m_Hash = precomputed.m_ProbeSets[0];
    probeSet.m_Offset = 0;
    probeSet.m_Size = int32_t(cube.positions.size());
    probes->SetProbeSets(&probeSet, 1, nullptr, 0);
    lightmaps->SetLightProbesInstanceID(probes->GetInstanceID());
    add(*probes);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    mapping.m_Probesets.push_back(precomputed.m_ProbeSets[0]);
    const double atlas = double(atlasSize);
    for (size_t index = 0; index < std::size(kSampleGameGISurfaces); ++index)
    {
        const SampleGameGISurface& surface = kSampleGameGISurfaces[index];
        const SampleGameGIChart& chart = charts[index];
        auto* gameObject = MakeSampleGameObject<GameObject>(made);
        gameObject->SetName(surface.name);
        auto* transform = MakeSampleGameObject<Transform>(made);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        BuildTransformHierarchy(*transform);
        Mesh* mesh = MakeSampleGameGIMesh(surface, made);
        auto* material = MakeSampleGameObject<Material>(made);
        material->SetName(surface.name);
        material->SetShaderID(kSampleGameGIShaderStandIn);
        material->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
            QueltSavedColor {surface.albedo, surface.albedo, surface.albedo, 1.0f};
        material->GetSavedProperties().m_Colors[PropertyNameToId("_EmissionColor")] = QueltSavedColor {0.0f, 0.0f, 0.0f, 1.0f};
        material->SetLightmapFlags(kSampleGameGIRealtimeEmissive);
        auto* filter = MakeSampleGameObject<MeshFilter>(made);
        gameObject->AppendComponentWithoutAttach(*filter);
        filter->SetMesh(mesh);
        auto* renderer = MakeSampleGameObject<MeshRenderer>(made);
        gameObject->AppendComponentWithoutAttach(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        renderer->SetLightmapIndex(0, 1);
        // The surface covers its chart's cells; the border around them is the precompute's.
        renderer->SetLightmapScaleOffset(
            Vector4f(float(chart.width / atlas), float(chart.height / atlas), float(chart.x / atlas), float(1.0 / atlas)), 1);
        gameObject->Activate();
        for (Object* object : std::initializer_list<Object*>{gameObject, transform, mesh, material, filter, renderer})
            add(*object);
        EnlightenRendererInformation information;
        information.renderer = renderer->GetInstanceID();
        information.dynamicLightmapSTInSystem = Vector4f(float(chart.width) / float(systemWidth),
            float(chart.height) / float(systemHeight), float(chart.x) / float(systemWidth), 1.0f / float(systemHeight));
        information.systemId = 0;
        // The panel's emission is set at run time by its material's GUID.
        if (surface.panel)
            information.instanceHash = GetGIPrecomputeHash(kSampleGameGIPanelMaterial);
        mapping.m_Renderers.push_back(information);
    }
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = uint32_t(std::size(kSampleGameGISurfaces));
    system.inputSystemHash = systemHash;
    system.radiositySystemHash = systemHash;
    mapping.m_Systems.push_back(system);
    EnlightenSystemAtlasInformation atlasInformation;
    atlasInformation.atlasSize = atlasSize;
    atlasInformation.atlasHash = systemHash;
    mapping.m_SystemAtlases.push_back(atlasInformation);
    for (const auto& [object, objectPathID] : objects)
        fixture.AddObject(*object, objectPathID);
    return true;
}

// `scriptClasses` empty: the scene carries no scripts. Empty with `error` set when a program of
// the drawn scene's shader could not be encoded.
std::vector<uint8_t> WriteSampleGameLevel(const SampleGameScene& scene, const std::vector<std::string>& scriptClasses,
    bool withTerrain, bool withTilemap, bool withNavigation, bool withPlayables, bool withAnimation, bool withCharacter,
    bool withParticleSystems, bool litMaterials, const std::string& giFolder, std::string& error)
{
    SerializedFileFixture fixture = SampleGameFixture();
    const bool withScripts = !scriptClasses.empty();
    if (withScripts)
    {
        fixture.externals.push_back(FixtureExternal{kSampleGameScriptsFile, GUID(), 0});
        MapSampleGameScripts(fixture, 1, scriptClasses);
    }
    std::vector<Object*> made;
    std::vector<GameObject*> gameObjects;
    std::vector<Transform*> transforms;
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        auto* gameObject = MakeSampleGameObject<GameObject>(made);
        auto* transform = MakeSampleGameObject<Transform>(made);
        gameObject->SetName(scene.nodes[i].name);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        gameObjects.push_back(gameObject);
        transforms.push_back(transform);
        fixture.MapReference(gameObject->GetInstanceID(), 0, SampleGameGameObjectPathID(i));
        fixture.MapReference(transform->GetInstanceID(), 0, SampleGameTransformPathID(i));
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scene.nodes[i].parent < 0)
            continue;
        Transform& father = *transforms[static_cast<size_t>(scene.nodes[i].parent)];
        father.GetChildrenInternal().push_back(transforms[i]);
        transforms[i]->SetParentInternal(&father);
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scene.nodes[i].parent < 0)
            BuildTransformHierarchy(*transforms[i]);
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
        transforms[i]->SetLocalPositionRotationScale(scene.nodes[i].position, scene.nodes[i].rotation,
            Vector3f(1, 1, 1));
    // The terrain level's camera looks over the terrain (its father, the Ground, stands at the origin).
    if (withTerrain && scene.drawn)
        transforms[kSampleGameCameraNode]->SetLocalPositionRotationScale(
            Vector3f(kSampleGameTerrainCameraPosition[0], kSampleGameTerrainCameraPosition[1], kSampleGameTerrainCameraPosition[2]),
            EulerToQuaternion(Vector3f(kSampleGameTerrainCameraPitchDegrees * kSampleGameDegrees, 0.0f, 0.0f)), Vector3f(1, 1, 1));
    // The script components come after every GameObject and Transform.
    std::vector<MonoBehaviour*> behaviours;
    if (withScripts)
    {
        for (size_t i = 0; i < scriptClasses.size(); ++i)
        {
            auto* behaviour = MakeSampleGameObject<MonoBehaviour>(made);
            behaviour->SetScriptInstanceIDUnchecked(SampleGameScriptWriteID(i));
            SampleGameScriptNode(scene, scriptClasses[i], gameObjects).AppendComponent(*behaviour);
            fixture.MapReference(behaviour->GetInstanceID(), 0, SampleGameGameObjectPathID(scene.nodeCount) + int64_t(i));
            behaviours.push_back(behaviour);
        }
    }
    // Every GameObject is active, as a game's scenes are; so the scripts run.
    for (GameObject* gameObject : gameObjects)
        gameObject->Activate();
    if ((scene.drawn && !AddSampleGameDrawnObjects(fixture, gameObjects, litMaterials, withAnimation && withScripts, made, error)) ||
        (withTerrain && !AddSampleGameTerrain(fixture, made, error)))
    {
        DestroyObjectsTogether(made);
        return {};
    }
    if (withTilemap)
        AddSampleGameTilemap(fixture, made);
    if (withNavigation)
        AddSampleGameNavigation(fixture, made);
    if (withPlayables && withScripts)
        AddSampleGamePlayables(fixture, made);
    if (withAnimation && withScripts && !AddSampleGameAnimationLevel(fixture, made, withCharacter && scene.drawn, error))
    {
        DestroyObjectsTogether(made);
        return {};
    }
    if (withParticleSystems)
        AddSampleGameParticleSystems(fixture, made);
    if (!giFolder.empty() && !AddSampleGameGIRoom(fixture, giFolder, made, error))
    {
        DestroyObjectsTogether(made);
        return {};
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        fixture.AddObject(*gameObjects[i], SampleGameGameObjectPathID(i));
        fixture.AddObject(*transforms[i], SampleGameTransformPathID(i));
    }
    for (size_t i = 0; i < behaviours.size(); ++i)
        fixture.AddObject(*behaviours[i], SampleGameGameObjectPathID(scene.nodeCount) + int64_t(i));
    DestroyObjectsTogether(made);
    return WriteSerializedFile(fixture);
}

// Empty with `error` set when a level could not be written.
// The GI level's data goes into the data folder `dataFolder`.
SampleGameFiles WriteSampleGameFiles(const SampleGameOptions& options, const std::string& dataFolder, std::string& error)
{
    SampleGameFiles files;
    std::vector<uint8_t> managers = WriteSampleGameManagers(options, error);
    if (managers.empty())
        return {};
    files.emplace_back("globalgamemanagers", std::move(managers));
    const std::vector<std::string> scriptClasses = SampleGameScriptClasses(options);
    files.emplace_back(kSampleGameScriptsFile,
        options.withScripts ? WriteSampleGameScriptAssets(scriptClasses, options) : WriteSampleGameAssets(false, false, error));
    for (size_t i = 0; i < std::size(kSampleGameScenes); ++i)
    {
        // The terrain level's objects join the first scene, which the drawn shader's file goes with.
        std::vector<uint8_t> level = WriteSampleGameLevel(kSampleGameScenes[i],
            options.withScripts && i == 0 ? scriptClasses : std::vector<std::string>(), options.withTerrain && i == 0,
            options.withTilemap && i == 0, options.withNavigation && i == 0, options.withPlayables && i == 0,
            options.withAnimation && i == 0, options.withCharacter, options.withParticleSystems && i == 0, options.litMaterials,
            options.withGI && i == 0 ? SampleGameSceneGIFolder(kSampleGameScenes[i], dataFolder) : std::string(), error);
        if (level.empty())
            return {};
        files.emplace_back("level" + std::to_string(i), std::move(level));
        std::vector<uint8_t> assets =
            WriteSampleGameAssets(kSampleGameScenes[i].drawn, options.withTerrain && i == 0, error);
        if (assets.empty())
            return {};
        files.emplace_back("sharedassets" + std::to_string(i) + ".assets", std::move(assets));
    }
    return files;
}

bool SampleGameFail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

bool WriteSampleGameLooseFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The files as LZ4 chunks of one player data archive.
bool WriteSampleGameArchive(const std::filesystem::path& path, const SampleGameFiles& files)
{
    ArchiveWriter writer;
    if (!writer.Create(path.c_str(), false) || !writer.BeginChunkedBlock(kCompressionLz4, 1, 128 * 1024))
        return false;
    for (const auto& file : files)
    {
        if (!writer.AddData(file.first.c_str(), kArchiveNodeSerializedFile, file.second.data(), file.second.size()))
            return false;
    }
    return writer.Finish(nullptr);
}
} // namespace

namespace
{
SampleGameAnimationLevelWriter gSampleGameAnimationLevelWriter = nullptr;
}

void SetSampleGameAnimationLevelWriter(SampleGameAnimationLevelWriter writer)
{
    gSampleGameAnimationLevelWriter = writer;
}

bool AddSampleGameAnimationLevel(SerializedFileFixture& fixture, std::vector<Object*>& made, bool withCharacter, std::string& error)
{
    if (gSampleGameAnimationLevelWriter == nullptr)
    {
        error = "the animation level is written only by programs that link the animation module";
        return false;
    }
    return gSampleGameAnimationLevelWriter(fixture, made, withCharacter, error);
}

std::string SampleGameGIDataFolder(const std::string& dataFolder)
{
    return SampleGameSceneGIFolder(kSampleGameScenes[0], dataFolder);
}

void DestroyObjectsTogether(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
    {
        auto* transform = dynamic_cast<Transform*>(object);
        if (transform != nullptr && transform->GetHierarchy() != nullptr && transform->GetHierarchyIndex() == 0)
            ReleaseTransformHierarchy(*transform);
    }
    for (Object* object : objects)
    {
        if (auto* transform = dynamic_cast<Transform*>(object))
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
    }
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        if (*object != nullptr)
            DestroyObjectInstance(*object);
    // Animators made and destroyed here leave their graphs' requests for the next frame, which a
    // writer (or a test) without a player loop never runs.
    GetPlayableGraphManager().ProcessGraphCommands();
}

bool WriteSampleGame(const std::string& dataFolder, const SampleGameOptions& options, std::string* error)
{
    // Without them the writer could make no object and write no archive.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return SampleGameFail(error, "the engine's classes are not registered");
    if (options.packIntoArchive && !FileSystemExists())
        return SampleGameFail(error, "the archive is written through the file system, which is not created");

    const std::filesystem::path folder(dataFolder);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure || !std::filesystem::is_directory(folder))
        return SampleGameFail(error, "cannot create the data folder " + dataFolder);

    // The managed runtime is loose files beside the game in either form: the player opens it by path.
    if (options.withManagedRuntime)
    {
        std::string runtimeError;
        if (!WriteManagedRuntimeFolder(dataFolder, QUELT_MANAGED_RUNTIME_BUILD_DIR, ManagedRuntimeFolderOptions(), &runtimeError))
            return SampleGameFail(error, runtimeError);
    }
    if (options.withBuiltinResources)
    {
        const std::filesystem::path resources = folder / kBuiltinResourcesFileInDataFolder;
        std::filesystem::create_directories(resources.parent_path(), failure);
        if (!failure)
            std::filesystem::copy_file(QUELT_BUILTIN_RESOURCES_FILE, resources, std::filesystem::copy_options::overwrite_existing, failure);
        // The built-in font embeds a free font whose licence travels with it.
        if (!failure)
            std::filesystem::copy_file(std::filesystem::path(QUELT_BUILTIN_RESOURCES_FILE).parent_path().parent_path() / kBuiltinFontLicenceInDataFolder,
                folder / kBuiltinFontLicenceInDataFolder, std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the built-in resources to " + resources.string());
    }
    for (const std::string& library : options.pluginLibraries)
    {
        const std::filesystem::path target = folder / "Plugins" / "x86_64" / std::filesystem::path(library).filename();
        std::filesystem::create_directories(target.parent_path(), failure);
        if (!failure)
            std::filesystem::copy_file(library, target, std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the plug-in library " + library + " to " + target.string());
    }
    if (options.withScripts)
    {
        if (!options.withManagedRuntime)
            return SampleGameFail(error, "the game's scripts need the managed runtime");
        const std::filesystem::path assembly = folder / "Managed" / kSampleGameScriptAssembly;
        const std::string source = options.scriptAssembly.empty() ? QUELT_SAMPLE_GAME_SCRIPT_ASSEMBLY : options.scriptAssembly;
        std::filesystem::copy_file(source, assembly, std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the game's scripts to " + assembly.string());
        // Their symbols, when built with them, so that the log names the file and line of a frame.
        const std::filesystem::path symbols = assembly.string() + ".mdb";
        if (std::filesystem::exists(source + ".mdb"))
            std::filesystem::copy_file(source + ".mdb", symbols, std::filesystem::copy_options::overwrite_existing, failure);
        else
            std::filesystem::remove(symbols, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the game's script symbols to " + symbols.string());
        if (SampleGameHasPipeline(options))
        {
            const std::filesystem::path pipeline = folder / "Managed" / SampleGamePipelineAssemblyName(options);
            std::filesystem::copy_file(options.renderPipelineAssembly, pipeline, std::filesystem::copy_options::overwrite_existing, failure);
            if (failure)
                return SampleGameFail(error, "cannot copy the render pipeline's assembly to " + pipeline.string());
        }
    }

    std::string levelError;
    const SampleGameFiles files = WriteSampleGameFiles(options, folder.string(), levelError);
    if (files.empty())
        return SampleGameFail(error, levelError);
    // The player looks into a data archive before the loose files beside it: a game written over
    // one of the other form must leave nothing of that behind.
    const std::filesystem::path archive = folder / "data.quelt3d";
    for (const auto& file : files)
    {
        if (options.packIntoArchive)
            std::filesystem::remove(folder / file.first, failure);
    }
    if (!options.packIntoArchive)
        std::filesystem::remove(archive, failure);

    if (options.packIntoArchive)
    {
        if (!WriteSampleGameArchive(archive, files))
            return SampleGameFail(error, "cannot write " + archive.string());
        return true;
    }
    for (const auto& file : files)
    {
        if (!WriteSampleGameLooseFile(folder / file.first, file.second))
            return SampleGameFail(error, "cannot write " + (folder / file.first).string());
    }
    return true;
}

namespace
{
std::string SampleGameTableName(const char* name)
{
    std::string text(name);
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

std::string SampleGameTableNumbers(std::initializer_list<double> values)
{
    std::string text;
    char number[32];
    for (const double value : values)
    {
        std::snprintf(number, sizeof(number), " %.9g", value);
        text += number;
    }
    return text;
}
} // namespace

bool WriteSampleGameSceneTable(const std::string& path, std::string* error)
{
    const std::filesystem::path table(path);
    std::string text = "# The sample game's main scene as drawn: nodes, camera, meshes, textures, materials, lights.\n";
    for (size_t i = 0; i < std::size(kSampleGameMainScene); ++i)
    {
        const SampleGameNode& node = kSampleGameMainScene[i];
        // The rotation as the Transform stores it: normalised.
        const Quaternionf rotation = NormalizeTransformRotation(node.rotation);
        text += "node " + std::to_string(i) + " " + SampleGameTableName(node.name) + " " + std::to_string(node.parent)
            + SampleGameTableNumbers({node.position.x, node.position.y, node.position.z, rotation.x, rotation.y, rotation.z,
                rotation.w}) + "\n";
    }
    text += "camera" + SampleGameTableNumbers({kSampleGameCameraFieldOfView, kSampleGameCameraNear, kSampleGameCameraFar,
        kSampleGameCameraBackground[0], kSampleGameCameraBackground[1], kSampleGameCameraBackground[2],
        kSampleGameCameraBackground[3]}) + " " + std::to_string(kSampleGameCameraNode) + "\n";
    for (const SampleGameDrawnMesh& drawn : kSampleGameDrawnMeshes)
    {
        const std::string node = std::to_string(drawn.node);
        text += "mesh " + node + (drawn.plane ? " plane" : " cube") + SampleGameTableNumbers({drawn.side}) + "\n";
        const SampleGameMeshData mesh = SampleGameMesh(drawn);
        for (size_t v = 0; v < mesh.positions.size() / 3; ++v)
            text += "vertex " + node + SampleGameTableNumbers({mesh.positions[3 * v], mesh.positions[3 * v + 1],
                mesh.positions[3 * v + 2], mesh.uvs[2 * v], mesh.uvs[2 * v + 1], mesh.normals[3 * v], mesh.normals[3 * v + 1],
                mesh.normals[3 * v + 2]}) + "\n";
        for (size_t t = 0; t < mesh.indices.size(); t += 3)
            text += "triangle " + node + " " + std::to_string(mesh.indices[t]) + " " + std::to_string(mesh.indices[t + 1]) + " "
                + std::to_string(mesh.indices[t + 2]) + "\n";
    }
    for (const SampleGameTexture& texture : kSampleGameTextures)
    {
        const std::string file = table.stem().string() + "." + texture.name + ".rgba";
        if (!WriteSampleGameLooseFile(table.parent_path() / file, SampleGameTextureBytes(texture)))
            return SampleGameFail(error, "cannot write " + (table.parent_path() / file).string());
        text += std::string("texture ") + texture.name + " " + std::to_string(texture.side) + " " + std::to_string(texture.side)
            + " " + file + "\n";
    }
    for (const SampleGameDrawnMesh& drawn : kSampleGameDrawnMeshes)
        text += "material " + std::to_string(drawn.node) + " " + kSampleGameTextures[drawn.texture].name
            + SampleGameTableNumbers({drawn.color[0], drawn.color[1], drawn.color[2], drawn.color[3]}) + "\n";
    const ShadowSettings shadows;
    for (const SampleGameLight& light : kSampleGameLights)
        text += "light " + std::to_string(light.node) + (light.directional ? " directional" : " point")
            + SampleGameTableNumbers({light.color[0], light.color[1], light.color[2], light.intensity, light.range})
            + (light.shadows == 2 ? " soft" : light.shadows == 1 ? " hard" : " none")
            + SampleGameTableNumbers({shadows.m_Strength, shadows.m_Bias, shadows.m_NormalBias}) + "\n";
    text += "ambient" + SampleGameTableNumbers({kSampleGameAmbient[0], kSampleGameAmbient[1], kSampleGameAmbient[2]}) + "\n";
    text += std::string("quality ") + (kSampleGameQualityShadows == 2 ? "all" : kSampleGameQualityShadows == 1 ? "hard" : "none")
        + SampleGameTableNumbers({kSampleGameShadowDistance}) + " " + std::to_string(kSampleGameShadowCascades)
        + SampleGameTableNumbers({kSampleGameShadowCascade2Split}) + "\n";
    if (!WriteSampleGameLooseFile(table, std::vector<uint8_t>(text.begin(), text.end())))
        return SampleGameFail(error, "cannot write " + path);
    return true;
}
