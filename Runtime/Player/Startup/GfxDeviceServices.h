#pragma once
// What the engine's initialisation, frame set-up and scene clean-up need of the graphics device
// layer, which sits above the player. The device layer installs its object before start-up; until
// then every device is the null device (renderer 4), which can always be created.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The renderers the player can ask for.
enum GfxRenderer : int32_t
{
    kGfxRendererNone = -1,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererVulkan = 21,
};

/// The threading modes the command line can force.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingDefault = 0,
    kGfxThreadingDirect = 1,
    kGfxThreadingSingleThreaded = 2,
    kGfxThreadingMultiThreaded = 3,
};

/// The graphics command-line options: the threading mode, the forced renderer (-1 none) and the
/// OpenGL core context version index (5..12).
struct GfxDeviceOptions
{
    int32_t threadingMode = kGfxThreadingDefault;
    int32_t forcedRenderer = kGfxRendererNone;
    int32_t glContextVersionIndex = 12;
};

/// Reads "force-gfx-direct", "force-gfx-st", "force-gfx-mt", the "force-glcore.." options,
/// "force-opengl" and "force-vulkan" from the stored command line into the options (the defaults
/// first, so a second call reads the same): the first threading switch present wins, the first
/// OpenGL switch present sets its context version index and forces OpenGL core, and
/// "force-vulkan" forces Vulkan over any OpenGL switch.
void ParseGfxDeviceOptions();
/// The options read, changed by the start-up (no graphics forces the null device).
GfxDeviceOptions& GetGfxDeviceOptions();

class GfxDeviceServices
{
public:
    constexpr GfxDeviceServices() = default;
    constexpr virtual ~GfxDeviceServices() = default;

    /// Creates the main device for the renderer and window; false when it cannot be created.
    virtual bool CreateDeviceForRenderer(int32_t renderer, int32_t glContextVersionIndex, void* window)
    {
        (void)glContextVersionIndex, (void)window;
        m_Renderer = renderer == kGfxRendererNull ? renderer : m_Renderer;
        return renderer == kGfxRendererNull;
    }
    virtual void DestroyDevice() { m_Renderer = kGfxRendererNone; }
    virtual bool HasDevice() const { return m_Renderer != kGfxRendererNone; }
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

protected:
    int32_t m_Renderer = kGfxRendererNone;
};

/// Installs the device services (kept, not copied); null restores the null-device ones.
void SetGfxDeviceServices(GfxDeviceServices* services);
/// The installed services, or the null-device ones.
GfxDeviceServices& GetGfxDeviceServices();
/// Chooses and creates the device: the forced renderer alone when there is one, else the null
/// device, for the platform layer's main window; false when none could be created. A device
/// that exists already counts as created.
bool CreateGfxDevice();
void DestroyGfxDevice();
