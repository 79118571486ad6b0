// The batch scheduling of particle geometry on the null device: item sizes, the shared quad list,
// the bytes the jobs write against the generators called directly, the storage references, the
// renderer's recorded offsets and the render nodes' chunk draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Geometry/Tests/ParticleGeometryTestParticles.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/Tests/SheetSpriteStandIns.h"
#include "Runtime/Particles/Renderer/ParticleRenderNodes.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// One DrawChunk call kept by value: the ranges are copied so that a test can still read them after
// the caller's array is gone.
struct RecordedChunkDraw
{
    int32_t chunkId = -1;
    std::vector<TransientGeometryDrawRange> ranges;
};

// Records a chunk draw and then forwards it to the system memory buffer, so the base behaviour is
// kept. The draws go into a vector owned by the device that made the buffer, which therefore has
// to outlive it.
class RecordingBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    RecordingBuffer(GfxDevice& device, std::vector<RecordedChunkDraw>& draws)
        : SystemMemoryTransientGeometryBuffer(device), m_Draws(draws) {}
    void DrawChunk(const TransientGeometryChunk& chunk, uint32_t wanted, uint32_t available, VertexDeclaration* declaration,
        const TransientGeometryDrawRange* ranges, int32_t rangeCount) override
    {
        RecordedChunkDraw draw;
        draw.chunkId = chunk.m_Id;
        draw.ranges.assign(ranges, ranges + rangeCount);
        m_Draws.push_back(draw);
        // Draws share one event list with the stencil changes, which is what lets a test check how
        // the two interleave. The list is set after construction, so it may still be null here.
        if (m_Events != nullptr)
            m_Events->push_back("draw");
        SystemMemoryTransientGeometryBuffer::DrawChunk(chunk, wanted, available, declaration, ranges, rangeCount);
    }

    std::vector<std::string>* m_Events = nullptr;

private:
    std::vector<RecordedChunkDraw>& m_Draws;
};

// A null device that notes what passes through it: scheduled records, chunk draws and stencil
// states. Calls go on to the base device, except that a batch can be held back and run later by
// the test, to look at the state between scheduling and running.
class RecordingDevice : public NullGfxDevice
{
public:
    // The buffer gets a reference to the draw list and a pointer to the event list, both members
    // of this device, so draws from any buffer made here end up in the same two records.
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        auto* buffer = new RecordingBuffer(*this, m_Draws);
        buffer->m_Events = &m_Events;
        return buffer;
    }
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* job, GeometryJobCombineFunction* combine,
        GeometryJobFenceCallback* fence, TransientGeometryJobData* records, uint32_t count, int32_t topology,
        TransientGeometryChunk* outChunk) override
    {
        // Copied before anything runs, because the records lie in temporary job memory that is
        // given back once the batch is done, while the tests read counts and strides afterwards.
        std::vector<TransientGeometryJobData> batch(records, records + count);
        m_Batches.push_back(batch);
        if (m_HoldJobs)
        {
            // Kept to run when the test says: the entries still hold their references meanwhile.
            m_HeldJob = job;
            m_HeldCombine = combine;
            // The scheduler's own block is kept here, not the copy made above: the jobs have to
            // work on the original entries, which hold the storage references. There is room for
            // one held group, so a test that holds jobs must schedule just one before running
            // them.
            m_HeldRecords = records;
            m_HeldCount = count;
            // Nothing has been written yet, so the caller gets an empty chunk instead of whatever
            // it held from an earlier frame.
            if (outChunk != nullptr)
                *outChunk = TransientGeometryChunk();
            return;
        }
        NullGfxDevice::ScheduleDynamicVBOGeometryJobs(job, combine, fence, records, count, topology, outChunk);
    }
    // Runs the held batch on the calling thread: each job in index order, then the combine
    // function once over the whole block. A batch must have been held before the call, and it is
    // run once, since the combine function is called even when the count is zero.
    void RunHeldJobs()
    {
        for (uint32_t i = 0; i < m_HeldCount; ++i)
            m_HeldJob(m_HeldRecords, i);
        m_HeldCombine(m_HeldRecords);
        m_HeldCount = 0;
    }
    bool m_HoldJobs = false;
    TransientGeometryJobFunction* m_HeldJob = nullptr;
    GeometryJobCombineFunction* m_HeldCombine = nullptr;
    void* m_HeldRecords = nullptr;
    uint32_t m_HeldCount = 0;
    // Notes the state in two forms: the text gives its place among the draws, and the pointer
    // tells which state it was, as two states can share a reference value.
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        m_Events.push_back(state == nullptr ? "stencil none" : "stencil " + std::to_string(stencilRef));
        m_StencilStates.push_back(state);
        NullGfxDevice::SetStencilState(state, stencilRef);
    }
    std::vector<RecordedChunkDraw> m_Draws;
    /// Stencil states and draws in call order.
    std::vector<std::string> m_Events;
    std::vector<const DeviceStencilState*> m_StencilStates;
    /// Each scheduled group's records as handed in (counts and strides).
    std::vector<std::vector<TransientGeometryJobData>> m_Batches;
};

// Puts the recording device in place of the registered one for the length of a test, so the
// scheduler and the draw callbacks reach it through the registry. It also takes the live bytes of
// the temporary job memory before the test and compares them afterwards, so a batch whose block is
// not given back fails the test that scheduled it.
class ParticleGeometryJobsTest : public ParticleSystemSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSystemSceneTest::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        // Taken after the base set-up, so that whatever the scene itself allocates under this
        // label does not count as a leak.
        m_TempJobBytes = GetMemoryManager().GetLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // Both waits come before the byte count, because a batch still in flight legitimately
        // holds its block and would be reported as left behind.
        SyncParticleGeometryJobs();
        m_Device.SyncAllGeometryJobs();
        m_Queue.Cleanup();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "TempJobAlloc left behind";
        // The old device goes back into the registry while m_Device is still alive; the member is
        // destroyed after this function, and the registry must not point at it by then.
        SetGfxDevice(m_PreviousDevice);
        ParticleSystemSceneTest::TearDown();
    }

    // A system whose particles sit along x, sizes growing, seeded colours, all alive.
    ParticleSystem& MakeSystem(uint32_t count, const char* name = "Particles")
    {
        ParticleSystem& system = SystemOf(Node(name, true));
        FillGeometryTestParticles(system.GetParticles(), count);
        return system;
    }
    static ParticleSystemRenderer& RendererOf(ParticleSystem& system) { return GeometryTestRendererOf(system); }

    // What the generator writes for the system, called directly with the entry the scheduler sets up.
    std::vector<ParticleBillboardVertex> Expected(ParticleSystem& system, const Matrix4x4f& view,
        const ParticleCameraParameters& camera = ParticleCameraParameters())
    {
        ParticleSystemRenderer& renderer = RendererOf(system);
        ParticleSystemGeometryJob entry;
        // The entry is set up from the renderer as it is at this moment, not as it was when the
        // batch was scheduled. Tests use this: they change a setting after scheduling to get the
        // reference they want, such as an unsorted one.
        SetupParticleGeometryJob(renderer, system, camera, view, entry);
        const ParticleSystemParticles& particles = system.GetParticles();
        // The vertex count covers whole groups of four particles, so 7 particles give 8 quads and
        // 32 vertices. Comparing the full vector therefore checks the padding quads too.
        std::vector<ParticleBillboardVertex> out(GetParticleBillboardVertexCount(uint32_t(particles.GetParticleCount())));
        if (renderer.GetRenderMode() == 1)
            GenerateParticleStretchedBillboards(out.data(), entry.billboard, particles);
        else
            GenerateParticleBillboards(out.data(), entry.billboard, particles);
        return out;
    }

    RecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    RenderNodeQueue m_Queue;
    int64_t m_TempJobBytes = 0;
};

