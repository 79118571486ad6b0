// A 65 × 65 height brush on a 1025² heightmap, which recomputes only the patches it touches (and
// of the large ones only the cells it touches), against a full recompute of every patch of the grid (aim: at least 50 times faster) and against
// the floor of reading the brush's samples once per level in a plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"

namespace
{
constexpr int32_t kBrushSize = 65;
constexpr int32_t kBrushBase = 480;

/// A 1025² heightmap of rolling hills, patches current.
Heightmap& GetBrushHeightmap()
{
    static Heightmap* heightmap = [] {
        auto* made = new Heightmap(nullptr);
        made->SetResolution(1025);
        const int32_t size = made->GetWidth();
        std::vector<float> values(size_t(size) * size_t(size));
        for (int32_t z = 0; z < size; ++z)
            for (int32_t x = 0; x < size; ++x)
                values[size_t(z) * size_t(size) + size_t(x)] =
                    float(0.5 + 0.25 * std::sin(x * 0.013) * std::cos(z * 0.021) + 0.05 * std::sin(x * 0.3 + z * 0.2));
        made->SetHeights(0, 0, size, size, values.data(), false);
        return made;
    }();
    return *heightmap;
}

/// The brush: a raised dome, alternating with its inverse so each pass changes the samples.
std::vector<float> MakeBrush(float amount)
{
    std::vector<float> values(size_t(kBrushSize) * kBrushSize);
    for (int32_t j = 0; j < kBrushSize; ++j)
        for (int32_t i = 0; i < kBrushSize; ++i)
        {
            const float dx = float(i - kBrushSize / 2) / float(kBrushSize / 2);
            const float dz = float(j - kBrushSize / 2) / float(kBrushSize / 2);
            values[size_t(j) * kBrushSize + size_t(i)] = 0.5f + amount * std::fmax(0.0f, 1.0f - dx * dx - dz * dz);
        }
    return values;
}

void BM_HeightBrush(benchmark::State& state)
{
    Heightmap& heightmap = GetBrushHeightmap();
    const std::vector<float> brushes[2] = {MakeBrush(0.2f), MakeBrush(-0.2f)};
    int pass = 0;
    for (auto _ : state)
    {
        heightmap.SetHeights(kBrushBase, kBrushBase, kBrushSize, kBrushSize, brushes[pass & 1].data(), false);
        ++pass;
    }
    benchmark::DoNotOptimize(heightmap.GetPrecomputedErrors().data());
}

void BM_FullPatchRecompute(benchmark::State& state)
{
    Heightmap& heightmap = GetBrushHeightmap();
    for (auto _ : state)
        heightmap.RecomputePatchData(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), false);
    benchmark::DoNotOptimize(heightmap.GetPrecomputedErrors().data());
}

void BM_BrushSampleReadsPerLevel(benchmark::State& state)
{
    const Heightmap& heightmap = GetBrushHeightmap();
    const int16_t* samples = heightmap.GetRawHeights().data();
    const int32_t stride = heightmap.GetHeight();
    const int32_t levels = heightmap.GetLevels() + 1;
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t level = 0; level < levels; ++level)
            for (int32_t x = kBrushBase; x < kBrushBase + kBrushSize; ++x)
            {
                const int16_t* row = samples + size_t(x) * size_t(stride);
                for (int32_t z = kBrushBase; z < kBrushBase + kBrushSize; ++z)
                    sum += row[z];
            }
        benchmark::DoNotOptimize(sum);
    }
}

class HeightmapRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* peer : {"BM_FullPatchRecompute", "BM_BrushSampleReadsPerLevel"})
            PrintRatio("BM_HeightBrush", RegisteredTime("BM_HeightBrush"), peer, RegisteredTime(peer));
    }
};
} // namespace

BENCHMARK(BM_HeightBrush)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullPatchRecompute)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BrushSampleReadsPerLevel)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The terrain benchmarks' program: the engine started as far as the wind benchmarks need it (the
// runtime services, among them the property names and the wind runtime, and the classes).
int main(int argc, char** argv)
{
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    benchmark::Initialize(&argc, argv);
    HeightmapRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
