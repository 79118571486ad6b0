// Creating the device of one attempt: the real device alone, a client without a worker thread or
// with one, a failed real device, and the job devices that borrow the main client's worker.
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientTestDevices.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Both arguments are ignored. The caller receives a new device and has to delete it or hand it on.
GfxDevice* MakeCreationTestTracingDevice(int32_t, uint32_t)
{
    return new TracingGfxDevice(kGfxRendererOpenGLCore);
}

// Stands for a real device that fails to start, which creation sees as a null pointer.
GfxDevice* MakeNoCreationTestDevice(int32_t, uint32_t)
{
    return nullptr;
}

// Installs a factory for OpenGL core for the test's lifetime.
struct ScopedCreationFactory
{
    // The factory registry is global, so two of these alive at once would overwrite each other's
    // factory.
    explicit ScopedCreationFactory(GfxDevice* (*factory)(int32_t, uint32_t)) { SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, factory); }
    ~ScopedCreationFactory()
    {
        // The factory, the executing device and the threading mode all outlive a test. Each is put
        // back here so that the next test does not start from this one's state, or from a pointer
        // to a deleted device.
        SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, nullptr);
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(kGfxThreadingDirect);
    }
};

TEST(RecordingGfxDeviceCreation, TheDirectFlagGivesTheRealDeviceAloneAndNoClient)
{
    ScopedCreationFactory factory(&MakeCreationTestTracingDevice);
    // The mode starts as something other than direct, so the check for direct below can pass only
    // if the creation changed it.
    SetGfxThreadingMode(kGfxThreadingSingleThreaded);
    ConsoleCapture console;
    GfxDevice* device = CreateRecordingGfxDevice(kGfxRendererOpenGLCore, kGfxCreationDirect);
    ASSERT_NE(device, nullptr);
    // The two casts together settle the type: it is not a client, and it is the very kind of
    // device the factory makes.
    EXPECT_EQ(dynamic_cast<RecordingGfxDevice*>(device), nullptr);
    EXPECT_NE(dynamic_cast<TracingGfxDevice*>(device), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
    EXPECT_EQ(GetExecutingGfxDevice(), device);
    EXPECT_EQ(console.Text().find("creating device client"), std::string::npos);
    // The test owns the device. Until the factory scope ends, the executing device still holds
    // this address, so nothing may use it in between.
    delete device;
}

TEST(RecordingGfxDeviceCreation, WithoutTheThreadedFlagTheClientHasAWorkerButNoThread)
{
    ConsoleCapture console;
    ScopedTestClient client(0);
    ASSERT_NE(client.Get(), nullptr);
    EXPECT_NE(console.Text().find("GfxDevice: creating device client; threaded=0\n"), std::string::npos);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingSingleThreaded);
    EXPECT_FALSE(client->IsThreaded());
    ASSERT_NE(client->GetWorker(), nullptr);
    EXPECT_EQ(client->GetWorker()->GetRealDevice(), client->GetRealDevice());
    EXPECT_EQ(GetExecutingGfxDevice(), client->GetRealDevice());
    // With no thread to read it there is no main queue, although a worker object exists.
    EXPECT_EQ(client->GetMainQueue(), nullptr);
    EXPECT_FALSE(client->IsJobDevice());
    // Every operation goes straight to the real device.
    client.GetReal().GetTrace().Clear();
    client->InvalidateState();
    // Slot 2 of the trace is InvalidateState. The trace was cleared just before, so calls made
    // during creation do not count. No wait is needed, as the call runs on this thread.
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(2), 1) << "InvalidateState";
}

TEST(RecordingGfxDeviceCreationConcurrency, TheThreadedFlagStartsTheWorkerThreadInFrontOfTheRealDevice)
{
    ConsoleCapture console;
    ScopedTestClient client(kGfxCreationThreaded);
    ASSERT_NE(client.Get(), nullptr);
    client.GetReal().GetTrace().Clear();
    EXPECT_NE(console.Text().find("GfxDevice: creating device client; threaded=1\n"), std::string::npos);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingMultiThreaded);
    EXPECT_TRUE(client->IsThreaded());
    EXPECT_NE(client->GetMainQueue(), nullptr);
    client->InvalidateState();
    // The count is read only after this wait. Without it the test could look at the trace before
    // the worker had reached the command.
    client->FinishRendering();
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(2), 1) << "the worker thread replayed the command";
}

TEST(RecordingGfxDeviceCreation, AFailedRealDeviceLeavesNoClientAndTheDirectMode)
{
    ScopedCreationFactory factory(&MakeNoCreationTestDevice);
    for (const uint32_t flags : {0u, uint32_t(kGfxCreationThreaded)})
    {
        // Set again on each pass, since the first pass leaves the mode direct and the second would
        // then prove nothing.
        SetGfxThreadingMode(kGfxThreadingSingleThreaded);
        EXPECT_EQ(CreateRecordingGfxDevice(kGfxRendererOpenGLCore, flags), nullptr);
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
    }
}

