/*
 * Picks a graphics API and creation flags, makes the device and, for a main device, installs it as
 * the process's device. CreateGfxDevice merges the caller's flags with the threading flags, then
 * tries the forced renderer, the build settings' list and finally OpenGL Core, stopping at the
 * first device made. The real devices come from a table of factories, so a type's factory must be
 * registered before CreateRealGfxDevice is asked for that type. A secondary device goes through
 * the same choice but leaves the process-wide state of the main device alone.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Services/RenderTextureServices.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/PlayerSettingsCommandLine.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Bit i set when type i may run behind the worker thread.
constexpr uint32_t kThreadableGfxDeviceTypes = 0x777916;

// The registered API factories, one per type that this build can create besides the null device.
struct RealGfxDeviceFactorySlot
{
    int32_t type;
    SeamSlot<RealGfxDeviceFactory> factory;
};
// Constant initialisation fills the table before any dynamic initialiser runs, so a factory
// registered during static start-up is not overwritten by it later.
constinit RealGfxDeviceFactorySlot s_RealGfxDeviceFactories[] = {
    {kGfxRendererOpenGLES20, SeamSlot<RealGfxDeviceFactory>{nullptr}},
    {kGfxRendererOpenGLES3x, SeamSlot<RealGfxDeviceFactory>{nullptr}},
    {kGfxRendererOpenGLCore, SeamSlot<RealGfxDeviceFactory>{nullptr}},
    {kGfxRendererVulkan, SeamSlot<RealGfxDeviceFactory>{nullptr}},
};

SeamSlot<RealGfxDeviceFactory>* FindRealGfxDeviceFactorySlot(int32_t type)
{
    for (RealGfxDeviceFactorySlot& slot : s_RealGfxDeviceFactories)
    {
        if (slot.type == type)
            return &slot.factory;
    }
    return nullptr;
}

bool IsGfxDeviceTypeInBuild(const BuildSettings* buildSettings, int32_t type)
{
    if (buildSettings == nullptr)
        return false;
    for (const int32_t listed : buildSettings->GetGraphicsAPIs())
    {
        if (listed == type)
            return true;
    }
    return false;
}

// The forced renderer's attempt into `device` (null when it fails). False when the build lacks
// the renderer and nothing else may be tried.
bool TryForcedGfxDevice(int32_t forced, uint32_t flags, bool graphicsJobs, GfxDevice*& device)
{
    const char* name = GetGfxDeviceRendererName(static_cast<GfxDeviceRenderer>(forced));
    PrintConsole("Forcing GfxDevice: %s\n", name);
    // The null renderer is exempt from the build list. Absent build settings count as a list
    // without the type, so a forced real renderer is reported then too.
    if (forced != kGfxRendererNull && !IsGfxDeviceTypeInBuild(GetBuildSettingsForReading(), forced))
    {
        const core::string message =
            FormatString("Forced GfxDevice '%s' was not built from editor, shaders will not be available", name);
        ReportFixedPlace(message.c_str(), kLogModeError);
        // False leaves `device` null and also stops CreateGfxDevice from trying the list and
        // OpenGL Core. With the argument present, creation goes on after the error.
        if (!HasARGV("force-gfx-without-build"))
            return false;
    }
    // The result is true even when this yields null, which lets the caller fall back to the build
    // list.
    device = CreateRecordingGfxDevice(forced, GetForcedGfxDeviceFlags(forced, flags, graphicsJobs));
    return true;
}

// The build settings' list in order; the first device made wins.
GfxDevice* CreateGfxDeviceFromBuildList(uint32_t flags, bool graphicsJobs)
{
    const BuildSettings* buildSettings = GetBuildSettingsForReading();
    if (GetPlayerSettingsPtr() == nullptr || buildSettings == nullptr)
        return nullptr;
    for (const int32_t type : buildSettings->GetGraphicsAPIs())
    {
        if (GfxDevice* device = CreateRecordingGfxDevice(type, GetListedGfxDeviceFlags(type, flags, graphicsJobs)))
            return device;
    }
    return nullptr;
}

// The device becomes the process's device and the frame learns of it.
void FinishMainGfxDevice(GfxDevice* device)
{
    SetGfxDevice(device);
    // Only in direct mode is the calling thread recorded here as the one that executes on this
    // device.
    if (GetGfxThreadingMode() == kGfxThreadingDirect)
    {
        SetExecutingGfxDevice(device);
        SetGfxExecutionThreadId(CurrentThread::GetID());
    }
    GetGpuCapabilities().PostInitialize();
    CreateRenderTextureLookupTable();
    SetBackBufferRenderTargetActive();
    SetPlayerLoopEntry(kPlayerLoopEntryGfxDeviceFrame, &AdvanceDeviceFrame);
}
} // namespace

uint32_t ComputeGfxDeviceThreadingFlags(int32_t requestedMode, bool interactiveRun, int32_t processorCount)
{
    switch (requestedMode)
    {
        case kGfxThreadingMultiThreaded:
            return kGfxCreationThreaded;
        case kGfxThreadingSingleThreaded:
            return 0;
        default:
        {
            // The two explicit modes ignore the run and the processor count; the others need both
            // for threading. Direct mode in an interactive run with 8 processors gives threaded
            // and direct together, with 1 processor direct alone.
            uint32_t flags = interactiveRun && processorCount > 1 ? uint32_t(kGfxCreationThreaded) : 0u;
            if (requestedMode == kGfxThreadingDirect)
                flags |= kGfxCreationDirect;
            return flags;
        }
    }
}

uint32_t GetForcedGfxDeviceFlags(int32_t type, uint32_t flags, bool graphicsJobs)
{
    // Direct is added and a threaded bit already in `flags` stays. Forced Vulkan with graphics
    // jobs turns threaded into threaded plus direct, where GetListedGfxDeviceFlags would return
    // direct alone.
    if (!IsThreadableGfxDeviceType(type) || (graphicsJobs && HasNativeGraphicsJobs(type)))
        flags |= kGfxCreationDirect;
    return flags;
}

uint32_t GetListedGfxDeviceFlags(int32_t type, uint32_t flags, bool graphicsJobs)
{
    // Here direct replaces threaded, while other bits, such as the secondary one, pass through
    // unchanged.
    if (type > kGfxRendererSwitch || type == kGfxRendererNull || !IsThreadableGfxDeviceType(type)
        || (graphicsJobs && HasNativeGraphicsJobs(type)))
        return (flags & ~uint32_t(kGfxCreationThreaded)) | kGfxCreationDirect;
    return flags;
}

bool IsThreadableGfxDeviceType(int32_t type)
{
    // The range tests come first because shifting by a negative or too large count is undefined.
    // The shift binds tighter than the mask: type 0 tests the low bit of 0x777916, which is 0, and
    // type 4 that of 0x77791, which is 1.
    return type >= 0 && type <= kGfxRendererSwitch && (kThreadableGfxDeviceTypes >> type & 1) != 0;
}

bool HasNativeGraphicsJobs(int32_t type)
{
    return type == kGfxRendererD3D12 || type == kGfxRendererVulkan;
}

bool SetRealGfxDeviceFactory(int32_t type, RealGfxDeviceFactory factory)
{
    SeamSlot<RealGfxDeviceFactory>* slot = FindRealGfxDeviceFactorySlot(type);
    if (slot == nullptr)
        return false;
    slot->Set(factory);
    return true;
}

GfxDevice* CreateRealGfxDevice(int32_t type, uint32_t flag)
{
    // The calling thread becomes the execution thread before any factory runs, and stays recorded
    // even when the result is null.
    SetGfxExecutionThreadId(CurrentThread::GetID());
    if (type == kGfxRendererNull)
        return CreateNullGfxDevice();
    // A type without a slot and a slot without a factory both end in null, which callers treat as
    // a failed attempt.
    const SeamSlot<RealGfxDeviceFactory>* slot = FindRealGfxDeviceFactorySlot(type);
    const RealGfxDeviceFactory factory = slot != nullptr ? slot->Get() : nullptr;
    return factory != nullptr ? factory(type, flag) : nullptr;
}

GfxDevice* CreateGfxDevice(uint32_t flags)
{
    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    // Runs before m_GraphicsJobs is read below, so a change made to the settings here still
    // affects the flags.
    if (playerSettings != nullptr)
        ApplyForceGfxJobsOption(*playerSettings);
    const bool secondary = (flags & kGfxCreationSecondary) != 0;
    if (!secondary)
    {
        GetCallbackRegistry().gfxDeviceCreating.Invoke();
        CreateTextureIdMap();
    }

    const GfxDeviceOptions& options = GetGfxDeviceOptions();
    // The threading flags are only added, so a threading bit passed in by the caller survives even
    // a single-threaded request.
    flags |= ComputeGfxDeviceThreadingFlags(options.threadingMode, HasInteractiveUser(), GetUsableProcessorCount());
    const bool graphicsJobs = playerSettings != nullptr && playerSettings->m_GraphicsJobs;

    GfxDevice* device = nullptr;
    const int32_t forced = options.forcedRenderer;
    bool mayFallBack = true;
    // A value outside this range means no renderer is forced, and `mayFallBack` stays true.
    if (forced >= 0 && forced <= kGfxRendererSwitch)
        mayFallBack = TryForcedGfxDevice(forced, flags, graphicsJobs, device);
    if (device == nullptr && mayFallBack)
        device = CreateGfxDeviceFromBuildList(flags, graphicsJobs);
    // The last resort takes the merged flags as they are, without the per-type adjustment of the
    // earlier attempts.
    if (device == nullptr && mayFallBack)
        device = CreateRecordingGfxDevice(kGfxRendererOpenGLCore, flags);
    if (device == nullptr)
    {
        // The table lives with the main device; without one it goes again.
        if (!secondary)
            DestroyTextureIdMap();
        return nullptr;
    }

    if (secondary)
        GetGpuCapabilities().PostInitialize();
    else
        FinishMainGfxDevice(device);
    return device;
}
