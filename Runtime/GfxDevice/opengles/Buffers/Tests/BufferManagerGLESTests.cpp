// The buffer manager on a real context: frame stamps from 4, the in-flight rule with and without
// fences (polled with timeout 0), reuse within 1.5 times or 64 bytes, the purge on every tenth
// frame, forgetting buffers without GL calls, refused writes past a buffer's end, and the pooled
// bytes staying bounded over 600 frames.
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/PooledBufferFrames.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
class BufferManagerGLESTest : public GLRegistryContextTest
{
protected:
    void SetUp() override
    {
        GLRegistryContextTest::SetUp();
        if (HasFatalFailure())
            return;
        DestroyBufferManagerGLES();
        m_Manager = &GetBufferManagerGLES();
    }
    void TearDown() override
    {
        DestroyBufferManagerGLES();
        GLRegistryContextTest::TearDown();
    }
    void AdvanceTo(uint32_t frame)
    {
        while (m_Manager->GetCurrentFrame() < frame)
            m_Manager->AdvanceFrame();
    }
    // A buffer of the kind in the pool, its GPU use never recorded.
    DataBufferGLES* Pooled(size_t size, uint32_t usage)
    {
        DataBufferGLES* buffer = m_Manager->AcquireBuffer(size, usage, false);
        buffer->Release();
        return buffer;
    }
    void WithoutFences() { GetGpuCapabilities().gles.hasFenceSync = false; }

    BufferManagerGLES* m_Manager = nullptr;
};

struct AcquireCase
{
    const char* name;
    size_t pooledSize;
    uint32_t usage;
    size_t requested;
    bool reused;
    size_t expectedSize;
};

TEST_F(BufferManagerGLESTest, APooledBufferIsReusedWithinOneAndAHalfTimesOr64BytesElseANewOneIsMade)
{
    const AcquireCase cases[] = {
        {"80 of a pooled 100 (acceptable 120)", 100, kDataBufferUniform, 80, true, 100},
        {"60 of a pooled 100 (acceptable 90)", 100, kDataBufferUniform, 60, false, 64},
        {"101 of a pooled 100", 100, kDataBufferUniform, 101, false, 101},
        {"40 of a pooled 64 (the 64-byte floor)", 64, kDataBufferUniform, 40, true, 64},
        {"10 of a vertex kind, nothing pooled", 0, kDataBufferDynamicVertex, 10, false, 64},
        {"4 of a compute buffer, nothing pooled", 0, kDataBufferCompute, 4, false, 4},
        {"compute buffers match exactly", 8, kDataBufferCompute, 4, false, 4},
        {"another kind's buffer is not taken", 100, kDataBufferDynamicIndex, 80, false, 80},
    };
    for (const AcquireCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyBufferManagerGLES();
        m_Manager = &GetBufferManagerGLES();
        DataBufferGLES* pooled = c.pooledSize != 0 ? Pooled(c.pooledSize, c.usage == kDataBufferDynamicIndex ? kDataBufferUniform : c.usage) : nullptr;
        DataBufferGLES* acquired = m_Manager->AcquireBuffer(c.requested, c.usage, false);
        ASSERT_NE(acquired, nullptr);
        EXPECT_EQ(acquired == pooled, c.reused);
        EXPECT_EQ(acquired->GetSize(), c.expectedSize);
        EXPECT_FALSE(acquired->IsAllocated()) << "no GL storage before the first write";
        acquired->Release();
    }
}

TEST_F(BufferManagerGLESTest, AnInvalidUsageIsReportedAndGivesNoBuffer)
{
    ConsoleCapture console;
    EXPECT_EQ(m_Manager->AcquireBuffer(16, kDataBufferUsageCount, false), nullptr);
    EXPECT_NE(console.Text().find("ERROR: Invalid DataBufferGLES usage: 11"), std::string::npos);
    EXPECT_EQ(GetDataBufferGLUsage(12), GLenum(GL_DYNAMIC_DRAW));
}

