#include "Runtime/Player/Loop/PlayerLoopCoreSlots.h"

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/SoftwareCursor.h"
#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Unused temporary render textures are released after this many frames.
constexpr int32_t kTemporaryRenderTextureIdleFrames = 15;

void CallIfInstalled(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void RunDelayedCalls(int32_t phaseMask)
{
    const DelayedCallsUpdateHook hook = GetDelayedCallsUpdateHook();
    if (hook != nullptr)
        hook(phaseMask);
}

void CallCoreScriptMethod(const char* className, const char* methodName, const int32_t* intArgument)
{
    const CoreScriptCallHook hook = GetCoreScriptCallHook();
    if (hook != nullptr)
        hook(className, methodName, intArgument);
}

void UpdateNetworkingManager(int32_t slot)
{
    if (!IsWorldPlayingThisFrame())
        return;
    GameManager* manager = GetGlobalManagerByIndex(slot);
    if (manager != nullptr)
        manager->NetworkUpdate();
}

void RunBehaviours(BehaviourManager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

bool IsDeviceValid()
{
    FrameDeviceServices& device = GetFrameDeviceServices();
    return device.HasDevice() && device.IsInValidState();
}

// Hook 122, the splash overlay and the software cursor of one display, with sRGB writes off.
void RenderDisplayOverlay(int32_t displayIndex)
{
    FrameDeviceServices& device = GetFrameDeviceServices();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokeGUIHook(displayIndex);
    GetFrameRenderingServices().DrawSplashScreenOverlay();
    DrawSoftwareCursor(displayIndex);
    device.SetSRGBWrite(sRGBWrite);
}

// The frame that has just been rendered is kept before the reset, because its readers (the
// performance reports' frame hook) run early in the next frame, after the reset and before the
// next render; then the next frame's collection starts, without which no draw is counted.
void RestartFrameStats(FrameDeviceServices& device)
{
    device.SaveFrameStats();
    device.ResetFrameStats();
    device.BeginFrameStats();
}
} // namespace

FrameLimit ChooseFrameLimit(int32_t vSyncCount, float cap, int32_t maxDeviceVSyncCount, bool xrDevicePresent, bool xrDevicePacesFrames)
{
    if (xrDevicePresent)
        return {!xrDevicePacesFrames, cap};
    if (vSyncCount > 0 && maxDeviceVSyncCount >= vSyncCount)
        return {false, 0.0f}; // the swap interval paces the frame
    return {true, cap < 0.0f ? 1000.0f : cap};
}

void PlayerLoopTimeUpdate()
{
    ClusterInputInterface& cluster = GetClusterInputInterface();
    if (cluster.IsModulePresent() && !cluster.IsNodeReady() && !cluster.Synchronize())
        return;

    TimeManager* timeManager = GetTimeManager();
    const int32_t vSyncCount = GetFrameVSyncCount();
    VRDeviceInterface& xrDevice = GetVRDeviceInterface();
    const FrameLimit limit = ChooseFrameLimit(vSyncCount, ComputeFrameRateCap(vSyncCount), GetFrameDeviceServices().GetMaxVSyncCount(),
        xrDevice.IsModulePresent(), xrDevice.PacesFramesItself());
    if (limit.runs && timeManager != nullptr)
        timeManager->LimitFrameRate(limit.framesPerSecond);

    FrameRenderingServices& rendering = GetFrameRenderingServices();
    if (rendering.AnyCameraRendersMotionVectors())
        rendering.AdvanceMotionVectorFrame();

    if (timeManager != nullptr)
        timeManager->Update();
    rendering.UpdateBuiltinTimeParams();
}

void PlayerLoopAsyncUploadStep()
{
    GetFrameRenderingServices().ProcessAsyncUploads();
}

void PlayerLoopEmptySlot() {}

void PlayerLoopWorkerStep()
{
    BackgroundWorker* worker = GetBackgroundWorker();
    if (worker != nullptr)
        worker->ProcessRequests();
}

void PlayerLoopInputPreUpdate()
{
    if (InBatchMode())
        return;
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    FrameScreenServices& screen = GetFrameScreenServices();
    const float x = input->mousePosition.x;
    const float y = input->mousePosition.y;
    const bool inside = x >= 0.0f && x <= static_cast<float>(screen.GetScreenWidth()) && y >= 0.0f &&
        y <= static_cast<float>(screen.GetScreenHeight());
    screen.SetPointerInsideWindow(inside);
}

void PlayerLoopPresentPreviousFrame()
{
    if (InBatchMode())
        return;
    if (GetFrameDeviceServices().GetPresentMode() == 0 && GetPlayerLoopState().frameRendered)
        PresentRenderedFrame();
}

void PlayerLoopFrameStatsEarly()
{
    FrameDeviceServices& device = GetFrameDeviceServices();
    if (device.HasDevice() && device.GetPresentMode() == 0)
        RestartFrameStats(device);
}

void PlayerLoopWebStreams()
{
    CallIfInstalled(GetWebStreamsUpdateHook());
}

void PlayerLoopPreloadIntegration()
{
    CallIfInstalled(GetPreloadingUpdateHook());
}

void PlayerLoopRendererVisibilityUpdate()
{
    GetFrameRenderingServices().UpdateRendererVisibility();
}

void PlayerLoopTempRenderTextureUpkeep()
{
    GetFrameRenderingServices().ReleaseUnusedTemporaryRenderTextures(kTemporaryRenderTextureIdleFrames);
    InvokePlayerLoopHook(kPlayerLoopHookTextUpkeep);
}

void PlayerLoopProcessInput()
{
    InputManager* input = GetInputManagerPtr();
    if (!IsWorldPlayingThisFrame() || input == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    input->ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void PlayerLoopDelayedCallsStartOfFrame()
{
    RunDelayedCalls(kDelayedCallsStartOfFrame);
}

void PlayerLoopFixedBehaviourUpdate()
{
    if (IsWorldPlayingThisFrame())
        RunBehaviours(GetFixedUpdateBehaviourManager());
}

void PlayerLoopDelayedCallsFixed()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(kDelayedCallsFixed);
}

void PlayerLoopExecuteSynchronizationContext()
{
    CallCoreScriptMethod("QueltSynchronizationContext", "ExecuteTasks", nullptr);
}

void PlayerLoopTextFieldFocusSnapshot()
{
    const InputManager* input = GetInputManagerPtr();
    GetPlayerLoopState().textFieldFocusAtMidFrame = input != nullptr && input->textFieldInput;
}

void PlayerLoopSendMouseEvents()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const UsesOnMouseEventsHook usesOnMouseEvents = GetUsesOnMouseEventsHook();
    if (usesOnMouseEvents == nullptr || !usesOnMouseEvents())
        return;
    const int32_t argument = 1;
    CallCoreScriptMethod("SendMouseEvents", "DoSendMouseEvents", &argument);
}

void PlayerLoopBehaviourUpdate()
{
    RunBehaviours(GetUpdateBehaviourManager());
}

void PlayerLoopDelayedCallsUpdate()
{
    RunDelayedCalls(kDelayedCallsUpdate);
}

void PlayerLoopNetworkManagerUpdate()
{
    UpdateNetworkingManager(kGlobalManagerNetworkManager);
}

void PlayerLoopMasterServerUpdate()
{
    UpdateNetworkingManager(kGlobalManagerMasterServerInterface);
}

void PlayerLoopLateBehaviourUpdate()
{
    RunBehaviours(GetLateUpdateBehaviourManager());
}

void PlayerLoopBeforeRenderHooks()
{
    InvokePlayerLoopHook(kPlayerLoopHookXRBeforeRender);
    InvokePlayerLoopHook(kPlayerLoopHookBeforeRenderUnused2);
    InvokePlayerLoopHook(kPlayerLoopHookBeforeRenderUnused1);
    InvokePlayerLoopHook(kPlayerLoopHookBeforeRender);
}

void PlayerLoopCanvasHooks()
{
    InvokeCanvasHooks();
}

void PlayerLoopSubstanceUpdate()
{
    CallIfInstalled(GetSubstanceUpdateHook());
}

void PlayerLoopCustomRenderTextureUpdate()
{
    if (IsDeviceValid())
        GetFrameRenderingServices().UpdateCustomRenderTextures();
}

void PlayerLoopCullingSceneUpdate()
{
    GetFrameRenderingServices().UpdateCullingSceneAndLights();
}

void PlayerLoopCanvasRenderHooks()
{
    InvokeCanvasRenderHooks();
}

void PlayerLoopRender()
{
    if (InBatchMode())
        return;
    FrameDeviceServices& device = GetFrameDeviceServices();
    if (!device.HasDevice())
        return;
    if (!device.IsInValidState() && !device.RecoverInvalidState())
    {
        ReportMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }

    FrameRenderingServices& rendering = GetFrameRenderingServices();
    FrameScreenServices& screen = GetFrameScreenServices();
    rendering.RenderOffscreenCameras();
    rendering.SetBackBufferActive();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    const int32_t displayCount = screen.GetDisplayCount();
    for (int32_t display = 0; display < displayCount; ++display)
    {
        if (!screen.IsDisplayActive(display))
            continue;
        screen.SelectDisplay(display);
        device.SelectDisplay(display);
        rendering.RenderCameras(display);
        InvokeCanvasOverlayHook(display);
        RenderDisplayOverlay(display);
        if (screen.IsStereoscopic())
        {
            device.SetStereoTarget(1);
            RenderDisplayOverlay(display);
            device.SetStereoTarget(0);
        }
    }
    rendering.FinishCameraRendering();
    FinishRenderedFrame(false);
    screen.SelectDisplay(0);
}

void PlayerLoopClearIntermediateRenderers()
{
    if (InBatchMode())
        GetFrameRenderingServices().ClearIntermediateRenderers();
}

void PlayerLoopDelayedCallsEndOfFrame()
{
    RunDelayedCalls(kDelayedCallsEndOfFrame);
    InvokePlayerLoopHook(kPlayerLoopHookXREndOfFrame);
}

void PlayerLoopProcessPendingScreenshot()
{
    if (IsRenderingEnabled())
        GetFrameRenderingServices().ProcessPendingScreenshot();
}

void PlayerLoopPresentFrame()
{
    if (InBatchMode())
        return;
    FrameDeviceServices& device = GetFrameDeviceServices();
    if (!device.HasDevice())
        return;
    PlayerLoopState& state = GetPlayerLoopState();
    if (device.IsInsideFrame())
        device.EndFrame();
    if (device.GetPresentMode() == 1 || state.presentAtOnce)
        PresentRenderedFrame();
    state.presentAtOnce = false;
}

void PlayerLoopRendererRegistryEndFrame()
{
    GetFrameRenderingServices().EndRendererRegistryFrame();
}

void PlayerLoopXRFrameHook()
{
    InvokePlayerLoopHook(kPlayerLoopHookXRFrame);
}

void PlayerLoopApplyScreenChanges()
{
    if (!GetFrameScreenServices().ApplyPendingRequest())
        return;
    PlayerLoopState& state = GetPlayerLoopState();
    state.frameRendered = false;
    state.presentAtOnce = true;
}

void PlayerLoopInputEndFrame()
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
        input->EndFrame();
}

