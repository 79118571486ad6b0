// A directional light's two-cascade shadow atlas (4096 x 2048: the 4096 map's two tiles side by
// side) of 400 cube casters, drawn by the engine against a hand-written loop drawing the same
// casters into an atlas of the same size and depth format on the same context: a depth-only GL
// program on the GL device's offscreen llvmpipe context, and a command buffer recorded per frame on
// the Vulkan core device's lavapipe context (the validation layer on when the environment asks).
//
// Engine side: 400 GameObjects with a Transform, a MeshFilter of one cube mesh and a MeshRenderer of
// "Test/ShadowCaster" (the shader fixture file's colour shader with a shadow-caster pass), in a
// 20 x 20 grid on the ground in front of a camera (field of view 60, 1920 x 1080, shadow distance
// 40, stable fit). The light's caster culling is set up once, as the camera's culling leaves it,
// with every cube a caster; a frame is PrepareShadowMapData (cascade splits, the caster node queue,
// the set-up job on the calling thread: no job queue exists) and RenderShadowMap (the pooled
// "Shadowmap", the caster key sort and the caster jobs through the device), the map given back to
// the pool; on GL between BeginFrame and EndFrame and ended with glFinish, on Vulkan submitted and
// waited for (FinishRendering).
//
// Peers, with the engine record's cascade matrices and masks from a warming frame: GL: one
// framebuffer with a 16-bit depth texture, cleared; per cascade the tile's viewport and scissor and
// per caster of the cascade a glUniformMatrix4fv of the cascade's view-projection times the cube's
// placement and a glDrawElements, polygon offset as the engine's caster bias; then glFinish.
// Vulkan: a D16 image in a depth-only render pass, a vertex-only pipeline, per cascade the tile's
// viewport and scissor and per caster a push constant of the same matrix and vkCmdDrawIndexed;
// submitted, and the queue waited for.
//
// Checked on the warming frames: the map is 4096 x 2048 with two cascades and the device drew each
// caster once per cascade it lies in (the frame's draw count). On GL, at the atlas texel under each
// caster's top face, through the record's world-to-shadow matrix of the first cascade it falls in,
// the engine's depth is nearer than the cleared far value and the peer's agrees with it within
// 0.01; on Vulkan, whose device keeps its images to itself, the peer's own depth image holds a
// caster's depth at the texels its matrices put the casters at.
//
// Ratios print from the wall time and from the main thread's CPU time: the software rasterisers
// draw on threads of their own, whose time neither side's CPU time holds. "allocs/frame" and
// "heap allocs/frame" count the allocations after the warming frame (CoreBenchmarkAllocations.h:
// the heap ones are those outside the frame arenas), every label that allocated printed; under the validation
// layer the layer's own allocations are counted too (label NewDelete), so the engine's figure on
// Vulkan is that of a run without it.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/StoredObjectServices.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkAllocations.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCubeRenderers.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanCommands.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestCamera.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "ShadowAtlasBenchShaders/ShadowAtlasDepth.vert.h"