TEST_F(BufferManagerGLESTest, FramesStartAt4AndWritesAndUsesAreStampedWithTheCurrentFrame)
{
    EXPECT_EQ(m_Manager->GetCurrentFrame(), BufferManagerGLES::kFirstFrame);
    EXPECT_EQ(m_Manager->GetCompletedFrame(), 0u);
    DataBufferGLES* buffer = m_Manager->AcquireBuffer(128, kDataBufferDynamicVertex, false);
    const uint8_t data[128] = {};
    // A whole first write is the storage's own data: its frame is the allocation's.
    EXPECT_EQ(buffer->Upload(0, sizeof(data), data), 4u);
    EXPECT_EQ(buffer->GetAllocationFrame(), 4u);
    EXPECT_EQ(buffer->GetUploadFrame(), 0u);
    m_Manager->AdvanceFrame();
    EXPECT_EQ(buffer->Upload(16, 16, data), 5u);
    EXPECT_EQ(buffer->GetUploadFrame(), 5u);
    buffer->RecordUse();
    EXPECT_EQ(buffer->GetUseFrame(), 5u);
    EXPECT_TRUE(buffer->IsInFlight());
    buffer->Release();
}

TEST_F(BufferManagerGLESTest, WithoutFencesAReleasedBufferIsPendingForFourFramesAfterItsLastUse)
{
    WithoutFences();
    DataBufferGLES* buffer = m_Manager->AcquireBuffer(256, kDataBufferUniform, false);
    buffer->Upload(0, 256, nullptr);
    buffer->RecordUse();
    buffer->Release();
    EXPECT_EQ(m_Manager->GetPendingCount(), 1u);
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Manager->AdvanceFrame();
        EXPECT_EQ(m_Manager->GetPendingCount(), 1u) << "frame " << m_Manager->GetCurrentFrame();
        // The pool has nothing to give meanwhile: a request of the same size gets a new buffer.
        DataBufferGLES* other = m_Manager->AcquireBuffer(256, kDataBufferUniform, false);
        EXPECT_NE(other, buffer);
        delete other;
    }
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetCompletedFrame(), 4u);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferUniform), 1u);
    EXPECT_EQ(m_Manager->AcquireBuffer(256, kDataBufferUniform, false), buffer);
    buffer->Release();
}

namespace
{
uint64_t gPoolAllocations = 0;
void CountPoolAllocation(size_t, MemLabelIdentifier)
{
    ++gPoolAllocations;
}
} // namespace

// A frame's dynamic geometry and uniform buffers renamed every frame, as the transient geometry
// buffer does: once each size has its buffers pending and pooled, a frame allocates nothing (the
// pools kept a tree node per pooled buffer, one heap allocation each time a buffer came back).
TEST_F(BufferManagerGLESTest, BuffersCyclingThroughThePoolsEveryFrameAllocateNothingOnceWarm)
{
    WithoutFences();
    const size_t sizes[] = {48 * 1024, 16 * 1024, 256, 256};
    const uint32_t usages[] = {kDataBufferDynamicVertex, kDataBufferDynamicIndex, kDataBufferUniform, kDataBufferUniform};
    DataBufferGLES* held[std::size(sizes)] = {};
    const auto frame = [&] {
        for (size_t i = 0; i < std::size(sizes); ++i)
        {
            held[i] = m_Manager->AcquireBuffer(sizes[i], usages[i], false);
            held[i]->RecordUse();
        }
        for (DataBufferGLES* buffer : held)
            buffer->Release();
        m_Manager->AdvanceFrame();
    };
    gPoolAllocations = 0;
    SetAllocationCountHook(&CountPoolAllocation);
    frame();
    const uint64_t cold = gPoolAllocations;
    for (int warming = 0; warming < 8; ++warming)
        frame();
    gPoolAllocations = 0;
    for (int counted = 0; counted < 25; ++counted)
        frame();
    SetAllocationCountHook(nullptr);
    EXPECT_GE(cold, std::size(sizes)) << "the first frame makes every buffer";
    EXPECT_EQ(gPoolAllocations, 0u);
}

