// Threads against the Vulkan device's shared structures; the thread-sanitizer build runs these
// (suites named *Concurrency) and must report no race.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/TestXWindow.h"
#include "Runtime/GfxDevice/vulkan/Device/Tests/VulkanCoreDeviceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Programs/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Pools/RefCountedObject.h"

namespace
{
class VulkanDeviceConcurrency : public GraphicsJobsDeviceTest
{
};

TransientGeometryChunk ChunkOfFrame(uint32_t frame, int32_t slot)
{
    TransientGeometryChunk chunk;
    chunk.m_Id = slot;
    chunk.m_Stamp = frame & kTransientChunkFrameMask;
    return chunk;
}
} // namespace

// Eight job threads write chunks of the current frame, then look them up while the device starts
// the next frame (which empties the ended frame's pool) and while they already grow the next
// frame's pool: every lookup finds the record its own thread wrote.
TEST_F(VulkanDeviceConcurrency, ChunkPoolLookupsFromEightJobThreadsDuringAFrameStart)
{
    VulkanCoreDevice& core = MakeCoreDevice(false, 1);
    TransientGeometryBufferVK* buffer = static_cast<TransientGeometryBufferVK*>(GetDeviceTransientGeometryBuffer(core));
    ASSERT_NE(buffer, nullptr);
    constexpr int kThreads = 8;
    constexpr int kSlotsPerThread = 40;
    constexpr int kRounds = 12;
    constexpr int kLookups = 200;
    std::barrier<> phase(kThreads + 1);
    std::atomic<int> wrong{0};
    std::atomic<int> missing{0};
    uint32_t firstFrame = 0;
    {
        const uint32_t ended = AdvanceMainThreadFrame();
        buffer->AdvanceFrame(ended);
        firstFrame = ended + 1;
    }
    const auto stamp = [](int round, int slot) { return round * 100000 + slot; };

    std::vector<std::thread> jobs;
    for (int t = 0; t < kThreads; ++t)
    {
        jobs.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                const uint32_t frame = firstFrame + uint32_t(round);
                // Phase A: this frame's chunks are made and written.
                for (int i = 0; i < kSlotsPerThread; ++i)
                {
                    const int slot = i * kThreads + t;
                    TransientGeometryChunkRecord* record = buffer->GetChunkRecord(ChunkOfFrame(frame, slot), true);
                    if (record == nullptr)
                    {
                        missing.fetch_add(1);
                        continue;
                    }
                    record->m_Stride = stamp(round, slot);
                }
                phase.arrive_and_wait();
                // Phase B: lookups of them beside the frame start, and the next frame's chunks made.
                for (int n = 0; n < kLookups; ++n)
                {
                    const int slot = (n % kSlotsPerThread) * kThreads + t;
                    const TransientGeometryChunkRecord* record = buffer->GetChunkRecord(ChunkOfFrame(frame, slot), false);
                    if (record == nullptr)
                        missing.fetch_add(1);
                    else if (record->m_Stride != stamp(round, slot))
                        wrong.fetch_add(1);
                    if (n % 5 == 0)
                    {
                        const int next = (n / 5 % kSlotsPerThread) * kThreads + t;
                        if (buffer->GetChunkRecord(ChunkOfFrame(frame + 1, next), true) == nullptr)
                            missing.fetch_add(1);
                    }
                }
                phase.arrive_and_wait();
            }
        });
    }
    for (int round = 0; round < kRounds; ++round)
    {
        phase.arrive_and_wait();
        // The frame ends while the jobs still look its chunks up.
        const uint32_t frame = firstFrame + uint32_t(round);
        buffer->AdvanceFrame(frame);
        phase.arrive_and_wait();
    }
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_GE(TransientGeometryBufferVK::GetPoolBlockCount(0), uint32_t(kThreads * kSlotsPerThread / kTransientChunksPerBlock));
}

