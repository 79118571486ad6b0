/*
 * Gathers start-up stamps, frame times and scene load times and queues them as events with the
 * analytics core. The constructor hooks the engine callbacks and counts the manager in the core;
 * session notifications then drive Start and Stop, which add and remove the scene-timing and
 * configuration listeners. The static entries only find the manager and forward to its methods.
 * Each report leaves through Send, which drops it when there is no core or nobody has the core
 * enabled.
 */
#include "Runtime/Cloud/Performance/PerformanceReportingManager.h"

#include <algorithm>

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Performance/PerformanceEvents.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr PersistentTypeID kPerformanceReportingManagerClassID = 305;
// Passed to AddFrame as seconds of weighted frame time, so a run of ever slower frames copies the
// counts into the snapshot at most once per such period.
constexpr float kMinimumPeakPeriod = 1.0f;

// Milliseconds as whole microseconds, multiplied in single precision as the timings are kept.
uint64_t MillisecondsToMicroseconds(float milliseconds)
{
    // 1.5 ms becomes 1500. The limit below is the largest float under 2 to the 64th, and a time
    // that is not a number gives 0.
    const float micro = milliseconds * 1000.0f;
    if (!(micro > 0.0f))
        return 0;
    return micro >= 18446742974197923840.0f ? UINT64_MAX : static_cast<uint64_t>(micro);
}

bool IsReportingOnInSettings()
{
    QueltConnectSettings* settings = GetQueltConnectSettings();
    // Either setting alone is enough to start reporting; without a settings object it stays off.
    return settings != nullptr &&
        (settings->GetAnalyticsSettings().m_Enabled || settings->GetPerformanceReportingSettings().m_Enabled);
}
} // namespace

// The cloud web services module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PerformanceReportingManager, kPerformanceReportingManagerClassID)

float GetEffectiveTargetFrameRate()
{
    // A headset paces the frames itself; otherwise the frame limiter's own cap (vertical sync over
    // the display's refresh, else the scripts' target) is what the frames aim at.
    const float xrRate = ConnectPlatformInfo::GetXRRefreshRate();
    // A headset reporting 1440 is taken as 1000, and one reporting 0 or less falls back to the
    // limiter's cap.
    return xrRate > 0.0f ? std::min(xrRate, 1000.0f) : GetFrameRateCap();
}

// The target rate is read once, here, so a later change of it does not move the histogram's target
// bin. The cast drops fractions, 59.94 becoming 59, and a rate of -1 for no target is turned into
// 60 by the histogram's Init.
PerformanceReportingManager::PerformanceReportingManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Histogram(static_cast<int32_t>(GetEffectiveTargetFrameRate()))
{
    RegisterCallbacks();
    SetEnabled(true);
}

PerformanceReportingManager::~PerformanceReportingManager()
{
    // Callbacks go first, so none can reach an object being torn down. Stop then removes the
    // listener that points into m_Config, and the reference to the core is given back last.
    UnregisterCallbacks();
    if (m_Started)
        Stop();
    SetEnabled(false);
}

template<class TransferFunction>
void PerformanceReportingManager::Transfer(TransferFunction& transfer)
{
    (void)transfer;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PerformanceReportingManager)

void PerformanceReportingManager::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.connectServicesEvent.Register(&PerformanceReportingManager::SessionStateEntry, this);
    registry.engineGraphicsInitialized.Register(&PerformanceReportingManager::GraphicsInitializedEntry, this);
    registry.beforeFirstScene.Register(&PerformanceReportingManager::BeforeFirstSceneEntry, this);
    registry.sceneActivation.Register(&PerformanceReportingManager::SceneActivationEntry, this);
    registry.sceneActivated.Register(&PerformanceReportingManager::SceneActivatedEntry, this);
    // The loop entry takes a plain function without a user pointer, which is why FrameEntry has to
    // look the manager up.
    SetPlayerLoopEntry(kPlayerLoopEntry, &PerformanceReportingManager::FrameEntry);
}

// Mirrors RegisterCallbacks: each callback is removed with the same function and user pointer it
// was added with, so one added there needs its counterpart here.
void PerformanceReportingManager::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.connectServicesEvent.Unregister(&PerformanceReportingManager::SessionStateEntry, this);
    registry.engineGraphicsInitialized.Unregister(&PerformanceReportingManager::GraphicsInitializedEntry, this);
    registry.beforeFirstScene.Unregister(&PerformanceReportingManager::BeforeFirstSceneEntry, this);
    registry.sceneActivation.Unregister(&PerformanceReportingManager::SceneActivationEntry, this);
    registry.sceneActivated.Unregister(&PerformanceReportingManager::SceneActivatedEntry, this);
    SetPlayerLoopEntry(kPlayerLoopEntry, nullptr);
}

