// The forward loop's render jobs on the threaded Vulkan device (the recording client with its
// worker in front of the core device on lavapipe, graphics jobs on): one camera's opaque list of
// 2048 cube renderers drawn by the scene renderer's forward path with 1, 2, 4 and 8 render jobs
// (a job queue of that many workers: the device offers one job a worker; 2048 / 8 leaves 257 items
// a job, above the device's least 128). With one job the list is drawn on the calling thread; with
// more each job records into a job device of its own on a job thread, and the worker replays the
// job queues in order into the core device.
//
// Timed: the scene renderer's call on the main thread, which returns once every render job has
// recorded its chunk (the list's build and sort come before the jobs in the same call). Not timed:
// the end of the frame, the worker's replay and the GPU's work, waited for after each call. The
// ratio printed for each job count w is its time against the 1-job time / w (linear scaling):
// 1.00 is perfect scaling, w is no gain at all.
//
// The benchmark fails unless every iteration makes the core device draw all 2048 cubes (its draw
// counter, read once the worker and the GPU are done) and the job count the device offered is w.
// It reports the allocations a frame makes on every thread, the heap ones apart, by label.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKPipelineTable.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkAllocations.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCubeRenderers.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureScratchFile.h"

namespace
{
constexpr int32_t kForwardJobsBenchCubes = 2048;
constexpr int32_t kForwardJobsBenchColumns = 64;
constexpr int32_t kForwardJobsBenchTargetSide = 256;
constexpr int32_t kForwardJobsBenchMaterials = 3;
constexpr uint32_t kForwardJobsBenchSolidColor = 2;
// 24-bit depth with stencil, as the cameras' own targets.
constexpr int32_t kForwardJobsBenchDepth = 2;

VKContext* g_ForwardJobsBenchContext = nullptr;

// The real device of the client: a core device on the benchmarks' shared context (the validation
// layer's, when asked for), without native graphics jobs: the client's job devices record the jobs.
GfxDevice* MakeForwardJobsBenchCoreDevice(int32_t, uint32_t)
{
    VKContext& shared = *g_ForwardJobsBenchContext;
    DescribeBenchmarkDevice(shared);
    InstallVKRenderSurfaceServices();
    auto* device = new VulkanCoreDevice(kMemGfxDevice, shared, false);
    SetVulkanDeviceHandle(shared.device);
    SetPipelineTableReleaseQueue(device->GetReleaseQueue());
    return device;
}

/// The threaded client over the core device, made through the device creation of the player and
/// kept until exit, with one frame open; its worker owns the core device and destroys it with the
/// client.
struct ForwardJobsBenchDevice
{
    RecordingGfxDevice* client = nullptr;
    GpuCapabilities caps;
    // The executing device the client's creation left, which the program's GL benchmarks replace
    // with theirs between runs.
    GfxDevice* executing = nullptr;

    explicit ForwardJobsBenchDevice(VKContext& shared)
    {
        const GpuCapabilities before = GetGpuCapabilities();
        g_ForwardJobsBenchContext = &shared;
        CreateTextureIdMap();
        SetRealGfxDeviceFactory(kGfxRendererVulkan, &MakeForwardJobsBenchCoreDevice);
        client = dynamic_cast<RecordingGfxDevice*>(CreateRecordingGfxDevice(kGfxRendererVulkan, kGfxCreationThreaded));
        SetRealGfxDeviceFactory(kGfxRendererVulkan, nullptr);
        caps = GetGpuCapabilities();
        GetGpuCapabilities() = before;
        executing = GetExecutingGfxDevice();
        if (client == nullptr)
            return;
        SetGfxDevice(client);
        client->BeginFrame();
        SetGfxDevice(nullptr);
    }
    ~ForwardJobsBenchDevice()
    {
        if (client == nullptr)
            return;
        SetGfxDevice(client);
        client->EndFrame();
        client->FinishRendering();
        DestroyClientDevices(*client);
        delete client;
        SetGfxDevice(nullptr);
        SetPipelineTableReleaseQueue(nullptr);
        SetVulkanDeviceHandle(VK_NULL_HANDLE);
    }

