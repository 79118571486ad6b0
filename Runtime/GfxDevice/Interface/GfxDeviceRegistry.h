#pragma once
// Where the engine finds "the" graphics device: the calling thread's device, the main device, the
// executing (real) device behind a threaded client, the thread that executes graphics commands
// and the threading mode. The pointers are set by device creation and cleared at shutdown.
#include <cstdint>

#include "Runtime/Core/Threads/CurrentThread.h"

class GfxDevice;

/// The calling thread's device; null on a thread that has none. Any thread.
GfxDevice* GetGfxDevice();
/// The calling thread's device when it has one, else the main device. Any thread.
GfxDevice* GetGfxDeviceOrMainDevice();
/// Sets the main device and the calling thread's device.
void SetGfxDevice(GfxDevice* device);
/// Sets only the calling thread's device.
void SetThreadGfxDevice(GfxDevice* device);
/// A main device exists.
bool HasGfxDevice();
/// The main device, null when there is none.
GfxDevice* GetMainGfxDevice();
/// Runs the device-object release list, then destroys the main device through its virtual
/// destructor and clears the main pointer (and the calling thread's, when it was the main device). Main thread, at shutdown; the player's
/// DestroyGfxDevice reaches it through its graphics-device seam.
void DestroyMainGfxDevice();

/// The real device behind the threaded client; the main device when not threaded.
GfxDevice* GetExecutingGfxDevice();
void SetExecutingGfxDevice(GfxDevice* device);
/// Deletes the executing device and clears the pointer.
void DestroyExecutingGfxDevice();

/// The thread that executes graphics commands: the main thread until set otherwise.
void SetGfxExecutionThreadId(ThreadId thread);
ThreadId GetGfxExecutionThreadId();
bool IsGfxExecutionThread();

/// The threading mode of the device set-up, written once before the worker starts.
void SetGfxThreadingMode(int32_t mode);
int32_t GetGfxThreadingMode();

/// Bits of ReloadGraphicsResources.
enum GraphicsResourceReloadFlags : uint32_t
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
/// After the device lost or re-created its resources. Shaders cannot be reloaded on this
/// platform: bit 2 reports "Cannot reload shaders on this platform" as an error and the other
/// bits go on.
void ReloadGraphicsResources(uint32_t flags);

/// EndAsyncJobFrame on the calling thread's device.
void SyncThreadDeviceRenderJobs();
/// The player loop's device frame slot: when the calling thread's device cannot advance the
/// frame itself (CanAdvanceFrame false), ends its render-job frame and starts a new transient
/// geometry frame; nothing otherwise or without a device.
void AdvanceDeviceFrame();
