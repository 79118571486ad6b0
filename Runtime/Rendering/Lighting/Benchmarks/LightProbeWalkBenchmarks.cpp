// The light probe walk as renderers use it: 100,000 points along a path through a lattice of
// probes, each walk starting from the cell the previous one found (its heap allocations per pass
// counted, "allocs/frame", aim 0), beside a brute-force search of every cell for the same points;
// and the interpolation of 32 x 32 x 32 positions filling the lattice in scan order with the hint
// (the cells weighed per sample counted), beside the brute-force search and blend of the same
// positions. Also the program's main (the lighting benchmarks are one program).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Benchmarks/LightProbeBenchmarkScene.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"

namespace
{
constexpr int kLightProbeWalkBenchPoints = 100000;

/// A winding path through the lattice: consecutive points lie close together.
const std::vector<Vector3f>& LightProbeWalkBenchPath()
{
    static const std::vector<Vector3f> path = [] {
        std::vector<Vector3f> points;
        points.reserve(kLightProbeWalkBenchPoints);
        const float extent = kLightProbeBenchSpacing * float(kLightProbeBenchLattice - 1);
        for (int i = 0; i < kLightProbeWalkBenchPoints; ++i)
        {
            const float s = float(i) / float(kLightProbeWalkBenchPoints);
            points.emplace_back(extent * (0.5f + 0.45f * std::sin(s * 37.0f)),
                extent * (0.5f + 0.45f * std::sin(s * 23.0f + 1.0f)), extent * (0.5f + 0.45f * std::cos(s * 11.0f)));
        }
        return points;
    }();
    return path;
}

void BM_LightProbeHintedWalk(benchmark::State& state)
{
    const LightProbeTestGrid& grid = GetLightProbeBenchGrid();
    LightProbeContext context = MakeLightProbeTestGridContext(grid);
    const std::vector<Vector3f>& path = LightProbeWalkBenchPath();
    int64_t found = 0;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        int32_t hint = -1;
        found = 0;
        for (const Vector3f& p : path)
        {
            LightProbeSample sample;
            hint = InterpolateLightProbes(context, p, hint, sample);
            found += grid.tetrahedra[size_t(hint)].indices[3] >= 0 ? 1 : 0;
        }
        allocations += GetThreadAllocationCount() - before;
        benchmark::DoNotOptimize(found);
    }
    state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
    state.counters["inner"] = double(found);
    state.counters["points"] = benchmark::Counter(double(path.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}

/// 32 x 32 x 32 positions inside the lattice, x fastest.
const std::vector<Vector3f>& LightProbeGridBenchPositions()
{
    static const std::vector<Vector3f> positions = [] {
        constexpr int kSide = 32;
        const float extent = kLightProbeBenchSpacing * float(kLightProbeBenchLattice - 1);
        std::vector<Vector3f> points;
        points.reserve(kSide * kSide * kSide);
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    points.emplace_back(
                        Vector3f(float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f) * (extent / float(kSide)));
        return points;
    }();
    return positions;
}

void BM_LightProbeGridInterpolation(benchmark::State& state)
{
    const LightProbeTestGrid& grid = GetLightProbeBenchGrid();
    const LightProbeContext context = MakeLightProbeTestGridContext(grid);
    const std::vector<Vector3f>& positions = LightProbeGridBenchPositions();
    float total = 0.0f;
    for (auto _ : state)
    {
        int32_t hint = -1;
        total = 0.0f;
        for (const Vector3f& p : positions)
        {
            LightProbeSample sample;
            hint = InterpolateLightProbes(context, p, hint, sample);
            float coefficients[27];
            GetInterpolatedLightProbeSH(context, sample, coefficients);
            total += coefficients[0];
        }
        benchmark::DoNotOptimize(total);
    }
    // The walk's own count of cells weighed, outside the timed passes.
    int64_t steps = 0;
    int32_t hint = -1;
    for (const Vector3f& p : positions)
    {
        Vector4f weights;
        float t = 0.0f;
        int32_t weighed = 0;
        FindLightProbeTetrahedron(context, p, hint, weights, t, &weighed);
        steps += weighed;
    }
    state.counters["steps/sample"] = double(steps) / double(positions.size());
    state.counters["samples"] = benchmark::Counter(double(positions.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_LightProbeGridBruteForce(benchmark::State& state)
{
    const LightProbeTestGrid& grid = GetLightProbeBenchGrid();
    const std::vector<Vector3f>& positions = LightProbeGridBenchPositions();
    float total = 0.0f;
    for (auto _ : state)
    {
        total = 0.0f;
        for (const Vector3f& p : positions)
        {
            float coefficients[27];
            LightProbeTestBruteForceSH(grid, p, coefficients);
            total += coefficients[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["samples"] = benchmark::Counter(double(positions.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_LightProbeBruteForceSearch(benchmark::State& state)
{
    const LightProbeTestGrid& grid = GetLightProbeBenchGrid();
    const std::vector<Vector3f>& path = LightProbeWalkBenchPath();
    int64_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const Vector3f& p : path)
        {
            float weights[4];
            found += LightProbeTestBruteForceCell(grid, p, weights) >= 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["inner"] = double(found);
    state.counters["points"] = benchmark::Counter(double(path.size()) * double(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The walk against the search, each fill against the brute-force interpolation of its cells, and
// the reflection probe queries against the plain overlap loop, a probe refresh step against the
// same face through the camera path; the flare benchmarks of this program register their own pairs.
class LightingRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_LightProbeHintedWalk", TimeByPrefix("BM_LightProbeHintedWalk"), "BM_LightProbeBruteForceSearch",
            TimeByPrefix("BM_LightProbeBruteForceSearch"));
        PrintRatio("BM_LightProbeGridInterpolation", TimeByPrefix("BM_LightProbeGridInterpolation"),
            "BM_LightProbeGridBruteForce", TimeByPrefix("BM_LightProbeGridBruteForce"));
        for (const char* fill : {"BM_ProbeVolumeFill/1", "BM_ProbeVolumeFill/7"})
            PrintRatio(fill, TimeByPrefix(fill), "BM_ProbeVolumeBruteForce", TimeByPrefix("BM_ProbeVolumeBruteForce"));
        for (const char* query : {"BM_ReflectionProbeClosestProbes", "BM_ReflectionProbeSnapshotBlend"})
            PrintRatio(query, TimeByPrefix(query), "BM_ReflectionProbePlainWeights",
                TimeByPrefix("BM_ReflectionProbePlainWeights"));
        PrintRatio("BM_ReflectionProbeRefreshStep", TimeByPrefix("BM_ReflectionProbeRefreshStep"),
            "BM_ReflectionProbeCameraPathFace", TimeByPrefix("BM_ReflectionProbeCameraPathFace"));
    }
};
} // namespace

BENCHMARK(BM_LightProbeHintedWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightProbeBruteForceSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightProbeGridInterpolation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightProbeGridBruteForce)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<LightingRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
