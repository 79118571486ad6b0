// The device of one creation attempt: the real device alone, or a recording client in front of it
// with or without a worker thread, or a job device that borrows the main client's worker.
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
void ReleaseJobGfxDevice(void* jobDevice)
{
    ReleaseClientDevice(static_cast<RecordingGfxDevice*>(jobDevice));
}

// A job device records for one render job; it shares the worker and the real device of the
// client of the calling thread (or the main client).
GfxDevice* CreateJobGfxDevice(uint32_t flags)
{
    RecordingGfxDevice* owner = dynamic_cast<RecordingGfxDevice*>(GetGfxDeviceOrMainDevice());
    if (owner == nullptr || owner->GetWorker() == nullptr)
        return nullptr;
    // The job's commands always go through a queue that the worker replays.
    if (owner->IsThreaded())
        flags |= kGfxCreationThreaded;
    RecordingGfxDevice* device = new RecordingGfxDevice(kMemGfxDevice, flags, kRecordingGfxDeviceMainQueueSize);
    device->SetWorker(owner->GetWorker(), true);
    device->SetRealDevice(owner->GetWorker()->GetRealDevice());
    return device;
}
} // namespace

GfxDevice* CreateRecordingGfxDevice(int32_t type, uint32_t flags)
{
    // A job device first: it never takes the direct path, which would make a second real device
    // the executing one.
    if ((flags & kGfxCreationSecondary) != 0)
    {
        PrintConsole("GfxDevice: creating device client; threaded=%i\n", (flags & kGfxCreationThreaded) != 0 ? 1 : 0);
        return CreateJobGfxDevice(flags);
    }
    if ((flags & kGfxCreationDirect) != 0)
    {
        GfxDevice* device = CreateRealGfxDevice(type, flags & kGfxCreationRealDeviceFlag);
        if (device != nullptr)
        {
            SetExecutingGfxDevice(device);
            SetGfxExecutionThreadId(CurrentThread::GetID());
        }
        SetGfxThreadingMode(kGfxThreadingDirect);
        return device;
    }

    const bool threaded = (flags & kGfxCreationThreaded) != 0;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingMultiThreaded : kGfxThreadingSingleThreaded);

    RecordingGfxDevice* client = new RecordingGfxDevice(kMemGfxDevice, flags, kRecordingGfxDeviceMainQueueSize);
    client->SetWorker(new GfxDeviceWorker(client->GetMainQueue()), false);
    // The worker hands job devices back to the list when it reaches the end of their stream.
    SetGfxJobDeviceReleaseFunction(&ReleaseJobGfxDevice);

    GfxDevice* real = CreateRealGfxDevice(type, flags & kGfxCreationRealDeviceFlag);
    if (real == nullptr)
    {
        delete client;
        SetGfxThreadingMode(kGfxThreadingDirect);
        return nullptr;
    }
    client->GetWorker()->SetRealDevice(real);
    client->SetRealDevice(real);
    SetExecutingGfxDevice(real);
    if (threaded)
        client->GetWorker()->StartThread();

    // The creating thread owns the real device for this one call and hands it back.
    client->AcquireThreadOwnership();
    if (ThreadCapableGfxDevice* threadCapable = dynamic_cast<ThreadCapableGfxDevice*>(real))
        threadCapable->SetThreadedMode(false);
    client->ReleaseThreadOwnership();
    return client;
}
