// The base map of a terrain with 8 splat layers over 1024² alphamaps, built at 1024², in time per
// texel-layer, by integer blending (layers in gamma space) and by linear blending (sRGB layers in
// a linear project), against a memcpy of the same bytes (four per texel and layer). The build is
// the whole rebuild a layer edit triggers: the layer samplers, the weights read from the
// alphamaps, both maps and their mips.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"

namespace
{
constexpr int32_t kBasemapSide = 1024;
constexpr int32_t kBasemapLayers = 8;
constexpr int64_t kTexelLayers = int64_t(kBasemapSide) * kBasemapSide * kBasemapLayers;

int LinearProjectColorSpace()
{
    return 1;
}

/// Eight 256² layer textures of distinct colours (sRGB when asked) and weights that vary over the
/// whole map.
SplatDatabase& GetBasemapTerrain(bool srgbLayers)
{
    static TerrainData* terrains[2] = {};
    TerrainData*& terrain = terrains[srgbLayers ? 1 : 0];
    if (terrain != nullptr)
        return terrain->GetSplatDatabase();
    terrain = MakeTerrainBenchmarkAsset(33, Vector3f(1000.0f, 100.0f, 1000.0f));
    SplatDatabase& splats = terrain->GetSplatDatabase();
    std::vector<SplatPrototype> layers(kBasemapLayers);
    for (int32_t k = 0; k < kBasemapLayers; ++k)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->Reset();
        texture->Resize(256, 256, 4, true);
        std::vector<ByteColorRGBA> pixels(256 * 256);
        for (size_t t = 0; t < pixels.size(); ++t)
            pixels[t] = ByteColorRGBA{uint8_t(30 * k + t), uint8_t(t >> 8), uint8_t(200 - 20 * k), 255};
        texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
        texture->Apply(true, false);
        texture->StoreColorSpace(srgbLayers ? 1 : 0);
        layers[size_t(k)].texture.m_InstanceID = texture->GetInstanceID();
        layers[size_t(k)].tileSize = Vector2f(15.0f + float(k), 20.0f);
    }
    splats.SetBaseMapResolution(kBasemapSide);
    splats.SetAlphamapResolution(kBasemapSide);
    splats.SetSplatPrototypes(layers.data(), layers.size());
    std::vector<float> weights(static_cast<size_t>(kTexelLayers));
    for (int32_t y = 0; y < kBasemapSide; ++y)
        for (int32_t x = 0; x < kBasemapSide; ++x)
        {
            float* texel = weights.data() + (size_t(y) * kBasemapSide + size_t(x)) * kBasemapLayers;
            const int32_t main = (x / 128 + y / 128) % kBasemapLayers;
            for (int32_t k = 0; k < kBasemapLayers; ++k)
                texel[k] = k == main ? 0.7f : 0.3f / float(kBasemapLayers - 1);
        }
    splats.SetAlphamaps(0, 0, kBasemapSide, kBasemapSide, weights.data(), weights.size());
    return splats;
}

void BuildBasemaps(benchmark::State& state, bool linear)
{
    SetActiveColorSpaceHook(linear ? &LinearProjectColorSpace : nullptr);
    SplatDatabase& splats = GetBasemapTerrain(linear);
    for (auto _ : state)
    {
        splats.RecalculateBasemap(false);
        benchmark::DoNotOptimize(splats.GetBasemap());
    }
    state.counters["per_texel_layer"] =
        benchmark::Counter(double(kTexelLayers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    SetActiveColorSpaceHook(nullptr);
}

void BM_BasemapIntegerBlend(benchmark::State& state)
{
    BuildBasemaps(state, false);
}

void BM_BasemapLinearBlend(benchmark::State& state)
{
    BuildBasemaps(state, true);
}

void BM_BasemapBytesMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kTexelLayers) * 4, 7);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_texel_layer"] =
        benchmark::Counter(double(kTexelLayers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool s_IntegerRatio = BenchmarkTimesReporter::RegisterRatio("BM_BasemapIntegerBlend", "BM_BasemapBytesMemcpy");
const bool s_LinearRatio = BenchmarkTimesReporter::RegisterRatio("BM_BasemapLinearBlend", "BM_BasemapBytesMemcpy");
} // namespace

BENCHMARK(BM_BasemapIntegerBlend)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BasemapLinearBlend)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BasemapBytesMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
