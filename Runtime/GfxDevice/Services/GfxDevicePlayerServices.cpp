/*
 * Forwards the calls of three player seams to a device that is looked up again on each call, so no
 * device pointer is kept here and a recreated device is picked up by the next call. Start-up and
 * plug-in identity, ownership and state go to the main device, frame calls to the calling thread's
 * device, and the plug-in bracket and display contexts to the device executing on the calling
 * thread. Each lookup may give null, which turns a command into a no-op and a query into a fixed
 * answer. The renderer check is the only state the three static objects hold.
 */
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/RenderTextureServices.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
// Starts without a check; installing assigns over this object, so its address stays the same for
// the seam that points to it.
GfxDevicePlayerServices s_GfxDevicePlayerServices{nullptr};
GfxDeviceFrameServices s_GfxDeviceFrameServices;
GfxDevicePluginServices s_GfxDevicePluginServices;

// The frame speaks to the calling thread's device: the main thread's is the main device (or the
// client in front of the real one).
GfxDevice* FrameGfxDevice()
{
    return GetGfxDevice();
}

// The device whose commands the calling thread runs: the real device behind a threaded client on
// the thread that holds its ownership, the main device elsewhere.
GfxDevice* CallingThreadGfxDevice()
{
    // Being on the execution thread is not enough: when no device is executing there, the main
    // device is used instead. That may be null too, so callers test the result.
    GfxDevice* executing = ::IsGfxExecutionThread() ? GetExecutingGfxDevice() : nullptr;
    return executing != nullptr ? executing : GetMainGfxDevice();
}
} // namespace

bool GfxDevicePlayerServices::PrepareRenderer(int32_t renderer, int32_t glContextLevel, void* window)
{
    // The qualified call runs the base class's own check and skips virtual dispatch, which would
    // come straight back here.
    if (m_RendererCheck == nullptr)
        return GfxDeviceServices::PrepareRenderer(renderer, glContextLevel, window);
    return m_RendererCheck(renderer, glContextLevel, window);
}

bool GfxDevicePlayerServices::CreateMainDevice()
{
    return CreateGfxDevice(0) != nullptr;
}

void GfxDevicePlayerServices::DestroyDevice()
{
    // Leaves before the clean-up below as well, so a second call does not touch the loop entry or
    // the tables.
    if (!HasGfxDevice())
        return;
    // Job devices record into their own queues, which the main queue names: they go first, once
    // the worker has replayed everything queued.
    if (RecordingGfxDevice* client = dynamic_cast<RecordingGfxDevice*>(GetMainGfxDevice()))
        DestroyClientDevices(*client);
    // Has to follow the client devices' destruction, which is reached through the main device. A
    // main device that is not a RecordingGfxDevice fails the cast and comes straight here.
    DestroyMainGfxDevice();
    SetPlayerLoopEntry(kPlayerLoopEntryGfxDeviceFrame, nullptr);
    ClearGpuCapabilitiesStrings();
    // This map and the render texture table go after the device, so both still exist while its
    // destruction runs.
    DestroyTextureIdMap();
    DestroyRenderTextureLookupTable();
}

bool GfxDevicePlayerServices::HasDevice() const
{
    return HasGfxDevice();
}

int32_t GfxDevicePlayerServices::GetRenderer() const
{
    const GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? int32_t(device->GetRenderer()) : kNoRenderer;
}

core::string GfxDevicePlayerServices::CheckGraphicsRequirements() const
{
    // The leading :: is needed: the plain name would find this member, which takes no argument.
    return ::CheckGraphicsRequirements(GetGpuCapabilities());
}

void GfxDevicePlayerServices::BeforeSceneObjectsDestroyed()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->FinishRendering();
}

void GfxDevicePlayerServices::InvalidateState()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->InvalidateState();
}

bool GfxDevicePlayerServices::IsGfxExecutionThread() const
{
    // Without the leading :: this would call itself without end.
    return ::IsGfxExecutionThread();
}

void GfxDevicePlayerServices::AcquireThreadOwnership()
{
    // Acquire and release each look up the main device, so a pair meets the same device only if it
    // is not replaced in between.
    if (GfxDevice* device = GetMainGfxDevice())
        device->AcquireThreadOwnership();
}

void GfxDevicePlayerServices::ReleaseThreadOwnership()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->ReleaseThreadOwnership();
}

int32_t GfxDevicePlayerServices::GetThreadingMode() const
{
    return GetGfxThreadingMode();
}

void GfxDevicePlayerServices::SetActiveContext(void* context)
{
    if (GfxDevice* device = CallingThreadGfxDevice())
        device->SetActiveContext(context);
}

bool GfxDevicePlayerServices::ActivateDisplay(int32_t displayIndex)
{
    GfxDevice* device = CallingThreadGfxDevice();
    return device != nullptr && device->InitDisplayContext(displayIndex) != 0;
}

bool GfxDevicePluginServices::HasDevice() const
{
    return HasGfxDevice();
}

void* GfxDevicePluginServices::GetNativeDevice() const
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetNativeGfxDevice() : nullptr;
}

int32_t GfxDevicePluginServices::GetRendererType() const
{
    const GfxDevice* device = GetMainGfxDevice();
    // Without a device the base class chooses the answer, not kNoRenderer as in
    // GfxDevicePlayerServices::GetRenderer.
    return device != nullptr ? int32_t(device->GetRenderer()) : PluginDeviceServices::GetRendererType();
}

bool GfxDevicePluginServices::IsExecutionThread() const
{
    return ::IsGfxExecutionThread();
}

void GfxDevicePluginServices::AcquireThreadOwnership()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->AcquireThreadOwnership();
}

void GfxDevicePluginServices::ReleaseThreadOwnership()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->ReleaseThreadOwnership();
}

