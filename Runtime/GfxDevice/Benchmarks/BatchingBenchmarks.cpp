// Batching and instancing against their peers in the same run, on the counting device:
//   - dynamic batches of 350 meshes of 300 vertices transformed by the job workers, against a plain
//     loop that transforms the same vertices on one thread, from 1 worker up to all of them;
//   - FillInstanceData of 500 world matrices and their inverses, against a memcpy of the matrices
//     plus an InvertAffine loop;
//   - RenderInstancedBatches over 10,000 nodes, against a loop that only copies their matrices;
//   - one static-batch draw of 62 ranges, against drawing the same sub-meshes one by one.
// The ratios (engine time over peer time) follow the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/CountingGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TestSharedMeshData.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Meshes as large as dynamic batching takes with three channels read: 35 fill a batch.
constexpr int kBenchBatchMeshes = 350;
// The vertex count fixes sizes elsewhere: the batch mesh carries three times as many indices, and
// one pass over all 350 meshes handles 350 * 300 = 105,000 vertices.
constexpr uint32_t kBenchBatchMeshVertices = 300;
constexpr int kBenchFillInstances = 500;
constexpr int kBenchInstancedNodes = 10000;
constexpr uint32_t kBenchStaticRanges = 62;
// Position, normal and one texture coordinate make a 32-byte vertex (12 + 12 + 8), and
// BM_PlainVertexTransformLoop hard-codes those offsets. A change to this mask has to be carried
// into its stride and copies.
constexpr uint32_t kBenchPositionNormalUV = kTestMeshPosition | kTestMeshNormal | kTestMeshTexCoord0;

// One usable processor is left out of the count, and the result is held between 1 and 16: 8
// processors give 7, a single one still gives 1, and 64 give 16. The value goes both into the
// benchmark's arguments and into the ratio names, so both must take it from here.
int32_t AllBenchWorkers()
{
    return std::clamp(GetUsableProcessorCount() - 1, 1, 16);
}

// The counting device as the thread's device and the test mesh's services, for the whole run.
struct BatchBenchContext
{
    // Members are constructed before this body runs, so the device and the mesh services exist by
    // the time the device is installed and the meshes are filled.
    BatchBenchContext()
    {
        SetGfxDevice(&m_Device);
        MakeTestCube(m_Cube);
        SetTestMeshLayout(m_BatchMesh, kBenchPositionNormalUV, kBenchBatchMeshVertices);
        // 900 indices make 300 triangles. Since 7 and 300 share no factor, every run of 300
        // indices visits each vertex once in scattered order: index 42 is 294 and index 43 is 301
        // % 300 = 1. The three corners of a triangle always differ, and all values fit 16 bits.
        std::vector<uint16_t> indices(3 * kBenchBatchMeshVertices);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>((i * 7) % kBenchBatchMeshVertices);
        AddTestSubMesh(m_BatchMesh, kMeshTopologyTriangles, indices, 0, kBenchBatchMeshVertices);
    }
    CountingGfxDevice m_Device;
    TestMeshDrawServices m_Services;
    SharedMeshData m_Cube;
    SharedMeshData m_BatchMesh;
};

// Built on first use and never deleted, so the installed device pointer and the mesh addresses
// held by nodes stay valid until the process ends, whatever order statics are destroyed in.
BatchBenchContext& GetBatchBenchContext()
{
    static BatchBenchContext* context = new BatchBenchContext();
    return *context;
}

// Keeps a queue that already has the wanted number of workers, because the library may call a
// benchmark several times while it settles on an iteration count. Otherwise the old queue is
// destroyed before the new one is created. Call it before the timed loop, so that thread start-up
// is not measured.
void UseBenchWorkers(int32_t workers)
{
    if (IsJobQueueCreated() && GetJobQueueWorkerCount() == workers)
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Batching Bench Jobs", "Batching Bench Worker", workers);
}

// Lays the nodes out on a grid 16 wide, using integer division for the row: node 35 lands at (3,
// 2, 0). The matrices hold only a translation. Nodes point at the caller's mesh without owning it,
// so it must outlive them; the dynamic batching benchmarks pass the 300-vertex mesh here instead
// of the cube.
std::vector<RenderNode> MakeCubeNodes(SharedMeshData& cube, int count)
{
    std::vector<RenderNode> nodes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        nodes[i].m_RendererData.m_WorldMatrix.SetTranslate(Vector3f(static_cast<float>(i % 16), static_cast<float>(i / 16), 0.0f));
        nodes[i].m_RendererData.m_TypeByte = kRendererTypeMesh;
        nodes[i].m_Mesh.m_SharedMeshData = &cube;
        nodes[i].m_MeshBatchID = 1;
    }
    return nodes;
}