// A view that is both moved and turned about a slanted axis, (0.6, 0.8, 0), which has length 1 as
// the rotation needs. With no axis lined up with the world, a view matrix used in place of its
// inverse would change the vertices. The view is the inverse of the camera's own transform.
Matrix4x4f TurnedView()
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(Vector3f(1.0f, 2.0f, -3.0f), AxisAngleToQuaternion(Vector3f(0.6f, 0.8f, 0.0f), 0.4f));
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    return view;
}
} // namespace

TEST_F(ParticleGeometryJobsTest, FiveParticlesReserveTwoGroupsAndTheQuadItemCoversEightQuads)
{
    ParticleSystem& system = MakeSystem(5);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    ASSERT_EQ(m_Device.m_Batches.size(), 1u);
    const std::vector<TransientGeometryJobData>& batch = m_Device.m_Batches[0];
    ASSERT_EQ(batch.size(), 2u);
    // Five particles are raised to two groups of four, and 8 quads x 4 corners = 32 vertices. The
    // particle item brings no indices; these come from the second item, which has no vertices and
    // is shared by the quads of the batch.
    EXPECT_EQ(batch[0].m_VertexCount, 32u);
    EXPECT_EQ(batch[0].m_IndexCount, 0u);
    EXPECT_EQ(batch[0].m_VertexStride, 36u);
    EXPECT_EQ(batch[1].m_VertexCount, 0u);
    EXPECT_EQ(batch[1].m_IndexCount, 8u * 6u);
    EXPECT_EQ(system.GetParticles().GetReferenceCount(), 1) << "the job dropped its reference";

    const ParticleRenderData& data = RendererOf(system).GetRenderData();
    EXPECT_EQ(data.particleCount, 5u);
    EXPECT_EQ(data.vertexStride, 36u);
    EXPECT_EQ(data.vertexByteOffset, 0u);
    EXPECT_EQ(data.indexByteOffset, 0u);
    ASSERT_GE(data.chunk.m_Id, 0);
    ASSERT_NE(data.chunk.m_Indices, nullptr);
    // Each quad is two triangles, 0 1 2 and 0 2 3, and the next quad repeats the pattern with 4
    // added.
    const uint16_t expectedIndices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(data.chunk.m_Indices, expectedIndices, sizeof(expectedIndices)), 0);
    // The list has 8 x 6 = 48 indices, so entry 47 closes the last quad: 7 x 4 + 3 = 31. The list
    // thus covers the padding quads as well.
    EXPECT_EQ(data.chunk.m_Indices[47], 31);
}

TEST_F(ParticleGeometryJobsTest, JobsWriteWhatTheGeneratorsWriteAtEachSystemsOffset)
{
    // A billboard system then a stretched one in a turned camera: each at its own place of the chunk.
    ParticleSystem& first = MakeSystem(7, "First");
    // The count is not a multiple of four, so this system ends in padding quads, and being the
    // larger one it decides the length of the shared quad list.
    ParticleSystem& second = MakeSystem(130, "Second");
    RendererOf(second).SetRenderMode(1);
    RendererOf(second).SetVelocityScale(0.3f);
    const Matrix4x4f view = TurnedView();
    RendererInterface* visible[2] = {&RendererOf(first), &RendererOf(second)};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), view);
    SyncParticleGeometryJobs();

    for (ParticleSystem* system : {&first, &second})
    {
        const ParticleRenderData& data = RendererOf(*system).GetRenderData();
        ASSERT_NE(data.chunk.m_Vertices, nullptr);
        // The reference is made with the same view and the renderer's unchanged settings, so the
        // comparison can be byte for byte; the stretched system goes through its own generator
        // inside Expected.
        const std::vector<ParticleBillboardVertex> expected = Expected(*system, view);
        EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(data.chunk.m_Vertices) + data.vertexByteOffset, expected.data(),
                      expected.size() * sizeof(ParticleBillboardVertex)),
            0);
    }
    // The first system's 7 particles reserve 8 quads, so the second starts at 8 x 4 x 36 = 1152
    // bytes and not at 7 x 4 x 36 = 1008.
    EXPECT_EQ(RendererOf(second).GetRenderData().vertexByteOffset, 8u * 4u * 36u);
    EXPECT_EQ(m_Device.m_Batches[0].back().m_IndexCount, 132u * 6u) << "the largest system's count raised to 4";
}

// Sixteen-bit indices reach 65536 vertices, which is 65536 / 4 = 16384 quads. The vertices are not
// cut at that limit: 20000 particles still get 80000 of them. The quads past the reach are drawn
// by using the same index list again from a later vertex offset.
TEST_F(ParticleGeometryJobsTest, TheSharedQuadListStopsAtTheSixteenBitReach)
{
    ParticleSystem& system = MakeSystem(20000);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    ASSERT_EQ(m_Device.m_Batches.size(), 1u);
    EXPECT_EQ(m_Device.m_Batches[0][0].m_VertexCount, 80000u);
    EXPECT_EQ(m_Device.m_Batches[0][1].m_IndexCount, 16384u * 6u);
}

TEST_F(ParticleGeometryJobsTest, NothingToDrawSchedulesNothing)
{
    // No particles, render mode none, and a renderer without a system.
    ParticleSystem& empty = MakeSystem(0, "Empty");
    ParticleSystem& none = MakeSystem(4, "None");
    RendererOf(none).SetRenderMode(ParticleSystemRenderer::kRenderModeNone);
    RendererInterface* visible[2] = {&RendererOf(empty), &RendererOf(none)};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    // A count of zero must return without scheduling even though the array holds renderers.
    ScheduleParticleGeometryJobs(visible, 0, ParticleCameraParameters(), Matrix4x4f::identity);
    EXPECT_TRUE(m_Device.m_Batches.empty());
    // The system has four live particles, so the zero comes from the render mode; and since no job
    // was made for it, its storage is left with just the system's own reference.
    EXPECT_EQ(RendererOf(none).GetRenderData().particleCount, 0u);
    EXPECT_FALSE(RendererOf(none).HasGeometryToDraw());
    EXPECT_EQ(none.GetParticles().GetReferenceCount(), 1);
}

TEST_F(ParticleGeometryJobsTest, StoredSortModesPastThreeDrawInStorageOrder)
{
    ParticleSystem& system = MakeSystem(9);
    // A stored value outside the known modes has to survive scheduling; it is treated as no
    // sorting instead of being used to choose a sort key.
    RendererOf(system).SetSortMode(7);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    // Set back to 0 before the reference is generated, so the expected vertices surely come from
    // storage order and not from the same handling of mode 7 that is being tested.
    RendererOf(system).SetSortMode(0);
    const std::vector<ParticleBillboardVertex> unsorted = Expected(system, Matrix4x4f::identity);
    const ParticleRenderData& data = RendererOf(system).GetRenderData();
    EXPECT_EQ(std::memcmp(data.chunk.m_Vertices, unsorted.data(), unsorted.size() * sizeof(ParticleBillboardVertex)), 0);
}