void GfxDevicePluginServices::InvalidateState()
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->InvalidateState();
}

void GfxDevicePluginServices::BeginPluginEvent()
{
    // Begin and end each choose the device from the calling thread, so a pair must run on one
    // thread or the bracket could open on one device and close on another.
    if (GfxDevice* device = CallingThreadGfxDevice())
        device->BeginPluginEvent();
}

void GfxDevicePluginServices::EndPluginEvent()
{
    if (GfxDevice* device = CallingThreadGfxDevice())
        device->EndPluginEvent();
}

bool GfxDeviceFrameServices::HasDevice() const
{
    return FrameGfxDevice() != nullptr;
}

bool GfxDeviceFrameServices::IsInValidState() const
{
    GfxDevice* device = FrameGfxDevice();
    // No device counts as invalid, and RecoverInvalidState then answers false too, so retrying the
    // recovery alone cannot help.
    return device != nullptr && device->IsValidState();
}

bool GfxDeviceFrameServices::RecoverInvalidState()
{
    GfxDevice* device = FrameGfxDevice();
    return device != nullptr && device->HandleInvalidState();
}

bool GfxDeviceFrameServices::IsInsideFrame() const
{
    const GfxDevice* device = FrameGfxDevice();
    return device != nullptr && device->IsInsideFrame();
}

void GfxDeviceFrameServices::BeginFrame()
{
    if (GfxDevice* device = FrameGfxDevice())
        device->BeginFrame();
}

void GfxDeviceFrameServices::EndFrame()
{
    if (GfxDevice* device = FrameGfxDevice())
        device->EndFrame();
}

void GfxDeviceFrameServices::Present(int32_t lowResolutionBlit)
{
    if (GfxDevice* device = FrameGfxDevice())
        device->PresentFrameWithBlit(lowResolutionBlit);
}

int32_t GfxDeviceFrameServices::GetPresentMode() const
{
    GfxDevice* device = FrameGfxDevice();
    return device != nullptr ? device->GetPresentTiming() : 0;
}

void GfxDeviceFrameServices::SaveFrameStats()
{
    GfxDevice* device = FrameGfxDevice();
    if (device == nullptr)
        return;
    // Ending a collection that never began would add the whole clock to the frame time.
    if (device->GetFrameStats().IsTiming())
        device->EndFrameStats();
    // A client's own record counts no draws: the device behind it does, on the worker thread.
    device->SynchronizeFrameStats();
    // Saving comes last: earlier, the record would miss the time just closed or the counts just
    // brought over.
    device->SaveFrameStats();
}

void GfxDeviceFrameServices::ResetFrameStats()
{
    if (GfxDevice* device = FrameGfxDevice())
        device->ResetFrameStats();
}

void GfxDeviceFrameServices::BeginFrameStats()
{
    if (GfxDevice* device = FrameGfxDevice())
        device->BeginFrameStats();
}

void GfxDeviceFrameServices::EndOfFrameUpkeep()
{
    GfxDevice* device = FrameGfxDevice();
    if (device == nullptr)
        return;
    // Runs for every device, before the frame test below; only the job frame's end depends on that
    // test and on pending jobs.
    device->SyncAllGeometryJobs();
    if (device->CanAdvanceFrame() && device->HasPendingRenderJobs())
        device->EndAsyncJobFrame();
}

bool GfxDeviceFrameServices::WantsFrameNumbers() const
{
    GfxDevice* device = FrameGfxDevice();
    // The same test guards EndAsyncJobFrame in EndOfFrameUpkeep, so a device that answers false
    // here does not get its job frame ended there either.
    return device != nullptr && device->CanAdvanceFrame();
}

// The number passed in is ignored. AdvanceMainThreadFrame is evaluated only when there is a
// device, so without one the main thread's transient frame stays where it is.
void GfxDeviceFrameServices::SetFrameNumber(uint64_t)
{
    // The main thread's transient frame ends here, so its chunk ids restart; the device's buffer
    // (the worker's, behind a threaded client) takes up the frame the main thread now uses.
    if (GfxDevice* device = FrameGfxDevice())
        device->BeginTransientGeometryFrame(AdvanceMainThreadFrame());
}

bool GfxDeviceFrameServices::GetSRGBWrite() const
{
    GfxDevice* device = FrameGfxDevice();
    return device != nullptr && device->GetSRGBWrite();
}

void GfxDeviceFrameServices::SetSRGBWrite(bool enabled)
{
    if (GfxDevice* device = FrameGfxDevice())
        device->SetSRGBWrite(enabled);
}

void GfxDeviceFrameServices::SelectDisplay(int32_t displayIndex)
{
    if (GfxDevice* device = FrameGfxDevice())
        device->SetActiveDisplay(displayIndex);
}

void GfxDeviceFrameServices::SetStereoTarget(int32_t target)
{
    if (GfxDevice* device = FrameGfxDevice())
        device->SetStereoTarget(target);
}

void InstallGfxDevicePlayerServices(GfxRendererCheck rendererCheck)
{
    // The check is stored before the seam gets the object, so the first PrepareRenderer through it
    // already sees the new check.
    s_GfxDevicePlayerServices = GfxDevicePlayerServices(rendererCheck);
    SetGfxDeviceServices(&s_GfxDevicePlayerServices);
    SetFrameDeviceServices(&s_GfxDeviceFrameServices);
    SetPluginDeviceServices(&s_GfxDevicePluginServices);
}

void UninstallGfxDevicePlayerServices()
{
    // Takes the seams back in the reverse order of installing. The static objects live on, and the
    // stored renderer check stays until the next install.
    SetPluginDeviceServices(nullptr);
    SetFrameDeviceServices(nullptr);
    SetGfxDeviceServices(nullptr);
}