namespace
{
#ifndef QUELT_SHADOW_BENCH_SHADER_FIXTURE
#define QUELT_SHADOW_BENCH_SHADER_FIXTURE "ShaderFixtures/shadertest.assets"
#endif

constexpr int32_t kAtlasBenchColumns = 20;
constexpr int32_t kAtlasBenchCasters = kAtlasBenchColumns * kAtlasBenchColumns;
constexpr int32_t kAtlasBenchWidth = 4096;
constexpr int32_t kAtlasBenchHeight = 2048;
// Texels the check reads per cascade at most.
constexpr int32_t kAtlasBenchChecksPerCascade = 16;

/// A grid over the shadowed range: 2 units apart across, from 3 to 41 units ahead, on the ground.
Vector3f AtlasBenchCasterPosition(int32_t index)
{
    return Vector3f(float(index % kAtlasBenchColumns) * 2.0f - 19.0f, 0.5f, 3.0f + float(index / kAtlasBenchColumns) * 2.0f);
}

/// The camera as the culling copies it for shadows: at (0, 2, 0) looking along world +z, 1920 x 1080.
ShadowCullingContext MakeAtlasBenchCamera()
{
    ShadowCullingContext camera = MakeShadowTestCamera(Vector3f(0.0f, 2.0f, 0.0f), 60.0f, 16.0f / 9.0f, 0.3f, 100.0f, 40.0f);
    camera.m_ViewportWidth = 1920.0f;
    camera.m_ViewportHeight = 1080.0f;
    return camera;
}

/// What the peer draws and the check reads, from the engine's warming record.
struct AtlasBenchCascades
{
    int32_t cascades = 0;
    int32_t tilesX = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    Matrix4x4f viewProjection[kShadowMapMaxCascades];
    // Per cascade, the placement of each caster drawn into it.
    std::vector<Matrix4x4f> placements[kShadowMapMaxCascades];
    // Texels under casters' top faces (x, y), each in the tile of its cascade.
    std::vector<std::array<int32_t, 2>> texels;
    // The engine's depth at each texel, where the device reads its map back.
    std::vector<float> engineDepths;
    // Draws of the casters into their cascades.
    int32_t draws = 0;
};

/// Cascade tiles, casters per cascade and the texels to check, from a record whose map is drawn.
void CollectAtlasBenchCascades(const ShadowMapData& data, AtlasBenchCascades& out)
{
    out.cascades = data.m_ProducedCascades;
    out.tilesX = data.m_TilesX;
    out.tileWidth = data.m_TileWidth;
    out.tileHeight = data.m_TileHeight;
    int32_t checks[kShadowMapMaxCascades] = {};
    for (int32_t cascade = 0; cascade < out.cascades; ++cascade)
        out.viewProjection[cascade] = data.m_Cascades[cascade].m_ViewProjection;
    for (const ShadowCasterPart& part : data.m_Parts)
    {
        const AABB& bounds = data.m_CasterQueue.GetNode(part.m_NodeIndex).m_RendererData.m_WorldBounds;
        Matrix4x4f placement;
        placement.SetTranslate(bounds.m_Center);
        Matrix4x4f scale;
        scale.SetScale(bounds.m_Extent * 2.0f);
        placement = placement * scale;
        bool checked = false;
        for (int32_t cascade = 0; cascade < out.cascades; ++cascade)
        {
            if (!data.m_Cascades[cascade].m_Enabled || (part.m_CascadeMask & (1u << cascade)) == 0)
                continue;
            out.placements[cascade].push_back(placement);
            ++out.draws;
            if (checked || checks[cascade] >= kAtlasBenchChecksPerCascade)
                continue;
            // The top face's centre: the texel a light from above sees the cube at.
            const Vector3f top = bounds.m_Center + Vector3f(0.0f, bounds.m_Extent.y * 0.99f, 0.0f);
            const Vector3f uv = data.m_WorldToShadow[cascade].MultiplyPoint3(top);
            const int32_t x = int32_t(std::floor(uv.x * float(kAtlasBenchWidth)));
            const int32_t y = int32_t(std::floor(uv.y * float(kAtlasBenchHeight)));
            const int32_t x0 = (cascade % out.tilesX) * out.tileWidth;
            const int32_t y0 = (cascade / out.tilesX) * out.tileHeight;
            if (x <= x0 || y <= y0 || x >= x0 + out.tileWidth - 1 || y >= y0 + out.tileHeight - 1)
                continue;
            out.texels.push_back({x, y});
            ++checks[cascade];
            checked = true;
        }
    }
}

/// The depths of a GL depth texture at the texels, read through a framebuffer of its own.
std::vector<float> ReadAtlasBenchDepths(const AtlasBenchCascades& cascades, GLuint texture)
{
    GLApiWrapper& gl = *gGL;
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    gl.glReadBuffer(GL_NONE);
    std::vector<float> depths;
    if (gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        for (const std::array<int32_t, 2>& texel : cascades.texels)
        {
            float depth = -1.0f;
            gl.glReadPixels(texel[0], texel[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            depths.push_back(depth);
        }
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return depths;
}

/// The GL name of a render texture's depth, 0 when it has none on the device.
GLuint AtlasBenchDepthTexture(const RenderTexture& map)
{
    const RenderSurface* surface = map.GetDepthSurface();
    const TextureGLES* texture = surface != nullptr ? FindTextureGLES(surface->m_TextureID) : nullptr;
    return texture != nullptr ? texture->glName : 0;
}

/// Empty when every texel holds a drawn caster (and, given `reference`, agrees with it), else why not.
const char* JudgeAtlasBenchDepths(const std::vector<float>& depths, const std::vector<float>* reference)
{
    if (depths.size() < 2)
        return "fewer than two texels to check";
    for (size_t i = 0; i < depths.size(); ++i)
    {
        if (!(depths[i] >= 0.0f && depths[i] < 0.999f))
            return "a texel under a caster holds no caster's depth";
        if (reference != nullptr && std::fabs(depths[i] - (*reference)[i]) > 0.01f)
            return "a texel's depth differs from the engine's";
    }
    return "";
}

/// The cubes, their material, the light and its caster culling, on the current device; destroyed
/// at the end of the benchmark, before the device's scope.
class AtlasBenchWorld
{
public:
    explicit AtlasBenchWorld(benchmark::State& state) : m_Resources(state)
    {
        if (!m_Resources.Ready())
            return;
        StartCoreBenchmarkRendererWorld();
        m_Quality.Install(kGlobalManagerQualitySettings);
        m_Graphics.Install(kGlobalManagerGraphicsSettings);
        QualitySettings& quality = *m_Quality.Get();
        quality.SetShadows(2);
        quality.SetShadowDistance(40.0f);
        quality.SetShadowResolution(3);
        quality.SetShadowCascades(2);
        quality.SetShadowProjection(1);
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics.Get()->GetTierSettings(tier).useCascadedShadowMaps = true;

        StoredObjectManager* manager = GetStoredObjectManager();
        const int32_t shaderID = manager != nullptr
            ? manager->GetInstanceIDForPathAndLocalID(core::string(QUELT_SHADOW_BENCH_SHADER_FIXTURE), kShaderFixtureShadowCaster)
            : 0;
        m_Shader = dynamic_cast<Shader*>(LoadObjectForInstanceID(shaderID));
        m_Material = m_Shader != nullptr && m_Shader->IsSupported() ? Material::CreateMaterial(m_Shader, 0) : nullptr;
        if (m_Material == nullptr)
        {
            state.SkipWithError("no \"Test/ShadowCaster\" from the shader fixture file " QUELT_SHADOW_BENCH_SHADER_FIXTURE);
            return;
        }
        m_Mesh = MakeCoreBenchmarkCubeMesh();
        for (int32_t index = 0; index < kAtlasBenchCasters; ++index)
            m_GameObjects.push_back(
                &MakeCoreBenchmarkCubeRenderer("Atlas Bench Caster", *m_Mesh, *m_Material, AtlasBenchCasterPosition(index)));
        RendererRegistry& registry = GetRendererRegistry();
        DispatchTransformChanges(registry);
        UpdateAllRendererTypes(registry);

        m_Light = SharedLightData::Create(kMemDefault);
        m_Light->m_Type = kLightDirectional;
        m_Light->m_Shadows.m_Type = 2;
        PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 10.0f, 0.0f), Normalize(Vector3f(0.3f, -1.0f, 0.4f)));

        // The caster culling as the camera's leaves it: every cube casts.
        m_Bounds = MinMaxAABB(Vector3f(-20.0f, 0.0f, 2.5f), Vector3f(20.0f, 1.0f, 41.5f));
        CullingParameters& parameters = m_Results.m_Parameters;
        for (SceneNodeList& list : parameters.m_SceneNodeLists)
            list = SceneNodeList();
        parameters.m_SceneNodeLists[kSceneNodeListDynamic] = {registry.GetDynamicBounds(), registry.GetDynamicNodes(),
            static_cast<uint64_t>(registry.GetDynamicNodeCount())};
        void* input = AllocateMemory(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), kMemTempJobAlloc);
        m_Results.m_ShadowCullingInput = new (input) ShadowCullingContext(MakeAtlasBenchCamera());
        m_Results.m_ShadowCullingData.push_back(ShadowCullingData());
        ShadowCullingData& casters = m_Results.m_ShadowCullingData.back();
        casters.m_LightIndex = 0;
        casters.m_CasterBounds = m_Bounds;
        const int32_t nodes = registry.GetDynamicNodeCount();
        auto* indices = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * size_t(nodes), 16, kMemTempJobAlloc));
        for (int32_t i = 0; i < nodes; ++i)
            indices[i] = i;
        casters.m_TemporaryArrays[kSceneNodeListDynamic] = indices;
        casters.m_TemporaryArrayCounts[kSceneNodeListDynamic] = uint32_t(nodes);
        m_Visible.m_LightData = m_Light;
        m_Visible.m_ShadowCullingIndex = 0;
        m_Visible.m_ScreenRects[0][2] = 1.0f;
        m_Visible.m_ScreenRects[0][3] = 1.0f;
        m_Ready = nodes == kAtlasBenchCasters;
        if (!m_Ready)
            state.SkipWithError("the renderer registry does not hold every caster");
    }
    ~AtlasBenchWorld()
    {
        if (!m_Resources.Ready())
            return;
        m_Results.ReleaseShadowCullingData();
        if (m_Light != nullptr)
            m_Light->Release();
        StopCoreBenchmarkRendererWorld(m_GameObjects, {m_Material, m_Mesh, m_Shader});
        m_Graphics.Uninstall();
        m_Quality.Uninstall();
    }
    AtlasBenchWorld(const AtlasBenchWorld&) = delete;
    AtlasBenchWorld& operator=(const AtlasBenchWorld&) = delete;

    bool Ready() const { return m_Ready; }

    /// One atlas: the record, its map drawn, `inspect` given both while the map is the pool's, the
    /// map given back. False when no record or no map was made.
    template<class Inspect>
    bool RenderAtlas(Inspect&& inspect)
    {
        ShadowMapData* data = PrepareShadowMapData(m_Results, m_Visible, &m_Bounds);
        if (data == nullptr)
            return false;
        RenderTexture* map = RenderShadowMap(*data, GetGlobalShaderState(), 0);
        if (map != nullptr)
        {
            inspect(*data, *map);
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        }
        data->Release();
        return map != nullptr;
    }