void PerformanceReportingManager::Start()
{
    // Every session notification may come here while reporting is on in the settings, so repeated
    // calls must do nothing.
    if (m_Started)
        return;
    m_Started = true;
    SceneLoadTimingListener* listeners = GetSceneLoadTimingListeners();
    SceneLoadTimingListener* end = listeners + kSceneLoadTimingListenerCount;
    // The table is shared and of fixed size. The search keeps the entry from being listed twice,
    // and the first null slot is taken; with no slot free, the rest still starts but no scene load
    // times arrive.
    if (std::find(listeners, end, &PerformanceReportingManager::SceneLoadTimingEntry) == end)
    {
        SceneLoadTimingListener* free = std::find(listeners, end, nullptr);
        if (free != end)
            *free = &PerformanceReportingManager::SceneLoadTimingEntry;
    }
    AnalyticsCore* core = GetAnalyticsCore();
    if (m_ConfigListeners == nullptr && core != nullptr)
    {
        m_ConfigListeners = &core->GetSectionHandlers();
        // Retained so that Stop can unregister from the very object that was joined here, without
        // asking the core for it again.
        m_ConfigListeners->Retain();
        m_Config.RegisterListener(*m_ConfigListeners);
    }
}

void PerformanceReportingManager::Stop()
{
    SceneLoadTimingListener* listeners = GetSceneLoadTimingListeners();
    // Nulls the slot, which is what Start looks for as free. The cast gives std::replace two
    // values of one type, as a bare nullptr would not match.
    std::replace(listeners, listeners + kSceneLoadTimingListenerCount, &PerformanceReportingManager::SceneLoadTimingEntry,
        static_cast<SceneLoadTimingListener>(nullptr));
    if (m_ConfigListeners != nullptr)
    {
        m_Config.UnregisterListener(*m_ConfigListeners);
        m_ConfigListeners->Release();
        // Cleared so that the next Start joins the section again. The start-up flag is not reset,
        // so a restart does not send that report twice.
        m_ConfigListeners = nullptr;
    }
    m_Started = false;
}

// Keeps the scripts' switch and the core's user count in step. The early return makes repeated
// calls count once, and m_CountedCore remembers which core was counted, so switching off undoes
// exactly that one and does nothing when there was none.
void PerformanceReportingManager::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (enabled)
    {
        AnalyticsCore* core = GetAnalyticsCore();
        if (core != nullptr && m_CountedCore == nullptr)
        {
            // The reference is taken before counting and, below, dropped only after uncounting,
            // because the last Release may free the core.
            core->AddRef();
            core->SetEnabled(true);
            m_CountedCore = core;
        }
    }
    else if (m_CountedCore != nullptr)
    {
        m_CountedCore->SetEnabled(false);
        m_CountedCore->Release();
        m_CountedCore = nullptr;
    }
}

void PerformanceReportingManager::OnSessionStateChanged(int32_t state)
{
    // Runs before the state is looked at, whatever the state is: a stop arriving first starts the
    // manager and stops it again at once.
    if (IsReportingOnInSettings())
        Start();
    if (state == kSessionPaused && IsEnabled())
        SendRenderingInfo();
    else if (state == kSessionStopped && m_Started)
        Stop();
}

void PerformanceReportingManager::OnFrame(float deltaTime, int32_t drawCalls, int32_t batches)
{
    // While a switch is off the ring does not advance, so the pause leaves a gap in the frames
    // rather than zeros, and the means keep their last values.
    if (IsEnabled())
        m_Histogram.AddFrame(deltaTime, kMinimumPeakPeriod, drawCalls, batches);
}

void PerformanceReportingManager::OnSceneLoadTiming(
    float backgroundMs, float integrateMs, float timeSlicedIntegrateMs, float totalMs, int32_t buildIndex)
{
    // No test of m_Started is needed, as the listener is in the table only between Start and Stop.
    // A negative index cannot be looked up in the build settings.
    if (!IsEnabled() || buildIndex < 0)
        return;
    SceneLoadingTimeEvent event;
    const BuildSettings* build = GetBuildSettingsForReading();
    // Without build settings the event still goes out, with an empty name beside its index and
    // times.
    if (build != nullptr)
        event.m_SceneName = build->GetSceneNameAt(buildIndex);
    event.m_SceneIndex = buildIndex;
    event.m_BackgroundTime = MillisecondsToMicroseconds(backgroundMs);
    event.m_IntegrateTime = MillisecondsToMicroseconds(integrateMs);
    event.m_TimeSlicedIntegrateTime = MillisecondsToMicroseconds(timeSlicedIntegrateMs);
    event.m_TotalTime = MillisecondsToMicroseconds(totalMs);
    Send(event);
}