namespace
{
PFNGLCLIENTWAITSYNCPROC gOriginalClientWaitSync = nullptr;
std::vector<GLuint64> gWaitTimeouts;
bool gFenceAnswersTimeout = false;
GLenum APIENTRY RecordClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    gWaitTimeouts.push_back(timeout);
    const GLenum answer = gOriginalClientWaitSync(sync, flags, timeout);
    return gFenceAnswersTimeout ? GLenum(GL_TIMEOUT_EXPIRED) : answer;
}
} // namespace

TEST_F(BufferManagerGLESTest, WithFencesABufferIsPooledOnceTheFenceOfItsFrameSignalsAndFencesAreOnlyPolled)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.hasFenceSync);
    gOriginalClientWaitSync = m_Api.glClientWaitSync;
    m_Api.glClientWaitSync = &RecordClientWaitSync;
    gWaitTimeouts.clear();
    gFenceAnswersTimeout = true;

    DataBufferGLES* buffer = m_Manager->AcquireBuffer(256, kDataBufferDynamicVertex, false);
    buffer->Upload(0, 256, nullptr);
    buffer->RecordUse();
    buffer->Release();
    // While the oldest fence does not signal, the buffer stays pending however many frames pass.
    for (int frame = 0; frame < 8; ++frame)
        m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetPendingCount(), 1u);
    EXPECT_EQ(m_Manager->GetCompletedFrame(), 0u);
    EXPECT_EQ(m_Manager->GetFenceCount(), 8u);

    gFenceAnswersTimeout = false;
    m_Api.glFinish();
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetCompletedFrame(), 11u) << "the newest fence that signalled names its frame";
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 1u);
    EXPECT_EQ(m_Manager->GetFenceCount(), 1u);
    ASSERT_FALSE(gWaitTimeouts.empty());
    EXPECT_TRUE(std::all_of(gWaitTimeouts.begin(), gWaitTimeouts.end(), [](GLuint64 t) { return t == 0; }));
    m_Api.glClientWaitSync = gOriginalClientWaitSync;
}

struct PurgeCase
{
    const char* name;
    size_t size;
    /// The first frame (a multiple of 10) whose purge deletes it, when used in frame 4.
    uint32_t purgedAt;
};

TEST_F(BufferManagerGLESTest, PooledBuffersArePurgedOnlyOnEveryTenthFrameBySizeAndAge)
{
    WithoutFences();
    const PurgeCase cases[] = {
        {"100 bytes: 59 frames", 100, 70},
        {"6000 bytes: 58 frames", 6000, 70},
        {"60000 bytes: 49 frames", 60000, 60},
        {"600000 bytes: 9 frames", 600000, 20},
    };
    for (const PurgeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyBufferManagerGLES();
        m_Manager = &GetBufferManagerGLES();
        DataBufferGLES* buffer = m_Manager->AcquireBuffer(c.size, kDataBufferStreamVertex, false);
        buffer->Upload(0, c.size, nullptr);
        buffer->RecordUse();
        buffer->Release();
        GLCallCounter<&GLApiWrapper::glDeleteBuffers> deletes(m_Api);
        AdvanceTo(c.purgedAt - 1);
        EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferStreamVertex), 1u);
        EXPECT_EQ(deletes.Count(), 0);
        m_Manager->AdvanceFrame();
        EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferStreamVertex), 0u);
        EXPECT_EQ(deletes.Count(), 1);
    }
}

TEST_F(BufferManagerGLESTest, ABufferWhoseUseWasNeverRecordedCountsItsAgeFromFrameZero)
{
    WithoutFences();
    // Pooled in frame 4: its age is the frame number, so the first purge that finds 59 is frame 60's.
    Pooled(100, kDataBufferDynamicIndex);
    AdvanceTo(59);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicIndex), 1u);
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicIndex), 0u);

    // Once the frames are past 59, a never-used buffer goes at the first purge after it is
    // pooled, while one used in the same frame stays for its 59 frames.
    AdvanceTo(71);
    Pooled(100, kDataBufferDynamicIndex);
    DataBufferGLES* used = m_Manager->AcquireBuffer(100, kDataBufferDynamicVertex, false);
    used->RecordUse();
    used->Release();
    AdvanceTo(79);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicIndex), 1u);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 1u);
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicIndex), 0u);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 1u);
    AdvanceTo(129);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 1u);
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 0u) << "used in 71: 59 frames old in 130";
}

