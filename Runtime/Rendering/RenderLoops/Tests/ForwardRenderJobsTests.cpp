// How a forward list is split into render jobs: the job count, the items per job (at least the
// device's minimum) and the consecutive chunks covering the list, one empty chunk for an empty
// list; and the record count of a split run back to zero once the call returns.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderJobs.h"

TEST(ForwardRenderJobs, JobCountsAndItemsPerJob)
{
    EXPECT_EQ(ForwardRenderJobCount(true, 7), 1);
    EXPECT_EQ(ForwardRenderJobCount(false, 7), 7);
    EXPECT_EQ(ForwardRenderJobCount(false, 0), 1);

    struct Case
    {
        uint32_t items;
        int32_t jobs;
        int32_t minimum;
        uint32_t perJob;
    };
    const Case cases[] = {
        {0, 1, 128, 128},
        {1000, 1, 128, 1001},
        {1000, 7, 128, 143},
        {700, 7, 128, 128},
        {700, 7, 1, 101},
        {6, 7, 1, 1},
        // A device answering no jobs or no minimum still splits.
        {10, 0, 0, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.items);
        EXPECT_EQ(ForwardItemsPerJob(c.items, c.jobs, c.minimum), c.perJob);
    }
}

TEST(ForwardRenderJobs, ChunksCoverTheListConsecutively)
{
    struct Case
    {
        uint32_t items;
        uint32_t perJob;
        std::vector<uint32_t> ends;
    };
    const Case cases[] = {
        {0, 128, {0}},
        {1, 128, {1}},
        {128, 128, {128}},
        {129, 128, {128, 129}},
        {700, 128, {128, 256, 384, 512, 640, 700}},
        {3, 0, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.items);
        dynamic_array<ForwardChunk> chunks(kMemTempAlloc);
        SplitForwardChunks(c.items, c.perJob, kForwardTransparentRangeFirstQueue, chunks);
        ASSERT_EQ(chunks.size(), c.ends.size());
        uint32_t first = 0;
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            EXPECT_EQ(chunks[i].first, first);
            EXPECT_EQ(chunks[i].end, c.ends[i]);
            EXPECT_EQ(chunks[i].startQueue, kForwardTransparentRangeFirstQueue);
            first = chunks[i].end;
        }
    }
}

namespace
{
struct ChunkCalls
{
    std::vector<uint32_t> firsts;
    std::vector<bool> last;
    std::vector<bool> ownContext;
    GlobalShaderState* loopContext = nullptr;
};

void RecordChunk(RenderJobContext* context, void* userData)
{
    ForwardRenderJobRecord& record = static_cast<ForwardRenderJobRecord&>(*context);
    ChunkCalls& calls = *static_cast<ChunkCalls*>(userData);
    calls.firsts.push_back(record.m_Chunk.first);
    calls.last.push_back(record.m_LastChunk);
    calls.ownContext.push_back(&record.GetContext() != calls.loopContext);
}
} // namespace

// Without a device a single chunk draws on this thread with the loop's own context; chunks handed
// to a device that runs them inline draw in order, each with a copy, the last one marked; every
// record is gone when the call returns. A split with more chunks than one needs a device.
TEST(ForwardRenderJobs, ChunksRunInOrderAndNoRecordOutlivesTheCall)
{
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    dynamic_array<ForwardChunk> chunks(kMemTempAlloc);

    SplitForwardChunks(5, 8, kForwardOpaqueRangeFirstQueue, chunks);
    ChunkCalls one;
    one.loopContext = &context;
    EXPECT_TRUE(ExecuteForwardRenderJobs(nullptr, chunks, context, &RecordChunk, &one));
    EXPECT_EQ(one.firsts, std::vector<uint32_t>({0}));
    EXPECT_EQ(one.last, std::vector<bool>({true}));
    EXPECT_EQ(one.ownContext, std::vector<bool>({false}));
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);

    SplitForwardChunks(5, 2, kForwardOpaqueRangeFirstQueue, chunks);
    ChunkCalls none;
    EXPECT_FALSE(ExecuteForwardRenderJobs(nullptr, chunks, context, &RecordChunk, &none));
    EXPECT_TRUE(none.firsts.empty());
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);
}
