#pragma once
// What the engine's initialisation, frame set-up and scene clean-up need of the graphics device
// layer, which sits above the player. The device layer installs its object before start-up; until
// then every device is the null device (renderer 4, GfxRenderer.h), which can always be created.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class GfxDeviceServices
{
public:
    constexpr GfxDeviceServices() = default;
    constexpr virtual ~GfxDeviceServices() = default;

    /// Whether a device of the renderer can run for the window: its platform side is prepared
    /// (the OpenGL core context at the level for 17). `main` asks it once the window exists,
    /// before the device is made. Only the null device without a device layer.
    virtual bool PrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window)
    {
        (void)glContextLevel, (void)window;
        return renderer == kNullRenderer;
    }
    /// Chooses and creates the main device from the options and the build's graphics APIs; false
    /// when none could be created.
    virtual bool CreateMainDevice()
    {
        m_Renderer = kNullRenderer;
        return true;
    }
    virtual void DestroyDevice() { m_Renderer = kNoRenderer; }
    virtual bool HasDevice() const { return m_Renderer != kNoRenderer; }
    /// The main device's renderer; -1 without a device.
    virtual int32_t GetRenderer() const { return m_Renderer; }
    /// The largest supported vertical-sync count.
    virtual int32_t GetMaxVSyncCount() const { return 4; }
    /// Empty, or why the GPU is not supported.
    virtual core::string CheckGraphicsRequirements() const;
    /// The one device operation run before the scene objects are destroyed.
    virtual void BeforeSceneObjectsDestroyed() {}
    /// Drops the device's cached render state.
    virtual void InvalidateState() {}
    /// Whether the calling thread runs the device's commands; the thread ownership bracket.
    virtual bool IsGfxExecutionThread() const { return true; }
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    /// The device set-up's threading mode, 0 when rendering is not threaded.
    virtual int32_t GetThreadingMode() const { return 0; }
    /// The display layer made the GL context record current for rendering: the device on the
    /// calling thread follows it.
    virtual void SetActiveContext(void* context) { (void)context; }
    /// Makes a secondary display's output; false when the device cannot.
    virtual bool ActivateDisplay(int32_t displayIndex)
    {
        (void)displayIndex;
        return false;
    }

protected:
    static constexpr int32_t kNoRenderer = -1;
    static constexpr int32_t kNullRenderer = 4;

    int32_t m_Renderer = kNoRenderer;
};

/// Installs the device services (kept, not copied); null restores the null-device ones.
void SetGfxDeviceServices(GfxDeviceServices* services);
/// The installed services, or the null-device ones.
GfxDeviceServices& GetGfxDeviceServices();
/// The engine's graphics initialisation's device: the services create the main device unless one
/// exists already (which counts as created); false when none could be created.
bool CreateGfxDevice();
void DestroyGfxDevice();