// One thread grows a frame pool block by block up to its last slot, so the pool's block array
// moves again and again, while seven threads look up (and re-create) records made before: a
// lookup indexes the array only inside the reader section and finds its record where it was.
TEST_F(VulkanDeviceConcurrency, ChunkLookupsWhileAnotherThreadGrowsTheSamePool)
{
    VulkanCoreDevice& core = MakeCoreDevice(false, 1);
    TransientGeometryBufferVK* buffer = static_cast<TransientGeometryBufferVK*>(GetDeviceTransientGeometryBuffer(core));
    ASSERT_NE(buffer, nullptr);
    const uint32_t frame = AdvanceMainThreadFrame() + 1;
    buffer->AdvanceFrame(frame - 1);
    const int32_t pool = int32_t(frame & 1);
    ASSERT_LE(TransientGeometryBufferVK::GetPoolBlockCount(pool), 1u) << "the pool starts small enough to grow";
    constexpr int kReaders = 7;
    constexpr int kMadeBefore = 64;
    constexpr int kLookupsPerReader = 4000;
    const auto stamp = [](int slot) { return 7000 + slot; };
    std::vector<TransientGeometryChunkRecord*> made;
    for (int slot = 0; slot < kMadeBefore; ++slot)
    {
        TransientGeometryChunkRecord* record = buffer->GetChunkRecord(ChunkOfFrame(frame, slot), true);
        ASSERT_NE(record, nullptr);
        record->m_Stride = stamp(slot);
        made.push_back(record);
    }

    std::atomic<int> wrong{0};
    std::atomic<int> lookups{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r)
    {
        threads.emplace_back([&, r] {
            // A fixed number of lookups, not a loop until the growth ends: readers overlapping
            // without pause keep a writer out (it has no preference), and would only stretch the run.
            for (int n = r; n < r + kLookupsPerReader; ++n)
            {
                const int slot = n % kMadeBefore;
                const TransientGeometryChunkRecord* record = buffer->GetChunkRecord(ChunkOfFrame(frame, slot), (n & 1) != 0);
                if (record != made[size_t(slot)] || record->m_Stride != stamp(slot))
                    wrong.fetch_add(1);
                lookups.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    threads.emplace_back([&] {
        for (int slot = kMadeBefore + 200; slot < int(kTransientChunkSlotCount); slot += 1000)
        {
            if (buffer->GetChunkRecord(ChunkOfFrame(frame, slot), true) == nullptr)
                wrong.fetch_add(1);
        }
        if (buffer->GetChunkRecord(ChunkOfFrame(frame, int(kTransientChunkSlotCount) - 1), true) == nullptr)
            wrong.fetch_add(1);
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(lookups.load(), kReaders * kLookupsPerReader);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolRecordCount(pool), kTransientChunkSlotCount);
    EXPECT_EQ(TransientGeometryBufferVK::GetPoolBlockCount(pool), kTransientChunkSlotCount / kTransientChunksPerBlock);
}

namespace
{
struct GeometryJobItem final : RenderJobContext
{
    void Release() override { releases.fetch_add(1); }

    std::atomic<int> releases{0};
    int32_t index = 0;
    bool wrote = false;
    bool ranOnJobDevice = false;
};

// A part of a frame: one chunk of transient geometry written through the job's own device, and
// read back through the chunk's record.
void WriteGeometryPart(RenderJobContext* context, void* userData)
{
    GeometryJobItem& item = static_cast<GeometryJobItem&>(*context);
    GfxDeviceVK* device = static_cast<GfxDeviceVK*>(context->m_Device);
    item.ranOnJobDevice = device != nullptr && device->IsJobDevice() && GetGfxDevice() == device;
    TransientGeometryBuffer* buffer = static_cast<TransientGeometryBuffer*>(userData);
    TransientGeometryChunk chunk;
    if (!buffer->GetChunk(16, 64, 96, kTransientTopologyTriangles, chunk))
        return;
    float* vertices = static_cast<float*>(chunk.m_Vertices);
    for (int i = 0; i < 64 * 4; ++i)
        vertices[i] = float(item.index);
    for (uint16_t i = 0; i < 96; ++i)
        chunk.m_Indices[i] = uint16_t(i % 64);
    buffer->ReleaseChunk(chunk, 64, 96);
    const TransientGeometryChunkRecord* record = buffer->GetChunkRecord(chunk, false);
    item.wrote = record != nullptr && record->m_VertexCount == 64 && record->m_IndexCount == 96 && vertices[17] == float(item.index);
}
} // namespace

// Frames made of two graphics-jobs batches, of 4 and of 9 items, each item writing transient
// geometry on its job device while the submission thread runs the previous batch.
TEST_F(VulkanDeviceConcurrency, GraphicsJobsBatchesOfFourAndNineItems)
{
    VulkanCoreDevice& core = MakeCoreDevice(true, 8);
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(core);
    ASSERT_NE(buffer, nullptr);
    constexpr int kFrames = 4;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int32_t count : {4, 9})
        {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", " + std::to_string(count) + " items");
            std::vector<GeometryJobItem> items(static_cast<size_t>(count));
            std::vector<RenderJobContext*> contexts;
            for (int32_t i = 0; i < count; ++i)
            {
                items[size_t(i)].index = i + 1;
                contexts.push_back(&items[size_t(i)]);
            }
            core.ExecuteRenderJobs(count, &WriteGeometryPart, contexts.data(), buffer, nullptr);
            core.EndAsyncJobFrame();
            for (const GeometryJobItem& item : items)
            {
                EXPECT_EQ(item.releases.load(), 1);
                EXPECT_TRUE(item.ranOnJobDevice);
                EXPECT_TRUE(item.wrote) << "item " << item.index;
            }
        }
        EXPECT_EQ(CountPooledJobDevices(core), 9u);
        core.FinishRendering();
        buffer->AdvanceFrame(AdvanceMainThreadFrame());
    }
}

// With graphics jobs on, every present runs on the "Vulkan Submission Thread" while the device
// thread goes on: swap-chain rebuilds (resizes) come in between presents that may still be
// running, and the swap chain's mutex and the executor's idle wait keep them apart.
TEST_F(VulkanDeviceConcurrency, PresentOnTheSubmissionThreadRacingARebuild)
{
    TestXWindow window;
    ASSERT_TRUE(window.Open(96, 64)) << "run through scripts/with-xserver.sh";
    InstallVKRenderSurfaceServices();
    {
        VulkanCoreDevice& core = MakeCoreDevice(true, 2);
        ASSERT_NE(core.GetSubmissionThread(), nullptr);
        VulkanSwapChainParameters parameters;
        parameters.window = this;
        parameters.width = parameters.firstWidth = 64;
        parameters.height = parameters.firstHeight = 64;
        ASSERT_TRUE(InitializeOrResetSwapChain(parameters, 1));
        constexpr int kFrames = 12;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            core.Clear(7, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
            core.PresentFrame();
            if (frame % 3 == 1)
            {
                const uint32_t width = frame % 2 == 0 ? 64 : 96;
                ResizeSwapChain(int(width), 64);
                EXPECT_EQ(core.GetSwapChain()->GetExtent().width, width) << "frame " << frame;
            }
            core.EndAsyncJobFrame();
            EXPECT_GE(core.GetImageIndex(), 0) << "frame " << frame;
        }
        core.FinishRendering();
        DestroyCoreDevice();
    }
    window.Close();
}

namespace
{
// Marks, when the submission thread drops its last reference, that the tasks before it ran.
class SubmissionMarker final : public RefCountedObject
{
public:
    SubmissionMarker(MemLabelIdentifier label, std::atomic<bool>& reached) : RefCountedObject(label), m_Reached(reached) {}
    ~SubmissionMarker() override { m_Reached.store(true); }
    const char* GetTypeName() const override { return "SubmissionMarker"; }

private:
    std::atomic<bool>& m_Reached;
};

std::atomic<bool>* g_MarkerReached = nullptr;
std::atomic<bool> g_WaitedBeforeTheSubmissionThread{false};

VKAPI_ATTR VkResult VKAPI_CALL NoteDeviceWait(VkDevice)
{
    if (g_MarkerReached != nullptr && !g_MarkerReached->load())
        g_WaitedBeforeTheSubmissionThread.store(true);
    return VK_SUCCESS;
}
} // namespace

// The device's one queue is externally synchronised: a compute program's destruction waits for
// the device only once the submission thread has run what was handed to it.
TEST_F(VulkanDeviceConcurrency, DestroyingAComputeProgramWaitsForTheSubmissionThreadFirst)
{
    VulkanCoreDevice& core = MakeCoreDevice(true, 4);
    VKTaskExecutor* executor = core.GetTaskExecutor();
    ASSERT_NE(executor, nullptr);
    ASSERT_NE(executor->GetSubmissionThread(), nullptr);
    ASSERT_TRUE(executor->GetSubmissionThread()->IsRunning());
    const uint32_t code[5] = {0x07230203, 0x00010000, 0, 1, 0};
    ComputeProgramVK* program = new ComputeProgramVK(Device(), code, sizeof(code));

    std::atomic<bool> reached{false};
    Semaphore late;
    executor->WaitOnSemaphore(&late);
    executor->ReleaseObject(CreateRefCounted<SubmissionMarker>(kMemGfxDevice, reached));
    g_MarkerReached = &reached;
    g_WaitedBeforeTheSubmissionThread.store(false);
    std::thread signaller([&] {
        Thread::Sleep(0.2);
        late.Signal();
    });
    {
        ScopedVulkanEntry<vkDeviceWaitIdle> waits;
        ScopedVulkanEntry<vkDeviceWaitIdle>::Observe(&NoteDeviceWait);
        delete program;
        EXPECT_GE(waits.Calls(), 1);
    }
    signaller.join();
    g_MarkerReached = nullptr;
    EXPECT_FALSE(g_WaitedBeforeTheSubmissionThread.load()) << "the device wait ran beside the submission thread";
    executor->WaitUntilIdle();
    EXPECT_TRUE(reached.load());
}