TEST_F(BufferManagerGLESTest, FencesOfAnotherContextAreDroppedUnpolledAndTellNothing)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.hasFenceSync);
    m_Manager->AdvanceFrame();
    m_Manager->AdvanceFrame();
    m_Api.glFinish();
    ASSERT_GE(m_Manager->GetFenceCount(), 1u);
    const uint32_t completed = m_Manager->GetCompletedFrame();
    const uint64_t context = m_Api.GetContext();
    ASSERT_TRUE(m_Api.SetContext(context + 16));
    {
        GLCallCounter<&GLApiWrapper::glClientWaitSync> waits(m_Api);
        m_Manager->AdvanceFrame();
        EXPECT_EQ(waits.Count(), 0);
    }
    EXPECT_EQ(m_Manager->GetCompletedFrame(), completed) << "signalled or not, they are no objects here";
    EXPECT_EQ(m_Manager->GetFenceCount(), 1u) << "only this context's new fence";
    m_Api.glFinish();
    m_Manager->AdvanceFrame();
    EXPECT_EQ(m_Manager->GetCompletedFrame(), 6u);
    m_Api.SetContext(context);
}

TEST_F(BufferManagerGLESTest, AfterAContextLossEveryBufferIsForgottenWithoutAGLCall)
{
    ASSERT_TRUE(GetGpuCapabilities().gles.hasFenceSync);
    m_Manager->AdvanceFrame();
    m_Manager->AdvanceFrame();
    ASSERT_GE(m_Manager->GetFenceCount(), 1u);
    DataBufferGLES* pending = m_Manager->AcquireBuffer(64, kDataBufferUniform, false);
    pending->Upload(0, 64, nullptr);
    pending->RecordUse();
    pending->Release();
    DataBufferGLES* pooled = m_Manager->AcquireBuffer(64, kDataBufferStaticIndex, true);
    ASSERT_TRUE(pooled->IsAllocated()) << "a cleared buffer has its storage at once";
    pooled->Release();
    const uint32_t names[2] = {pending->GetName(), pooled->GetName()};
    const uint32_t frame = m_Manager->GetCurrentFrame();
    {
        GLCallCounter<&GLApiWrapper::glDeleteBuffers> deletes(m_Api);
        GLCallCounter<&GLApiWrapper::glBindBuffer> binds(m_Api);
        GLCallCounter<&GLApiWrapper::glDeleteSync> syncDeletes(m_Api);
        m_Manager->ForgetAllBuffers();
        EXPECT_EQ(deletes.Count(), 0);
        EXPECT_EQ(binds.Count(), 0);
        EXPECT_EQ(syncDeletes.Count(), 0);
    }
    // The fences went with the lost context: polling them in its successor would fail for ever
    // (or touch objects that are not there), so that no buffer would be pooled again.
    EXPECT_EQ(m_Manager->GetFenceCount(), 0u);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferStaticIndex), 0u);
    EXPECT_EQ(m_Manager->GetCurrentFrame(), frame);
    // The context did not really go: the test deletes what the manager let go of.
    for (uint32_t name : names)
        m_Api.glDeleteBuffers(1, &name);
}