private:
    CoreBenchmarkBuiltinResources m_Resources;
    ShadowTestManager<QualitySettings> m_Quality;
    ShadowTestManager<GraphicsSettings> m_Graphics;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    SharedLightData* m_Light = nullptr;
    std::vector<GameObject*> m_GameObjects;
    MinMaxAABB m_Bounds;
    CullResults m_Results;
    VisibleLight m_Visible;
    bool m_Ready = false;
};

/// The engine's warming atlas on the current device, checked: the map's size and cascades, the
/// device's draw count against the record's casters per cascade, and what `judgeMap` finds in the
/// map at the record's texels. Its cascades are kept in `record` for the peer; empty when right,
/// else why not (`record` emptied). `begin` and `end` open and close a frame.
template<class Begin, class End, class JudgeMap>
const char* WarmEngineShadowAtlas(AtlasBenchWorld& world, GfxDevice& device, const char* name, AtlasBenchCascades& record,
    Begin&& begin, End&& end, JudgeMap&& judgeMap)
{
    record = AtlasBenchCascades();
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.ResetFrame();
    stats.BeginFrameStats();
    const char* wrong = "no record or no map";
    begin();
    world.RenderAtlas([&](const ShadowMapData& data, RenderTexture& map) {
        if (data.m_Width != kAtlasBenchWidth || data.m_Height != kAtlasBenchHeight || data.m_ProducedCascades != 2)
        {
            std::fprintf(stderr, "%s: a map of %d x %d with %d cascade(s)\n", name, data.m_Width, data.m_Height, data.m_ProducedCascades);
            wrong = "the map is not 4096 x 2048 with two cascades";
            return;
        }
        CollectAtlasBenchCascades(data, record);
        wrong = judgeMap(record, map);
    });
    end();
    stats.EndFrameStats();
    const int32_t draws = stats.GetCounters().m_DrawCalls;
    stats.ResetFrame();
    if (*wrong == '\0' && draws != record.draws)
    {
        std::fprintf(stderr, "%s: %d draws for %d casters in the cascades\n", name, draws, record.draws);
        wrong = "the device drew other than each caster once per cascade it lies in";
    }
    if (*wrong != '\0')
        record = AtlasBenchCascades();
    return wrong;
}

