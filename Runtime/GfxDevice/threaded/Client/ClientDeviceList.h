#pragma once
// The pool of job devices: clients that each record one render job's commands on a job thread and
// share the worker and the real device of the main client. ExecuteRenderJobs takes one per job on
// the main thread; the worker hands it back once it has replayed the job's stream, and the device
// released last is the next one handed out. The main client's destruction destroys them all.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class RecordingGfxDevice;

/// One per process. Every change of either list happens under the mutex.
struct ClientDeviceList
{
    Mutex m_Mutex;
    /// Devices handed out and not yet given back.
    dynamic_array<RecordingGfxDevice*> m_Active{kMemDynamicArray};
    /// Devices given back, used as a stack: the last one released is reused first.
    dynamic_array<RecordingGfxDevice*> m_Free{kMemDynamicArray};
};

ClientDeviceList& GetClientDeviceList();

/// A job device ready to record: the last released one, else a new one made by the device
/// factory. Null when none can be made. Main thread.
RecordingGfxDevice* AcquireClientDevice();
/// Gives a job device back after its stream was replayed: its chunked queue restarts empty and it
/// moves to the free list. Nothing on the main thread; "Didn't find device in
/// ReleaseClientDevice()" for a device that is not handed out. Worker thread.
void ReleaseClientDevice(RecordingGfxDevice* device);
/// Destroys every job device, free and active, letting each record its last release commands
/// into `mainClient`'s queue. Main thread, before the main client is destroyed.
void DestroyClientDevices(RecordingGfxDevice& mainClient);
