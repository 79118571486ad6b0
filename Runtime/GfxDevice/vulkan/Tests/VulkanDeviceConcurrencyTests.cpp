// Threads against the Vulkan device's shared structures; the thread-sanitizer build runs these
// (suites named *Concurrency) and must report no race.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/vulkan/Tests/TransientGeometryTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/TransientGeometryBufferVK.h"

namespace
{
class VulkanDeviceConcurrency : public VulkanBufferTest
{
protected:
    void ReleaseAll() override
    {
        m_Buffer.reset();
        m_Geometry.reset();
    }
    void MakeTransientGeometry()
    {
        m_Geometry = std::make_unique<TransientGeometryTestRing>(Device(), *m_Allocator, 1024 * 1024);
        m_Buffer = std::make_unique<TransientGeometryBufferVK>(m_Geometry->Ring(), 1, nullptr);
    }

    std::unique_ptr<TransientGeometryTestRing> m_Geometry;
    std::unique_ptr<TransientGeometryBufferVK> m_Buffer;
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
    MakeTransientGeometry();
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
        m_Buffer->AdvanceFrame(ended);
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
                    TransientGeometryChunkRecord* record = m_Buffer->GetChunkRecord(ChunkOfFrame(frame, slot), true);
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
                    const TransientGeometryChunkRecord* record = m_Buffer->GetChunkRecord(ChunkOfFrame(frame, slot), false);
                    if (record == nullptr)
                        missing.fetch_add(1);
                    else if (record->m_Stride != stamp(round, slot))
                        wrong.fetch_add(1);
                    if (n % 5 == 0)
                    {
                        const int next = (n / 5 % kSlotsPerThread) * kThreads + t;
                        if (m_Buffer->GetChunkRecord(ChunkOfFrame(frame + 1, next), true) == nullptr)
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
        m_Buffer->AdvanceFrame(frame);
        phase.arrive_and_wait();
    }
    for (std::thread& job : jobs)
        job.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_GE(TransientGeometryBufferVK::GetPoolBlockCount(0), uint32_t(kThreads * kSlotsPerThread / kTransientChunksPerBlock));
}
