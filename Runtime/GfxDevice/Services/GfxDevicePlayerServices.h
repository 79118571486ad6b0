#pragma once
// The device layer's answers behind the player's two device seams: the start-up's
// (GfxDeviceServices: the renderer check, the main device's creation and destruction, the
// requirements check, thread ownership) and the frame's (FrameDeviceServices: validity, the frame
// bracket, presenting, statistics and the transient geometry frame), and the native plug-in
// loader's (PluginDeviceServices: the device plug-ins are told of, the bracket around their render
// events). They speak to the main device of the registry; without one they give the neutral
// answers. The program installs them before start-up (InstallGfxDevicePlayerServices). Main
// thread, but for the plug-in bracket, which runs on the thread that executes the device's
// commands.
#include <cstdint>

#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"

/// The platform's check whether a renderer can run for the window (the OpenGL core context at the
/// level for 17); true when it can.
using GfxRendererCheck = bool (*)(int32_t renderer, int32_t glContextLevel, void* window);

class GfxDevicePlayerServices : public GfxDeviceServices
{
public:
    /// `rendererCheck` null: only the null device can run (the player's own default).
    explicit GfxDevicePlayerServices(GfxRendererCheck rendererCheck) : m_RendererCheck(rendererCheck) {}

    /// The platform's check. See: GfxDeviceServices.
    bool PrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window) override;
    /// CreateGfxDevice with flags 0. See: GfxDeviceServices.
    bool CreateMainDevice() override;
    /// DestroyGfxDevice, when a main device exists.
    void DestroyDevice() override;
    bool HasDevice() const override;
    int32_t GetRenderer() const override;
    /// The capabilities' check for the calling thread's device and the player settings' colour
    /// space.
    core::string CheckGraphicsRequirements() const override;
    /// The device finishes its work before the scene objects go.
    void BeforeSceneObjectsDestroyed() override;
    void InvalidateState() override;
    bool IsGfxExecutionThread() const override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    int32_t GetThreadingMode() const override;
    /// To the executing device on the graphics execution thread, else to the main device.
    void SetActiveContext(void* context) override;
    /// InitDisplayContext of the device that runs the calling thread's commands: the display
    /// layer asks while it holds the device's thread ownership, so with a threaded device that is
    /// the real device (the client in front of it makes no display outputs).
    bool ActivateDisplay(int32_t displayIndex) override;

private:
    GfxRendererCheck m_RendererCheck;
};

class GfxDeviceFrameServices : public FrameDeviceServices
{
public:
    // See: FrameDeviceServices. Each answers for the calling thread's device.
    bool HasDevice() const override;
    bool IsInValidState() const override;
    bool RecoverInvalidState() override;
    bool IsInsideFrame() const override;
    void BeginFrame() override;
    void EndFrame() override;
    /// PresentFrameWithBlit with the screen's blit value.
    void Present(int32_t lowResolutionBlit) override;
    int32_t GetPresentMode() const override;
    /// Ends the collection when it runs, brings a threaded client's counts from the device that
    /// executes its draws, then saves.
    void SaveFrameStats() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    /// The geometry jobs are synced; a device that advances its own frames ends its render jobs.
    void EndOfFrameUpkeep() override;
    /// A device that advances its own frames ends the main thread's transient geometry frame and
    /// starts its buffer's next one; the loop's frame counter is not needed for that.
    bool WantsFrameNumbers() const override;
    void SetFrameNumber(uint64_t frameNumber) override;
    bool GetSRGBWrite() const override;
    void SetSRGBWrite(bool enabled) override;
    void SelectDisplay(int32_t displayIndex) override;
    /// The device's back buffer of that eye on a stereoscopic window.
    void SetStereoTarget(int32_t target) override;
};

class GfxDevicePluginServices final : public PluginDeviceServices
{
public:
    // See: PluginDeviceServices. Identity, ownership and state are the main device's.
    bool HasDevice() const override;
    void* GetNativeDevice() const override;
    int32_t GetRendererType() const override;
    bool IsExecutionThread() const override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void InvalidateState() override;
    /// The bracket goes to the device that runs the calling thread's commands: a render event
    /// replays on the graphics worker with a threaded device.
    void BeginPluginEvent() override;
    void EndPluginEvent() override;
};

/// Installs the three services over the player's seams with the platform's renderer check; null
/// rendererCheck lets only the null device run. Main thread, before start-up.
void InstallGfxDevicePlayerServices(GfxRendererCheck rendererCheck);
/// Puts the player's own defaults back. Main thread, after shutdown.
void UninstallGfxDevicePlayerServices();
