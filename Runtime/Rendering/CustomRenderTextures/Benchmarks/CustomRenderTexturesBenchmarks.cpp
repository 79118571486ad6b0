// Update zone batching against its peer in one program, the ratio printed after the table: 1,000
// zones set by a script and rebuilt into the per-zone arrays and runs of 16 that a frame draws,
// against a plain loop that copies the same records and writes the same arrays. Each frame must
// give ceil(1000 / 16) = 63 draws per face and allocate nothing after the first.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
constexpr int kBenchZones = 1000;
constexpr size_t kBenchRuns = (kBenchZones + CustomRenderTexture::kMaxZonesPerRun - 1) / CustomRenderTexture::kMaxZonesPerRun;

std::vector<CustomRenderTextureUpdateZoneRecord> BenchZones()
{
    std::vector<CustomRenderTextureUpdateZoneRecord> zones(kBenchZones);
    for (int i = 0; i < kBenchZones; ++i)
    {
        zones[size_t(i)].center[0] = float(i % 32) / 32.0f;
        zones[size_t(i)].center[1] = float(i / 32) / 32.0f;
        zones[size_t(i)].size[0] = zones[size_t(i)].size[1] = 1.0f / 32.0f;
        zones[size_t(i)].rotation = float(i);
    }
    return zones;
}

void BM_ZoneBatching(benchmark::State& state)
{
    const std::vector<CustomRenderTextureUpdateZoneRecord> zones = BenchZones();
    CustomRenderTexture texture(kMemTempAlloc, kCreateObjectDefault);
    texture.SetUpdateZones(zones.data(), kBenchZones);
    texture.RebuildUpdateZoneArrays();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
    {
        texture.SetUpdateZones(zones.data(), kBenchZones);
        texture.RebuildUpdateZoneArrays();
        benchmark::DoNotOptimize(texture.GetUpdateZoneRuns().data());
    }
    if (texture.GetUpdateZoneRuns().size() != kBenchRuns)
        state.SkipWithError("the zones did not batch into ceil(zones / 16) runs");
    if (GetThreadAllocationCount() != allocationsBefore)
        state.SkipWithError("a frame after the first allocated");
    state.SetItemsProcessed(state.iterations() * kBenchZones);
}
BENCHMARK(BM_ZoneBatching)->Unit(benchmark::kMicrosecond);

// The peer: the records copied and the same three arrays and runs written by a plain loop.
struct BenchRun
{
    int32_t pass;
    int32_t count;
    uint8_t swap;
};

void BM_ZoneBatchingPeerPlainLoop(benchmark::State& state)
{
    const std::vector<CustomRenderTextureUpdateZoneRecord> zones = BenchZones();
    std::vector<CustomRenderTextureUpdateZoneRecord> stored(zones.size());
    std::vector<Vector4f> centers(zones.size());
    std::vector<Vector4f> sizes(zones.size());
    std::vector<float> ids(zones.size());
    std::vector<BenchRun> runs(kBenchRuns);
    for (auto _ : state)
    {
        std::memcpy(stored.data(), zones.data(), zones.size() * sizeof(CustomRenderTextureUpdateZoneRecord));
        size_t runCount = 0;
        for (size_t i = 0; i < stored.size(); ++i)
        {
            const CustomRenderTextureUpdateZoneRecord& zone = stored[i];
            centers[i] = Vector4f(zone.center[0], zone.center[1], zone.center[2], 0.0f);
            sizes[i] = Vector4f(zone.size[0], zone.size[1], zone.size[2], zone.rotation);
            ids[i] = std::bit_cast<float>(int32_t(i));
            if (i % CustomRenderTexture::kMaxZonesPerRun == 0)
                runs[runCount++] = BenchRun {zone.pass, 0, zone.needsSwap};
            ++runs[runCount - 1].count;
        }
        benchmark::DoNotOptimize(runs.data());
        benchmark::DoNotOptimize(centers.data());
        benchmark::DoNotOptimize(sizes.data());
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchZones);
}
BENCHMARK(BM_ZoneBatchingPeerPlainLoop)->Unit(benchmark::kMicrosecond);

class CustomRenderTexturesRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_ZoneBatching", Time("BM_ZoneBatching"), "BM_ZoneBatchingPeerPlainLoop", Time("BM_ZoneBatchingPeerPlainLoop"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CustomRenderTexturesRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
