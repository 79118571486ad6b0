// Billboard batches against their peer in one program, the ratio printed after the table: a batch
// of 50,000 billboards of one 4-vertex asset drawn on the null device (grouped, written by the
// geometry jobs, drawn) in bytes of vertices and indices per second, against memcpy of the same
// bytes (the bound of writing them at all). "billboard draws" gives the draws of the last batch,
// which must be ceil(50000 / floor(65535 / 4)) = 4.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Billboards/BillboardAssetData.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"

namespace
{
constexpr uint32_t kBatchBillboards = 50000;
constexpr uint32_t kShapeVertices = 4;
constexpr uint32_t kShapeIndices = 6;
// Ceiling division in integers: 65535 / 4 gives 16383 whole billboards per draw, and (50000 +
// 16382) / 16383 gives 4.
constexpr uint32_t kExpectedDraws = (kBatchBillboards + 65535 / kShapeVertices - 1) / (65535 / kShapeVertices);

// Counts calls of DrawBuffers, not the ranges within a call, and passes each call on to the null
// device.
class CountingNullDevice : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        ++draws;
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    int draws = 0;
};

struct BatchData
{
    BatchData()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        SetGfxDevice(&device);
        shape = BillboardAssetData::Create(kMemDefault);
        for (const Vector2f corner : {Vector2f(-0.5f, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 1), Vector2f(-0.5f, 1)})
            shape->vertices.push_back(corner);
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            shape->indices.push_back(index);
        // All three vectors get their full size before the loop, because the nodes keep pointers
        // into data, which a later resize could leave dangling.
        nodes.resize(kBatchBillboards);
        data.resize(kBatchBillboards);
        entries.resize(kBatchBillboards);
        for (uint32_t i = 0; i < kBatchBillboards; ++i)
        {
            data[i].data = shape;
            // Lays the billboards out in rows of 300 at depth 10: number 301 lands at (1, 1, 10).
            nodes[i].m_RendererData.m_WorldMatrix.SetPosition(Vector3f(float(i % 300), float(i / 300), 10.0f));
            nodes[i].m_CustomData = &data[i];
            entries[i].m_NodeIndex = i;
        }
    }

    CountingNullDevice device;
    BillboardAssetData* shape = nullptr;
    std::vector<RenderNode> nodes;
    std::vector<BillboardNodeData> data;
    std::vector<RenderNodeQueueEntry> entries;
    // Declared ahead of source and target, whose initializers read it; members are initialized in
    // declaration order.
    size_t bytes = size_t(kBatchBillboards) * (kShapeVertices * kBillboardVertexStride + kShapeIndices * sizeof(uint16_t));
    std::vector<uint8_t> source = std::vector<uint8_t>(bytes, 7);
    std::vector<uint8_t> target = std::vector<uint8_t>(bytes);
};

// Built on the first call and shared by both benchmarks. Each fetches it before its timed loop, so
// the setup isn't measured.
BatchData& Batch()
{
    static BatchData data;
    return data;
}

// Stays 0 when the billboard benchmark has not run, for example when a filter leaves it out; main
// relies on that.
int g_LastDraws = 0;

void BM_BillboardBatch(benchmark::State& state)
{
    BatchData& batch = Batch();
    for (auto _ : state)
    {
        AdvanceMainThreadFrame();
        // Reset in each iteration, so that the count left after the loop is that of one batch.
        batch.device.draws = 0;
        GetBillboardBatchManager().DrawBatch(batch.nodes.data(), batch.entries.data(), kBatchBillboards, kBillboardVertexChannels);
        // Waiting inside the timed loop makes the work of the geometry jobs part of the measured
        // time, which the comparison with memcpy needs.
        batch.device.SyncAllGeometryJobs();
        benchmark::ClobberMemory();
    }
    g_LastDraws = batch.device.draws;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(batch.bytes));
}
BENCHMARK(BM_BillboardBatch)->Unit(benchmark::kMicrosecond);

void BM_BillboardBatchPeerMemcpy(benchmark::State& state)
{
    BatchData& batch = Batch();
    for (auto _ : state)
    {
        std::memcpy(batch.target.data(), batch.source.data(), batch.bytes);
        // Makes the compiler treat the copied bytes as observed, so it can't drop the memcpy whose
        // result is not read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(batch.bytes));
}
BENCHMARK(BM_BillboardBatchPeerMemcpy)->Unit(benchmark::kMicrosecond);

class BillboardsRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_BillboardBatch", Time("BM_BillboardBatch"), "BM_BillboardBatchPeerMemcpy", Time("BM_BillboardBatchPeerMemcpy"));
        std::printf("billboard draws: %d (expected %u)\n", g_LastDraws, kExpectedDraws);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const int status = RunEngineBenchmarks<BillboardsRatioReporter>(argc, argv);
    // The conditional applies to the whole "or" expression. A failed run gives 1, and so does a
    // wrong draw count such as 3 or 5; a count of 0 passes, as it also stands for a benchmark that
    // did not run.
    return status != 0 || (g_LastDraws != 0 && g_LastDraws != int(kExpectedDraws)) ? 1 : 0;
}
