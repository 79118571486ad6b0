// One frame of tree wind for 10,000 trees under a directional zone, a few of them inside a
// spherical one: the wind update, each tree's GetWindForTree and the fill of its full wind sheet,
// against a bare loop writing 61 floats per tree (aim: within 4 times, and well under 1 ms). The
// frame's heap allocations after warm-up are counted ("allocs/frame", aim 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr int32_t kTreeSide = 100;
constexpr int32_t kTrees = kTreeSide * kTreeSide;
constexpr int32_t kSheetFloats = 61;
constexpr float kFrameTime = 1.0f / 60.0f;

/// The forest: an asset wind whose curves all move, the zones, and per tree its bounds, state,
/// local-wind slot and sheet. Made once, after the program's start-up.
struct WindForest
{
    SpeedTreeWindAsset* asset = nullptr;
    std::vector<AABB> bounds;
    std::vector<TreeWindState> states;
    std::vector<LocalWind*> slots;
    std::vector<ShaderParameterSheet*> sheets;
    float time = 0.0f;
};

WindZone& MakeZone(const char* name, int32_t mode, const Vector3f& position, float radius)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform", "WindZone"});
    gameObject.GetTransform()->SetPosition(position);
    auto* zone = static_cast<WindZone*>(FindComponentOfType(gameObject, *WindZone::GetClassTypeRecord()));
    zone->SetMode(mode);
    zone->SetRadius(radius);
    zone->SetEnabled(true);
    return *zone;
}

WindForest& GetWindForest()
{
    static WindForest* forest = [] {
        auto* made = new WindForest;
        made->asset = static_cast<SpeedTreeWindAsset*>(CreateObjectOfType(SpeedTreeWindAsset::GetClassTypeRecord()));
        SpeedTreeWind::SParams& params = made->asset->GetWind().m_sParams;
        for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
            for (int r = 0; r < SpeedTreeWind::kOscillationCurves; ++r)
                params.m_afOscillation[r][k] = 0.5f + float(r);
        made->asset->ApplyLoadedState(0);
        MakeZone("Directional", WindZone::kDirectional, Vector3f(0.0f, 0.0f, 0.0f), 20.0f);
        // About one tree in a hundred stands in the gust and gets a local wind.
        MakeZone("Gust", WindZone::kSpherical, Vector3f(50.0f, 0.0f, 50.0f), 5.5f);
        for (int32_t z = 0; z < kTreeSide; ++z)
            for (int32_t x = 0; x < kTreeSide; ++x)
                made->bounds.push_back(AABB(Vector3f(float(x), 4.0f, float(z)), Vector3f(1.0f, 4.0f, 1.0f)));
        made->states.resize(kTrees);
        made->slots.resize(kTrees, nullptr);
        for (int32_t i = 0; i < kTrees; ++i)
        {
            ClearTreeWindState(made->states[size_t(i)]);
            auto* sheet = new ShaderParameterSheet(kMemTerrain);
            SetupWindPropertySheet(*sheet, false);
            made->sheets.push_back(sheet);
        }
        return made;
    }();
    return *forest;
}

void RunWindFrame(WindForest& forest)
{
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    forest.time += kFrameTime;
    manager.Update(forest.time);
    for (int32_t i = 0; i < kTrees; ++i)
    {
        const SpeedTreeWind* wind = manager.GetWindForTree(forest.states[size_t(i)], forest.slots[size_t(i)],
            forest.bounds[size_t(i)], forest.asset);
        FillWindPropertySheet(*forest.sheets[size_t(i)], false, wind, forest.states[size_t(i)]);
    }
}

void BM_TreeWindFrame(benchmark::State& state)
{
    WindForest& forest = GetWindForest();
    // Warm-up: the local winds of the gust's trees and every list's storage exist.
    for (int frame = 0; frame < 4; ++frame)
        RunWindFrame(forest);
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        RunWindFrame(forest);
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    state.counters["local winds"] = double(GetSpeedTreeWindManager()->GetLocalWinds().size());
    benchmark::DoNotOptimize(forest.sheets[0]->GetHash());
}

void BM_BareSheetFloats(benchmark::State& state)
{
    std::vector<float> table(kSheetFloats);
    for (int32_t v = 0; v < kSheetFloats; ++v)
        table[size_t(v)] = float(v) * 0.25f;
    std::vector<float> sheets(size_t(kTrees) * kSheetFloats);
    float clock = 0.0f;
    for (auto _ : state)
    {
        clock += kFrameTime;
        table[5] = clock;
        for (int32_t i = 0; i < kTrees; ++i)
            std::memcpy(&sheets[size_t(i) * kSheetFloats], table.data(), sizeof(float) * kSheetFloats);
        benchmark::DoNotOptimize(sheets.data());
        benchmark::ClobberMemory();
    }
}

const bool s_WindRatio = BenchmarkTimesReporter::RegisterRatio("BM_TreeWindFrame", "BM_BareSheetFloats");
} // namespace

BENCHMARK(BM_TreeWindFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSheetFloats)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
