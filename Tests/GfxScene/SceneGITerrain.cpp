// Scene "gi-terrain" (GL core and Vulkan): a terrain cut into 3 x 2 GI chunk systems, whose albedo
// the runtime manager renders through the terrain's base-map material's Meta pass ("Test/
// TerrainGIMeta": the base map at uv0 through "_MainTex_ST"). The 6 x 4 m terrain's one splat layer
// covers it once, so its 32 x 32 base map is the layer's gradient; each chunk is a system of its
// own, written by the precompute tool's code as a 2 x 2 m rectangle (one chart of 16 x 16 cells
// inside a border of one texel: 18 x 18 texels), and lists the terrain as its one renderer with a
// real-time scale-offset that the terrain's chunk scale-offset (0.5, 0.5, 0.25, 0.25) turns into
// the chart's cells. So chunk j of 3 x 2 shows the base map's rectangle (1/3, 1/2, (j mod 3)/3,
// (j div 3)/2) over its chart.
// The run: the manager loads the systems and renders every chunk (synchronous updates until its
// queues are empty and it has converged); then a rectangle of no width on a chunk border and one of
// no height queue nothing; the layer is changed for a mirrored gradient (the base map is made
// again) and the rectangle x 0.4-0.6 over the whole depth queues the middle column's two chunks,
// which alone are rendered again.
// The images are the chunk systems' albedo texels as handed over (the hand-over's buffers, not a
// device frame), laid out as the terrain (chunk column left to right, chunk row and texel row bottom
// up), each texel kGITerrainTexelPixels square: "first.png" after the first renders and "frame.png"
// after the repaint. The references ("first-reference.png", "reference.png") are the harness's own:
// for each texel the four Meta-pass pixels it is reduced from, each the base map's texels filtered
// bilinearly (clamped at its edges) at the point the chunk's rectangle puts under the pixel centre,
// rounded to 8 bits, their sum shifted right by 2. "edges.png" leaves out the charts' borders.
// Log lines, checked by the tests:
//   "gi-terrain: systems 6 of WxH, layout matches 1"
//   "gi-terrain: rendered 1 after U updates, queues empty 1, emission bytes not 0: 0"
//   "gi-terrain: zero-width rectangle on a chunk border queued N, zero-height queued M"
//   "gi-terrain: middle column queued N (chunks a b), rendered 1"
//   "gi-terrain: base map scale-offset after the renders 1 1 0 0"
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Module/GIModule.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneGIConvergence.h"
#include "Tests/GfxScene/GfxSceneGISettings.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"
#include "Tests/ShaderFixtures/TerrainGIMetaFixtureShader.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr const char* kGITerrainTag = "gi-terrain";
constexpr int32_t kGITerrainSceneHandle = 1;
constexpr int32_t kGITerrainChunksX = 3;
constexpr int32_t kGITerrainChunksZ = 2;
constexpr int32_t kGITerrainChunks = kGITerrainChunksX * kGITerrainChunksZ;
constexpr float kGITerrainChunkSide = 2.0f;
// A chart of 16 x 16 cells inside its border.
constexpr float kGITerrainClusterSize = 0.125f;
constexpr int32_t kGITerrainChartCells = 16;
constexpr int32_t kGITerrainSystemSide = kGITerrainChartCells + 2;
constexpr int32_t kGITerrainAtlasSize = 64;
constexpr uint32_t kGITerrainRays = 64;
// The layer texture and the base map: the chunk's rectangle is magnified onto its chart (at most
// 16 base-map texels across 32 Meta-pass pixels), so the base map's first level is what is sampled.
constexpr int32_t kGITerrainLayerSide = 32;
constexpr int32_t kGITerrainHeightmapResolution = 33;
constexpr int32_t kGITerrainTexelPixels = 4;
constexpr int32_t kGITerrainMaxUpdates = 500;
// The terrain's chunk scale-offset: the mapping's rectangles are twice the chart, offset back.
const Vector4f kGITerrainChunkUVST(0.5f, 0.5f, 0.25f, 0.25f);

using Texels = std::vector<ByteColorRGBA>;