TEST_F(BufferManagerGLESTest, ABufferStillHeldAcrossAContextLossIsFreedOnReleaseNotPooledWithItsDeadName)
{
    DataBufferGLES* held = m_Manager->AcquireBuffer(64, kDataBufferDynamicVertex, false);
    held->Upload(0, 64, nullptr);
    const uint32_t name = held->GetName();
    EXPECT_FALSE(held->IsStale());
    m_Manager->ForgetAllBuffers();
    EXPECT_TRUE(held->IsStale()) << "its name belongs to the lost context";
    {
        GLCallCounter<&GLApiWrapper::glDeleteBuffers> deletes(m_Api);
        held->Release();
        EXPECT_EQ(deletes.Count(), 0);
    }
    EXPECT_EQ(m_Manager->GetPooledCount(kDataBufferDynamicVertex), 0u) << "a later request must not be handed the dead name";
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    DataBufferGLES* fresh = m_Manager->AcquireBuffer(64, kDataBufferDynamicVertex, false);
    EXPECT_FALSE(fresh->IsStale());
    fresh->Release();
    // The context did not really go: the test deletes what the manager let go of.
    m_Api.glDeleteBuffers(1, &name);
}

TEST_F(BufferManagerGLESTest, WritesMappingsCopiesAndClearsPastTheEndAreRefused)
{
    DataBufferGLES* buffer = m_Manager->AcquireBuffer(64, kDataBufferDynamicVertex, false);
    DataBufferGLES* source = m_Manager->AcquireBuffer(64, kDataBufferDynamicVertex, false);
    const uint8_t data[80] = {};
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glBufferSubData> subData(m_Api);
    EXPECT_EQ(buffer->Upload(60, 8, data), 0u);
    EXPECT_EQ(buffer->Upload(0, 80, data), 0u);
    EXPECT_EQ(buffer->Upload(SIZE_MAX, 2, data), 0u);
    EXPECT_EQ(buffer->Map(32, 40, GL_MAP_WRITE_BIT), nullptr);
    EXPECT_FALSE(buffer->Clear(8, 57));
    buffer->CopyFrom(*source, 32, 0, 40);
    EXPECT_EQ(subData.Count(), 0);
    EXPECT_EQ(log.CountContaining("past the end"), 6u);
    EXPECT_FALSE(buffer->IsAllocated()) << "a refused write allocates nothing";
    EXPECT_EQ(buffer->Upload(56, 8, data), 4u);
    EXPECT_EQ(subData.Count(), 1);
    EXPECT_TRUE(buffer->Clear(0, 64));
    buffer->Release();
    source->Release();
}

// Each frame acquires a frame's worth of vertex, index and uniform buffers, writes them, uses them
// and releases them, as a renderer's dynamic geometry does. The high-water mark of what the
// manager holds is compared with the bytes live in one frame.
struct HighWaterCase
{
    const char* name;
    bool fences;
    /// Sizes vary by up to a quarter from frame to frame.
    bool varyingSizes;
    /// At most this many frames' worth of live bytes are held.
    uint64_t bound;
};

TEST_F(BufferManagerGLESTest, OverSixHundredFramesThePoolHoldsABoundedNumberOfFramesWorthOfLiveBytes)
{
    // Steady sizes: what the GPU may still read (four frames without fences) plus one frame's worth
    // pooled. Varying sizes leave buffers that fit no later request; the purge bounds them by age
    // (59 frames for the small ones, and the ten frames between purges).
    const HighWaterCase cases[] = {
        {"steady sizes, no fences", false, false, 6},
        {"steady sizes, fences", true, false, 6},
        {"varying sizes, no fences", false, true, 70},
        {"varying sizes, fences", true, true, 70},
    };
    for (const HighWaterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGpuCapabilities().gles.hasFenceSync = c.fences;
        DestroyBufferManagerGLES();
        m_Manager = &GetBufferManagerGLES();
        const size_t baseSizes[kPooledBufferFrameCount] = {48 * 1024, 16 * 1024, 4096, 256, 256, 1024};
        uint64_t liveMax = 0;
        const uint64_t heldMax = RunPooledBufferFrames(*m_Manager, baseSizes, c.varyingSizes, liveMax);
        EXPECT_LE(heldMax, c.bound * liveMax) << "held " << heldMax << " bytes for " << liveMax << " live";
        EXPECT_GE(heldMax, liveMax);
    }
}
} // namespace
