// What a scripted cull costs a render pipeline script, against its peer in the same run on the test
// runtime: CullResults.Cull from C# (the culling record, the cull, the visible light arrays, the
// results handed to the context) for a camera that sees 10,000 mesh renderers, against the
// camera's own cull of the same scene from C++. The context frees each culling's results before
// the next, as a frame's context would hold only its own.
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

namespace
{
constexpr int32_t kPipelineCullRenderers = 10000;
constexpr const char* kPipelineLoopScripts = "QueltMonoTestScripts.dll";

/// Keeps the latest culling results only.
class LatestResultsContext : public ScriptableRenderContextCommandSink
{
public:
    ~LatestResultsContext() override { DestroyScriptableCullResults(latest); }
    void AddCommand(int32_t, const void*, size_t) override {}
    void AddCullResults(CullResults* results) override
    {
        DestroyScriptableCullResults(latest);
        latest = results;
    }
    void Submit() override {}
    CullResults* latest = nullptr;
};

struct PipelineCullFixture
{
    ScriptingObjectPtr camera = nullptr;
    Camera* nativeCamera = nullptr;
    ScriptingMethodPtr cull = nullptr;
    LatestResultsContext context;
    int32_t visibleNodes = 0;
};

int32_t VisibleNodes(const CullResults& results)
{
    int32_t visible = 0;
    for (const IndexList& list : results.m_Output.m_Visible)
        visible += list.m_Size;
    return visible;
}

PipelineCullFixture* StartPipelineCullFixture()
{
    // Kept to the end of the process, as the scene is.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return nullptr;
    PipelineCullFixture& fixture = *new PipelineCullFixture();
    ScriptingMethodPtr makeCamera = FindScriptingClassMethod(kPipelineLoopScripts, "QueltTests", "RenderPipelineLoops", "MakeCamera");
    ScriptingMethodPtr makeRenderers =
        FindScriptingClassMethod(kPipelineLoopScripts, "QueltTests", "RenderPipelineLoops", "MakeRenderers");
    fixture.cull = FindScriptingClassMethod(kPipelineLoopScripts, "QueltTests", "RenderPipelineLoops", "Cull");
    if (makeCamera == nullptr || makeRenderers == nullptr || fixture.cull == nullptr)
        return nullptr;
    // The benchmark program initialises no renderer classes: the mesh renderer's (its bounds
    // updates among them) is initialised here, before the renderers exist.
    MeshRenderer::InitializeClass();
    ScriptingObjectPtr exception = nullptr;
    int32_t count = kPipelineCullRenderers;
    void* arguments[] = {&count};
    InvokeScriptingMethod(makeRenderers, nullptr, arguments, &exception);
    fixture.camera = InvokeScriptingMethod(makeCamera, nullptr, nullptr, &exception);
    if (exception != nullptr || fixture.camera == nullptr)
        return nullptr;
    fixture.nativeCamera = static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(fixture.camera)));
    if (fixture.nativeCamera == nullptr)
        return nullptr;
    DispatchTransformChanges(GetRendererRegistry());
    UpdateAllRendererTypes(GetRendererRegistry());
    // Both paths must see the same scene: every renderer in view. The program's other fixtures
    // may have left renderers of their own in the shared scene; those are culled by both paths.
    CullResults check;
    fixture.nativeCamera->Cull(check);
    fixture.visibleNodes = VisibleNodes(check);
    if (fixture.visibleNodes < kPipelineCullRenderers)
        return nullptr;
    return &fixture;
}

PipelineCullFixture* PipelineCulls()
{
    static PipelineCullFixture* fixture = StartPipelineCullFixture();
    return fixture;
}

void BM_RenderPipelineCull_Script(benchmark::State& state)
{
    PipelineCullFixture* fixture = PipelineCulls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its camera, its 10,000 visible renderers or the cull loops could not be made");
    void* address = static_cast<ScriptableRenderContextCommandSink*>(&fixture->context);
    int32_t calls = 1;
    void* arguments[] = {&address, fixture->camera, &calls};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->cull, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the cull loop threw");
    }
    if (fixture->context.latest == nullptr || VisibleNodes(*fixture->context.latest) != fixture->visibleNodes)
        return state.SkipWithError("the scripted cull saw another scene");
    state.SetItemsProcessed(state.iterations() * kPipelineCullRenderers);
}

void BM_RenderPipelineCull_Native(benchmark::State& state)
{
    PipelineCullFixture* fixture = PipelineCulls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its camera, its 10,000 visible renderers or the cull loops could not be made");
    for (auto _ : state)
    {
        CullResults results;
        fixture->nativeCamera->Cull(results);
        benchmark::DoNotOptimize(results.m_Output.m_Visible[0].m_Size);
    }
    state.SetItemsProcessed(state.iterations() * kPipelineCullRenderers);
}

const bool s_PipelineCullRatio = BenchmarkTimesReporter::RegisterRatio("BM_RenderPipelineCull_Script", "BM_RenderPipelineCull_Native");
} // namespace

BENCHMARK(BM_RenderPipelineCull_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderPipelineCull_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
