/*
 * Drives the task executor on a Vulkan device in modes 0, 1 and 2: mode 0 acts during the call,
 * mode 1 replays the written tasks at WaitUntilIdle, and mode 2 replays them on a submission
 * thread. The fixture swaps three Vulkan entry points for recorders that log to globals and
 * forward to the real functions. Jobs go through ExecuteCommandBuffers into the current primary
 * and reach the queue with Submit. Where tasks are deferred, WaitUntilIdle has to come before a
 * test reads their effects or waits for the fence.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"
#include "Runtime/Memory/Pools/RefCountedObject.h"

namespace
{
constexpr uint32_t kCopySize = 1024;

// A render pass without attachments and a framebuffer for it: enough for begin, end and subpass
// records around secondaries.
struct EmptyRenderPass
{
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Made from the same info as renderPass, so the two are compatible and a framebuffer created
    // for one works with the other. Being a separate handle, it lets a test tell which of the two
    // was begun.
    VkRenderPass continued = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkFramebuffer otherFramebuffer = VK_NULL_HANDLE;

    explicit EmptyRenderPass(VkDevice dev) : device(dev)
    {
        VkSubpassDescription subpass = {};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        VkRenderPassCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        vkCreateRenderPass(device, &info, nullptr, &renderPass);
        vkCreateRenderPass(device, &info, nullptr, &continued);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.width = 4;
        framebufferInfo.height = 4;
        framebufferInfo.layers = 1;
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &otherFramebuffer);
    }
    ~EmptyRenderPass()
    {
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyFramebuffer(device, otherFramebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroyRenderPass(device, continued, nullptr);
    }
    // There are no clear values because the pass has no attachments. The render area covers the
    // whole 4 by 4 framebuffer.
    VkRenderPassBeginInfo Begin(VkFramebuffer target) const
    {
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass;
        begin.framebuffer = target;
        begin.renderArea.extent = {4, 4};
        return begin;
    }
};

std::vector<VkRenderPass> g_BegunRenderPasses;
PFN_vkCmdBeginRenderPass g_RealBeginRenderPass = nullptr;
// The contents are checked because a subpass begun with inline contents may not execute secondary
// command buffers.
VKAPI_ATTR void VKAPI_CALL RecordingBeginRenderPass(VkCommandBuffer commandBuffer, const VkRenderPassBeginInfo* begin, VkSubpassContents contents)
{
    g_BegunRenderPasses.push_back(begin->renderPass);
    EXPECT_EQ(contents, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
    g_RealBeginRenderPass(commandBuffer, begin, contents);
}

// One entry for each vkCmdExecuteCommands call, so batching is visible: three secondaries run
// together log a single 3, not three times 1.
std::vector<uint32_t> g_ExecutedCounts;
PFN_vkCmdExecuteCommands g_RealExecuteCommands = nullptr;
VKAPI_ATTR void VKAPI_CALL RecordingExecuteCommands(VkCommandBuffer commandBuffer, uint32_t count, const VkCommandBuffer* buffers)
{
    g_ExecutedCounts.push_back(count);
    g_RealExecuteCommands(commandBuffer, count, buffers);
}

std::vector<uint32_t> g_SubmitWaits;
std::vector<uint32_t> g_SubmitCounts;
PFN_vkQueueSubmit g_RealQueueSubmit = nullptr;
// Only the first submit info is logged, so a call that gets here must bring at least one.
VKAPI_ATTR VkResult VKAPI_CALL RecordingQueueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence)
{
    g_SubmitWaits.push_back(submits[0].waitSemaphoreCount);
    g_SubmitCounts.push_back(submits[0].commandBufferCount);
    return g_RealQueueSubmit(queue, count, submits, fence);
}

class Counted final : public RefCountedObject
{
public:
    // The counter belongs to the test, which can therefore see that the last reference is gone
    // without touching the destroyed object.
    Counted(MemLabelIdentifier label, int* destroyed) : RefCountedObject(label), m_Destroyed(destroyed) {}
    ~Counted() override { ++*m_Destroyed; }
    const char* GetTypeName() const override { return "Counted"; }
private:
    int* m_Destroyed;
};

class VKTaskExecutorTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before the device is used.
        if (HasFatalFailure())
            return;
        m_Flusher = std::make_unique<VKMappedRangeFlusher>(0, Device());
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vkCreateFence(Device(), &fenceInfo, nullptr, &m_Fence);
        g_BegunRenderPasses.clear();
        g_ExecutedCounts.clear();
        g_SubmitWaits.clear();
        g_SubmitCounts.clear();
        // The real pointers are saved before the recorders go in. In the other order the recorders
        // would forward to themselves without end.
        g_RealBeginRenderPass = vkCmdBeginRenderPass;
        g_RealExecuteCommands = vkCmdExecuteCommands;
        g_RealQueueSubmit = vkQueueSubmit;
        vkCmdBeginRenderPass = &RecordingBeginRenderPass;
        vkCmdExecuteCommands = &RecordingExecuteCommands;
        vkQueueSubmit = &RecordingQueueSubmit;
    }
    void TearDown() override
    {
        // Null until a SetUp has saved the entry points; writing the saved values back before that
        // would leave the Vulkan pointers null.
        if (g_RealQueueSubmit != nullptr)
        {
            vkCmdBeginRenderPass = g_RealBeginRenderPass;
            vkCmdExecuteCommands = g_RealExecuteCommands;
            vkQueueSubmit = g_RealQueueSubmit;
        }
        if (m_Fence != VK_NULL_HANDLE)
            vkDestroyFence(Device(), m_Fence, nullptr);
        VulkanBufferTest::TearDown();
    }
    // The command buffers go first, since their recorded commands name the buffers released at the
    // end.
    void ReleaseAll() override
    {
        m_Jobs.clear();
        m_Primary.reset();
        m_Flusher.reset();
        for (VKBufferResource* resource : m_Resources)
            Release(resource, true);
        m_Resources.clear();
    }
    // Both transfer usages let one helper make the source, the middle and the destination of a
    // copy. The memory is zeroed so that bytes left from earlier use are not taken for copied
    // data.
    VKBufferResource* MakeHostBuffer(uint32_t size)
    {
        VKBufferResource* resource = m_Allocator->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        m_Resources.push_back(resource);
        std::memset(resource->GetMapped(), 0, size);
        return resource;
    }
    // The vector holds pointers, so a returned reference stays valid when a later call makes the
    // vector grow.
    VKCommandBuffer& MakeJob()
    {
        m_Jobs.push_back(std::make_unique<VKCommandBuffer>(Device(), Context().queueFamilyIndex));
        m_Jobs.back()->Reset(1);
        return *m_Jobs.back();
    }
    // Each call replaces m_Primary and so destroys the previous one. Work submitted through an
    // earlier executor must have finished on the GPU before the next call.
    std::unique_ptr<VKTaskExecutor> MakeExecutor(int32_t mode)
    {
        auto executor = std::make_unique<VKTaskExecutor>(Context(), mode, *m_Flusher);
        executor->Start();
        m_Primary = std::make_unique<VKCommandBuffer>(Device(), Context().queueFamilyIndex);
        m_Primary->Reset(1);
        executor->SetCurrentCommandBuffer(m_Primary.get());
        return executor;
    }
    // A submit with m_Fence must already have reached the queue, as the wait has no time limit.
    // The reset afterwards is required before the fence can be submitted again.
    void WaitForFence()
    {
        vkWaitForFences(Device(), 1, &m_Fence, VK_TRUE, UINT64_MAX);
        vkResetFences(Device(), 1, &m_Fence);
    }

    // Three copies with a barrier between the first and the others, recorded in one job of the
    // given mode.
    std::vector<uint8_t> CopyThroughExecutor(int32_t executorMode, int32_t commandBufferMode)
    {
        std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(executorMode);
        VKBufferResource* source = MakeHostBuffer(kCopySize);
        VKBufferResource* middle = MakeHostBuffer(kCopySize);
        VKBufferResource* destination = MakeHostBuffer(kCopySize);
        // Source byte i holds 3 + i modulo 256: byte 0 is 3, byte 252 is 255 and byte 253 wraps to
        // 0.
        std::iota(static_cast<uint8_t*>(source->GetMapped()), static_cast<uint8_t*>(source->GetMapped()) + kCopySize, uint8_t{3});
        VKCommandBuffer& job = MakeJob();
        job.Begin(commandBufferMode, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        const VkBufferCopy whole = {0, 0, kCopySize};
        job.CopyBuffer(source->GetBuffer(), middle->GetBuffer(), 1, &whole);
        // The later copies read what the first one wrote. Without this barrier the GPU may overlap
        // them, and the read could see the old contents of the middle buffer.
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = middle->GetBuffer();
        barrier.size = VK_WHOLE_SIZE;
        job.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &barrier);
        // Each entry is source offset, destination offset and size: bytes 0 to 511 of the middle
        // buffer land at 512, and bytes 512 to 1023 land at 0.
        const VkBufferCopy halves[2] = {{0, 512, 512}, {512, 0, 512}};
        job.CopyBuffer(middle->GetBuffer(), destination->GetBuffer(), 2, halves);
        // A primary job is handed over still open; the two secondary modes end their recording
        // first.
        if (commandBufferMode != kVKCommandBufferPrimary)
            job.End();
        VKCommandBuffer* jobs[] = {&job};
        executor->ExecuteCommandBuffers(jobs, 1);
        executor->Submit(m_Fence);
        // Has to precede the fence wait. In mode 1 the submit happens only here, so WaitForFence
        // would otherwise block for ever.
        executor->WaitUntilIdle();
        if (executorMode == 2)
        {
            EXPECT_NE(executor->GetSubmissionThread(), nullptr);
            EXPECT_STREQ(executor->GetSubmissionThread()->GetName(), "Vulkan Submission Thread");
            EXPECT_TRUE(executor->GetSubmissionThread()->IsRunning());
        }
        else
        {
            EXPECT_EQ(executor->GetSubmissionThread(), nullptr);
        }
        WaitForFence();
        // Fetched before Stop so that the same thread object can be asked about its state after
        // the join.
        Thread* thread = executor->GetSubmissionThread();
        executor->Stop();
        if (thread != nullptr)
        {
            EXPECT_FALSE(thread->IsRunning()) << "joined at Stop";
        }
        const uint8_t* read = static_cast<const uint8_t*>(destination->GetMapped());
        return std::vector<uint8_t>(read, read + kCopySize);
    }

    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKCommandBuffer> m_Primary;
    std::vector<std::unique_ptr<VKCommandBuffer>> m_Jobs;
    std::vector<VKBufferResource*> m_Resources;
    VkFence m_Fence = VK_NULL_HANDLE;
};
} // namespace

TEST_F(VKTaskExecutorTest, ConcurrencyTheSameCopiesReadBackAlikeInEveryModeCombination)
{
    std::vector<uint8_t> expected(kCopySize);
    // Destination byte i comes from source byte (i + 512) % 1024. Byte 1, for example, comes from
    // byte 513, whose value 3 + 513 = 516 is stored as 4.
    for (uint32_t i = 0; i < kCopySize; ++i)
        expected[i] = static_cast<uint8_t>(3 + ((i + 512) % kCopySize));
    // Nine runs share one fence, which works because WaitForFence leaves it reset for the next
    // run.
    for (int32_t executorMode : {0, 1, 2})
        for (int32_t commandBufferMode : {kVKCommandBufferPrimary, kVKCommandBufferSecondaryDirect, kVKCommandBufferSecondaryRecorded})
        {
            SCOPED_TRACE(testing::Message() << "executor mode " << executorMode << ", command buffer mode " << commandBufferMode);
            EXPECT_EQ(CopyThroughExecutor(executorMode, commandBufferMode), expected);
        }
}

TEST_F(VKTaskExecutorTest, OnlyTheFirstSubmitAfterAnAcquisitionWaitsAndEmptySubmitsStillSignal)
{
    std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(0);
    EXPECT_EQ(executor->GetAcquiredImageIndex(), -1);
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore acquired = VK_NULL_HANDLE;
    vkCreateSemaphore(Device(), &info, nullptr, &acquired);
    // Something must signal the semaphore the first submit waits on.
    VkSubmitInfo signal = {};
    signal.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    signal.signalSemaphoreCount = 1;
    signal.pSignalSemaphores = &acquired;
    // Sent through the saved real pointer, so this helper submit does not show up in
    // g_SubmitWaits.
    g_RealQueueSubmit(Context().graphicsQueue, 1, &signal, VK_NULL_HANDLE);

    executor->SetAcquiredImage(2, acquired);
    EXPECT_EQ(executor->GetAcquiredImageIndex(), 2);
    // This submit uses up the semaphore's only signal. If the next one waited on it too, that wait
    // would never be met, so the expected wait counts are 1 and then 0.
    executor->Submit(VK_NULL_HANDLE);
    // There are no commands to run, yet the submit must still reach the queue, or m_Fence would
    // never signal and the wait below would hang.
    executor->Submit(m_Fence);
    EXPECT_EQ(g_SubmitWaits, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(g_SubmitCounts, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(vkWaitForFences(Device(), 1, &m_Fence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    vkResetFences(Device(), 1, &m_Fence);
    executor->Stop();
    // The semaphore may be destroyed only when no submission on the queue still refers to it.
    vkQueueWaitIdle(Context().graphicsQueue);
    vkDestroySemaphore(Device(), acquired, nullptr);
}

TEST_F(VKTaskExecutorTest, ReleaseObjectDropsOneReferenceInTaskOrder)
{
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(mode);
        int destroyed = 0;
        Counted* object = CreateRefCounted<Counted>(kMemGfxDevice, &destroyed);
        // Creation leaves one reference and this adds a second: the first release brings the count
        // to 1, the second destroys the object.
        object->Retain();
        executor->ReleaseObject(object);
        // In modes 1 and 2 the release is only written to the stream at first; this makes sure it
        // has run before the counter is read.
        executor->WaitUntilIdle();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(object->GetRefCount(), 1);
        executor->ReleaseObject(object);
        executor->WaitUntilIdle();
        EXPECT_EQ(destroyed, 1);
        executor->Stop();
    }
}

namespace
{
// Runs `step` on a thread of its own and tells whether it came back within a generous time. A step
// that blocks for ever is left behind with what it uses (the test has failed by then).
bool ReturnsInTime(std::function<void()> step)
{
    // Shared with the detached thread, so a step that ends after the timeout still finds a live
    // promise. A future from std::async would block in its destructor until the step ended, while
    // one from a promise does not, so a stuck step cannot hang the test here.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([finished, step = std::move(step)] {
        step();
        finished->set_value();
    }).detach();
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}
} // namespace

TEST_F(VKTaskExecutorTest, ConcurrencyWaitingAndDestroyingReturnWithoutARunningSubmissionThread)
{
    struct Case
    {
        const char* name;
        bool start;
        bool stop;
    };
    const Case cases[] = {
        {"waiting before Start", false, false},
        {"waiting after Stop", true, true},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // A raw pointer, because an executor whose wait is stuck must be left alone: its detached
        // thread still uses it, and a smart pointer would run the destructor at the end of the
        // iteration.
        VKTaskExecutor* executor = new VKTaskExecutor(Context(), 2, *m_Flusher);
        if (row.start)
            executor->Start();
        if (row.stop)
            executor->Stop();
        int destroyed = 0;
        Counted* object = CreateRefCounted<Counted>(kMemGfxDevice, &destroyed);
        // Mode 2 leaves the tasks to the submission thread, but in both rows none is running. The
        // release therefore has to run on the calling thread for the counter to reach 1.
        const bool returned = ReturnsInTime([executor, object] {
            executor->ReleaseObject(object);
            executor->WaitUntilIdle();
        });
        EXPECT_TRUE(returned) << "WaitUntilIdle blocked";
        if (!returned)
            continue;
        EXPECT_EQ(destroyed, 1) << "the tasks written so far ran";
        EXPECT_TRUE(ReturnsInTime([executor] { delete executor; })) << "the destructor blocked";
    }
    // Destroyed while its thread runs, without Stop.
    VKTaskExecutor* running = new VKTaskExecutor(Context(), 2, *m_Flusher);
    // With no Stop call, the destructor itself has to tell the thread to quit before joining it.
    running->Start();
    EXPECT_TRUE(ReturnsInTime([running] { delete running; })) << "the destructor joined a thread that never quits";
}

TEST_F(VKTaskExecutorTest, ConcurrencyALateSemaphoreBlocksOnlyTheSubmissionThread)
{
    std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(2);
    Semaphore jobsDone;
    // The wait is written as a task, so the submission thread blocks on it and this thread goes
    // on. A blocked caller would never get to the Signal below.
    executor->WaitOnSemaphore(&jobsDone);
    int destroyed = 0;
    Counted* object = CreateRefCounted<Counted>(kMemGfxDevice, &destroyed);
    executor->ReleaseObject(object);
    // The producer went on; the release waits behind the semaphore.
    Thread::Sleep(0.01);
    // The sleep gives a thread that wrongly skipped the semaphore time to show itself. It cannot
    // prove the order by itself; the exact check is the one after Signal and WaitUntilIdle.
    EXPECT_EQ(destroyed, 0);
    jobsDone.Signal();
    executor->WaitUntilIdle();
    EXPECT_EQ(destroyed, 1);
    executor->Stop();
}

TEST_F(VKTaskExecutorTest, ConcurrencyAnExecuteBatchLargerThanTheStreamIsSplit)
{
    // Mode 2 only: in mode 1 nothing drains the stream before WaitUntilIdle, so what is written
    // between two drains must fit in it as a whole.
    {
        std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(2);
        VKBufferResource* target = MakeHostBuffer(64);
        VKCommandBuffer& job = MakeJob();
        job.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = target->GetBuffer();
        barrier.size = VK_WHOLE_SIZE;
        job.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &barrier);
        // 9,000 pointers are more than the 64 KiB stream holds in one record.
        std::vector<VKCommandBuffer*> jobs(9000, &job);
        // With 8-byte pointers the batch takes 72,000 bytes against the 65,536 of the stream, so
        // it needs several records. The same job fills every slot and each replay adds its one
        // barrier, so a lost piece would leave fewer than 9,000 pending.
        executor->ExecuteCommandBuffers(jobs.data(), static_cast<uint32_t>(jobs.size()));
        executor->WaitUntilIdle();
        EXPECT_EQ(executor->GetPendingBarrierCount(), 9000u) << "every piece was replayed";
        executor->Submit(m_Fence);
        executor->WaitUntilIdle();
        // The submit emits the barriers still pending, so none is carried over into the next
        // submission.
        EXPECT_EQ(executor->GetPendingBarrierCount(), 0u);
        WaitForFence();
        executor->Stop();
        job.End();
    }
}

TEST_F(VKTaskExecutorTest, ARecordedRenderPassBeginsOnceAroundAllItsSecondaries)
{
    // Declared before the executor and so destroyed after it.
    EmptyRenderPass pass(Device());
    std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(0);
    VKCommandBuffer& job = MakeJob();
    auto renderPassWithThreeSecondaries = [&](VkFramebuffer framebuffer) {
        job.BeginRenderPass(pass.Begin(framebuffer), VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
        for (int i = 0; i < 3; ++i)
        {
            job.Begin(kVKCommandBufferSecondaryRecorded, pass.renderPass, framebuffer, 0);
            job.End();
        }
        // Both handles are given here, and the framebuffer decides between them: renderPass when
        // it differs from the last one, continued when it is the same.
        job.EndRenderPass(pass.renderPass, pass.continued);
    };
    // The last framebuffer is null at first, so this pass begins with renderPass. The second
    // repeats the framebuffer and begins with continued; the third changes it and begins with
    // renderPass again.
    renderPassWithThreeSecondaries(pass.framebuffer);
    renderPassWithThreeSecondaries(pass.framebuffer);
    renderPassWithThreeSecondaries(pass.otherFramebuffer);
    // A secondary outside any render pass runs at once, alone.
    job.Begin(kVKCommandBufferSecondaryRecorded, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    job.End();
    VKCommandBuffer* jobs[] = {&job};
    executor->ExecuteCommandBuffers(jobs, 1);
    EXPECT_EQ(g_BegunRenderPasses, (std::vector<VkRenderPass>{pass.renderPass, pass.continued, pass.renderPass}))
        << "the same framebuffer again continues with the second handle";
    // Each pass hands its three secondaries over in one call, and the one outside a pass makes the
    // final 1.
    EXPECT_EQ(g_ExecutedCounts, (std::vector<uint32_t>{3, 3, 3, 1}));
    // The secondary that ran last has no framebuffer and leaves the remembered one as it was.
    EXPECT_EQ(executor->GetLastFramebuffer(), pass.otherFramebuffer);
    executor->Submit(m_Fence);
    EXPECT_EQ(executor->GetLastFramebuffer(), VK_NULL_HANDLE) << "a submit forgets the framebuffer";
    WaitForFence();
    executor->Stop();
}

TEST_F(VKTaskExecutorTest, AFailedSubmitIsReportedWithItsUnitAndLine)
{
    std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(0);
    ConsoleCapture console;
    // Keeps the fixture's recorder, not the real function, so that it is back in place before Stop
    // and TearDown run.
    PFN_vkQueueSubmit recording = vkQueueSubmit;
    vkQueueSubmit = [](VkQueue, uint32_t, const VkSubmitInfo*, VkFence) -> VkResult { return VK_ERROR_DEVICE_LOST; };
    executor->Submit(VK_NULL_HANDLE);
    vkQueueSubmit = recording;
    // The reported line number is part of the expected text, so moving the reporting line in the
    // executor's source means changing this string too.
    EXPECT_NE(console.Text().find("Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor, line: 775\n"),
        std::string::npos) << console.Text();
    executor->Stop();
}

namespace
{
struct PresentCall
{
    VKSwapChain* swapChain;
    VkSemaphore semaphore;
    int32_t imageIndex;
};
std::vector<PresentCall> g_Presents;
// The present function receives no queue, so the test leaves it here before the first present.
VkQueue g_PresentQueue = VK_NULL_HANDLE;

// Stands in for the swap chain's present: records the call and consumes the semaphore the way
// a present does, with a submit that waits on it.
void RecordingPresent(VKSwapChain* swapChain, VkSemaphore semaphore, int32_t imageIndex)
{
    g_Presents.push_back({swapChain, semaphore, imageIndex});
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSubmitInfo wait = {};
    wait.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    wait.waitSemaphoreCount = 1;
    wait.pWaitSemaphores = &semaphore;
    wait.pWaitDstStageMask = &stage;
    // Uses the saved real pointer, so this submit stays out of the recorder's logs. Its wait
    // leaves the semaphore unsignalled, which the next frame needs before it can signal the same
    // one again.
    g_RealQueueSubmit(g_PresentQueue, 1, &wait, VK_NULL_HANDLE);
}
} // namespace

TEST_F(VKTaskExecutorTest, ConcurrencySubmitAndPresentSignalsThePresentSemaphoreThePresentWaitsOn)
{
    g_PresentQueue = Context().graphicsQueue;
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        g_Presents.clear();
        std::unique_ptr<VKTaskExecutor> executor = MakeExecutor(mode);
        executor->SetPresentFunction(&RecordingPresent);
        // A made-up address that RecordingPresent stores and the test compares; neither follows
        // it.
        VKSwapChain* swapChain = reinterpret_cast<VKSwapChain*>(uintptr_t{0x40});
        for (int frame = 0; frame < 2; ++frame)
        {
            executor->SubmitAndPresent(swapChain, frame, m_Fence);
            // In mode 2 the present runs on the submission thread, so this comes before both the
            // fence wait and the reads of g_Presents.
            executor->WaitUntilIdle();
            WaitForFence();
        }
        ASSERT_EQ(g_Presents.size(), 2u);
        for (int frame = 0; frame < 2; ++frame)
        {
            EXPECT_EQ(g_Presents[frame].swapChain, swapChain);
            EXPECT_EQ(g_Presents[frame].semaphore, executor->GetPresentSemaphore()) << "one present semaphore for every frame";
            EXPECT_EQ(g_Presents[frame].imageIndex, frame);
        }
        executor->Stop();
        // The fence covers the executor's submit but not the one made in RecordingPresent, which
        // has no fence. The queue must be idle before the executor is destroyed at the end of the
        // iteration.
        vkQueueWaitIdle(Context().graphicsQueue);
    }
}