/// The engine side: the warming atlas, then the timed frames with every allocation counted.
template<class Begin, class End, class JudgeMap>
void RunEngineShadowAtlas(benchmark::State& state, GfxDevice& device, const char* name, AtlasBenchCascades& record, Begin&& begin,
    End&& end, JudgeMap&& judgeMap)
{
    AtlasBenchWorld world(state);
    if (!world.Ready())
        return;
    const char* wrong = WarmEngineShadowAtlas(world, device, name, record, begin, end, judgeMap);
    if (*wrong != '\0')
    {
        state.SkipWithError(wrong);
        return;
    }
    StartCountingCoreBenchmarkAllocations();
    for (auto _ : state)
    {
        begin();
        world.RenderAtlas([](const ShadowMapData&, RenderTexture&) {});
        end();
    }
    StopCountingCoreBenchmarkAllocations();
    ReportCoreBenchmarkAllocations(state, name);
    state.counters["draws"] = double(record.draws);
}

/// The peer's cascades: the engine side's warming record, or (when the peer runs alone) a warming
/// atlas of its own. False, with the benchmark skipped, when there is none.
template<class Begin, class End, class JudgeMap>
bool EnsureAtlasBenchRecord(benchmark::State& state, GfxDevice& device, const char* name, AtlasBenchCascades& record, Begin&& begin,
    End&& end, JudgeMap&& judgeMap)
{
    if (record.draws > 0)
        return true;
    AtlasBenchWorld world(state);
    if (!world.Ready())
        return false;
    const char* wrong = WarmEngineShadowAtlas(world, device, name, record, begin, end, judgeMap);
    if (*wrong != '\0')
        state.SkipWithError(wrong);
    return *wrong == '\0';
}

