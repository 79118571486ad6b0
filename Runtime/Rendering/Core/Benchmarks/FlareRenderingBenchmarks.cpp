// Lens flares on the GL device (llvmpipe): 100 flares of four elements each drawn for the current
// camera, in milliseconds per frame, against the same quads drawn directly.
//
// Engine side: FlareManager::RenderFlares for a camera at the origin with every flare on screen
// (the screen test, rays through the physics stand-in that hits nothing, the fade update, the
// geometry jobs into the transient buffer and one draw with the built-in flare shader, loaded
// from the built-in resources file as the player loads it), then glFinish. The counter "quads"
// is what the warming frame's draw showed of the 400 quads.
//
// Peer: the 400 quads the engine's geometry job writes, computed once, copied into a transient
// chunk and drawn with the same material pass in one draw per frame, then glFinish.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareGeometry.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kFlareBenchFlares = 100;
constexpr int32_t kFlareBenchElements = 4;

void FillFlareBenchWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// The camera, the settings naming the built-in flare shader, the flare asset and its texture, and
// 100 slots in front of the camera; everything goes at the end of the benchmark.
class FlareBenchScene
{
public:
    explicit FlareBenchScene(benchmark::State& state) : m_Resources(state)
    {
        if (!m_Resources.Ready())
            return;
        ResolveStaticVertexLayouts();
        SetRenderTargetScreenSizeOverride(1280, 720);
        m_MadeRenderManager = GetRenderManager() == nullptr;
        if (m_MadeRenderManager)
            CreateRenderManager();
        m_WasPlaying = IsWorldPlaying();
        // Not playing: each render fades by the fade speed itself, so the flares stay fully in.
        SetWorldPlaying(false);
        auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(kBuiltinFlareName)));
        if (shader == nullptr)
        {
            state.SkipWithError("no built-in flare shader");
            return;
        }
        m_Settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        FillGlobalManagerTableTypes();
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Settings);
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID = shader->GetInstanceID();
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        GetRenderManager()->SetCurrentCameraOnly(m_Camera);
        m_Texture = CreateBuiltinTexture2D("FlareBenchWhite", 4, 4, kTexFormatRGBA32, &FillFlareBenchWhite, 0, false);
        m_Flare = static_cast<Flare*>(CreateObjectOfType(Flare::GetClassTypeRecord()));
        m_Flare->Reset();
        FlareElement elements[kFlareBenchElements];
        for (int32_t i = 0; i < kFlareBenchElements; ++i)
        {
            elements[i] = m_Flare->GetElements()[0];
            elements[i].m_Position = 0.5f * float(i);
            elements[i].m_Color = ColorRGBAf(0.02f, 0.01f, 0.01f, 1.0f);
        }
        m_Flare->SetElements(elements, kFlareBenchElements);
        m_Flare->SetTexture(m_Texture->GetInstanceID());
        FlareManager& manager = FlareManager::Get();
        manager.AddCamera(m_Camera);
        // This camera looks down +Z: a grid of points ahead of it, all on screen.
        for (int32_t i = 0; i < kFlareBenchFlares; ++i)
        {
            const int32_t handle = manager.AddFlare();
            manager.UpdateFlare(handle, m_Flare, nullptr, false, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 3.0f, 1, 0);
            manager.GetFlares()[size_t(handle)].position =
                Vector3f(-4.5f + float(i % 10), -2.5f + 0.5f * float(i / 10), 10.0f);
        }
        m_Ready = true;
    }
    ~FlareBenchScene()
    {
        if (!m_Resources.Ready())
            return;
        if (Material* material = FlareManager::Get().GetMaterial())
            DestroyObjectInstance(material);
        FlareManager::Destroy();
        if (GetRenderManager() != nullptr)
            GetRenderManager()->SetCurrentCameraOnly(nullptr);
        for (Object* object : {static_cast<Object*>(m_Camera), static_cast<Object*>(m_Flare), static_cast<Object*>(m_Texture)})
            if (object != nullptr)
                DestroyObjectInstance(object);
        if (m_Settings != nullptr)
        {
            SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_PreviousSettings);
            DestroyObjectInstance(m_Settings);
        }
        if (m_MadeRenderManager)
            RenderManager::Shutdown();
        SetWorldPlaying(m_WasPlaying);
        ClearRenderTargetScreenSizeOverride();
    }
    FlareBenchScene(const FlareBenchScene&) = delete;
    FlareBenchScene& operator=(const FlareBenchScene&) = delete;

    bool Ready() const { return m_Ready; }
    Camera& GetCamera() { return *m_Camera; }
    const Flare& GetFlare() const { return *m_Flare; }
    const Texture2D& GetTexture() const { return *m_Texture; }

    static constexpr const char* kBuiltinFlareName = "Internal-Flare.shader";

private:
    CoreBenchmarkBuiltinResources m_Resources;
    GraphicsSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    Camera* m_Camera = nullptr;
    Flare* m_Flare = nullptr;
    Texture2D* m_Texture = nullptr;
    bool m_MadeRenderManager = false;
    bool m_WasPlaying = true;
    bool m_Ready = false;
};