void PlayerLoopInputEventQueueEndFrame()
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue != nullptr)
        queue->EndFrame();
}

void PlayerLoopShaderEndFrame()
{
    GetFrameRenderingServices().ProcessShaderEndOfFrame();
}

void PlayerLoopResetInputOnTextFieldFocus()
{
    // Keys and axes held when a text field took the keyboard must not stay held.
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->textFieldInput && !GetPlayerLoopState().textFieldFocusAtMidFrame)
        input->ResetInputState();
}

void PlayerLoopMemoryEndFrame()
{
    GetMemoryManager().FrameMaintenance(false);
}

void PlayerLoopFrameStatsLate()
{
    FrameDeviceServices& device = GetFrameDeviceServices();
    if (device.HasDevice() && device.GetPresentMode() == 1)
        RestartFrameStats(device);
}

void PlayerLoopInvokeOnBeforeRender()
{
    CallCoreScriptMethod("Application", "InvokeOnBeforeRender", nullptr);
}

const PlayerLoopCoreSlot kPlayerLoopCoreSlots[] = {
    {0, &PlayerLoopTimeUpdate},
    {1, &PlayerLoopAsyncUploadStep},
    {8, &PlayerLoopEmptySlot},
    {13, &PlayerLoopWorkerStep},
    {14, &PlayerLoopInputPreUpdate},
    {16, &PlayerLoopEmptySlot},
    {17, &PlayerLoopPresentPreviousFrame},
    {18, &PlayerLoopFrameStatsEarly},
    {19, &PlayerLoopWebStreams},
    {21, &PlayerLoopPreloadIntegration},
    {22, &PlayerLoopRendererVisibilityUpdate},
    {23, &PlayerLoopTempRenderTextureUpkeep},
    {26, &PlayerLoopProcessInput},
    {29, &PlayerLoopDelayedCallsStartOfFrame},
    {39, &PlayerLoopEmptySlot},
    {42, &PlayerLoopFixedBehaviourUpdate},
    {49, &PlayerLoopDelayedCallsFixed},
    {50, &PlayerLoopExecuteSynchronizationContext},
    {55, &PlayerLoopTextFieldFocusSnapshot},
    {57, &PlayerLoopSendMouseEvents},
    {62, &PlayerLoopBehaviourUpdate},
    {64, &PlayerLoopDelayedCallsUpdate},
    {70, &PlayerLoopNetworkManagerUpdate},
    {71, &PlayerLoopMasterServerUpdate},
    {75, &PlayerLoopLateBehaviourUpdate},
    {76, &PlayerLoopBeforeRenderHooks},
    {78, &PlayerLoopCanvasHooks},
    {82, &PlayerLoopDelayedCallsUpdate},
    {85, &PlayerLoopSubstanceUpdate},
    {86, &PlayerLoopCustomRenderTextureUpdate},
    {87, &PlayerLoopCullingSceneUpdate},
    {95, &PlayerLoopCanvasRenderHooks},
    {96, &PlayerLoopRender},
    {97, &PlayerLoopClearIntermediateRenderers},
    {98, &PlayerLoopDelayedCallsEndOfFrame},
    {99, &PlayerLoopProcessPendingScreenshot},
    {100, &PlayerLoopPresentFrame},
    {101, &PlayerLoopRendererRegistryEndFrame},
    {103, &PlayerLoopApplyScreenChanges},
    {104, &PlayerLoopInputEndFrame},
    {105, &PlayerLoopInputEventQueueEndFrame},
    {106, &PlayerLoopShaderEndFrame},
    {107, &PlayerLoopResetInputOnTextFieldFocus},
    {110, &PlayerLoopMemoryEndFrame},
    {112, &PlayerLoopFrameStatsLate},
    {113, &PlayerLoopXRFrameHook},
    {kPlayerLoopHookBeforeRender, &PlayerLoopInvokeOnBeforeRender},
};
const int32_t kPlayerLoopCoreSlotCount = sizeof(kPlayerLoopCoreSlots) / sizeof(kPlayerLoopCoreSlots[0]);

bool StepPlayerLoopFixedTime()
{
    TimeManager* timeManager = GetTimeManager();
    return timeManager != nullptr && timeManager->StepFixedTime();
}