    /// The core device the worker drives; read only while the worker waits.
    GfxDevice& Real() const { return *client->GetRealDevice(); }
};

/// Makes the client the main thread's device with the Vulkan capabilities while it lives.
class ForwardJobsBenchDeviceScope
{
public:
    explicit ForwardJobsBenchDeviceScope(benchmark::State& state)
        : m_Device(GetMainGfxDevice()), m_Executing(GetExecutingGfxDevice()), m_Caps(GetGpuCapabilities())
    {
        GetBenchmarkVulkanContext(&corebenchmarkvulkan::MakeContext);
        m_Bench = GetBenchmarkObjects<ForwardJobsBenchDevice>(state);
        if (m_Bench == nullptr)
            return;
        if (m_Bench->client == nullptr)
        {
            state.SkipWithError("the threaded Vulkan device was not made");
            m_Bench = nullptr;
            return;
        }
        GetGpuCapabilities() = m_Bench->caps;
        SetGfxDevice(m_Bench->client);
        SetExecutingGfxDevice(m_Bench->executing);
    }
    ~ForwardJobsBenchDeviceScope()
    {
        GetGpuCapabilities() = m_Caps;
        SetGfxDevice(m_Device);
        SetExecutingGfxDevice(m_Executing);
    }
    ForwardJobsBenchDeviceScope(const ForwardJobsBenchDeviceScope&) = delete;
    ForwardJobsBenchDeviceScope& operator=(const ForwardJobsBenchDeviceScope&) = delete;

    ForwardJobsBenchDevice* Get() const { return m_Bench; }

private:
    GfxDevice* m_Device;
    GfxDevice* m_Executing;
    GpuCapabilities m_Caps;
    ForwardJobsBenchDevice* m_Bench = nullptr;
};

/// The scene: the fixture's "Test/ShadowCaster" shader (its first pass draws forward), three
/// colour materials, a wall of cube renderers in front of a camera, flattened into the render
/// loop's node queue once. Everything goes again at the end of the benchmark.
class ForwardJobsBenchScene
{
public:
    explicit ForwardJobsBenchScene(benchmark::State& state) : m_Loop(kMemRenderer)
    {
        StartCoreBenchmarkRendererWorld();
        std::string error;
        m_Shader = LoadShaderFromScratchFixtureFile(
            "/tmp/QueltForwardJobsBenchXXXXXX", kShaderFixtureShadowCaster, "Test/ShadowCaster", m_Folder, error);
        if (m_Shader == nullptr)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        const Vector4f colors[kForwardJobsBenchMaterials] = {
            {0.2f, 0.4f, 1.0f, 1.0f}, {1.0f, 0.8f, 0.2f, 1.0f}, {0.8f, 0.2f, 0.6f, 1.0f}};
        for (int32_t i = 0; i < kForwardJobsBenchMaterials; ++i)
        {
            m_Materials[i] = Material::CreateMaterial(m_Shader, 0);
            m_Materials[i]->SetColor(PropertyNameToId("_Color"), colors[i]);
        }
        m_Mesh = MakeCoreBenchmarkCubeMesh();
        for (int32_t i = 0; i < kForwardJobsBenchCubes; ++i)
        {
            const int32_t column = i % kForwardJobsBenchColumns;
            const int32_t row = i / kForwardJobsBenchColumns;
            const Vector3f position(float(column - kForwardJobsBenchColumns / 2) * 0.6f,
                float(row - kForwardJobsBenchCubes / kForwardJobsBenchColumns / 2) * 0.6f, 20.0f + 0.01f * float(i % 7));
            m_Cubes.push_back(&MakeCoreBenchmarkCubeRenderer("cube", *m_Mesh, *m_Materials[i % 5 == 0 ? 2 : i % 2], position));
        }

        void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemRenderer);
        SharedSceneData* data = new (block) SharedSceneData();
        data->m_MemLabel = kMemRenderer;
        CreateRenderLoopData(m_Loop, nullptr, *data);
        data->Release();
        m_LoopMade = true;
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        m_Nodes = m_Flatten.Flatten(GetRendererRegistry(), m_Loop.GetFrameSceneData()->m_RenderNodeQueue);
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        m_Camera->SetClearFlags(kForwardJobsBenchSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
        m_Target = MakeCoreBenchmarkRenderTexture(kForwardJobsBenchTargetSide, kForwardJobsBenchTargetSide, kForwardJobsBenchDepth);
        if (m_Target == nullptr)
        {
            state.SkipWithError("the camera's render texture was not made");
            return;
        }
        m_Camera->SetTargetTexture(m_Target);
        m_Camera->SetAspect(1.0f);
        m_Ready = m_Nodes == uint32_t(kForwardJobsBenchCubes);
        if (!m_Ready)
            state.SkipWithError("the cube renderers did not flatten into one node each");
    }
    ~ForwardJobsBenchScene()
    {
        RenderTexture::SetActive(nullptr);
        if (m_LoopMade)
            ReleaseRenderLoopData(m_Loop);
        if (m_Camera != nullptr)
            DestroyObjectInstance(m_Camera);
        if (m_Target != nullptr)
            DestroyObjectInstance(m_Target);
        StopCoreBenchmarkRendererWorld(m_Cubes, {m_Materials[0], m_Materials[1], m_Materials[2], m_Mesh, m_Shader});
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }
    ForwardJobsBenchScene(const ForwardJobsBenchScene&) = delete;
    ForwardJobsBenchScene& operator=(const ForwardJobsBenchScene&) = delete;