TEST_F(ParticleGeometryJobsTest, SortedSystemsDrawFarthestFirst)
{
    ParticleSystem& system = MakeSystem(3);
    ParticleSystemParticles& particles = system.GetParticles();
    // Depths 10, 2 and behind the camera.
    const float z[3] = {2.0f, 10.0f, -4.0f};
    for (uint32_t i = 0; i < 3; ++i)
        particles.position.z[i] = z[i];
    // With z negated by the view below, the particles lie at view depths 2, 10 and -4 in storage
    // order, the last one behind the camera.
    RendererOf(system).SetSortMode(1);
    // Camera at the origin looking down +z (view space looks down -z).
    Matrix4x4f view = Matrix4x4f::identity;
    view.Set(2, 2, -1.0f);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), view);
    SyncParticleGeometryJobs();
    const auto* vertices = static_cast<const ParticleBillboardVertex*>(RendererOf(system).GetRenderData().chunk.m_Vertices);
    // Farthest first gives particle 1 (10), then 0 (2), then 2 (-4). Three particles fill a group
    // of four, so slot 3 is padding and repeats the last particle drawn.
    const uint32_t expectedOrder[4] = {1, 0, 2, 2};
    // The colour serves as the particle's identity, because it passes into the vertices unchanged
    // by sorting and camera; vertex slot x 4 is the first corner of each quad.
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(vertices[slot * 4].color, particles.color[expectedOrder[slot]].ToPacked()) << "slot " << slot;
}

TEST_F(ParticleGeometryJobsTest, ASystemDestroyedWhileItsJobIsQueuedIsFreedByTheJob)
{
    ParticleSystem& system = MakeSystem(2000);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    // The particle bytes are checked back at their start by the fixture: freed once, by whoever
    // held the last reference.
    DestroyGameObject(*system.GetGameObjectPtr());
    // The fixture must not destroy the object a second time, so its list is emptied after the
    // explicit destroy.
    m_GameObjects.clear();
    SyncParticleGeometryJobs();
    m_Device.SyncAllGeometryJobs();
}

TEST_F(ParticleGeometryJobsTest, FortyThousandBillboardsDrawInThreeRunsOfOneChunk)
{
    ParticleSystem& system = MakeSystem(40000);
    ParticleSystemRenderer& renderer = RendererOf(system);
    RendererInterface* visible[1] = {&renderer};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);

    RenderBatchItem item;
    item.m_Renderer = &renderer;
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    // The node has to exist in the queue before the builder runs: AddNodes reserves it and returns
    // its index, and the builder fills it in from there.
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(1));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = &item;
    builder.m_ItemCount = 1;
    // Nodes are built after scheduling, since they take the particle counts and offsets that the
    // scheduler recorded on the renderer.
    BuildParticleRenderNodesMainThread(builder);
    ASSERT_EQ(builder.m_NodeCount, 1u);
    const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode);
    EXPECT_EQ(node.m_DrawCallback, &DrawParticleRenderNode);
    EXPECT_EQ(node.m_BatchedDrawCallback, &DrawParticleRenderNodes);

    // The last argument picks the material: 1 belongs to the trail and 0 to the particles. The
    // system has no trail, so the first call must leave the draw list empty.
    DrawParticleRenderNode(m_Queue.GetNodes(), builder.m_FirstNode, 0x0Bu, 1);
    EXPECT_TRUE(m_Device.m_Draws.empty()) << "the trail material's pass draws no particles";
    DrawParticleRenderNode(m_Queue.GetNodes(), builder.m_FirstNode, 0x0Bu, 0);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    const RecordedChunkDraw& draw = m_Device.m_Draws[0];
    EXPECT_EQ(draw.chunkId, renderer.GetRenderData().chunk.m_Id);
    ASSERT_EQ(draw.ranges.size(), 3u);
    // 40000 quads are cut at the sixteen-bit reach of 16384: two full runs, and 40000 - 2 x 16384
    // = 7232 in the third.
    const int32_t runs[3] = {16384, 16384, 7232};
    int32_t vertexOffset = 0;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(draw.ranges[k].m_Stride, 36);
        EXPECT_EQ(draw.ranges[k].m_VertexByteOffset, vertexOffset);
        EXPECT_EQ(draw.ranges[k].m_VertexCount, 4 * runs[k]);
        // Every run begins at the start of the shared quad list. Only the vertex offset moves, by
        // 16384 x 4 x 36 = 2359296 bytes for a full run, so the same small indices address later
        // quads.
        EXPECT_EQ(draw.ranges[k].m_IndexByteOffset, 0);
        EXPECT_EQ(draw.ranges[k].m_IndexCount, 6 * runs[k]);
        vertexOffset += 4 * 36 * runs[k];
    }
}

TEST_F(ParticleGeometryJobsTest, NodesOfTwoRenderersInOneBatchDrawAsOneChunkDraw)
{
    ParticleSystem& first = MakeSystem(3, "First");
    ParticleSystem& second = MakeSystem(6, "Second");
    RendererInterface* visible[2] = {&RendererOf(first), &RendererOf(second)};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    RenderBatchItem items[2];
    items[0].m_Renderer = visible[0];
    items[1].m_Renderer = visible[1];
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(2));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = items;
    builder.m_ItemCount = 2;
    // The job form of the builder may run off the main thread, where it can put off items it is
    // not able to finish. Built and deferred items together must still account for both renderers.
    BuildParticleRenderNodesJob(builder);
    ASSERT_EQ(builder.m_NodeCount + builder.m_Deferred.size(), 2u);
    // The checks below need both nodes built. If materials could not be prepared here, the test is
    // skipped rather than failed.
    if (builder.m_NodeCount != 2)
        GTEST_SKIP() << "materials not flattened off the main thread here";
    EXPECT_EQ(m_Queue.GetNode(builder.m_FirstNode).m_RendererWord, m_Queue.GetNode(builder.m_FirstNode + 1).m_RendererWord);
    const RenderNodeQueueEntry entries[2] = {{builder.m_FirstNode, 0}, {builder.m_FirstNode + 1, 0}};
    RenderNodeList list;
    list.m_Entries = entries;
    list.m_Count = 2;
    // Both renderers' vertices lie in one chunk, so their ranges can go out in a single DrawChunk
    // call, one range per node in list order.
    DrawParticleRenderNodes(m_Queue.GetNodes(), list, 0x0Bu);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    ASSERT_EQ(m_Device.m_Draws[0].ranges.size(), 2u);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].m_VertexCount, 3 * 4) << "runs draw the particles, not the padding";
    // Three particles draw 12 vertices but reserve 16, so the second renderer's range starts at 16
    // x 36 = 576 bytes.
    EXPECT_EQ(m_Device.m_Draws[0].ranges[1].m_VertexByteOffset, 16 * 36);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[1].m_VertexCount, 6 * 4);
}