struct GITerrainScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneGISettings settings;
    std::unique_ptr<EnlightenRuntimeManager> manager;
    Shader* shader = nullptr;
    Material* materialTemplate = nullptr;
    ScriptMapper* shaderNames = nullptr;
    GameManager* previousShaderNames = nullptr;
    Texture2D* layers[2] = {};
    TerrainData* terrainData = nullptr;
    GameObject* terrainObject = nullptr;
    Terrain* terrain = nullptr;
    bool startedTerrainManager = false;
    bool ownsFileSystem = false;
    std::vector<Hash128> systems;
    // The base map's texels as each render saw them, and which one each chunk was last drawn from.
    Texels baseMaps[2];
    int32_t drawnFrom[kGITerrainChunks] = {};
    // The chunks' albedo texels after the first renders and after the repaint.
    std::vector<uint8_t> albedo[2][kGITerrainChunks];
    std::vector<uint8_t> frame;
};
GITerrainScene s_GITerrain;

/// The layer's gradient: red along x, green along y, blue a bowl; mirrored in x for the repaint.
Texture2D* MakeLayerTexture(bool mirrored)
{
    auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    if (!texture->Resize(kGITerrainLayerSide, kGITerrainLayerSide, kTexFormatRGBA32, false))
        return texture;
    Texels pixels(size_t(kGITerrainLayerSide) * kGITerrainLayerSide);
    for (int32_t y = 0; y < kGITerrainLayerSide; ++y)
        for (int32_t x = 0; x < kGITerrainLayerSide; ++x)
        {
            const int32_t column = mirrored ? kGITerrainLayerSide - 1 - x : x;
            const int32_t bowl = (column * column + y * y) * 255 / (2 * (kGITerrainLayerSide - 1) * (kGITerrainLayerSide - 1));
            pixels[size_t(y) * kGITerrainLayerSide + size_t(x)] =
                ByteColorRGBA {uint8_t(column * 8 + 4), uint8_t(y * 8 + 4), uint8_t(bowl), 255};
        }
    texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
    return texture;
}

bool SetTerrainLayer(Texture2D& texture)
{
    SplatPrototype layer;
    layer.texture.m_InstanceID = texture.GetInstanceID();
    layer.tileSize = Vector2f(kGITerrainChunkSide * kGITerrainChunksX, kGITerrainChunkSide * kGITerrainChunksZ);
    SplatDatabase& splats = s_GITerrain.terrainData->GetSplatDatabase();
    splats.SetSplatPrototypes(&layer, 1);
    return splats.GetBasemap() != nullptr;
}

/// The base map's first level as the reference samples it.
bool ReadBaseMap(Texels& texels)
{
    Texture2D* baseMap = s_GITerrain.terrainData->GetSplatDatabase().GetBasemap();
    if (baseMap == nullptr || baseMap->GetWidth() != kGITerrainLayerSide || baseMap->GetHeight() != kGITerrainLayerSide)
        return false;
    texels.resize(size_t(kGITerrainLayerSide) * kGITerrainLayerSide);
    return baseMap->GetPixels32(0, texels.data(), int64_t(texels.size()));
}

// The terrain's shaders as a game with a custom terrain material finds them: its first pass is
// the template material's (the Meta shader), the add pass and the base map by the names of the
// legacy diffuse triple; the base map is the Meta shader too. Only the base-map material is drawn.
bool InstallTerrainShaderNames(GfxSceneContext& context)
{
    GITerrainScene& scene = s_GITerrain;
    auto* addPass = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureTerrainSplatAddPass));
    FillGlobalManagerTableTypes();
    scene.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    scene.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    if (scene.shaderNames == nullptr || addPass == nullptr)
    {
        context.Log("%s: no shader names could be made\n", kGITerrainTag);
        return false;
    }
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.shaderNames);
    scene.shaderNames->GetShaders().Add(addPass->GetInstanceID(), core::string(kTerrainDiffuseShaders.addPass));
    scene.shaderNames->GetShaders().Add(scene.shader->GetInstanceID(), core::string(kTerrainDiffuseShaders.baseMap));
    return true;
}