/// The vertices the geometry job writes for every flare of the scene at full fade.
std::vector<FlareVertex> FlareBenchVertices(FlareBenchScene& scene)
{
    const std::vector<FlareElement> elements(scene.GetFlare().GetElements().begin(), scene.GetFlare().GetElements().end());
    struct alignas(16) RecordBlock
    {
        FlareDrawRecord record;
        FlareElement elements[kFlareBenchElements];
    };
    RecordBlock block;
    block.record.worldToCamera = scene.GetCamera().GetWorldToCameraMatrix();
    scene.GetCamera().GetWorldToCameraMatrix().Invert(block.record.cameraToWorld);
    block.record.brightness = 1.0f;
    block.record.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    block.record.elementCount = kFlareBenchElements;
    std::memcpy(static_cast<void*>(block.elements), elements.data(), sizeof(block.elements));
    std::vector<FlareVertex> vertices(size_t(kFlareBenchFlares) * kFlareBenchElements * 4);
    const dynamic_array<FlareEntry>& flares = FlareManager::Get().GetFlares();
    for (int32_t i = 0; i < kFlareBenchFlares; ++i)
    {
        block.record.position = flares[size_t(i)].position;
        WriteFlareVertices(block.record, vertices.data() + size_t(i) * kFlareBenchElements * 4);
    }
    return vertices;
}

/// Runs `body(device, scene)` on the GL device with the scene made; skips without the device.
template<class Body>
void RunFlareBench(benchmark::State& state, Body&& body)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    FlareBenchScene scene(state);
    if (scene.Ready())
        body(*device, scene);
}

void BM_FlareRenderingGL(benchmark::State& state)
{
    RunFlareBench(state, [&state](GfxDeviceGLES&, FlareBenchScene& scene) {
        const auto render = [&scene] { FlareManager::Get().RenderFlares(scene.GetCamera().GetWorldToCameraMatrix()); };
        render();
        gGL->glFinish();
        const dynamic_array<float>* fades = FlareManager::Get().GetFadeValues(&scene.GetCamera());
        int32_t shown = 0;
        for (float fade : *fades)
            shown += fade > 0.0f ? kFlareBenchElements : 0;
        if (shown != kFlareBenchFlares * kFlareBenchElements)
        {
            state.SkipWithError("the warming frame did not fade every flare in");
            return;
        }
        for (auto _ : state)
        {
            render();
            gGL->glFinish();
        }
        state.counters["quads"] = double(shown);
    });
}

void BM_FlareQuadsDirectGL(benchmark::State& state)
{
    RunFlareBench(state, [&state](GfxDeviceGLES& device, FlareBenchScene& scene) {
        // The engine side's material, made by its first frame.
        FlareManager::Get().RenderFlares(scene.GetCamera().GetWorldToCameraMatrix());
        Material* material = FlareManager::Get().GetMaterial();
        TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
        if (material == nullptr || buffer == nullptr)
        {
            state.SkipWithError("no flare material or transient buffer");
            return;
        }
        const std::vector<FlareVertex> vertices = FlareBenchVertices(scene);
        const int32_t flareTexture = PropertyNameToId("_FlareTexture");
        const StaticVertexLayout& layout = GetLineGeometryLayout(false);
        const auto draw = [&] {
            TransientGeometryChunk chunk;
            if (!buffer->GetChunk(sizeof(FlareVertex), uint32_t(vertices.size()), 0, kTransientTopologyQuads, chunk))
                return;
            std::memcpy(chunk.m_Vertices, vertices.data(), vertices.size() * sizeof(FlareVertex));
            buffer->ReleaseChunk(chunk, uint32_t(vertices.size()), 0);
            const Matrix4x4f view = device.GetViewMatrix();
            device.SetViewMatrix(Matrix4x4f::identity);
            device.SetWorldMatrix(Matrix4x4f::identity);
            Shader::SetGlobalTexture(flareTexture, &scene.GetTexture());
            const uint32_t channels = material->SetPass(0, GetGlobalShaderState());
            TransientGeometryDrawRange range;
            range.m_Stride = int32_t(sizeof(FlareVertex));
            range.m_VertexCount = int32_t(vertices.size());
            range.m_IndexCount = int32_t(vertices.size() / 4 * 6);
            buffer->DrawChunk(chunk, channels, kLineGeometryChannels, GetStaticLayoutDeclaration(device, layout, channels),
                &range, 1);
            device.SetViewMatrix(view);
        };
        draw();
        gGL->glFinish();
        for (auto _ : state)
        {
            draw();
            gGL->glFinish();
        }
        state.counters["quads"] = double(vertices.size() / 4);
    });
}

const bool g_FlareGLRatio = BenchmarkTimesReporter::RegisterRatio("BM_FlareRenderingGL", "BM_FlareQuadsDirectGL");
} // namespace

BENCHMARK(BM_FlareRenderingGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlareQuadsDirectGL)->Unit(benchmark::kMillisecond);