TEST_F(ParticleGeometryJobsTest, CustomStreamsLayPositionFirstThenColourTheRowAndTheTangent)
{
    ParticleSystem& system = MakeSystem(6);
    ParticleSystemRenderer& renderer = RendererOf(system);
    // No position in the list: it leads the vertex whatever the list says.
    const int32_t streams[5] = {3, 4, 10, 11, 2};
    renderer.SetActiveVertexStreams(streams, 5);
    const Matrix4x4f view = TurnedView();
    RendererInterface* visible[1] = {&renderer};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), view);
    SyncParticleGeometryJobs();
    const ParticleRenderData& data = renderer.GetRenderData();
    // In layout order: position, colour, texture set, particle centre, corner number and tangent,
    // 12 + 4 + 8 + 12 + 4 + 16 = 56 bytes. The byte offsets used in the loop below, 12, 16, 24, 36
    // and 40, are the running sums.
    const uint32_t stride = 12 + 4 + 8 + 12 + 4 + 16;
    ASSERT_EQ(data.vertexStride, stride);
    ASSERT_EQ(m_Device.m_Batches[0][0].m_VertexStride, stride);
    EXPECT_NE(data.batchKey, 0u) << "custom lists batch by their hash";

    // The custom layout is switched off before the reference is set up, so Expected makes the
    // standard vertices, whose fields are then looked for one at a time in the custom ones.
    renderer.SetUseCustomVertexStreams(false);
    const std::vector<ParticleBillboardVertex> quads = Expected(system, view);
    const ParticleSystemParticles& particles = system.GetParticles();
    const auto* bytes = static_cast<const uint8_t*>(data.chunk.m_Vertices);
    // Six particles reserve 8 quads, hence 32 vertices; the padding has to carry full custom data
    // as well.
    for (uint32_t v = 0; v < 32; ++v)
    {
        SCOPED_TRACE(v);
        const uint8_t* vertex = bytes + v * stride;
        const ParticleBillboardVertex& expected = quads[v];
        EXPECT_EQ(std::memcmp(vertex, &expected.position, 12), 0);
        EXPECT_EQ(std::memcmp(vertex + 12, &expected.color, 4), 0);
        EXPECT_EQ(std::memcmp(vertex + 16, expected.uv, 8), 0);
        // Quads 6 and 7 are padding that repeats the last particle, so vertices 24 to 31 are
        // checked against particle 5.
        const uint32_t i = std::min(v / 4u, 5u);
        const Vector3f centre(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        EXPECT_EQ(std::memcmp(vertex + 24, &centre, 12), 0) << "the centre in world space (the system at the origin)";
        float corner;
        std::memcpy(&corner, vertex + 36, 4);
        // The corner number is stored as a float and restarts at each quad: vertex 14 holds 2.
        EXPECT_EQ(corner, float(v % 4));
        float tangent[4];
        std::memcpy(tangent, vertex + 40, 16);
        // The tangent is the unit vector from corner 0 to corner 1 of the vertex's own quad.
        // Clearing the low two bits finds corner 0, so vertex 14 uses vertices 12 and 13, and the
        // four corners share one tangent.
        const Vector3f edge = quads[v & ~3u].position * -1.0f + quads[(v & ~3u) + 1].position;
        EXPECT_NEAR(tangent[0], edge.x / Magnitude(edge), 1e-6f);
        EXPECT_NEAR(tangent[1], edge.y / Magnitude(edge), 1e-6f);
        EXPECT_EQ(tangent[3], -1.0f);
    }
}