void PerformanceReportingManager::SendStartupTime()
{
    // The scripts' switch does not hold back the one start-up report.
    if (!m_Started || m_StartupSent || !m_Config.IsEnabled())
        return;
    // Set only once the guards have passed, so a refused attempt is repeated at the next scene
    // activation, whose time then becomes scene_done. After this point the report counts as sent
    // even if Send drops it.
    m_StartupSent = true;
    StartupTimeEvent event;
    event.m_GfxDone = SecondsToMicroseconds(m_GfxDoneTime);
    event.m_AssembliesDone = SecondsToMicroseconds(m_AssembliesDoneTime);
    event.m_DomainDone = SecondsToMicroseconds(m_DomainDoneTime);
    event.m_FirstScene = SecondsToMicroseconds(m_FirstSceneTime);
    event.m_SceneInit = SecondsToMicroseconds(m_SceneInitTime);
    event.m_SceneDone = SecondsToMicroseconds(GetTimeSinceStartup());
    Send(event);
}

void PerformanceReportingManager::SendRenderingInfo()
{
    // Reads the histogram without resetting it, so the next pause reports the same peak again
    // unless a higher one came in between.
    RenderingInfoEvent event(m_Histogram);
    Send(event);
}

void PerformanceReportingManager::Send(CloudServiceEvent& event)
{
    AnalyticsCore* core = GetAnalyticsCore();
    // The core takes events only while some user counts it enabled, as its own QueueEvent does.
    if (core != nullptr && core->GetEnableCount() != 0)
        core->QueueEventAs(event, "perf", 1, false);
}

void PerformanceReportingManager::SessionStateEntry(const void* manager, int32_t state, int64_t, int64_t)
{
    // The registry hands back the pointer given at registration as const; the manager itself is
    // not const, so it may be changed through the cast.
    const_cast<PerformanceReportingManager*>(static_cast<const PerformanceReportingManager*>(manager))->OnSessionStateChanged(state);
}

void PerformanceReportingManager::GraphicsInitializedEntry(const void* manager)
{
    const_cast<PerformanceReportingManager*>(static_cast<const PerformanceReportingManager*>(manager))->m_GfxDoneTime = GetTimeSinceStartup();
}

void PerformanceReportingManager::BeforeFirstSceneEntry(const void* manager)
{
    const_cast<PerformanceReportingManager*>(static_cast<const PerformanceReportingManager*>(manager))->m_FirstSceneTime = GetTimeSinceStartup();
}

void PerformanceReportingManager::SceneActivationEntry(const void* manager, int64_t, ApplyLoadedStateQueue&, int32_t)
{
    // Overwritten at every activation; the start-up report takes the latest value at the moment it
    // is sent.
    const_cast<PerformanceReportingManager*>(static_cast<const PerformanceReportingManager*>(manager))->m_SceneInitTime = GetTimeSinceStartup();
}

void PerformanceReportingManager::SceneActivatedEntry(const void* manager, int64_t, ApplyLoadedStateQueue&, int32_t)
{
    const_cast<PerformanceReportingManager*>(static_cast<const PerformanceReportingManager*>(manager))->SendStartupTime();
}

void PerformanceReportingManager::FrameEntry()
{
    PerformanceReportingManager* manager = GetPerformanceReportingManager();
    const TimeManager* time = GetTimeManagerForReading();
    // The loop can run while the manager table or the time manager has nothing to offer; such a
    // frame is not recorded.
    if (manager == nullptr || time == nullptr)
        return;
    int32_t drawCalls = 0;
    int32_t batches = 0;
    GetConnectPlatformServices().GetFrameDrawCounts(drawCalls, batches);
    manager->OnFrame(time->GetDeltaTime(), drawCalls, batches);
}

void PerformanceReportingManager::SceneLoadTimingEntry(
    float backgroundMs, float integrateMs, float timeSlicedIntegrateMs, float totalMs, int32_t buildIndex)
{
    // The timing list carries no user pointer either, so the manager is looked up for each load.
    if (PerformanceReportingManager* manager = GetPerformanceReportingManager())
        manager->OnSceneLoadTiming(backgroundMs, integrateMs, timeSlicedIntegrateMs, totalMs, buildIndex);
}

PerformanceReportingManager* GetPerformanceReportingManager()
{
    GameManager* manager = GetGlobalManagerByIndex(kGlobalManagerPerformanceReportingManager);
    // The slot is typed only as GameManager, so the class is checked before the static_cast below,
    // which does no check of its own.
    if (manager == nullptr || !manager->IsDerivedFrom(*PerformanceReportingManager::GetClassTypeRecord()))
        return nullptr;
    return static_cast<PerformanceReportingManager*>(manager);
}

void RegisterPerformanceReportingManagerType()
{
    // The id comes from the class's own type record, so the catalogue entry and the class cannot
    // disagree on it.
    RegisterCatalogueClass(PerformanceReportingManager::GetClassTypeRecord()->persistentTypeID,
        &PerformanceReportingManager::CreateInstance, int32_t(sizeof(PerformanceReportingManager)), ClassCallbacks{nullptr, nullptr, nullptr});
}