// The warming records' cascades, for the peers, which run after the engine sides.
AtlasBenchCascades g_AtlasBenchGLRecord;
AtlasBenchCascades g_AtlasBenchVulkanRecord;

// A GL atlas frame's opening and closing, and its map's check: the depths read back at the texels.
void BeginAtlasBenchFrameGL()
{
    GetGfxDevice()->BeginFrame();
}
void EndAtlasBenchFrameGL()
{
    GetGfxDevice()->EndFrame();
    gGL->glFinish();
}
const char* JudgeAtlasBenchMapGL(AtlasBenchCascades& record, RenderTexture& map)
{
    record.engineDepths = ReadAtlasBenchDepths(record, AtlasBenchDepthTexture(map));
    return JudgeAtlasBenchDepths(record.engineDepths, nullptr);
}

void BM_EngineShadowAtlasGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    RunEngineShadowAtlas(state, *device, "BM_EngineShadowAtlasGL", g_AtlasBenchGLRecord, &BeginAtlasBenchFrameGL, &EndAtlasBenchFrameGL,
        &JudgeAtlasBenchMapGL);
    state.counters["texels checked"] = double(g_AtlasBenchGLRecord.engineDepths.size());
}

const char* const kAtlasPeerVertexGLSL = R"(#version 450
layout(location = 0) uniform mat4 objectToClip;
layout(location = 0) in vec4 position;
void main() { gl_Position = objectToClip * position; }
)";
const char* const kAtlasPeerFragmentGLSL = R"(#version 450
void main() {}
)";

void BM_DirectShadowAtlasGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    if (!EnsureAtlasBenchRecord(state, *device, "BM_DirectShadowAtlasGL", g_AtlasBenchGLRecord, &BeginAtlasBenchFrameGL,
            &EndAtlasBenchFrameGL, &JudgeAtlasBenchMapGL))
        return;
    const AtlasBenchCascades& record = g_AtlasBenchGLRecord;
    GLApiWrapper& gl = *gGL;
    CoreBenchmarkGLCubeProgram cube;
    cube.Make(gl, kAtlasPeerVertexGLSL, kAtlasPeerFragmentGLSL);

    GLuint depth = 0;
    GLuint framebuffer = 0;
    gl.glGenTextures(1, &depth);
    gl.glBindTexture(GL_TEXTURE_2D, depth);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT16, kAtlasBenchWidth, kAtlasBenchHeight);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    // Each draw's clip matrix: the cascade's view-projection times the caster's placement.
    std::vector<Matrix4x4f> draws[kShadowMapMaxCascades];
    int32_t drawCount = 0;
    for (int32_t cascade = 0; cascade < record.cascades; ++cascade)
    {
        for (const Matrix4x4f& placement : record.placements[cascade])
            draws[cascade].push_back(record.viewProjection[cascade] * placement);
        drawCount += int32_t(draws[cascade].size());
    }
    const auto frame = [&] {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glUseProgram(cube.program);
        gl.glBindVertexArray(cube.vertexArray);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_CULL_FACE);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glViewport(0, 0, kAtlasBenchWidth, kAtlasBenchHeight);
        gl.glClearDepth(1.0);
        gl.glClear(GL_DEPTH_BUFFER_BIT);
        // The engine's caster bias (1, 1), doubled for the -1..1 depth range.
        gl.glEnable(GL_POLYGON_OFFSET_FILL);
        gl.glPolygonOffset(2.0f, 2.0f);
        gl.glEnable(GL_SCISSOR_TEST);
        for (int32_t cascade = 0; cascade < record.cascades; ++cascade)
        {
            const int32_t x0 = (cascade % record.tilesX) * record.tileWidth;
            const int32_t y0 = (cascade / record.tilesX) * record.tileHeight;
            gl.glViewport(x0, y0, record.tileWidth, record.tileHeight);
            gl.glScissor(x0, y0, record.tileWidth, record.tileHeight);
            for (const Matrix4x4f& objectToClip : draws[cascade])
            {
                gl.glUniformMatrix4fv(0, 1, GL_FALSE, objectToClip.GetPtr());
                gl.glDrawElements(GL_TRIANGLES, kCoreBenchmarkCubeIndices, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glFinish();
    };
    if (!cube.linked || !complete)
        state.SkipWithError("the peer's program or framebuffer could not be made");
    else
    {
        frame();
        const std::vector<float> depths = ReadAtlasBenchDepths(record, depth);
        const char* wrong = JudgeAtlasBenchDepths(depths, &record.engineDepths);
        if (*wrong != '\0')
            state.SkipWithError(wrong);
        else
        {
            for (auto _ : state)
                frame();
            state.counters["draws"] = double(drawCount);
            state.counters["texels checked"] = double(depths.size());
        }
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &depth);
    cube.Destroy(gl);
    // The device's state cache still names what it bound before the peer ran.
    device->InvalidateState();
}

// A Vulkan atlas frame is submitted and waited for; the device keeps its images to itself, so the
// map is checked by its draws, and the peer's texels by its own read-back.
void FinishAtlasBenchFrameVulkan()
{
    GetGfxDevice()->FinishRendering();
}
const char* JudgeAtlasBenchMapVulkan(AtlasBenchCascades&, RenderTexture&)
{
    return "";
}

void BM_EngineShadowAtlasVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    RunEngineShadowAtlas(state, *bench->device, "BM_EngineShadowAtlasVulkan", g_AtlasBenchVulkanRecord, [] {},
        &FinishAtlasBenchFrameVulkan, &JudgeAtlasBenchMapVulkan);
}