TEST_F(ParticleGeometryJobsTest, ManyDistinctStridesSplitTheBatchAndEverySystemStillDraws)
{
    // Position and k ages: strides 28, 44, 52, 68, 76, 92, 116, 124, whose common multiple is past
    // 32 bits.
    const int ages[8] = {4, 8, 10, 14, 16, 20, 26, 28};
    std::vector<ParticleSystem*> systems;
    std::vector<RendererInterface*> visible;
    for (int k : ages)
    {
        ParticleSystem& system = MakeSystem(3, "Strided");
        // The same one-float stream is repeated k times after the position, which is the way to
        // reach a chosen stride: k = 4 gives 12 + 4 x 4 = 28 bytes.
        std::vector<int32_t> streams(size_t(k) + 1, 21);
        streams[0] = 0;
        RendererOf(system).SetActiveVertexStreams(streams.data(), int32_t(streams.size()));
        systems.push_back(&system);
        visible.push_back(&RendererOf(system));
    }
    ScheduleParticleGeometryJobs(visible.data(), int32_t(visible.size()), ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    m_Device.SyncAllGeometryJobs();
    EXPECT_GE(m_Device.m_Batches.size(), 2u);
    for (size_t s = 0; s < systems.size(); ++s)
    {
        SCOPED_TRACE(s);
        const ParticleRenderData& data = RendererOf(*systems[s]).GetRenderData();
        ASSERT_EQ(data.particleCount, 3u);
        ASSERT_EQ(data.vertexStride, uint32_t(12 + 4 * ages[s]));
        ASSERT_NE(data.chunk.m_Vertices, nullptr);
        RendererOf(*systems[s]).SetUseCustomVertexStreams(false);
        const std::vector<ParticleBillboardVertex> quads = Expected(*systems[s], Matrix4x4f::identity);
        // Vertex 5 is corner 1 of the second quad and so belongs to particle 1. Reading past the
        // first vertex makes a wrong stride show up as well as a wrong offset.
        const auto* vertex = static_cast<const uint8_t*>(data.chunk.m_Vertices) + data.vertexByteOffset + 5 * data.vertexStride;
        EXPECT_EQ(std::memcmp(vertex, &quads[5].position, 12), 0);
        float age;
        std::memcpy(&age, vertex + 12, 4);
        // The storage keeps the age as a percentage, while the stream hands the shader a fraction,
        // so 50 is written as 0.5.
        EXPECT_FLOAT_EQ(age, systems[s]->GetParticles().agePercent[1] * 0.01f);
    }
}

TEST_F(ParticleGeometryJobsTest, MaskedRenderersDrawWithTheMasksStencilAndPutThePassStateBack)
{
    ParticleSystem& plain = MakeSystem(2, "Plain");
    ParticleSystem& inside = MakeSystem(3, "Inside");
    RendererOf(inside).SetMaskInteraction(1);
    RendererInterface* visible[2] = {&RendererOf(plain), &RendererOf(inside)};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    RenderBatchItem items[2];
    items[0].m_Renderer = visible[0];
    items[1].m_Renderer = visible[1];
    RenderBatchBuilder builder;
    builder.m_Queue = &m_Queue;
    builder.m_FirstNode = uint32_t(m_Queue.AddNodes(2));
    builder.m_PageCursor = &m_Queue.GetPageCursor(0);
    builder.m_Items = items;
    builder.m_ItemCount = 2;
    BuildParticleRenderNodesMainThread(builder);
    ASSERT_EQ(builder.m_NodeCount, 2u);
    const RenderNodeQueueEntry entries[2] = {{builder.m_FirstNode, 0}, {builder.m_FirstNode + 1, 0}};
    RenderNodeList list;
    list.m_Entries = entries;
    list.m_Count = 2;
    // Building the nodes may touch the device too, so both records are emptied to leave just what
    // the draw below does.
    m_Device.m_Events.clear();
    m_Device.m_StencilStates.clear();
    DrawParticleRenderNodes(m_Queue.GetNodes(), list, 0x0Bu);
    // The unmasked renderer draws as the pass left the device; the masked one apart, between its
    // state and the pass's.
    const std::vector<std::string> expected = {"draw", "stencil 1", "draw", "stencil 1"};
    EXPECT_EQ(m_Device.m_Events, expected);
    ASSERT_EQ(m_Device.m_StencilStates.size(), 2u);
    // Both states are set with reference 1 and look the same in the event list, so the pointers
    // are compared to tell the mask's state from the one put back after it.
    EXPECT_EQ(m_Device.m_StencilStates[0], GetMaskInteractionStencilState(kSpriteMaskInteractionVisibleInsideMask));
    EXPECT_EQ(m_Device.m_StencilStates[1], GetMaskInteractionStencilState(kSpriteMaskInteractionNone));
    // A stencil change cannot happen inside one DrawChunk call, so the masked renderer splits the
    // batch: two draws, where two unmasked renderers would give one.
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    EXPECT_EQ(m_Device.m_Draws[1].ranges[0].m_VertexCount, 3 * 4);
}

TEST_F(ParticleGeometryJobsTest, EachQueuedJobHoldsOneReferenceOnItsStorageUntilItRuns)
{
    ParticleSystem& first = MakeSystem(5, "First");
    ParticleSystem& second = MakeSystem(7, "Second");
    RendererInterface* visible[2] = {&RendererOf(first), &RendererOf(second)};
    // With the jobs held back, the time between scheduling and running can be looked at without
    // depending on threads.
    m_Device.m_HoldJobs = true;
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    // One reference belongs to the system and one to the queued job. The job's own reference is
    // what keeps the arrays alive if the system is destroyed before the job runs.
    EXPECT_EQ(first.GetParticles().GetReferenceCount(), 2);
    EXPECT_EQ(second.GetParticles().GetReferenceCount(), 2);
    EXPECT_GT(GetMemoryManager().GetLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "the block lives until its jobs ran";
    // Also needed for the tear-down: the references and the temporary block are given back by
    // these jobs and their combine function, not by the sync calls there.
    m_Device.RunHeldJobs();
    EXPECT_EQ(first.GetParticles().GetReferenceCount(), 1);
    EXPECT_EQ(second.GetParticles().GetReferenceCount(), 1);
}

// The player's path: the visible-renderer callback takes the view's size factor, far plane and
// velocity off the culling record, so a small maximum size holds billboards down on screen and a
// camera moving with stretched particles takes its motion off theirs.
TEST_F(ParticleGeometryJobsTest, TheViewCallbackTakesSizeLimitsAndCameraVelocityFromTheCullingRecord)
{
    ParticleSystem& billboards = MakeSystem(12, "Billboards");
    // Low enough that the limit, and not the particles' own sizes, decides the width of the
    // billboards.
    RendererOf(billboards).SetMaxParticleSize(0.01f);
    ParticleSystem& stretched = MakeSystem(12, "Stretched");
    ParticleSystemRenderer& stretchedRenderer = RendererOf(stretched);
    stretchedRenderer.SetRenderMode(1);
    // At full scale the camera's velocity is taken off the particles' before stretching, so the
    // camera velocity set below changes these vertices.
    stretchedRenderer.SetCameraVelocityScale(1.0f);
    stretchedRenderer.SetVelocityScale(0.5f);
    // Looking down +z: the particles lie 5 in front.
    Matrix4x4f view = Matrix4x4f::identity;
    view.Set(2, 2, -1.0f);

    CullingParameters culling{};
    culling.m_ProjectionPlaneDistance = 10.0f;
    culling.m_FarPlaneDistance = 100.0f;
    culling.m_CameraVelocity = Vector3f(0.5f, 2.0f, 0.0f);
    // Filled in by hand with what the callback is expected to read from the culling record; the
    // reference vertices are generated from this and never from the record itself.
    ParticleCameraParameters camera;
    camera.projectionPlaneDistance = 10.0f;
    camera.farPlane = 100.0f;
    camera.velocity = culling.m_CameraVelocity;

    RendererInterface* visible[2] = {&RendererOf(billboards), &stretchedRenderer};
    ScheduleParticleGeometryJobsForView(visible, 2, &culling, view);
    SyncParticleGeometryJobs();
    for (ParticleSystem* system : {&billboards, &stretched})
    {
        const ParticleRenderData& data = RendererOf(*system).GetRenderData();
        ASSERT_NE(data.chunk.m_Vertices, nullptr);
        const uint8_t* written = static_cast<const uint8_t*>(data.chunk.m_Vertices) + data.vertexByteOffset;
        const std::vector<ParticleBillboardVertex> expected = Expected(*system, view, camera);
        // The same systems with a default camera. If the callback ignored the record, the written
        // bytes would equal these, so a difference is required as well as a match with the first
        // set.
        const std::vector<ParticleBillboardVertex> unlimited = Expected(*system, view);
        const size_t bytes = expected.size() * sizeof(ParticleBillboardVertex);
        EXPECT_EQ(std::memcmp(written, expected.data(), bytes), 0) << system->GetGameObjectPtr()->GetName();
        EXPECT_NE(std::memcmp(written, unlimited.data(), bytes), 0) << "the record's camera made no difference";
    }
    // Half of 0.01 × 10 × 5 / 100 across: the billboards' corners lie 0.0025 off their particle.
    const auto* quad = static_cast<const ParticleBillboardVertex*>(RendererOf(billboards).GetRenderData().chunk.m_Vertices);
    // Corners 0 and 1 end the same horizontal edge, so their distance is the full limited width:
    // 0.01 x 10 x 5 / 100 = 0.005, with depth 5 and far plane 100.
    EXPECT_NEAR(quad[1].position.x - quad[0].position.x, 0.005f, 1e-5f);

    // An orthographic record takes its limits unscaled by depth.
    culling.m_LODParameters.m_IsOrthographic = 1;
    camera.orthographic = true;
    // The count of 1 schedules just the billboards. They are then the first item of their batch,
    // so their vertices are compared from the start of the chunk without an offset.
    ScheduleParticleGeometryJobsForView(visible, 1, &culling, view);
    SyncParticleGeometryJobs();
    const std::vector<ParticleBillboardVertex> orthographic = Expected(billboards, view, camera);
    EXPECT_EQ(std::memcmp(RendererOf(billboards).GetRenderData().chunk.m_Vertices, orthographic.data(),
                  orthographic.size() * sizeof(ParticleBillboardVertex)),
        0);
    const auto* flat = static_cast<const ParticleBillboardVertex*>(RendererOf(billboards).GetRenderData().chunk.m_Vertices);
    // Without the depth over far plane factor of 5 / 100, the same limit is 10 x 0.01 = 0.1,
    // twenty times the perspective width.
    EXPECT_NEAR(flat[1].position.x - flat[0].position.x, 0.1f, 1e-5f) << "10 x 0.01";
}

TEST_F(ParticleGeometryJobsTest, OnlyFlatBillboardsWithThreeStoredAnglesTurnByThem)
{
    ParticleSystem& system = MakeSystem(4);
    ParticleSystemRenderer& renderer = RendererOf(system);
    struct Case
    {
        uint16_t renderMode;
        bool stored3D;
        bool turned;
    };
    // Both conditions are needed: mode 0 turns by three angles when the storage has them, and
    // modes 1, 2 and 3 do not, even with the angles stored.
    const Case cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {2, true, false}, {3, true, false}};
    for (const Case& c : cases)
    {
        // The storage keeps its layout from one case to the next, so it is switched explicitly in
        // both directions.
        if (c.stored3D)
            system.GetParticles().EnableRotation3D();
        else
            system.GetParticles().DisableRotation3D();
        renderer.SetRenderMode(c.renderMode);
        ParticleSystemGeometryJob entry;
        SetupParticleGeometryJob(renderer, system, ParticleCameraParameters(), Matrix4x4f::identity, entry);
        EXPECT_EQ(entry.billboard.rotation3D, c.turned) << "mode " << c.renderMode << " stored " << c.stored3D;
    }

    // Through the job: a quarter turn about x lays the quad along z.
    system.GetParticles().EnableRotation3D();
    // The loop ended on render mode 3, which ignores the three angles, so the flat billboard mode
    // has to be set again.
    renderer.SetRenderMode(0);
    renderer.SetRenderAlignment(1);
    for (uint32_t i = 0; i < 4; ++i)
    {
        system.GetParticles().rotation.x[i] = float(M_PI / 2);
        system.GetParticles().rotation.y[i] = 0.0f;
        system.GetParticles().rotation.z[i] = 0.0f;
    }
    RendererInterface* visible[1] = {&renderer};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    const auto* quad = static_cast<const ParticleBillboardVertex*>(renderer.GetRenderData().chunk.m_Vertices);
    ASSERT_NE(quad, nullptr);
    const ParticleSystemParticles& particles = system.GetParticles();
    // Before the turn, corner 0 lies half a size from the centre along y. A quarter turn about x
    // moves that distance to z, so y must equal the centre's and z must be half a size below it.
    const float half = particles.size.x[0] * 0.5f;
    EXPECT_NEAR(quad[0].position.y, particles.position.y[0], 1e-5f);
    EXPECT_NEAR(quad[0].position.z, particles.position.z[0] - half, 1e-5f);
}

// Horizontal and vertical quads lay a pivot out differently, so the job tells them apart; a pivot
// past the threshold takes every render mode to the extended path.
TEST_F(ParticleGeometryJobsTest, ThePivotLayoutFollowsTheRenderMode)
{
    ParticleSystem& system = MakeSystem(4);
    ParticleSystemRenderer& renderer = RendererOf(system);
    // Half a unit is past the threshold, which is why the extended flag is expected for all four
    // modes, while the two axis flags depend on the mode.
    renderer.SetPivot(Vector3f(0.5f, 0.0f, 0.0f));
    struct Case
    {
        uint16_t renderMode;
        bool prepared;
        bool vertical;
    };
    // Modes 2 and 3 lie on axes fixed beforehand, and of these just mode 3 is vertical; the
    // generator needs both flags to know which way the pivot moves the quad.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases)
    {
        renderer.SetRenderMode(c.renderMode);
        ParticleSystemGeometryJob entry;
        SetupParticleGeometryJob(renderer, system, ParticleCameraParameters(), Matrix4x4f::identity, entry);
        EXPECT_EQ(entry.billboard.onPreparedAxes, c.prepared) << "mode " << c.renderMode;
        EXPECT_EQ(entry.billboard.verticalAxes, c.vertical) << "mode " << c.renderMode;
        EXPECT_TRUE(entry.billboard.extended) << "mode " << c.renderMode;
    }
}

// Sprite mode counts frames by the usable sprites (a list of none shows one placeholder frame);
// the grid by its tiles, bounded to 1..4095 where a script stored them unbounded.
TEST_F(ParticleGeometryJobsTest, ASpriteSheetCountsItsFramesByItsUsableSpritesAndAGridByItsBoundedTiles)
{
    ParticleSystem& system = MakeSystem(4);
    UVModule& uv = system.GetModules().uv;
    SheetSpriteStandIns standIns;
    Texture2D* atlas = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    ASSERT_TRUE(atlas->Resize(8, 8, kTexFormatRGBA32, false));
    Texture2D* spriteObjects[2];
    for (Texture2D*& object : spriteObjects)
    {
        object = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        standIns.Add(*object, atlas, Rectf(0, 0, 4, 4));
    }
    uv.SetEnabled(true);
    struct Case
    {
        int32_t mode;
        int32_t sprites;
        int32_t tilesX;
        int32_t tilesY;
        uint32_t spriteCount;
        float frameCount;
    };
    // Two sprites give 2 frames whatever the grid says, and an empty list gives the single
    // placeholder. A 4 x 2 grid gives 8 frames and ignores the stored sprites; 0 x -3 is raised to
    // 1 x 1, and 5000 x 1 is lowered to 4095 x 1.
    const Case cases[] = {{1, 2, 4, 2, 2, 2.0f}, {1, 0, 4, 2, 1, 1.0f}, {0, 2, 4, 2, 0, 8.0f}, {0, 0, 0, -3, 0, 1.0f},
        {0, 0, 5000, 1, 0, 4095.0f}};
    for (const Case& c : cases)
    {
        uv.mode = c.mode;
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        // AddSprite appends, so sprites from the previous case would raise this one's count if the
        // list were not emptied.
        uv.sprites.clear();
        for (int32_t k = 0; k < c.sprites; ++k)
            uv.AddSprite(spriteObjects[k]->GetInstanceID());
        ParticleSystemGeometryJob entry;
        SetupParticleGeometryJob(RendererOf(system), system, ParticleCameraParameters(), Matrix4x4f::identity, entry);
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.sprites << " " << c.tilesX << " x " << c.tilesY);
        EXPECT_EQ(entry.billboard.sheet.spriteCount, c.spriteCount);
        EXPECT_EQ(entry.billboard.sheet.frameCount, c.frameCount);
        // Pointer and count go together: the sprite frames are handed to the job in sprite mode,
        // and a grid leaves the pointer null.
        EXPECT_EQ(entry.billboard.sheet.sprites != nullptr, c.spriteCount != 0);
        EXPECT_EQ(entry.billboard.extended, c.mode == 1) << "sprite mode takes the extended path";
        // The bounds apply to the values given to the job. The module keeps 5000 or -3 as a script
        // stored them, so reading them back gives the same numbers.
        EXPECT_EQ(uv.tilesX, c.tilesX) << "the stored tiles stay";
    }
    // The module leaves sprite mode before the objects its list names are destroyed, so nothing
    // later prepares frames from them.
    uv.mode = 0;
    SyncParticleGeometryJobs();
    for (Texture2D* object : spriteObjects)
        DestroyObjectInstance(object);
    DestroyObjectInstance(atlas);
}