// Entry i refers to node i, so work that goes through the entries visits the nodes in memory
// order.
std::vector<RenderNodeQueueEntry> MakeEntries(int count)
{
    std::vector<RenderNodeQueueEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({static_cast<uint32_t>(i), 0});
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Dynamic batching

void BM_DynamicBatchWithJobs(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    const int32_t workers = static_cast<int32_t>(state.range(0));
    // Has to precede the first draw, since the batches' vertex work runs on this queue.
    UseBenchWorkers(workers);
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_BatchMesh, kBenchBatchMeshes);
    std::vector<RenderNodeQueueEntry> entries = MakeEntries(kBenchBatchMeshes);
    RenderNodeList list;
    // The list borrows the vector's storage: entries must stay alive and must not grow while the
    // list is in use.
    list.m_Entries = entries.data();
    list.m_Count = static_cast<uint32_t>(entries.size());
    list.m_AllowDynamicBatching = true;
    for (auto _ : state)
    {
        RenderMeshNodesBatched(nodes.data(), list, kBenchPositionNormalUV);
        // The end of a frame, as the player's: jobs synced, chunk memory handed on to the next frame.
        context.m_Device.SyncAllGeometryJobs();
        // The sync above has to come first: a job still writing vertices would otherwise share its
        // chunk with the next frame's geometry.
        context.m_Device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
    }
    const double vertices = static_cast<double>(kBenchBatchMeshes) * kBenchBatchMeshVertices;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * vertices));
    // The library multiplies this by the iterations and divides by the elapsed time. With 4
    // workers each iteration counts 105,000 / 4 = 26,250 vertices, so perfect scaling would keep
    // the figure level as workers are added.
    state.counters["vertices/s/worker"] =
        benchmark::Counter(vertices / workers, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainVertexTransformLoop(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_BatchMesh, kBenchBatchMeshes);
    const uint32_t stride = 32;
    // Room for every transformed vertex of one iteration: 105,000 * 32 = 3,360,000 bytes. The
    // write pointer runs on from node to node and ends exactly at the end, while the source starts
    // again at the first vertex for each node.
    std::vector<uint8_t> out(static_cast<size_t>(kBenchBatchMeshes) * kBenchBatchMeshVertices * stride);
    const uint8_t* source = context.m_BatchMesh.m_VertexBytes.data();
    for (auto _ : state)
    {
        uint8_t* write = out.data();
        for (const RenderNode& node : nodes)
            for (uint32_t v = 0; v < kBenchBatchMeshVertices; ++v, write += stride)
            {
                const uint8_t* vertex = source + v * stride;
                const Vector3f position = node.m_RendererData.m_WorldMatrix.MultiplyPoint3(Vector3f(reinterpret_cast<const float*>(vertex)));
                const Vector3f normal = node.m_RendererData.m_WorldMatrix.MultiplyVector3(Vector3f(reinterpret_cast<const float*>(vertex + 12)));
                std::memcpy(write, &position, 12);
                std::memcpy(write + 12, &normal, 12);
                std::memcpy(write + 24, vertex + 24, 8);
            }
        // The output is never read, so these two calls keep the compiler from dropping the stores
        // as dead work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double vertices = static_cast<double>(kBenchBatchMeshes) * kBenchBatchMeshVertices;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * vertices));
    // One thread does everything, so nothing is divided; the counter keeps the same name to sit
    // beside the batching figure.
    state.counters["vertices/s/worker"] = benchmark::Counter(vertices, benchmark::Counter::kIsIterationInvariantRate);
}

// ---------------------------------------------------------------------------------------------
// Instancing

int32_t BenchNameID(const char* text)
{
    // InternPropertyName delivers its result through the reference; -1 is only the starting value.
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// Describes a program stage with a single instancing constant buffer that holds one matrix array,
// or two when the inverses are wanted. The caller owns the stage, and the benchmarks keep it alive
// for as long as the layout built from it.
std::unique_ptr<GpuProgramParameters> MakeMatrixInstancingStage(int32_t arraySize, bool withInverses)
{
    auto stage = std::make_unique<GpuProgramParameters>();
    ConstantBuffer buffer;
    buffer.m_Kind = kConstantBufferInstancing;
    for (const char* name : {"quelt_ObjectToWorldArray", "quelt_WorldToObjectArray"})
    {
        // Index 6 is the first letter after the six-character prefix: 'O' for the world matrices,
        // 'W' for their inverses. A prefix of another length would break this test.
        if (!withInverses && name[6] == 'W')
            continue;
        ValueParameter parameter;
        parameter.m_NameID = BenchNameID(name);
        parameter.m_ArraySize = arraySize;
        parameter.m_Flags = kValueParamMatrix;
        buffer.m_ValueParams.push_back(parameter);
    }
    stage->m_ConstantBuffers.push_back(std::move(buffer));
    return stage;
}

void BM_FillInstanceData(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    auto stage = MakeMatrixInstancingStage(kBenchFillInstances, true);
    // Only the first slot is given; the remaining ones are initialised to null.
    const GpuProgramParameters* stages[kInstancingStageCount] = {stage.get()};
    InstancingProps layout;
    layout.Build(stages);
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_Cube, kBenchFillInstances);
    std::vector<RenderNodeQueueEntry> entries = MakeEntries(kBenchFillInstances);
    // Created once outside the loop, so the iterations refill the same storage and its creation is
    // not timed. It is released by hand after the loop.
    ShaderParameterSheet* sheet = layout.CreateInstanceSheet(kBenchFillInstances);
    for (auto _ : state)
    {
        layout.FillInstanceData(*sheet, 0, entries.data(), kBenchFillInstances, nodes.data());
        benchmark::DoNotOptimize(sheet->GetValueBytes());
        benchmark::ClobberMemory();
    }
    ReleaseSharedParameterSheet(sheet);
    // Each instance yields two 64-byte matrices, 128 bytes, or 64,000 bytes per iteration. The
    // peer reports the same amount, which makes the two throughputs comparable.
    state.SetBytesProcessed(state.iterations() * kBenchFillInstances * 128);
}

void BM_MemcpyAndInvertAffine(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_Cube, kBenchFillInstances);
    std::vector<Matrix4x4f> worlds(kBenchFillInstances);
    std::vector<Matrix4x4f> inverses(kBenchFillInstances);
    for (auto _ : state)
    {
        // Copying and inverting are separate passes into separate arrays, and the nodes are read
        // directly rather than through entries.
        for (int i = 0; i < kBenchFillInstances; ++i)
            std::memcpy(&worlds[i], &nodes[i].m_RendererData.m_WorldMatrix, 64);
        for (int i = 0; i < kBenchFillInstances; ++i)
            nodes[i].m_RendererData.m_WorldMatrix.InvertAffine(inverses[i]);
        benchmark::DoNotOptimize(worlds.data());
        benchmark::DoNotOptimize(inverses.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBenchFillInstances * 128);
}

// Ignores the node and accepts every call, setting nothing but the index count, so that almost no
// time goes into mesh setup and the measurement stays on the batching.
bool BenchInstancedSetup(const RenderNode&, uint32_t, int32_t, MeshDrawBuffers&, DrawBuffersRange& range)
{
    range.m_IndexCount = 36;
    return true;
}

void BM_RenderInstancedBatches(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    // Matrices only: the peer copies them and nothing else.
    auto stage = MakeMatrixInstancingStage(500, false);
    const GpuProgramParameters* stages[kInstancingStageCount] = {stage.get()};
    InstancingProps layout;
    layout.Build(stages);
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_Cube, kBenchInstancedNodes);
    std::vector<RenderNodeQueueEntry> entries = MakeEntries(kBenchInstancedNodes);
    for (auto _ : state)
        RenderInstancedBatches(layout, nodes.data(), entries.data(), kBenchInstancedNodes, 1, BenchInstancedSetup);
    // The inverted rate is time per node: an iteration of 200 microseconds over 10,000 nodes comes
    // out as 20 ns.
    state.counters["ns/node"] = benchmark::Counter(static_cast<double>(kBenchInstancedNodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyNodeMatrices(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    std::vector<RenderNode> nodes = MakeCubeNodes(context.m_Cube, kBenchInstancedNodes);
    std::vector<RenderNodeQueueEntry> entries = MakeEntries(kBenchInstancedNodes);
    std::vector<Matrix4x4f> matrices(kBenchInstancedNodes);
    for (auto _ : state)
    {
        // Nodes are looked up through the entries, as a queue consumer must do, so the peer pays
        // for that indirection too.
        for (int i = 0; i < kBenchInstancedNodes; ++i)
            std::memcpy(&matrices[i], &nodes[entries[i].m_NodeIndex].m_RendererData.m_WorldMatrix, 64);
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/node"] = benchmark::Counter(static_cast<double>(kBenchInstancedNodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------------------------
// Static batches

// 62 strip sub-meshes: strips never merge, so the draw has 62 ranges.
SharedMeshData& GetStaticBatchMesh()
{
    // The lambda runs once, on the first call, and the mesh is never freed; both static-batch
    // benchmarks therefore draw the same data.
    static SharedMeshData* mesh = [] {
        auto* made = new SharedMeshData();
        SetTestMeshLayout(*made, kTestMeshPosition, 4 * kBenchStaticRanges);
        for (uint32_t s = 0; s < kBenchStaticRanges; ++s)
        {
            // Each strip owns four vertices of its own: strip 0 uses 0 to 3 and strip 61 uses 244
            // to 247, the last of the 248 vertices.
            const uint16_t base = static_cast<uint16_t>(4 * s);
            AddTestSubMesh(*made, kMeshTopologyTriangleStrip, {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)},
                base, 4);
        }
        return made;
    }();
    return *mesh;
}

void BM_StaticBatchRanges(benchmark::State& state)
{
    // Called for its effect alone: the first call installs the counting device, which must be in
    // place before anything is drawn, even when this benchmark is run by itself.
    GetBatchBenchContext();
    SharedMeshData& mesh = GetStaticBatchMesh();
    // Unlike MakeEntries, all entries name node 0 and differ in the second field, which selects
    // the sub-mesh.
    std::vector<RenderNodeQueueEntry> entries;
    for (uint32_t s = 0; s < kBenchStaticRanges; ++s)
        entries.push_back({0, s});
    MeshDrawBuffers buffers;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
        DrawStaticBatchRanges(&mesh, mesh.m_SubMeshes.data(), kBenchStaticRanges, buffers, entries.data(), kBenchStaticRanges, 1,
            identity);
}

void BM_SubMeshesOneByOne(benchmark::State& state)
{
    BatchBenchContext& context = GetBatchBenchContext();
    SharedMeshData& mesh = GetStaticBatchMesh();
    MeshDrawBuffers buffers;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
        for (uint32_t s = 0; s < kBenchStaticRanges; ++s)
        {
            // Copies the sub-mesh's placement into a range of its own, then sets the matrix and
            // issues a draw for it, giving 62 matrix calls and 62 draws per iteration.
            const MeshSubMeshInfo& subMesh = mesh.m_SubMeshes[s];
            DrawBuffersRange range;
            range.m_Topology = subMesh.m_Topology;
            range.m_FirstIndexByte = static_cast<int32_t>(subMesh.m_FirstIndexByte);
            range.m_IndexCount = static_cast<int32_t>(subMesh.m_IndexCount);
            range.m_FirstVertex = static_cast<int32_t>(subMesh.m_FirstVertex);
            range.m_VertexCount = static_cast<int32_t>(subMesh.m_VertexCount);
            context.m_Device.SetWorldMatrixAndType(identity, 0);
            context.m_Device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1,
                buffers.m_Declaration, 1);
        }
}

// The constant exists so that the lambda runs during static initialisation, before the benchmarks
// start. The strings must equal the names the library generates, where an argument and real-time
// measurement add suffixes, as in "BM_DynamicBatchWithJobs/4/real_time".
const bool g_BatchingRatios = [] {
    const std::string loop = "BM_PlainVertexTransformLoop";
    auto batch = [](int32_t workers) { return "BM_DynamicBatchWithJobs/" + std::to_string(workers) + "/real_time"; };
    for (int32_t workers : {1, 2, 4, AllBenchWorkers()})
        BenchmarkTimesReporter::RegisterRatio(batch(workers), loop);
    // These compare the batching with its own one-worker run to show scaling: perfect scaling on 4
    // workers would give 0.25.
    for (int32_t workers : {2, 4, AllBenchWorkers()})
        BenchmarkTimesReporter::RegisterRatio(batch(workers), batch(1));
    BenchmarkTimesReporter::RegisterRatio("BM_FillInstanceData", "BM_MemcpyAndInvertAffine");
    BenchmarkTimesReporter::RegisterRatio("BM_RenderInstancedBatches", "BM_CopyNodeMatrices");
    BenchmarkTimesReporter::RegisterRatio("BM_StaticBatchRanges", "BM_SubMeshesOneByOne");
    return true;
}();
} // namespace

// Each Arg arrives as state.range(0). Real time is needed because the library's default, the CPU
// time of the benchmark's own thread, would leave out the work done by the job workers.
BENCHMARK(BM_DynamicBatchWithJobs)->Arg(1)->Arg(2)->Arg(4)->Arg(AllBenchWorkers())->UseRealTime();
BENCHMARK(BM_PlainVertexTransformLoop);
BENCHMARK(BM_FillInstanceData);
BENCHMARK(BM_MemcpyAndInvertAffine);
BENCHMARK(BM_RenderInstancedBatches);
BENCHMARK(BM_CopyNodeMatrices);
BENCHMARK(BM_StaticBatchRanges);
BENCHMARK(BM_SubMeshesOneByOne);
