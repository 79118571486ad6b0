// The processing system's main-thread Update with 1000 materials against the same Update with 10,
// in three frames of a material's road: the frame that hands the queued computations over, the
// frame that takes their answers and integrates the first 40 materials, and an idle frame with
// nothing pending. A bounded Update keeps each ratio near 1. Each also counts the heap
// allocations the timed Update made ("allocations/update"; aim: 0 after warm-up).
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Benchmarks/ProceduralBenchmarkClasses.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"

namespace
{
enum class UpdateFrame
{
    kHandOver,
    kIntegrate,
    kIdle,
};

/// `count` materials of one 16 x 16 package, linked (100 a frame) and computed once.
class UpdateScene
{
public:
    explicit UpdateScene(int count)
    {
        EnsureProceduralBenchmarkClasses();
        m_System.Install();
        const KitGraph graph = kittest::MakeThreeOutputGraph(4, 7);
        m_Archive = static_cast<SubstanceArchive*>(CreateObjectOfType(SubstanceArchive::GetClassTypeRecord()));
        WriteProceduralPackage(graph, m_Archive->GetPackageData()->m_PackageData);
        for (int i = 0; i < count; ++i)
        {
            ProceduralMaterial* material =
                static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
            material->SetPackageID(m_Archive->GetInstanceID());
            for (const KitOutput& output : graph.outputs)
            {
                ProceduralTexture* texture = static_cast<ProceduralTexture*>(CreateObjectOfType(ProceduralTexture::GetClassTypeRecord()));
                texture->SetSubstanceTextureUID(uint64_t(output.uid) << 32);
                texture->SetOutputFormat(1);
                texture->ApplyLoadedState(0);
                material->GetTextureIDs().push_back(texture->GetInstanceID());
                m_Objects.push_back(texture);
            }
            ProceduralMaterialData& data = material->GetData();
            data.m_PrototypeName.assign("proto");
            // Readable: every rebuild computes every output.
            data.m_Flags = kProceduralReadable;
            for (const KitInput& in : graph.inputs)
            {
                SubstanceInput input;
                input.name.assign(in.name);
                input.internalIdentifier = in.uid;
                input.internalType = in.type;
                for (int c = 0; c < 4; ++c)
                    input.value.scalar[c] = IsSubstanceIntegerInput(in.type) ? float(in.defaultValue.i[c]) : in.defaultValue.f[c];
                data.m_Inputs.push_back(std::move(input));
            }
            material->ApplyLoadedState(0);
            m_Materials.push_back(material);
            m_Objects.push_back(material);
            // One link batch holds every material queued since the last frame, and the kit links
            // a few hundred copies of a graph at most.
            if (i % 100 == 99)
                Drain();
        }
        Drain();
    }
    ~UpdateScene()
    {
        Drain();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        DestroyObjectInstance(m_Archive);
        m_System.Uninstall();
    }

    void QueueAll()
    {
        for (ProceduralMaterial* material : m_Materials)
            material->RebuildTextures();
    }
    /// The batch handed over is done and its answers wait for the next Update.
    void WaitForAnswers()
    {
        while (m_System.IsProcessingThreadBusy())
            Thread::Sleep(0.0001);
    }
    void Drain()
    {
        while (m_System.IsBusy())
        {
            m_System.Update(false);
            WaitForAnswers();
        }
    }

    SubstanceSystem m_System;

private:
    SubstanceArchive* m_Archive = nullptr;
    std::vector<ProceduralMaterial*> m_Materials;
    std::vector<Object*> m_Objects;
};

template<UpdateFrame kFrame>
void BM_SubstanceUpdate(benchmark::State& state)
{
    UpdateScene scene(int(state.range(0)));
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (kFrame != UpdateFrame::kIdle)
            scene.QueueAll();
        if (kFrame == UpdateFrame::kIntegrate)
        {
            // Handed over and computed: the timed Update takes the answers.
            scene.m_System.Update(false);
            scene.WaitForAnswers();
        }
        const uint64_t before = GetThreadAllocationCount();
        state.ResumeTiming();
        scene.m_System.Update(false);
        state.PauseTiming();
        allocations += GetThreadAllocationCount() - before;
        scene.WaitForAnswers();
        scene.Drain();
        state.ResumeTiming();
    }
    state.counters["allocations/update"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void BM_SubstanceUpdateHandOver(benchmark::State& state)
{
    BM_SubstanceUpdate<UpdateFrame::kHandOver>(state);
}
void BM_SubstanceUpdateIntegrate(benchmark::State& state)
{
    BM_SubstanceUpdate<UpdateFrame::kIntegrate>(state);
}
void BM_SubstanceUpdateIdle(benchmark::State& state)
{
    BM_SubstanceUpdate<UpdateFrame::kIdle>(state);
}
BENCHMARK(BM_SubstanceUpdateHandOver)->Arg(10)->Arg(1000)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SubstanceUpdateIntegrate)->Arg(10)->Arg(1000)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SubstanceUpdateIdle)->Arg(10)->Arg(1000)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

const bool kUpdateRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_SubstanceUpdateHandOver/1000/iterations:20/real_time",
        "BM_SubstanceUpdateHandOver/10/iterations:20/real_time")
    && BenchmarkTimesReporter::RegisterRatio("BM_SubstanceUpdateIntegrate/1000/iterations:20/real_time",
        "BM_SubstanceUpdateIntegrate/10/iterations:20/real_time")
    && BenchmarkTimesReporter::RegisterRatio("BM_SubstanceUpdateIdle/1000/iterations:200/real_time",
        "BM_SubstanceUpdateIdle/10/iterations:200/real_time");
} // namespace