// The sprite frames are rebuilt while the renderer sets up the job, and only for a module on in
// sprite mode; a rebuild waits for the geometry an earlier camera's jobs still read.
TEST_F(ParticleGeometryJobsTest, TheRendererHasTheTextureSheetRebuildItsSpriteFramesBeforeTheJobReadsThem)
{
    ParticleSystem& system = MakeSystem(4);
    UVModule& uv = system.GetModules().uv;
    ParticleSystemRenderer& renderer = RendererOf(system);
    struct Case
    {
        bool enabled;
        int32_t mode;
        size_t frames;
        uint32_t spriteCount;
    };
    // The frames are left as they were where the module prepares none.
    const Case cases[] = {{true, 1, 1, 1}, {false, 1, 3, 0}, {true, 0, 3, 0}};
    for (const Case& c : cases)
    {
        uv.SetEnabled(c.enabled);
        uv.mode = c.mode;
        // Three frames of filler stand for an earlier result. No rebuild here would give three
        // frames, so the size afterwards tells whether one took place.
        uv.spriteFrames.resize_initialized(3 * kSpriteFrameFloats, 0.25f);
        ParticleSystemGeometryJob entry;
        SetupParticleGeometryJob(renderer, system, ParticleCameraParameters(), Matrix4x4f::identity, entry);
        EXPECT_EQ(uv.spriteFrames.size(), c.frames * kSpriteFrameFloats) << c.enabled << " " << c.mode;
        EXPECT_EQ(entry.billboard.sheet.spriteCount, c.spriteCount) << c.enabled << " " << c.mode;
    }

    uv.SetEnabled(true);
    uv.mode = 1;
    // A value other than zero marks geometry as still pending. The rebuild overwrites an array
    // that such geometry may be reading, so it has to wait first, and the wait is seen by the
    // fence going back to 0.
    GetParticleSystemManager().SetGeometryGfxFence(0, 7u);
    {
        ParticleSystemGeometryJob second;
        SetupParticleGeometryJob(renderer, system, ParticleCameraParameters(), Matrix4x4f::identity, second);
    }
    EXPECT_EQ(GetParticleSystemManager().geometryGfxFence[0], 0u) << "the frames were rebuilt while earlier geometry was pending";
    uv.mode = 0;
    // Set again because the wait in the sprite case cleared it. This time the value must stay,
    // since a needless wait would stall the main thread for each grid sheet.
    GetParticleSystemManager().SetGeometryGfxFence(0, 7u);
    {
        ParticleSystemGeometryJob grid;
        SetupParticleGeometryJob(renderer, system, ParticleCameraParameters(), Matrix4x4f::identity, grid);
    }
    EXPECT_EQ(GetParticleSystemManager().geometryGfxFence[0], 7u) << "a grid sheet rebuilds nothing and waits for nothing";
    SyncParticleGeometryJobs();
}