/// Each cascade's draws as the peers give them: GL clip space (a reversed depth record's depth row
/// turned back), the cascade's view-projection times the caster's placement.
void AtlasBenchPeerDraws(const AtlasBenchCascades& record, bool reversedZ, std::vector<Matrix4x4f> (&draws)[kShadowMapMaxCascades])
{
    for (int32_t cascade = 0; cascade < record.cascades; ++cascade)
    {
        Matrix4x4f viewProjection = record.viewProjection[cascade];
        if (reversedZ)
            for (int32_t column = 0; column < 4; ++column)
                viewProjection.Get(2, column) = -viewProjection.Get(2, column);
        draws[cascade].clear();
        for (const Matrix4x4f& placement : record.placements[cascade])
            draws[cascade].push_back(viewProjection * placement);
    }
}

/// The hand-written loop's objects on the shared context, kept until exit: a 16-bit depth image
/// of the atlas's size in a depth-only render pass (cleared to 1, stored, left for a copy), a
/// vertex-only pipeline drawing the cube with its clip matrix as a push constant, depth test
/// less-or-equal, the caster bias as depth bias, no culling, and the read-back buffer.
struct AtlasPeerVulkanObjects
{
    const VKContext& context;
    BenchmarkImage image;
    VkImageView view = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkShaderModule module = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    BenchmarkBuffer vertices;
    BenchmarkBuffer indices;
    BenchmarkBuffer readBack;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    bool usable = false;

