// Welding 100,000 vertices (a third of them duplicates) at tolerance 0 against an independent
// exact-byte remap of the same vertex bytes, and at tolerance 0.001 beside them.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Rendering/Meshes/WeldVertices.h"

namespace
{
constexpr uint32_t kWeldBenchVertexCount = 100000;

// Position, normal and uv0 as floats, the layout of a typical lit mesh.
struct WeldBenchVertex
{
    // Eight floats fill the 32 bytes with no padding, so a comparison by bytes sees nothing but
    // the values.
    float position[3];
    float normal[3];
    float uv[2];
};

const std::vector<WeldBenchVertex>& WeldBenchVertices()
{
    static const std::vector<WeldBenchVertex> vertices = [] {
        // The fixed seed gives the same vertices for each run of a build. They are made on the
        // first call and shared by all the weld benchmarks.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<WeldBenchVertex> out(kWeldBenchVertexCount);
        for (uint32_t v = 0; v < kWeldBenchVertexCount; ++v)
        {
            // Vertices 2, 5, 8 and so on repeat an earlier one, 33,333 in all. The first has v =
            // 2, so the modulo never divides by zero and the index stays below v.
            if (v % 3 == 2)
            {
                out[v] = out[random() % v];
                continue;
            }
            out[v] = {{unit(random) * 10, unit(random) * 10, unit(random) * 10}, {0, 1, 0}, {unit(random), unit(random)}};
        }
        return out;
    }();
    return vertices;
}

void RunWeldBench(benchmark::State& state, float tolerance)
{
    const std::vector<WeldBenchVertex>& vertices = WeldBenchVertices();
    // Three views into one interleaved array: each starts at its own member and steps by the whole
    // vertex. The pointers stay valid because the vector is static and const.
    const WeldChannel channels[] = {
        {kWeldChannelFloat, 3, vertices.data()->position, sizeof(WeldBenchVertex), tolerance},
        {kWeldChannelFloat, 3, vertices.data()->normal, sizeof(WeldBenchVertex), tolerance},
        {kWeldChannelFloat, 2, vertices.data()->uv, sizeof(WeldBenchVertex), tolerance},
    };
    const WeldInput input = {channels, 3, kWeldBenchVertexCount};
    // Kept outside the loop, so their storage can serve again in later iterations.
    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
    for (auto _ : state)
    {
        WeldVertices(input, kept, remap);
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWeldBenchVertexCount);
}

void BM_WeldVerticesTolerance0(benchmark::State& state)
{
    RunWeldBench(state, 0.0f);
}
BENCHMARK(BM_WeldVerticesTolerance0)->Unit(benchmark::kMillisecond);

void BM_WeldMeshoptRemapPeer(benchmark::State& state)
{
    const std::vector<WeldBenchVertex>& vertices = WeldBenchVertices();
    std::vector<unsigned int> remap(kWeldBenchVertexCount);
    for (auto _ : state)
    {
        // A null index pointer tells meshoptimizer that the vertices are not indexed; the index
        // count is then the vertex count.
        meshopt_generateVertexRemap(remap.data(), nullptr, kWeldBenchVertexCount, vertices.data(), kWeldBenchVertexCount,
            sizeof(WeldBenchVertex));
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWeldBenchVertexCount);
}
BENCHMARK(BM_WeldMeshoptRemapPeer)->Unit(benchmark::kMillisecond);

void BM_WeldVerticesTolerance0001(benchmark::State& state)
{
    RunWeldBench(state, 0.001f);
}
BENCHMARK(BM_WeldVerticesTolerance0001)->Unit(benchmark::kMillisecond);

// The run at tolerance 0 is the one paired, since the peer merges vertices by equal bytes and
// knows no tolerance.
const bool kWeldRatio = BenchmarkTimesReporter::RegisterRatio("BM_WeldVerticesTolerance0", "BM_WeldMeshoptRemapPeer");
} // namespace