bool MakeTerrain(GfxSceneContext& context)
{
    GITerrainScene& scene = s_GITerrain;
    scene.terrainData = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    scene.layers[0] = MakeLayerTexture(false);
    scene.layers[1] = MakeLayerTexture(true);
    scene.materialTemplate = Material::CreateMaterial(scene.shader, 0);
    if (scene.terrainData == nullptr || scene.layers[0] == nullptr || scene.layers[1] == nullptr ||
        scene.materialTemplate == nullptr)
        return false;
    Heightmap& heightmap = scene.terrainData->GetHeightmap();
    heightmap.SetResolution(kGITerrainHeightmapResolution);
    heightmap.SetSize(Vector3f(kGITerrainChunkSide * kGITerrainChunksX, 1.0f, kGITerrainChunkSide * kGITerrainChunksZ));
    SplatDatabase& splats = scene.terrainData->GetSplatDatabase();
    splats.SetAlphamapResolution(kMinSplatMapResolution);
    splats.SetBaseMapResolution(kGITerrainLayerSide);
    if (!SetTerrainLayer(*scene.layers[0]) || !ReadBaseMap(scene.baseMaps[0]))
    {
        context.Log("%s: the terrain's base map was not made\n", kGITerrainTag);
        return false;
    }
    if (GetTerrainManager() == nullptr)
    {
        StartTerrainManager();
        scene.startedTerrainManager = true;
    }
    // Made on an inactive GameObject: the terrain joins the manager, and makes its materials, when
    // the GameObject is activated with its material and chunk scale-offset set.
    scene.terrainObject = &CreateGameObjectWithHideFlags("GI terrain", false, 0, {"Transform", "Terrain"});
    scene.terrain = static_cast<Terrain*>(FindComponentOfType(*scene.terrainObject, *Terrain::GetClassTypeRecord()));
    if (scene.terrain == nullptr)
        return false;
    scene.terrain->SetTerrainData(scene.terrainData->GetInstanceID());
    scene.terrain->SetDynamicUVST(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), kGITerrainChunkUVST);
    scene.terrain->SetMaterialType(Terrain::kMaterialCustom);
    scene.terrain->SetMaterialTemplate(scene.materialTemplate->GetInstanceID());
    scene.terrainObject->Activate();
    const Material* material = GetTerrainModuleInterface().GetBaseMapMaterial(*scene.terrain);
    if (material == nullptr || material->GetShader() != scene.shader)
    {
        context.Log("%s: the terrain's base-map material is not on the Meta shader\n", kGITerrainTag);
        return false;
    }
    return true;
}

std::string GITerrainPrecomputeText()
{
    std::string text;
    char line[256];
    for (int32_t j = 0; j < kGITerrainChunks; ++j)
    {
        // Facing up (U x V = +y); columns along U, rows along V, each a chunk's side.
        const float half = 0.5f * kGITerrainChunkSide;
        std::snprintf(line, sizeof(line), "system chunk%d\nrect %.9g 0 %.9g 0 0 %.9g %.9g 0 0\n", j,
            double(kGITerrainChunkSide * (float(j % kGITerrainChunksX) + 0.5f)),
            double(kGITerrainChunkSide * (float(j / kGITerrainChunksX) + 0.5f)), double(half), double(half));
        text += line;
    }
    return text;
}

/// The chart's cells within the system: where the terrain's quad must land.
Vector4f ChartScaleOffset()
{
    const float side = float(kGITerrainSystemSide);
    return Vector4f(float(kGITerrainChartCells) / side, float(kGITerrainChartCells) / side, 1.0f / side, 1.0f / side);
}

/// The chunk systems in one atlas, three to a row, each listing the terrain with the scale-offset
/// that its chunk scale-offset turns into the chart's cells; the terrain cut 3 x 2 from system 0.
void FillGITerrainMapping(EnlightenSceneMapping& mapping)
{
    GITerrainScene& scene = s_GITerrain;
    mapping.Clear();
    const Vector4f chart = ChartScaleOffset();
    const Vector4f& chunk = kGITerrainChunkUVST;
    const Vector4f stored(chart.x / chunk.x, chart.y / chunk.y, chart.z - chart.x / chunk.x * chunk.z,
        chart.w - chart.y / chunk.y * chunk.w);
    for (int32_t j = 0; j < kGITerrainChunks; ++j)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = scene.terrain->GetInstanceID();
        renderer.systemId = j;
        renderer.dynamicLightmapSTInSystem = stored;
        mapping.m_Renderers.push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(j);
        system.rendererSize = 1;
        system.atlasIndex = 0;
        system.atlasOffsetX = (j % kGITerrainChunksX) * kGITerrainSystemSide;
        system.atlasOffsetY = (j / kGITerrainChunksX) * kGITerrainSystemSide;
        system.inputSystemHash = scene.systems[size_t(j)];
        system.radiositySystemHash = scene.systems[size_t(j)];
        mapping.m_Systems.push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kGITerrainAtlasSize;
    atlas.atlasHash = scene.systems[0];
    mapping.m_SystemAtlases.push_back(atlas);
    mapping.m_TerrainChunks.push_back({0, kGITerrainChunksX, kGITerrainChunksZ});
    mapping.SetSingleSceneRange(kGITerrainSceneHandle);
    mapping.RebuildRendererLookup();
}

