#pragma once
// What the engine's initialisation, frame set-up and scene clean-up need of the graphics device
// layer, which sits above the player, and the graphics options of the command line that the
// layer's device creation reads. The device layer installs its object before start-up; until then
// every device is the null device (renderer 4), which can always be created.
// Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The renderers the player names (the device type numbers of the device layer).
enum GfxRenderer : int32_t
{
    kGfxRendererNone = -1,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererVulkan = 21,
};

/// How the device is driven: the command line's request (3 lets the device creation decide), and
/// the first three as the mode the creation recorded.
enum GfxThreadingMode : int32_t
{
    /// The real device alone, called by the main thread ("force-gfx-direct").
    kGfxThreadingDirect = 0,
    /// The recording client with its worker thread ("force-gfx-mt").
    kGfxThreadingMultiThreaded = 1,
    /// The recording client forwarding every call at once ("force-gfx-st").
    kGfxThreadingSingleThreaded = 2,
    kGfxThreadingAuto = 3,
};

/// The graphics command-line options: the requested threading mode, the forced renderer (-1
/// none; 4 once start-up sees "nographics") and the OpenGL context level (5 = 3.2 .. 12 = 4.5;
/// 0 leaves it to the device).
struct GfxDeviceOptions
{
    int32_t threadingMode = kGfxThreadingAuto;
    int32_t forcedRenderer = kGfxRendererNone;
    int32_t glContextLevel = 0;
};

/// Reads the threading, OpenGL and Vulkan options from the stored command line into the options
/// (the defaults first, so a second call reads the same). Threading: "force-gfx-direct", else
/// "force-gfx-st", else "force-gfx-mt". OpenGL: the lowest of "force-glcore32".."force-glcore45"
/// present forces OpenGL core at its level; without one, "force-glcore" or "force-opengl" forces
/// it at level 12. "force-vulkan" is read last and forces Vulkan over any OpenGL option (whose
/// level stays).
void ParseGfxDeviceOptions();
/// The options read, changed by the start-up (no graphics forces the null device).
GfxDeviceOptions& GetGfxDeviceOptions();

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
        return renderer == kGfxRendererNull;
    }
    /// Chooses and creates the main device from the options and the build's graphics APIs; false
    /// when none could be created.
    virtual bool CreateMainDevice()
    {
        m_Renderer = kGfxRendererNull;
        return true;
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
/// The engine's graphics initialisation's device: the services create the main device unless one
/// exists already (which counts as created); false when none could be created.
bool CreateMainGfxDevice();
void DestroyMainGfxDevice();