// The job evaluates the sheet positions itself: a 2 x 2 sheet at a constant half shows tile 2
// (the lower-left one) on every quad, the generators called directly given the same positions.
TEST_F(ParticleGeometryJobsTest, TheJobDrawsEachParticlesSheetCellFromThePositionsItEvaluates)
{
    ParticleSystem& system = MakeSystem(6);
    UVModule& uv = system.GetModules().uv;
    uv.SetEnabled(true);
    uv.tilesX = 2;
    uv.tilesY = 2;
    // Four tiles x 0.5 = frame 2, which is column 0 of row 1. Rows count down from the top, so the
    // cell covers 0 to 0.5 in both directions.
    uv.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    const auto* vertices = static_cast<const ParticleBillboardVertex*>(RendererOf(system).GetRenderData().chunk.m_Vertices);
    ASSERT_NE(vertices, nullptr);
    // The corners run from the upper left along the top, then down and back: v is 0.5 at corners 0
    // and 1 and 0 at corners 2 and 3.
    const float corners[4][2] = {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.0f}};
    for (uint32_t q = 0; q < 6; ++q)
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(vertices[q * 4 + k].uv[0], corners[k][0]) << "quad " << q << " corner " << k;
            EXPECT_EQ(vertices[q * 4 + k].uv[1], corners[k][1]) << "quad " << q << " corner " << k;
        }
}


// A billboard system and a mesh system in one batch: the mesh item's vertices at its own stride
// after the billboards, its indices before the shared quad list, and its draw one range from its
// first vertex.
TEST_F(ParticleGeometryJobsTest, MeshParticlesShareTheChunkWithBillboards)
{
    Mesh* cube = MakeParticleTestCube();
    ParticleSystem& quads = MakeSystem(5, "Quads");
    ParticleSystem& meshes = MakeSystem(10, "Meshes");
    ParticleSystemRenderer& meshRenderer = RendererOf(meshes);
    meshRenderer.SetRenderMode(ParticleSystemRenderer::kRenderModeMesh);
    meshRenderer.SetRenderAlignment(1);
    meshRenderer.SetMeshID(0, cube->GetInstanceID());
    RendererInterface* visible[2] = {&RendererOf(quads), &meshRenderer};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();

    ASSERT_EQ(m_Device.m_Batches.size(), 1u);
    const std::vector<TransientGeometryJobData>& batch = m_Device.m_Batches[0];
    // The items are the billboards, the meshes and, last, the shared quad list.
    ASSERT_EQ(batch.size(), 3u);
    // The test cube has 24 vertices and 36 indices, and each of the 10 particles gets its own
    // copy: 240 and 360. Mesh particles are not raised to groups of four as quads are.
    EXPECT_EQ(batch[1].m_VertexCount, 240u);
    EXPECT_EQ(batch[1].m_IndexCount, 360u);
    EXPECT_EQ(batch[1].m_VertexStride, 36u) << "position, normal, colour, one texture set";
    // The largest quad system has 5 particles, raised to 8. Had the 10 mesh particles counted, the
    // list would cover 12 quads.
    EXPECT_EQ(batch[2].m_IndexCount, 8u * 6u) << "only the billboards count towards the quad list";

    const ParticleRenderData& quadData = RendererOf(quads).GetRenderData();
    const ParticleRenderData& meshData = meshRenderer.GetRenderData();
    // The mesh item's indices come first and take 360 x 2 = 720 bytes, and the quad list follows
    // them, so the billboards' index offset depends on the meshes in the batch.
    EXPECT_EQ(quadData.indexByteOffset, 720u);
    EXPECT_EQ(meshData.indexByteOffset, 0u);
    EXPECT_EQ(meshData.vertexByteOffset, 32u * 36u);
    ASSERT_EQ(meshData.meshRangeCount, 1u);
    ASSERT_NE(meshData.chunk.m_Vertices, nullptr);
    EXPECT_EQ(meshes.GetParticles().GetReferenceCount(), 1);
    EXPECT_EQ(cube->GetGeometry().GetRefCount(), 1) << "the job dropped its mesh reference";

    // Particle 3 (its copy's vertices 72 .. 95) at its centre, half the cube's size, turned by its
    // z rotation about y; its indices count from its first vertex.
    const ParticleSystemParticles& p = meshes.GetParticles();
    // Each copy has 24 vertices, so particle 3 starts at 3 x 24 = 72, counted from the mesh item's
    // own offset and not from the start of the chunk.
    const uint8_t* vertex = static_cast<const uint8_t*>(meshData.chunk.m_Vertices) + meshData.vertexByteOffset + 72u * 36u;
    float position[3];
    std::memcpy(position, vertex, sizeof(position));
    const float angle = p.rotation.z[3];
    // The cube's first vertex is scaled by the particle's size, turned about y and then moved to
    // the particle. Its z is 0, so with angle a the offsets come to 0.5 cos a in x and -0.5 sin a
    // in z, times the size; y is only scaled.
    const Vector3f corner(0.5f, -0.5f, 0.0f);
    const float size = p.size.x[3];
    EXPECT_NEAR(position[0], p.position.x[3] + size * (std::cos(angle) * corner.x + std::sin(angle) * corner.z), 1e-5f);
    EXPECT_NEAR(position[1], p.position.y[3] + size * corner.y, 1e-5f);
    EXPECT_NEAR(position[2], p.position.z[3] + size * (-std::sin(angle) * corner.x + std::cos(angle) * corner.z), 1e-5f);
    // Particle 3's indices start at 3 x 36 = 108. The second of them is the cube's index 1 with
    // the copy's first vertex added, 73; the offset of the item within the chunk is left to the
    // draw range.
    EXPECT_EQ(meshData.chunk.m_Indices[3 * 36 + 1], 72u + 1u);

    RenderNode node;
    ParticleRenderData nodeData = meshData;
    // The node points at the local copy of the render data, so the copy has to live until the draw
    // below has returned.
    node.m_CustomData = &nodeData;
    DrawParticleRenderNode(&node, 0, 0x0Bu, 0);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    ASSERT_EQ(m_Device.m_Draws[0].ranges.size(), 1u);
    const TransientGeometryDrawRange& range = m_Device.m_Draws[0].ranges[0];
    EXPECT_EQ(range.m_VertexByteOffset, 32 * 36);
    EXPECT_EQ(range.m_VertexCount, 240);
    // A mesh draw starts at its own indices, not at the shared quad list, and the 240 vertices fit
    // the sixteen-bit indices in a single range.
    EXPECT_EQ(range.m_IndexByteOffset, 0);
    EXPECT_EQ(range.m_IndexCount, 360);
    DestroyObjectInstance(cube);
}