bool QueuesEmpty(EnlightenRuntimeManager& gi)
{
    return gi.GetMaterialUpdates().PendingMaterialUpdates().Guids().empty() &&
           gi.GetMaterialUpdates().PendingAlbedoUpdates().Guids().empty();
}

/// Synchronous updates inside one device frame until both queues are empty and the GI converged.
bool RenderQueuedChunks(GfxDevice& device, EnlightenRuntimeManager& gi, int32_t& updates)
{
    device.BeginFrame();
    gi.SetSynchronousMode(true);
    bool done = false;
    for (; !done && updates < kGITerrainMaxUpdates; ++updates)
    {
        gi.Update();
        done = QueuesEmpty(gi) && gi.IsConverged();
    }
    device.EndFrame();
    return done;
}

/// Each chunk's albedo texels as handed over; `emissive` counts the bytes of their emission that
/// are not 0 (the base-map material is not emissive, so its emission pass draws nothing).
bool ReadChunkAlbedo(EnlightenRuntimeManager& gi, std::vector<uint8_t> (&albedo)[kGITerrainChunks], size_t& emissive)
{
    emissive = 0;
    for (int32_t j = 0; j < kGITerrainChunks; ++j)
    {
        RadiosityData* data = gi.GetRadiosityData().FindSystem(s_GITerrain.systems[size_t(j)]);
        int32_t width = 0, height = 0;
        if (data == nullptr || !data->GetTextureSize(width, height) || width != kGITerrainSystemSide ||
            height != kGITerrainSystemSide || data->GetAlbedoTextureData() == nullptr || data->GetEmissiveTextureData() == nullptr)
            return false;
        const size_t texels = size_t(width) * size_t(height);
        const uint8_t* colours = data->GetAlbedoTextureData();
        albedo[j].assign(colours, colours + texels * 4);
        const uint8_t* emission = data->GetEmissiveTextureData();
        emissive += size_t(std::count_if(emission, emission + texels * 8, [](uint8_t byte) { return byte != 0; }));
    }
    return true;
}

/// The chunks the manager has queued for a new render, by index; -1 for a system of no chunk.
std::vector<int32_t> QueuedChunks(EnlightenRuntimeManager& gi)
{
    std::vector<int32_t> chunks;
    for (const Geo::GeoGuid& guid : gi.GetMaterialUpdates().PendingMaterialUpdates().Guids())
    {
        const auto found = std::find(s_GITerrain.systems.begin(), s_GITerrain.systems.end(), HashFromGuid(guid));
        chunks.push_back(found == s_GITerrain.systems.end() ? -1 : int32_t(found - s_GITerrain.systems.begin()));
    }
    std::sort(chunks.begin(), chunks.end());
    return chunks;
}

