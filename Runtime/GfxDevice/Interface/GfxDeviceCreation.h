#pragma once
// The choice and creation of the graphics device at start-up. CreateGfxDevice tries the forced
// renderer of the command line (GfxDeviceOptions), then the build settings' list of graphics
// APIs in order, then OpenGL core; each attempt goes through the client creation with flags
// derived from the requested threading, and the first device made becomes the process's device.
//
//     if (GfxDevice* device = CreateGfxDevice(0)) ...   // start-up, after the window exists
//
// The null device (type 4) is built in; the API devices register their factories by type
// (SetRealGfxDeviceFactory) before start-up, and a type without one cannot be created.
// Main thread, before any worker exists (the secondary-client call excepted, see CreateGfxDevice).
#include <cstdint>

class GfxDevice;

/// The bits of the flags handed from CreateGfxDevice to the client creation.
enum GfxDeviceCreationFlags : uint32_t
{
    /// Handed on to the real device's creation, which ignores it.
    kGfxCreationRealDeviceFlag = 1,
    /// The real device alone, no client in front of it.
    kGfxCreationDirect = 2,
    /// The client records into a command stream that a worker thread replays.
    kGfxCreationThreaded = 4,
    /// A further client for job threads: no start-up steps, and it does not become the
    /// process's device.
    kGfxCreationSecondary = 8,
};

/// The player loop's entry of the device layer's per-frame step (AdvanceDeviceFrame).
constexpr int32_t kPlayerLoopEntryGfxDeviceFrame = 73;

/// Creates, registers and returns the device, or null when no API could be created (nothing is
/// left behind then). With kGfxCreationSecondary only the capabilities' post-initialisation runs
/// on the new device and the device registry is left alone; that call may come from any thread
/// under the client creation's lock.
GfxDevice* CreateGfxDevice(uint32_t flags);

/// The API device of a type: 4 the null device; 8, 11, 17 and 21 through their registered
/// factories; null for any other type and for a type whose factory is not registered. Makes the
/// calling thread the graphics execution thread first.
GfxDevice* CreateRealGfxDevice(int32_t type, uint32_t flag);

/// The factory of one API device type; null when the device cannot be made.
using RealGfxDeviceFactory = GfxDevice* (*)(int32_t type, uint32_t flag);
/// Registers the factory for type 8, 11, 17 or 21 (null unregisters); false, and nothing stored,
/// for any other type. Before start-up, or from a test.
bool SetRealGfxDeviceFactory(int32_t type, RealGfxDeviceFactory factory);

/// The device of one attempt at `type`: with kGfxCreationDirect the real device alone (threading
/// mode 0); otherwise a recording client in front of a new real device, with a worker thread when
/// kGfxCreationThreaded is set (threading mode 1, else 2), printing "GfxDevice: creating device
/// client; threaded=%i". With kGfxCreationSecondary a job device that borrows the worker and real
/// device of the calling thread's client (null without one). Null, threading mode 0 and nothing
/// left behind when the real device cannot be made. Defined with the threaded device.
GfxDevice* CreateRecordingGfxDevice(int32_t type, uint32_t flags);

/// The threading flags of a requested threading mode (GfxThreadingMode): 1 threaded; 2 none;
/// 0 and 3 threaded when the run is interactive and more than one processor is usable, 0 adding
/// the direct flag to that.
uint32_t ComputeGfxDeviceThreadingFlags(int32_t requestedMode, bool interactiveRun, int32_t processorCount);
/// The flags of the forced renderer's attempt: the direct flag added when the type is not
/// threadable, or runs graphics jobs natively while they are on.
uint32_t GetForcedGfxDeviceFlags(int32_t type, uint32_t flags, bool graphicsJobs);
/// The flags of an attempt at a type of the build settings' list: direct, with the threaded flag
/// cleared, for a type above 22, the null device, a type that is not threadable, or one that runs
/// graphics jobs natively while they are on; the computed flags otherwise.
uint32_t GetListedGfxDeviceFlags(int32_t type, uint32_t flags, bool graphicsJobs);
/// Whether a type may run behind the worker thread (1, 2, 4, 8, 11 to 14, 16 to 18, 20 to 22).
bool IsThreadableGfxDeviceType(int32_t type);
/// Whether a type runs graphics jobs natively (18, 21): with graphics jobs on it is made direct.
bool HasNativeGraphicsJobs(int32_t type);