    bool Ready() const { return m_Ready; }

    /// The opaque list drawn forward, as a camera's render does it.
    void Render()
    {
        // What the camera's render set up before its scene: its target and projection.
        RenderTexture::SetActive(m_Target);
        GfxDevice& device = *GetGfxDevice();
        device.SetViewport(RectInt {0, 0, kForwardJobsBenchTargetSide, kForwardJobsBenchTargetSide});
        device.SetProjectionMatrix(m_Camera->GetProjectionMatrix());
        CullResults cullResults;
        CameraShadowCache shadows;
        RenderSceneForCamera(m_Loop, 1, cullResults, shadows, *m_Camera);
    }

private:
    RenderLoop m_Loop;
    RegistryFlattenRun m_Flatten;
    std::string m_Folder;
    Shader* m_Shader = nullptr;
    Material* m_Materials[kForwardJobsBenchMaterials] = {};
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Cubes;
    Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    uint32_t m_Nodes = 0;
    bool m_LoopMade = false;
    bool m_Ready = false;
};

void BM_ForwardRenderJobsVulkan(benchmark::State& state)
{
    const int32_t jobs = int32_t(state.range(0));
    ForwardJobsBenchDeviceScope scope(state);
    ForwardJobsBenchDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    GraphicsJobsSetting graphicsJobs;
    GetGlobalShaderState().ReadGraphicsJobsSetting();
    if (graphicsJobs.GetSettings() == nullptr || !GetGlobalShaderState().AreGraphicsJobsEnabled())
    {
        state.SkipWithError("graphics jobs could not be turned on");
        return;
    }
    CreateJobQueue("Forward Jobs Bench Jobs", "Forward Jobs Bench Worker", jobs);
    {
        CoreBenchmarkBuiltinResources resources(state);
        ForwardJobsBenchScene scene(state);
        const int32_t offered = bench->client->GetRenderJobCount(kForwardJobsBenchCubes);
        if (resources.Ready() && scene.Ready() && offered != jobs)
            state.SkipWithError("the device did not offer one render job a worker");
        else if (resources.Ready() && scene.Ready())
        {
            // The core device counts its draws while its statistics are timed: turned on here,
            // while the worker waits (as after every FinishRendering), and off at the end.
            bench->client->FinishRendering();
            GfxDeviceStats& stats = bench->Real().GetFrameStats();
            stats.BeginFrameStats();
            // A warming frame: the pipelines, the mesh's buffers and the job devices are made once.
            scene.Render();
            bench->client->FinishRendering();
            const int32_t drawsBefore = stats.GetCounters().m_DrawCalls;
            bool allDrawn = true;
            StartCountingCoreBenchmarkAllocations();
            for (auto _ : state)
            {
                const int32_t start = stats.GetCounters().m_DrawCalls;
                scene.Render();
                state.PauseTiming();
                bench->client->EndAsyncJobFrame();
                bench->client->FinishRendering();
                allDrawn = allDrawn &&
                    stats.GetCounters().m_DrawCalls - start == kForwardJobsBenchCubes;
                state.ResumeTiming();
            }
            StopCountingCoreBenchmarkAllocations();
            ReportCoreBenchmarkAllocations(state, "BM_ForwardRenderJobsVulkan");
            if (!allDrawn)
            {
                const std::string message = "a frame did not draw every cube (" +
                    std::to_string(stats.GetCounters().m_DrawCalls - drawsBefore) + " draws in " +
                    std::to_string(state.iterations()) + " frames)";
                state.SkipWithError(message.c_str());
            }
            stats.EndFrameStats();
            state.counters["render jobs"] = double(offered);
            state.SetItemsProcessed(int64_t(state.iterations()) * kForwardJobsBenchCubes);
        }
    }
    DestroyJobQueue();
    GetGlobalShaderState().ReadGraphicsJobsSetting();
}

} // namespace

BENCHMARK(BM_ForwardRenderJobsVulkan)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