bool RunGITerrain(GfxSceneContext& context)
{
    GITerrainScene& scene = s_GITerrain;
    const int32_t width = kGITerrainChunksX * kGITerrainSystemSide * kGITerrainTexelPixels;
    const int32_t height = kGITerrainChunksZ * kGITerrainSystemSide * kGITerrainTexelPixels;
    if (context.width != width || context.height != height)
    {
        context.Log("%s: the images are laid out for %dx%d (--size)\n", kGITerrainTag, width, height);
        return false;
    }
    if (context.linearColorSpace)
    {
        context.Log("%s: the reference is worked out for the gamma colour space\n", kGITerrainTag);
        return false;
    }
    if (StartGfxSceneCubeScene(context, kGITerrainTag, scene.data, scene.objectModel) == nullptr)
        return false;
    scene.shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureTerrainGIMeta));
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("%s: Test/TerrainGIMeta did not load as a supported shader\n", kGITerrainTag);
        return false;
    }
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        scene.ownsFileSystem = true;
    }
    GIModuleStart();
    UpdateGIOutputTextureFormatForDevice();
    if (!InstallTerrainShaderNames(context) || !MakeTerrain(context))
        return false;

    GIPrecomputeScene precompute;
    std::string error;
    if (!ParseGIPrecomputeScene(GITerrainPrecomputeText(), precompute, error))
    {
        context.Log("%s: the chunks' text did not parse: %s\n", kGITerrainTag, error.c_str());
        return false;
    }
    GIPrecomputeOptions options;
    options.m_ClusterSize = kGITerrainClusterSize;
    options.m_RayCount = kGITerrainRays;
    const core::string folder = (context.outFolder + "/" + kGITerrainTag + "-gi").c_str();
    GIPrecomputeResult precomputed;
    if (!RunGIPrecompute(precompute, options, folder, precomputed, error) || precomputed.m_Systems.size() != size_t(kGITerrainChunks))
    {
        context.Log("%s: the precompute failed: %s\n", kGITerrainTag, error.c_str());
        return false;
    }
    bool layoutMatches = true;
    for (const GIPrecomputeSystemResult& system : precomputed.m_Systems)
    {
        layoutMatches = layoutMatches && int32_t(system.m_OutputWidth) == kGITerrainSystemSide &&
                        int32_t(system.m_OutputHeight) == kGITerrainSystemSide;
        scene.systems.push_back(system.m_Hash);
    }
    context.Log("%s: systems %zu of %ux%u, layout matches %d\n", kGITerrainTag, precomputed.m_Systems.size(),
        precomputed.m_Systems[0].m_OutputWidth, precomputed.m_Systems[0].m_OutputHeight, layoutMatches ? 1 : 0);
    if (!layoutMatches)
        return false;

    if (!scene.settings.Install())
    {
        context.Log("%s: the settings could not be made\n", kGITerrainTag);
        return false;
    }
    FillGITerrainMapping(scene.settings.lightmaps->GetEnlightenSceneMapping());
    scene.manager = std::make_unique<EnlightenRuntimeManager>(std::max(1, context.jobWorkers));
    EnlightenRuntimeManager& gi = *scene.manager;
    GfxDevice& device = *context.device;

    const GfxSceneGIConvergence loaded =
        ConvergeGfxSceneGI(device, gi, kGITerrainSceneHandle, folder, size_t(kGITerrainChunks), kGITerrainMaxUpdates);
    int32_t updates = loaded.updates;
    size_t emissive = 0;
    const bool rendered =
        loaded.converged && RenderQueuedChunks(device, gi, updates) && ReadChunkAlbedo(gi, scene.albedo[0], emissive);
    context.Log("%s: rendered %d after %d updates, queues empty %d, emission bytes not 0: %zu\n", kGITerrainTag,
        rendered ? 1 : 0, updates, QueuesEmpty(gi) ? 1 : 0, emissive);
    if (!rendered)
        return false;

    // Rectangles of no extent lying on chunk borders: an empty range of columns or of rows.
    const int32_t terrainID = scene.terrain->GetInstanceID();
    const bool zeroWidthAnswer = gi.QueueMaterialsForTerrain(terrainID, 1.0f / 3.0f, 0.0f, 0.0f, 1.0f);
    const size_t zeroWidth = QueuedChunks(gi).size();
    const bool zeroHeightAnswer = gi.QueueMaterialsForTerrain(terrainID, 0.0f, 0.5f, 1.0f, 0.0f);
    const size_t zeroHeight = QueuedChunks(gi).size();
    context.Log("%s: zero-width rectangle on a chunk border queued %zu, zero-height queued %zu, answered %d\n",
        kGITerrainTag, zeroWidth, zeroHeight, zeroWidthAnswer && zeroHeightAnswer ? 1 : 0);

    // The repaint: the mirrored layer, then the middle column asked for again.
    if (!SetTerrainLayer(*scene.layers[1]) || !ReadBaseMap(scene.baseMaps[1]))
    {
        context.Log("%s: the repainted base map was not made\n", kGITerrainTag);
        return false;
    }
    gi.QueueMaterialsForTerrain(terrainID, 0.4f, 0.0f, 0.2f, 1.0f);
    const std::vector<int32_t> queued = QueuedChunks(gi);
    std::string names;
    for (const int32_t chunk : queued)
    {
        names += names.empty() ? "" : " ";
        names += std::to_string(chunk);
        if (chunk >= 0)
            scene.drawnFrom[chunk] = 1;
    }
    const bool repainted = RenderQueuedChunks(device, gi, updates) && ReadChunkAlbedo(gi, scene.albedo[1], emissive);
    context.Log("%s: middle column queued %zu (chunks %s), rendered %d\n", kGITerrainTag, queued.size(), names.c_str(),
        repainted ? 1 : 0);
    if (!repainted)
        return false;
    // The chunk rectangles were the base map's scale-offset only while each chunk was drawn.
    Material& baseMap = *GetTerrainModuleInterface().GetBaseMapMaterial(*scene.terrain);
    const Vector4f st = baseMap.GetTextureScaleAndOffset(GetTerrainModuleInterface().GetBaseMapTextureProperty());
    context.Log("%s: base map scale-offset after the renders %g %g %g %g\n", kGITerrainTag, double(st.x), double(st.y),
        double(st.z), double(st.w));

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    if (!EndSceneFrame(context, device, context.deviceName == "vulkan", kGITerrainTag, scene.frame))
        return false;
    device.FinishRendering();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The images

