#pragma once
// Seam: what the engine's clean-up at quit asks of the subsystems above the object model: the
// graphics device, the rendering resources (temporary render textures, grab-pass textures, the
// light-probe proxy volume buffers), the engine graphics set up at start-up, the text rendering's
// cached records, the platform's mouse cursors and the screen manager. Each subsystem fills its
// members at start-up; a null member is a subsystem that is not there (or has nothing to free), so
// its step is skipped and no device is assumed.
//
// Services shape: the installer keeps the object alive while it is installed. Main thread.

struct EngineCleanupServices
{
    // The graphics device.

    /// Whether a main graphics device exists; null answers false.
    bool (*hasGfxDevice)() = nullptr;
    /// The device waits for the jobs it still has running, then completes its own work.
    void (*waitForGfxDeviceJobs)() = nullptr;
    /// The device finishes its rendering.
    void (*finishGfxDeviceRendering)() = nullptr;

    // Called under the registry lock, before the remaining objects are deleted.

    /// The text rendering frees its cached text-generation records.
    void (*freeCachedTextGenerators)() = nullptr;
    /// The temporary render-texture pool, when it exists, releases every texture it holds.
    void (*releaseTempRenderTextures)() = nullptr;
    /// The shaders forget their grab-pass temporary textures without releasing them.
    void (*forgetGrabPassTextures)() = nullptr;

    // After the objects and the object model's tables are gone.

    /// Releases the two shared buffers of the light-probe proxy volumes through the device (only
    /// called while a device exists).
    void (*releaseLightProbeProxyVolumeBuffers)() = nullptr;
    /// Deletes the temporary render-texture pool and clears its global.
    void (*destroyTempRenderTexturePool)() = nullptr;
    /// When the engine graphics were initialised: the error shader, the graphics resources, the
    /// global shader state and the device are released, and the initialised flag is cleared;
    /// otherwise nothing.
    void (*cleanupEngineGraphics)() = nullptr;
    /// The platform layer frees its mouse cursors.
    void (*releasePlatformCursors)() = nullptr;
    /// Deletes the screen manager and clears its global.
    void (*releaseScreenManager)() = nullptr;
};

/// Installs the services (null puts the empty set back). Main thread, start-up or shut-down.
void SetEngineCleanupServices(const EngineCleanupServices* services);
/// The installed services; an all-null set while none is installed. Never null. Any thread.
const EngineCleanupServices& GetEngineCleanupServices();
