// Detail patch meshes of 65,000 vertices (a full patch of grass quads, cut at the vertex limit), in
// vertices per second, against a bare loop writing the same bytes per vertex (44 for grass, 60 for
// billboards with their corner offsets; aim: within 3 times). The generation writes into one
// interleaved block as it does into a mesh's vertex block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"

namespace
{
/// 64 cells of 255 quads would be 65,280 vertices: the patch is cut at 65,000.
constexpr int32_t kDetailBenchmarkSamples = 8;

/// A 257² rolling terrain with one quad layer per render mode, every cell of patch (0, 0) at 255.
TerrainData& GetDetailTerrain()
{
    static TerrainData* terrain = [] {
        TerrainData* data = MakeTerrainBenchmarkAsset(257, Vector3f(500.0f, 60.0f, 500.0f));
        Texture2D* texture = MakeTerrainBenchmarkLayerTexture();
        DetailPrototype prototypes[2];
        for (int32_t layer : {0, 1})
        {
            prototypes[layer].prototypeTexture.m_InstanceID = texture->GetInstanceID();
            prototypes[layer].renderMode = layer == 0 ? kDetailRenderModeGrass : kDetailRenderModeBillboard;
        }
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(prototypes, 2);
        details.SetDetailResolution(4, kDetailBenchmarkSamples);
        const int32_t cells = kDetailBenchmarkSamples * kDetailBenchmarkSamples;
        const std::vector<int32_t> full(size_t(cells), 255);
        for (int32_t layer : {0, 1})
            details.SetLayers(0, 0, kDetailBenchmarkSamples, kDetailBenchmarkSamples, layer, full.data());
        return data;
    }();
    return *terrain;
}

/// One block of `stride` bytes a vertex with the mode's channels packed in channel order, and the
/// indices.
struct InterleavedPatch
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    DetailPatchStreams streams;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    uint32_t stride = 0;

    InterleavedPatch(const DetailDatabase& details, int32_t renderMode)
    {
        details.CountPatchGeometry(0, 0, renderMode, 1.0f, vertexCount, indexCount);
        const bool billboard = renderMode == kDetailRenderModeBillboard;
        stride = billboard ? 60 : 44;
        vertices.assign(size_t(vertexCount) * stride, 0);
        indices.assign(size_t(indexCount), 0);
        uint8_t* base = vertices.data();
        streams.positions = {base, stride};
        streams.normals = {base + 12, stride};
        streams.colors = {base + 24, stride};
        streams.uv0 = {base + 28, stride};
        streams.uv1 = {base + 36, stride};
        if (billboard)
            streams.tangents = {base + 44, stride};
        streams.indices = indices.data();
    }
};

void GeneratePatches(benchmark::State& state, int32_t renderMode)
{
    TerrainData& terrain = GetDetailTerrain();
    const DetailDatabase& details = terrain.GetDetailDatabase();
    const Vector3f size = terrain.GetHeightmap().GetSize();
    // The count warns once for the cut patch; the generation itself reports nothing.
    InterleavedPatch patch(details, renderMode);
    for (auto _ : state)
    {
        const DetailPatchGenerated generated = details.GeneratePatchGeometry(0, 0, size, renderMode, 1.0f, patch.streams,
            patch.vertexCount, patch.indexCount);
        benchmark::DoNotOptimize(generated);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * patch.vertexCount);
}

void BM_DetailGrassPatch(benchmark::State& state)
{
    GeneratePatches(state, kDetailRenderModeGrass);
}

void BM_DetailBillboardPatch(benchmark::State& state)
{
    GeneratePatches(state, kDetailRenderModeBillboard);
}

void BM_BareVertexWrites44(benchmark::State& state)
{
    WriteTerrainBenchmarkBareVertices<44>(state, 65000);
}

void BM_BareVertexWrites60(benchmark::State& state)
{
    WriteTerrainBenchmarkBareVertices<60>(state, 65000);
}

const bool s_GrassRatio = BenchmarkTimesReporter::RegisterRatio("BM_DetailGrassPatch", "BM_BareVertexWrites44");
const bool s_BillboardRatio = BenchmarkTimesReporter::RegisterRatio("BM_DetailBillboardPatch", "BM_BareVertexWrites60");
} // namespace

BENCHMARK(BM_DetailGrassPatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareVertexWrites44)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetailBillboardPatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareVertexWrites60)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