bool IsBorderTexel(int32_t x, int32_t y)
{
    return x == 0 || y == 0 || x == kGITerrainSystemSide - 1 || y == kGITerrainSystemSide - 1;
}

/// The chunk and its texel under an image pixel (`x` right, `y` up from the bottom edge).
void TexelUnder(int32_t x, int32_t y, int32_t& chunk, int32_t& texelX, int32_t& texelY)
{
    const int32_t column = x / kGITerrainTexelPixels, row = y / kGITerrainTexelPixels;
    chunk = (row / kGITerrainSystemSide) * kGITerrainChunksX + column / kGITerrainSystemSide;
    texelX = column % kGITerrainSystemSide;
    texelY = row % kGITerrainSystemSide;
}

ComparedImage ChunkAlbedoImage(const std::vector<uint8_t> (&albedo)[kGITerrainChunks], int32_t width, int32_t height)
{
    ComparedImage image;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t chunk = 0, texelX = 0, texelY = 0;
            TexelUnder(x, height - 1 - row, chunk, texelX, texelY);
            const uint8_t* texel = &albedo[chunk][(size_t(texelY) * kGITerrainSystemSide + size_t(texelX)) * 4];
            uint8_t* pixel = &image.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
            std::copy(texel, texel + 3, pixel);
            pixel[3] = 255;
        }
    return image;
}

/// The base map's texels filtered bilinearly at `u`, `v`, clamped at the edges as it is set up.
void SampleBaseMap(const Texels& texels, double u, double v, double (&rgb)[3])
{
    const double x = u * kGITerrainLayerSide - 0.5, y = v * kGITerrainLayerSide - 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](double column, double row) -> const ByteColorRGBA& {
        const int32_t c = std::clamp(int32_t(column), 0, kGITerrainLayerSide - 1);
        const int32_t r = std::clamp(int32_t(row), 0, kGITerrainLayerSide - 1);
        return texels[size_t(r) * kGITerrainLayerSide + size_t(c)];
    };
    const ByteColorRGBA* corners[4] = {&at(x0, y0), &at(x0 + 1, y0), &at(x0, y0 + 1), &at(x0 + 1, y0 + 1)};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (double& channel : rgb)
        channel = 0.0;
    for (int32_t i = 0; i < 4; ++i)
    {
        rgb[0] += weights[i] * corners[i]->r / 255.0;
        rgb[1] += weights[i] * corners[i]->g / 255.0;
        rgb[2] += weights[i] * corners[i]->b / 255.0;
    }
}

