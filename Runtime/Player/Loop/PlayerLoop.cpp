#include "Runtime/Player/Loop/PlayerLoop.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoopCoreSlots.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"

namespace
{
bool s_LoopRunning = false;
int32_t s_TargetFrameRate = -1;

constexpr const char* kRecursionError =
    "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
    "troubleshoot it.";

void RunPositions(int32_t begin, int32_t end)
{
    // Entries are read at their moment, so a step that fills or clears a later entry is seen.
    const PlayerLoopSlots& slots = GetPlayerLoopSlots();
    for (int32_t position = begin; position < end; ++position)
    {
        const PlayerLoopFunction function = slots.entries[kPlayerLoopOrder[position].entry];
        if (function != nullptr)
            function();
    }
}

void CallHook(int32_t entry)
{
    const PlayerLoopFunction function = GetPlayerLoopSlots().entries[entry];
    if (function != nullptr)
        function();
}

void CallDisplayHook(int32_t entry, int32_t displayIndex)
{
    const PlayerLoopDisplayFunction function = GetPlayerLoopSlots().displayEntries[entry - kPlayerLoopHookCanvasOverlay];
    if (function != nullptr)
        function(displayIndex);
}
} // namespace

PlayerLoopState& GetPlayerLoopState()
{
    static PlayerLoopState s_State;
    return s_State;
}

void PlayerLoop()
{
    if (s_LoopRunning)
    {
        ReportError(kRecursionError);
        return;
    }
    s_LoopRunning = true;
    GetPlayerLoopState().worldPlayingThisFrame = IsWorldPlaying();

    RunPositions(0, kPlayerLoopFixedBeginPosition);
    while (StepPlayerLoopFixedTime())
        RunPositions(kPlayerLoopFixedBeginPosition, kPlayerLoopAfterFixedBeginPosition);
    RunPositions(kPlayerLoopAfterFixedBeginPosition, kPlayerLoopPositionCount);

    s_LoopRunning = false;
}

void RegisterPlayerLoopSlots()
{
    for (int32_t i = 0; i < kPlayerLoopCoreSlotCount; ++i)
        SetPlayerLoopEntry(kPlayerLoopCoreSlots[i].entry, kPlayerLoopCoreSlots[i].function);
}

bool IsWorldPlayingThisFrame()
{
    return GetPlayerLoopState().worldPlayingThisFrame;
}

bool IsRenderingEnabled()
{
    return true;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    s_TargetFrameRate = framesPerSecond;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

int32_t GetFrameVSyncCount()
{
    VRDeviceInterface& device = GetVRDeviceInterface();
    if (device.IsModulePresent() && device.PacesFramesItself())
        return 0;
    const VSyncCountHook hook = GetVSyncCountHook();
    return hook != nullptr ? hook() : 0;
}

float ComputeFrameRateCap(int32_t vSyncCount)
{
    constexpr float kHighestCap = 1000.0f;
    if (vSyncCount > 0)
    {
        int32_t refreshRate = GetFrameScreenServices().GetCurrentRefreshRate();
        if (refreshRate <= 0)
            refreshRate = 60;
        const float cap = static_cast<float>(refreshRate) / static_cast<float>(vSyncCount);
        return cap <= 0.0f ? -1.0f : std::min(cap, kHighestCap);
    }
    if (s_TargetFrameRate > 0)
        return std::min(static_cast<float>(s_TargetFrameRate), kHighestCap);
    return -1.0f;
}

float GetFrameRateCap()
{
    return ComputeFrameRateCap(GetFrameVSyncCount());
}

void FinishRenderedFrame(bool present)
{
    FrameDeviceServices& device = GetFrameDeviceServices();
    PlayerLoopState& state = GetPlayerLoopState();
    device.EndOfFrameUpkeep();
    if (device.WantsFrameNumbers())
        device.SetFrameNumber(++state.frameCounter);
    GetFrameRenderingServices().SetBackBufferActive();
    state.frameRendered = true;
    if (present)
    {
        device.EndFrame();
        PresentRenderedFrame();
    }
}

void PresentRenderedFrame()
{
    if (!GetVRDeviceInterface().PresentsFrameItself())
    {
        FrameDeviceServices& device = GetFrameDeviceServices();
        device.Present(device.PresentNeedsLowResolutionBlit() ? GetFrameScreenServices().GetLowResolutionBlitValue() : -1);
    }
    GetPlayerLoopState().frameRendered = false;
}

void InvokeCanvasHooks()
{
    CallHook(kPlayerLoopHookCanvasFirst);
    CallHook(kPlayerLoopHookCanvasSecond);
}

void InvokeCanvasRenderHooks()
{
    CallHook(kPlayerLoopHookCanvasRenderFirst);
    CallHook(kPlayerLoopHookCanvasRenderSecond);
}

void InvokeCanvasOverlayHook(int32_t displayIndex)
{
    CallDisplayHook(kPlayerLoopHookCanvasOverlay, displayIndex);
}

void InvokeGUIHook(int32_t displayIndex)
{
    CallDisplayHook(kPlayerLoopHookGUIPass, displayIndex);
}

void InvokePlayerLoopHook(int32_t entry)
{
    CallHook(entry);
}
