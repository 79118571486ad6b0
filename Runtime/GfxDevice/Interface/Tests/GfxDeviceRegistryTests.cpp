/*
 * Checks the registry that holds the main device, a device per thread, the executing device and
 * the id of the execution thread. The tests install tracing devices, call the registry's functions
 * and read the result back, partly from the trace, which identifies device calls by slot number.
 * Devices that the registry is to destroy are created with new, while the others live on the stack
 * and are detached in TearDown. The later tests cover the frame step, the refusal to reload
 * shaders and the threading mode. Since this state outlives a test, it has to be put back at the
 * end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// Leaves the registry as it found it: no main, thread or executing device.
class GfxDeviceRegistryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetExecutingGfxDevice(nullptr);
        // A test may have moved the execution role to a worker that has since ended, so it is
        // handed back to the main thread for the tests that follow.
        SetGfxExecutionThreadId(CurrentThread::GetMainThreadID());
    }
};

// The cases that start a thread; they run on the ThreadSanitizer build (suites named *Concurrency).
class GfxDeviceRegistryConcurrency : public GfxDeviceRegistryTest
{
};

TEST_F(GfxDeviceRegistryConcurrency, AnotherThreadSeesOnlyTheMainDeviceUntilItSetsItsOwn)
{
    TracingGfxDevice mainDevice;
    TracingGfxDevice workerDevice;
    SetGfxDevice(&mainDevice);
    EXPECT_EQ(GetGfxDevice(), &mainDevice);
    EXPECT_TRUE(HasGfxDevice());

    // The three results start with values the checks below would reject, so a worker that wrote
    // nothing could not pass.
    GfxDevice* seenBefore = &workerDevice;
    GfxDevice* fallbackBefore = nullptr;
    GfxDevice* seenAfter = nullptr;
    std::thread worker([&] {
        seenBefore = GetGfxDevice();
        fallbackBefore = GetGfxDeviceOrMainDevice();
        // This sets the device of the calling thread alone, so it has to run on the worker itself.
        workerDevice.SetAsThreadDevice();
        seenAfter = GetGfxDeviceOrMainDevice();
    });
    // The results are plain variables without a lock. They may be read after the join, which
    // orders the worker's writes before the main thread's reads.
    worker.join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(fallbackBefore, &mainDevice);
    EXPECT_EQ(seenAfter, &workerDevice);
    EXPECT_EQ(GetGfxDevice(), &mainDevice) << "the worker's device stays the worker's";
}

TEST_F(GfxDeviceRegistryTest, DestroyingTheMainDeviceClearsItAndTheExecutingDeviceItWas)
{
    GfxCallTrace trace;
    GfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
    DestroyMainGfxDevice();
    EXPECT_EQ(trace.CountCalls(1), 1) << "deleted through its virtual destructor";
    EXPECT_FALSE(HasGfxDevice());
    EXPECT_EQ(GetGfxDevice(), nullptr);
    EXPECT_EQ(GetExecutingGfxDevice(), nullptr);
    // The main device is null by now, so this call must leave the count at 1 and not delete the
    // old pointer again.
    DestroyMainGfxDevice();
    EXPECT_EQ(trace.CountCalls(1), 1) << "a second destruction finds nothing";
}

TEST_F(GfxDeviceRegistryTest, BehindAClientTheExecutingDeviceIsDestroyedOnItsOwn)
{
    GfxCallTrace trace;
    // The client is on the stack and must survive the call below, while the executing device is on
    // the heap because the registry deletes it.
    TracingGfxDevice client(kGfxRendererOpenGLCore);
    GfxDevice* real = new TracingGfxDevice(kGfxRendererVulkan, &trace);
    SetGfxDevice(&client);
    SetExecutingGfxDevice(real);
    EXPECT_EQ(GetExecutingGfxDevice(), real);
    DestroyExecutingGfxDevice();
    EXPECT_EQ(trace.CountCalls(1), 1);
    EXPECT_EQ(GetExecutingGfxDevice(), nullptr);
    EXPECT_EQ(GetGfxDevice(), &client) << "the client stays the main device";
}

TEST_F(GfxDeviceRegistryConcurrency, TheExecutionThreadIsTheMainThreadUntilMoved)
{
    EXPECT_TRUE(IsGfxExecutionThread());
    // Both flags start as the opposite of what is expected, so that the worker must have written
    // them.
    bool workerBefore = true;
    bool workerAfter = false;
    std::thread worker([&] {
        workerBefore = IsGfxExecutionThread();
        SetGfxExecutionThreadId(CurrentThread::GetID());
        workerAfter = IsGfxExecutionThread();
    });
    worker.join();
    EXPECT_FALSE(workerBefore);
    EXPECT_TRUE(workerAfter);
    // The role belongs to one thread at a time: by taking it, the worker took it from the main
    // thread.
    EXPECT_FALSE(IsGfxExecutionThread());
}

TEST_F(GfxDeviceRegistryTest, TheDeviceFrameSlotLeavesADeviceThatAdvancesItself)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    AdvanceDeviceFrame();
    EXPECT_TRUE(device.GetTrace().WasCalled(238)) << "CanAdvanceFrame asked";
    EXPECT_FALSE(device.GetTrace().WasCalled(79)) << device.GetTrace().Format();
    EXPECT_FALSE(device.GetTrace().WasCalled(148)) << device.GetTrace().Format();
    SetGfxDevice(nullptr);
    // Without a device the step must simply return; the test passes by getting through this call.
    AdvanceDeviceFrame();
}

// A device that leaves the end of the frame to the frame slot, as the threaded client with
// graphics jobs does.
class DeferredFrameDevice : public TracingGfxDevice
{
public:
    bool CanAdvanceFrame() override
    {
        // The base call keeps the question in the trace, and its own answer is dropped in favour
        // of false.
        TracingGfxDevice::CanAdvanceFrame();
        return false;
    }
};

TEST_F(GfxDeviceRegistryTest, TheDeviceFrameSlotEndsTheJobFrameAndStartsANewGeometryFrame)
{
    DeferredFrameDevice device;
    SetGfxDevice(&device);
    AdvanceDeviceFrame();
    AdvanceDeviceFrame();
    const GfxCallTrace& trace = device.GetTrace();
    EXPECT_EQ(trace.CountCalls(79), 2) << trace.Format();
    // This has to stop the test on a mismatch, because the lines below index the calls and
    // dereference the result of FindLastCall.
    ASSERT_EQ(trace.CountCalls(148), 2) << trace.Format();
    // Takes the first frame's number by position. The third recorded call must be the first 148
    // call, so another traced call earlier in the frame would shift it.
    const std::string first = trace.GetCalls()[2].arguments;
    const std::string second = trace.FindLastCall(148)->arguments;
    EXPECT_NE(first, second) << "each frame gets a new number";
    EXPECT_EQ(std::stoul(second), std::stoul(first) + 1);
    // If the first frame was number 5, the second is 6 and the counter now stands at 7.
    EXPECT_EQ(GetTransientGeometryFrame(false), std::stoul(second) + 1) << "the number is the main thread's frame that ended";
}

TEST_F(GfxDeviceRegistryTest, ReloadingShadersIsRefusedWithItsMessageWhateverElseIsAsked)
{
    struct Row
    {
        uint32_t flags;
        size_t messages;
    };
    const Row rows[] = {{kReloadShaders, 1}, {kReloadTextures | kReloadRenderTextures, 0},
        {kReloadTextures | kReloadShaders | kReloadRenderTextures, 1}, {0, 0}};
    for (const Row& row : rows)
    {
        LogCapture capture;
        ReloadGraphicsResources(row.flags);
        EXPECT_EQ(capture.CountContaining("Cannot reload shaders on this platform"), row.messages) << row.flags;
        // The total is compared as well, so a request with other flags, or with none, must log
        // nothing at all, and a mixed one just the refusal.
        EXPECT_EQ(capture.Messages().size(), row.messages) << row.flags;
    }
}

TEST_F(GfxDeviceRegistryTest, TheThreadingModeReadsBackAsWritten)
{
    // The mode outlives the test, so the value found here is written back at the end.
    const int32_t previous = GetGfxThreadingMode();
    SetGfxThreadingMode(2);
    EXPECT_EQ(GetGfxThreadingMode(), 2);
    SetGfxThreadingMode(previous);
}
} // namespace