// A mesh renderer whose slots name nothing drawable schedules nothing and logs nothing.
TEST_F(ParticleGeometryJobsTest, MeshModeWithoutMeshesDrawsNothing)
{
    ParticleSystem& system = MakeSystem(4);
    RendererOf(system).SetRenderMode(ParticleSystemRenderer::kRenderModeMesh);
    RendererInterface* visible[1] = {&RendererOf(system)};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();
    // The system has live particles, so the empty record shows that a renderer without a usable
    // mesh is dropped before any item or quad list is made for it.
    EXPECT_TRUE(m_Device.m_Batches.empty());
    EXPECT_FALSE(RendererOf(system).HasGeometryToDraw());
}

namespace
{
// Gives particle 0 of `system` a recorded path of `points` points behind it along -x.
void RecordTestTrail(ParticleSystem& system, uint64_t points)
{
    ParticleSystemParticles& p = system.GetParticles();
    // The rings are set up once per storage, so a system that has them already keeps what it
    // recorded.
    if (!p.UsesTrailRings())
        p.EnableTrailRings();
    // Entry 0 is the oldest and farthest point. With 3 points the path lies at x - 3, x - 2 and x
    // - 1, so it ends one unit short of the particle.
    for (uint64_t k = 0; k < points; ++k)
        p.trailPositions.GetEntry(0, size_t(k)) =
            ParticleTrailPosition{p.position.x[0] - float(points - k), p.position.y[0], p.position.z[0], 0.0f};
    // The count must be at least 1: it is unsigned, so points - 1 would wrap round at zero. Three
    // points pass 2 as the last filled entry and 3 as the count.
    p.trailPositions.SetRing(0, points - 1, 0, points);
}
} // namespace

// Two trail systems in one trail group: the plain one's 10 vertices of 24 bytes, then the lit one
// at the next multiple of 52; a system drawing no particles (render mode 5) still draws its trail.
TEST_F(ParticleGeometryJobsTest, TrailsTakeTheirOwnGroupAtTheirStrides)
{
    ParticleSystem& plain = MakeSystem(2, "Plain");
    ParticleSystem& lit = MakeSystem(3, "Lit");
    for (ParticleSystem* system : {&plain, &lit})
    {
        system->GetModules().trail.SetEnabled(true);
        // Just particle 0 gets a path; the other particles of both systems have no points recorded
        // here, so each system's trail vertices come from a single trail.
        RecordTestTrail(*system, 3);
    }
    lit.GetModules().trail.generateLightingData = true;
    RendererOf(lit).SetRenderMode(ParticleSystemRenderer::kRenderModeNone);
    // Taken before scheduling, so the checks at the end show that the particle jobs and the trail
    // jobs both gave their references back.
    const int32_t references = plain.GetParticles().GetReferenceCount();
    RendererInterface* visible[2] = {&RendererOf(plain), &RendererOf(lit)};
    ScheduleParticleGeometryJobs(visible, 2, ParticleCameraParameters(), Matrix4x4f::identity);
    SyncParticleGeometryJobs();

    ASSERT_EQ(m_Device.m_Batches.size(), 2u) << "the particle group, then the trail group";
    const std::vector<TransientGeometryJobData>& trails = m_Device.m_Batches[1];
    ASSERT_EQ(trails.size(), 2u);
    EXPECT_EQ(trails[0].m_VertexCount, 10u);
    EXPECT_EQ(trails[0].m_VertexStride, 24u);
    EXPECT_EQ(trails[1].m_VertexStride, 52u);
    // One item for the plain system's particles and one for the quad list; the lit system adds
    // nothing here.
    EXPECT_EQ(m_Device.m_Batches[0].size(), 2u) << "render mode 5 draws no particles";
    const ParticleRenderData& plainData = RendererOf(plain).GetRenderData();
    const ParticleRenderData& litData = RendererOf(lit).GetRenderData();
    EXPECT_EQ(plainData.trailVertexByteOffset, 0u);
    // The plain trail ends at 10 x 24 = 240 bytes. The lit vertices need a start divisible by
    // their own stride, and the next multiple of 52 is 5 x 52 = 260, which leaves 20 bytes unused.
    EXPECT_EQ(litData.trailVertexByteOffset, 260u);
    EXPECT_EQ(litData.particleCount, 0u);
    EXPECT_TRUE(RendererOf(lit).HasGeometryToDraw());
    EXPECT_EQ(plain.GetParticles().GetReferenceCount(), references);
    EXPECT_EQ(lit.GetParticles().GetReferenceCount(), references);

    // The plain trail's head vertex sits on the particle; the draw is one strip of its 10 vertices.
    ASSERT_NE(plainData.trailChunk.m_Vertices, nullptr);
    LineVertex head;
    // Byte 24 is the second vertex of the strip. The recorded points lie behind the particle, so
    // finding its position here shows that the strip begins at the particle itself.
    std::memcpy(&head, static_cast<const uint8_t*>(plainData.trailChunk.m_Vertices) + 24, sizeof(head));
    EXPECT_NEAR(head.position[0], plain.GetParticles().position.x[0], 1e-4f);
    RenderNode node;
    ParticleRenderData nodeData = litData;
    node.m_CustomData = &nodeData;
    // Material 1 draws the trail. The lit system's data is used because its offset is not zero, so
    // a range that left the offset out would be noticed.
    DrawParticleRenderNode(&node, 0, 0xFFu, 1);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    ASSERT_EQ(m_Device.m_Draws[0].ranges.size(), 1u);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].m_VertexByteOffset, 260);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].m_VertexCount, 10);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].m_Stride, 52);
}