/// Chunk `chunk`'s texel as the Meta pass at twice the size and the box reduction make it from `baseMap`.
void ExpectedTexel(const Texels& baseMap, int32_t chunk, int32_t texelX, int32_t texelY, uint8_t rgb[3])
{
    const Vector4f chart = ChartScaleOffset();
    const double scaleU = 1.0 / kGITerrainChunksX, scaleV = 1.0 / kGITerrainChunksZ;
    const double offsetU = double(chunk % kGITerrainChunksX) * scaleU, offsetV = double(chunk / kGITerrainChunksX) * scaleV;
    const double rendered = 2.0 * kGITerrainSystemSide;
    int32_t sums[3] = {};
    for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx)
        {
            // The quad's uv0 under the pixel centre, then the base map's coordinate there.
            const double lightmapU = (2 * texelX + dx + 0.5) / rendered, lightmapV = (2 * texelY + dy + 0.5) / rendered;
            const double quadU = (lightmapU - chart.z) / chart.x, quadV = (lightmapV - chart.w) / chart.y;
            double sample[3];
            SampleBaseMap(baseMap, quadU * scaleU + offsetU, quadV * scaleV + offsetV, sample);
            for (int32_t c = 0; c < 3; ++c)
                sums[c] += int32_t(std::lround(std::clamp(sample[c], 0.0, 1.0) * 255.0));
        }
    for (int32_t c = 0; c < 3; ++c)
        rgb[c] = uint8_t(sums[c] >> 2);
}

bool DrawChunkReference(GfxSceneContext& context, ComparedImage& image, const int32_t (&drawnFrom)[kGITerrainChunks])
{
    return DrawGfxSceneEdgedReference(context, kGITerrainTag, image, [&](double x, double y, uint8_t rgb[3]) {
        int32_t chunk = 0, texelX = 0, texelY = 0;
        TexelUnder(int32_t(x), int32_t(y), chunk, texelX, texelY);
        ExpectedTexel(s_GITerrain.baseMaps[drawnFrom[chunk]], chunk, texelX, texelY, rgb);
        // The border's texels are what the dilation spread and the wireframe pass's lines hit.
        return IsBorderTexel(texelX, texelY);
    });
}

bool ReadGITerrainResult(GfxSceneContext& context, ComparedImage& image)
{
    GITerrainScene& scene = s_GITerrain;
    if (scene.albedo[1][0].empty())
        return false;
    // The first renders beside the repaint, against their own reference.
    ComparedImage first = ChunkAlbedoImage(scene.albedo[0], context.width, context.height);
    ComparedImage firstReference;
    const int32_t fromFirst[kGITerrainChunks] = {};
    if (!WriteSceneImage(context.outFolder + "/first.png", first) || !DrawChunkReference(context, firstReference, fromFirst) ||
        !WriteSceneImage(context.outFolder + "/first-reference.png", firstReference))
        return false;
    image = ChunkAlbedoImage(scene.albedo[1], context.width, context.height);
    return true;
}

bool DrawGITerrainReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawChunkReference(context, image, s_GITerrain.drawnFrom);
}

void FinishGITerrain(GfxSceneContext&)
{
    GITerrainScene& scene = s_GITerrain;
    scene.manager.reset();
    if (scene.terrainObject != nullptr)
        DestroyGameObject(*scene.terrainObject);
    if (scene.terrainData != nullptr)
    {
        // The alphamaps are assets of their own.
        for (const Texture2DReference& alphamap : scene.terrainData->GetSplatDatabase().GetAlphaTextures())
            DestroyObjectByInstanceID(alphamap.m_InstanceID);
        DestroyObjectInstance(scene.terrainData);
    }
    for (Texture2D* layer : scene.layers)
        if (layer != nullptr)
            DestroyObjectInstance(layer);
    if (scene.materialTemplate != nullptr)
        DestroyObjectInstance(scene.materialTemplate);
    if (scene.startedTerrainManager)
        StopTerrainManager();
    if (scene.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.previousShaderNames);
        DestroyObjectInstance(scene.shaderNames);
    }
    scene.settings.Restore();
    if (scene.ownsFileSystem)
        DestroyFileSystem();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_GITerrain = GITerrainScene();
}
} // namespace

extern const GfxScene kSceneGITerrain;
const GfxScene kSceneGITerrain = {"gi-terrain",
    "a terrain cut into 3 x 2 GI chunk systems whose albedo the runtime manager renders through the base-map material's "
    "Meta pass, then a repaint queued for the middle column, against the base map sampled over each chunk's rectangle",
    &RunGITerrain, &ReadGITerrainResult, &DrawGITerrainReference, &FinishGITerrain, &DrawGITerrainReference, false, false,
    &ReadGITerrainResult};