// A job device made for the client of the calling thread, put in the free list as
// AcquireClientDevice would after making it.
RecordingGfxDevice* MakeListedJobDevice(RecordingGfxDevice& owner)
{
    // A secondary creation takes no owner as an argument. It finds the client through the calling
    // thread's device, so that has to be set first and is cleared again afterwards, also when the
    // creation fails.
    owner.SetAsThreadDevice();
    auto* device = dynamic_cast<RecordingGfxDevice*>(CreateRecordingGfxDevice(kGfxRendererOpenGLCore, kGfxCreationSecondary));
    SetThreadGfxDevice(nullptr);
    if (device != nullptr)
        GetClientDeviceList().m_Free.push_back(device);
    return device;
}

TEST(RecordingGfxDeviceCreationConcurrency, AJobDeviceBorrowsTheOwnersWorkerAndRealDeviceAndIsThreadedLikeIt)
{
    ScopedTestClient client(kGfxCreationThreaded);
    ASSERT_NE(client.Get(), nullptr);
    // Capturing starts after the main client exists, so the text holds only the line for the job
    // device. That line says threaded=0 because the flag was not passed, while IsThreaded() below
    // follows the owner.
    ConsoleCapture console;
    RecordingGfxDevice* job = MakeListedJobDevice(*client.Get());
    ASSERT_NE(job, nullptr);
    EXPECT_NE(console.Text().find("GfxDevice: creating device client; threaded=0\n"), std::string::npos);
    EXPECT_EQ(job->GetWorker(), client->GetWorker());
    EXPECT_EQ(job->GetRealDevice(), client->GetRealDevice());
    EXPECT_TRUE(job->IsThreaded()) << "the owner is threaded, so the job is too";
    // Destroys the listed job device too, so job must not be used after this line.
    DestroyClientDevices(*client.Get());
    EXPECT_TRUE(GetClientDeviceList().m_Free.empty());
    client->FinishRendering();
}

TEST(RecordingGfxDeviceCreation, AJobDeviceNeedsAClientWithAWorker)
{
    TracingGfxDevice real(kGfxRendererOpenGLCore);
    // The thread's device is a plain real device here, not a client, so there is no worker to
    // borrow and the creation gives null.
    real.SetAsThreadDevice();
    EXPECT_EQ(CreateRecordingGfxDevice(kGfxRendererOpenGLCore, kGfxCreationSecondary), nullptr);
    // The device lives on the stack, so the thread's pointer to it has to go before the scope
    // ends.
    SetThreadGfxDevice(nullptr);
}

TEST(RecordingGfxDeviceCreationConcurrency, AReleasedJobDeviceIsTheNextOneHandedOut)
{
    ScopedTestClient client(kGfxCreationThreaded);
    ASSERT_NE(client.Get(), nullptr);
    RecordingGfxDevice* job = MakeListedJobDevice(*client.Get());
    ASSERT_NE(job, nullptr);
    ClientDeviceList& list = GetClientDeviceList();

    // The device comes from the free list and moves to the active list instead of a new one being
    // made.
    EXPECT_EQ(AcquireClientDevice(), job);
    EXPECT_TRUE(list.m_Free.empty());
    ASSERT_EQ(list.m_Active.size(), 1u);

    // The main thread never gives a device back; the worker's thread does.
    ReleaseClientDevice(job);
    EXPECT_EQ(list.m_Active.size(), 1u);
    EXPECT_TRUE(list.m_Free.empty());
    // A short-lived thread plays the worker's part, as a release counts only when it comes from
    // another thread than the main one. The join makes the release complete before the lists are
    // read.
    std::thread([job] { ReleaseClientDevice(job); }).join();
    EXPECT_TRUE(list.m_Active.empty());
    ASSERT_EQ(list.m_Free.size(), 1u);

    // The free list holds one device, so this shows that it is reused, not in which order several
    // would be.
    EXPECT_EQ(AcquireClientDevice(), job);
    EXPECT_EQ(list.m_Active.size(), 1u);

    DestroyClientDevices(*client.Get());
    EXPECT_TRUE(list.m_Active.empty());
    EXPECT_TRUE(list.m_Free.empty());
    client->FinishRendering();
}

TEST(RecordingGfxDeviceCreationConcurrency, ReleasingADeviceThatWasNotHandedOutIsAnError)
{
    ScopedTestClient client(kGfxCreationThreaded);
    ASSERT_NE(client.Get(), nullptr);
    RecordingGfxDevice* job = MakeListedJobDevice(*client.Get());
    ASSERT_NE(job, nullptr);
    LogCapture log;
    // The device was put in the free list but never acquired, so the search of the active list
    // fails. The release runs on another thread because on the main thread it would change nothing
    // in any case.
    std::thread([job] { ReleaseClientDevice(job); }).join();
    EXPECT_TRUE(log.Contains("Didn't find device in ReleaseClientDevice()"));
    EXPECT_EQ(GetClientDeviceList().m_Free.size(), 1u) << "the lists stay as they were";
    EXPECT_TRUE(GetClientDeviceList().m_Active.empty());
    DestroyClientDevices(*client.Get());
    client->FinishRendering();
}
} // namespace