    explicit AtlasPeerVulkanObjects(const VKContext& shared) : context(shared)
    {
        const VkDevice device = context.device;
        VkImageCreateInfo imageInfo = {};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_D16_UNORM;
        imageInfo.extent = {uint32_t(kAtlasBenchWidth), uint32_t(kAtlasBenchHeight), 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        imageInfo.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        image = MakeBenchmarkImage(context, imageInfo);
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_D16_UNORM;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &view);

        VkAttachmentDescription depth = {};
        depth.format = VK_FORMAT_D16_UNORM;
        depth.samples = VK_SAMPLE_COUNT_1_BIT;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        depth.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        const VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.pDepthStencilAttachment = &reference;
        // The copy after the pass reads what the pass wrote.
        VkSubpassDependency dependency = {};
        dependency.srcSubpass = 0;
        dependency.dstSubpass = VK_SUBPASS_EXTERNAL;
        dependency.srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dependency.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
        dependency.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependency.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        VkRenderPassCreateInfo passInfo = {};
        passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        passInfo.attachmentCount = 1;
        passInfo.pAttachments = &depth;
        passInfo.subpassCount = 1;
        passInfo.pSubpasses = &subpass;
        passInfo.dependencyCount = 1;
        passInfo.pDependencies = &dependency;
        vkCreateRenderPass(device, &passInfo, nullptr, &renderPass);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = uint32_t(kAtlasBenchWidth);
        framebufferInfo.height = uint32_t(kAtlasBenchHeight);
        framebufferInfo.layers = 1;
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

        module = CreateShaderModule(device, kShadowAtlasDepth_vert, sizeof(kShadowAtlasDepth_vert));
        const VkPushConstantRange push = {VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &push;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        MakePipeline();

        const VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        vertices = MakeBenchmarkBuffer(context, sizeof(kCoreBenchmarkCubeCorners), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible);
        indices = MakeBenchmarkBuffer(context, sizeof(kCoreBenchmarkCubeTriangles), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, hostVisible);
        readBack = MakeBenchmarkBuffer(context, VkDeviceSize(kAtlasBenchWidth) * kAtlasBenchHeight * 2, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            hostVisible);
        FillBenchmarkBuffer(context, vertices, kCoreBenchmarkCubeCorners, sizeof(kCoreBenchmarkCubeCorners));
        FillBenchmarkBuffer(context, indices, kCoreBenchmarkCubeTriangles, sizeof(kCoreBenchmarkCubeTriangles));
        MakeCoreBenchmarkCommandBuffer(context, pool, commands);
        usable = image.image != VK_NULL_HANDLE && view != VK_NULL_HANDLE && renderPass != VK_NULL_HANDLE &&
            framebuffer != VK_NULL_HANDLE && pipeline != VK_NULL_HANDLE && readBack.buffer != VK_NULL_HANDLE &&
            commands != VK_NULL_HANDLE;
    }
    ~AtlasPeerVulkanObjects()
    {
        const VkDevice device = context.device;
        vkDestroyCommandPool(device, pool, nullptr);
        for (BenchmarkBuffer* buffer : {&vertices, &indices, &readBack})
            DestroyBenchmarkBuffer(context, *buffer);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyShaderModule(device, module, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroyImageView(device, view, nullptr);
        DestroyBenchmarkImage(context, image);
    }

    void MakePipeline()
    {
        const VkVertexInputBindingDescription stream = {0, 12, VK_VERTEX_INPUT_RATE_VERTEX};
        const VkVertexInputAttributeDescription position = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
        VkPipelineVertexInputStateCreateInfo vertexInput = {};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &stream;
        vertexInput.vertexAttributeDescriptionCount = 1;
        vertexInput.pVertexAttributeDescriptions = &position;
        VkPipelineInputAssemblyStateCreateInfo assembly = {};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport = {};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster = {};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        // The engine's caster bias (1, 1).
        raster.depthBiasEnable = VK_TRUE;
        raster.depthBiasConstantFactor = 1.0f;
        raster.depthBiasSlopeFactor = 1.0f;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample = {};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo depth = {};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
        VkPipelineColorBlendStateCreateInfo blend = {};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic = {};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamicStates;
        VkPipelineShaderStageCreateInfo stage = {};
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
        stage.module = module;
        stage.pName = "main";
        VkGraphicsPipelineCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 1;
        info.pStages = &stage;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = layout;
        info.renderPass = renderPass;
        vkCreateGraphicsPipelines(context.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    }

    /// One atlas: per cascade its tile's viewport and scissor and per caster the push constant and
    /// the draw; with `copy` the depth image is copied into the read-back buffer after the pass.
    void RecordFrame(const AtlasBenchCascades& record, const std::vector<Matrix4x4f> (&draws)[kShadowMapMaxCascades], bool copy)
    {
        BeginCoreBenchmarkCommands(commands);
        VkClearValue clear = {};
        clear.depthStencil = {1.0f, 0};
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass;
        begin.framebuffer = framebuffer;
        begin.renderArea = {{0, 0}, {uint32_t(kAtlasBenchWidth), uint32_t(kAtlasBenchHeight)}};
        begin.clearValueCount = 1;
        begin.pClearValues = &clear;
        vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkDeviceSize zero = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &vertices.buffer, &zero);
        vkCmdBindIndexBuffer(commands, indices.buffer, 0, VK_INDEX_TYPE_UINT16);
        for (int32_t cascade = 0; cascade < record.cascades; ++cascade)
        {
            const int32_t x0 = (cascade % record.tilesX) * record.tileWidth;
            const int32_t y0 = (cascade / record.tilesX) * record.tileHeight;
            // Rows as GL counts them: clip +y towards the image's higher rows.
            const VkViewport viewport = {float(x0), float(y0), float(record.tileWidth), float(record.tileHeight), 0.0f, 1.0f};
            const VkRect2D scissor = {{x0, y0}, {uint32_t(record.tileWidth), uint32_t(record.tileHeight)}};
            vkCmdSetViewport(commands, 0, 1, &viewport);
            vkCmdSetScissor(commands, 0, 1, &scissor);
            for (const Matrix4x4f& objectToClip : draws[cascade])
            {
                vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, 64, objectToClip.GetPtr());
                vkCmdDrawIndexed(commands, kCoreBenchmarkCubeIndices, 1, 0, 0, 0);
            }
        }
        vkCmdEndRenderPass(commands);
        if (copy)
        {
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
            region.imageExtent = {uint32_t(kAtlasBenchWidth), uint32_t(kAtlasBenchHeight), 1};
            vkCmdCopyImageToBuffer(commands, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.buffer, 1, &region);
        }
        vkEndCommandBuffer(commands);
    }

    /// The copied depths at the texels; empty when the buffer cannot be mapped.
    std::vector<float> ReadDepths(const std::vector<std::array<int32_t, 2>>& texels) const
    {
        std::vector<float> depths;
        void* mapped = nullptr;
        if (vkMapMemory(context.device, readBack.memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
            return depths;
        const auto* values = static_cast<const uint16_t*>(mapped);
        for (const std::array<int32_t, 2>& texel : texels)
            depths.push_back(float(values[size_t(texel[1]) * kAtlasBenchWidth + size_t(texel[0])]) / 65535.0f);
        vkUnmapMemory(context.device, readBack.memory);
        return depths;
    }
};

/// The texels under the first casters' top faces of each cascade, through the peers' matrices.
std::vector<std::array<int32_t, 2>> AtlasBenchPeerTexels(const AtlasBenchCascades& record,
    const std::vector<Matrix4x4f> (&draws)[kShadowMapMaxCascades])
{
    std::vector<std::array<int32_t, 2>> texels;
    for (int32_t cascade = 0; cascade < record.cascades; ++cascade)
    {
        const int32_t x0 = (cascade % record.tilesX) * record.tileWidth;
        const int32_t y0 = (cascade / record.tilesX) * record.tileHeight;
        int32_t taken = 0;
        for (const Matrix4x4f& objectToClip : draws[cascade])
        {
            const Vector3f clip = objectToClip.MultiplyPoint3(Vector3f(0.0f, 0.495f, 0.0f));
            const int32_t x = x0 + int32_t(std::floor((clip.x * 0.5f + 0.5f) * float(record.tileWidth)));
            const int32_t y = y0 + int32_t(std::floor((clip.y * 0.5f + 0.5f) * float(record.tileHeight)));
            if (x <= x0 || y <= y0 || x >= x0 + record.tileWidth - 1 || y >= y0 + record.tileHeight - 1)
                continue;
            texels.push_back({x, y});
            if (++taken == kAtlasBenchChecksPerCascade)
                break;
        }
    }
    return texels;
}

void BM_CommandBufferShadowAtlasVulkan(benchmark::State& state)
{
    // The same context and validation set-up as the engine side.
    CoreBenchmarkVulkanScope scope(state);
    if (scope.Get() == nullptr ||
        !EnsureAtlasBenchRecord(state, *scope.Get()->device, "BM_CommandBufferShadowAtlasVulkan", g_AtlasBenchVulkanRecord, [] {},
            &FinishAtlasBenchFrameVulkan, &JudgeAtlasBenchMapVulkan))
        return;
    const AtlasBenchCascades& record = g_AtlasBenchVulkanRecord;
    AtlasPeerVulkanObjects* peer = GetBenchmarkObjects<AtlasPeerVulkanObjects>(state);
    if (peer == nullptr)
        return;
    if (!peer->usable)
    {
        state.SkipWithError("the peer's pipeline, image or buffers could not be made");
        return;
    }
    std::vector<Matrix4x4f> draws[kShadowMapMaxCascades];
    AtlasBenchPeerDraws(record, scope.Get()->caps.usesReversedZBuffer, draws);
    peer->RecordFrame(record, draws, true);
    SubmitBenchmarkWorkAndWait(peer->context, peer->commands);
    const std::vector<float> depths = peer->ReadDepths(AtlasBenchPeerTexels(record, draws));
    const char* wrong = JudgeAtlasBenchDepths(depths, nullptr);
    if (*wrong != '\0')
    {
        state.SkipWithError(wrong);
        return;
    }
    for (auto _ : state)
    {
        peer->RecordFrame(record, draws, false);
        SubmitBenchmarkWorkAndWait(peer->context, peer->commands);
    }
    state.counters["draws"] = double(record.draws);
    state.counters["texels checked"] = double(depths.size());
}

// Both from the wall time and from the main thread's CPU time (llvmpipe's rasteriser threads
// are in the first, neither side's cost in the second).
const bool g_ShadowAtlasGLRatio = BenchmarkTimesReporter::RegisterRatio("BM_EngineShadowAtlasGL", "BM_DirectShadowAtlasGL");
const bool g_ShadowAtlasGLCpuRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_EngineShadowAtlasGL", "BM_DirectShadowAtlasGL");
const bool g_ShadowAtlasVulkanRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_EngineShadowAtlasVulkan", "BM_CommandBufferShadowAtlasVulkan");
const bool g_ShadowAtlasVulkanCpuRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_EngineShadowAtlasVulkan", "BM_CommandBufferShadowAtlasVulkan");
} // namespace

BENCHMARK(BM_EngineShadowAtlasGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectShadowAtlasGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineShadowAtlasVulkan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandBufferShadowAtlasVulkan)->Unit(benchmark::kMillisecond);
