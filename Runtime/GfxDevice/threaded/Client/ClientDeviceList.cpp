#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/threaded/Commands/JobStreamChunkPool.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

namespace
{
// Lives from before main to exit; at exit only the arrays and the mutex go, never the devices.
ClientDeviceList s_ClientDeviceList;

// The list position of `device`, or -1.
int64_t FindClientDevice(const dynamic_array<RecordingGfxDevice*>& list, const RecordingGfxDevice* device)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == device)
            return int64_t(i);
    }
    return -1;
}

void RemoveClientDeviceAt(dynamic_array<RecordingGfxDevice*>& list, size_t index)
{
    for (size_t i = index + 1; i < list.size(); ++i)
        list[i - 1] = list[i];
    list.pop_back();
}

void DestroyJobDevice(RecordingGfxDevice& mainClient, RecordingGfxDevice* device)
{
    if (device == nullptr)
        return;
    // Its release commands go where the worker still reads: the main client's queue.
    BlockingRingBuffer* ownQueue = device->GetCurrentQueue();
    device->SetCurrentQueue(mainClient.GetCurrentQueue());
    device->ReleaseSharedResources();
    device->SetCurrentQueue(ownQueue);
    delete device;
}
} // namespace

ClientDeviceList& GetClientDeviceList()
{
    return s_ClientDeviceList;
}

RecordingGfxDevice* AcquireClientDevice()
{
    ClientDeviceList& list = s_ClientDeviceList;
    RecordingGfxDevice* device = nullptr;
    list.m_Mutex.Lock();
    if (!list.m_Free.empty())
    {
        device = list.m_Free.back();
        list.m_Free.pop_back();
    }
    list.m_Mutex.Unlock();

    // Made outside the lock: creation may take a while and the worker releases devices meanwhile.
    if (device == nullptr)
        device = static_cast<RecordingGfxDevice*>(CreateGfxDevice(kGfxCreationSecondary));
    if (device == nullptr)
        return nullptr;

    list.m_Mutex.Lock();
    list.m_Active.push_back(device);
    list.m_Mutex.Unlock();
    return device;
}

void ReleaseClientDevice(RecordingGfxDevice* device)
{
    if (CurrentThread::IsMainThread() || device == nullptr)
        return;
    BlockingRingBuffer* queue = device->GetCurrentQueue();
    if (queue != nullptr && queue->GetMode() == BlockingRingBuffer::kModeChainedBlocks)
        static_cast<ChainedRingBuffer*>(queue)->Reset();

    ClientDeviceList& list = s_ClientDeviceList;
    list.m_Mutex.Lock();
    const int64_t index = FindClientDevice(list.m_Active, device);
    if (index >= 0)
    {
        list.m_Free.push_back(device);
        RemoveClientDeviceAt(list.m_Active, size_t(index));
    }
    else
    {
        ReportError("Didn't find device in ReleaseClientDevice()");
    }
    list.m_Mutex.Unlock();
}

void DestroyClientDevices(RecordingGfxDevice& mainClient)
{
    // The worker may not yet have reached the commands that replay the job devices' queues.
    mainClient.FinishRendering();
    ClientDeviceList& list = s_ClientDeviceList;
    list.m_Mutex.Lock();
    for (RecordingGfxDevice* device : list.m_Free)
        DestroyJobDevice(mainClient, device);
    for (RecordingGfxDevice* device : list.m_Active)
        DestroyJobDevice(mainClient, device);
    list.m_Free.clear();
    list.m_Free.shrink_to_fit();
    list.m_Active.clear();
    list.m_Active.shrink_to_fit();
    if (JobStreamChunkPool* pool = GetJobStreamChunkPool())
        pool->Drain();
    list.m_Mutex.Unlock();
}
