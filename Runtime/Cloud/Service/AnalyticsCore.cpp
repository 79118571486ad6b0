/*
 * Ties the analytics service to the player session: Create registers a session callback and a
 * player-loop entry, and from then on session changes start, pause, resume or shut down the base
 * core. A start reads the connect settings, adds the XR hooks and initialises the base, which
 * calls back into the overrides here for its web service and header. Events from the XR hooks and
 * other callers pass through QueueEvent, which refuses them while the enable count is zero. The
 * common header is shared with the scheduler thread, so its fields are changed under its mutex.
 * Destroy undoes the registrations before it shuts the core down.
 */
#include "Runtime/Cloud/Service/AnalyticsCore.h"

#include "Runtime/Cloud/Events/DeviceInfoEvent.h"
#include "Runtime/Cloud/Events/XRDeviceEvents.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
AnalyticsCore* s_AnalyticsCore = nullptr;

// The header and GetDeviceIdentifier both get their id here, so the limit applies to both alike.
core::string DeviceIdFor(bool limit)
{
    return limit ? core::string("unknown") : ConnectPlatformInfo::GetDeviceUniqueIdentifier();
}
}

AnalyticsCore* GetAnalyticsCore()
{
    return s_AnalyticsCore;
}

// The enable count goes up with m_DeviceStatsEnabled, since device statistics is one counted
// reason; a new core therefore accepts events with a count of 1. The base receives the address of
// m_Values before that member is constructed, so its constructor may keep the pointer but not use
// what it points to.
AnalyticsCore::AnalyticsCore()
    : CloudServiceCore(&m_Values)
{
    m_ProtocolVersion = 1;
    m_ReferenceProtocolVersion = 0;
    m_ServiceName = "analytics";
    m_DeviceStatsEnabled = true;
    ++m_EnableCount;
}

AnalyticsCore::~AnalyticsCore()
{
    if (m_SessionListenerRegistered)
        UnregisterSessionListener();
    if (m_XRHooksRegistered)
        UnregisterXRHooks();
    // The base version is named because the hooks, the one thing the override adds, are already
    // gone.
    CloudServiceCore::Shutdown();
}

void AnalyticsCore::Create()
{
    if (s_AnalyticsCore != nullptr)
        return;
    s_AnalyticsCore = new AnalyticsCore();
    s_AnalyticsCore->RegisterSessionListener();
}

void AnalyticsCore::Destroy()
{
    AnalyticsCore* core = s_AnalyticsCore;
    if (core == nullptr)
        return;
    // The callback and the frame entry go first, so neither can reach a core that is shutting
    // down.
    if (core->m_SessionListenerRegistered)
        core->UnregisterSessionListener();
    // Cleared before the shutdown, so code that runs during it already gets null from
    // GetAnalyticsCore.
    s_AnalyticsCore = nullptr;
    // The references of queued main-thread requests keep the object until they have run.
    core->Shutdown();
    core->Release();
}

// A count, not a switch: each reason turned on must be turned off once. From 1, another reason
// makes 2, and turning device statistics off leaves 1, so events are still accepted. It stops at
// zero, so a surplus off does not cancel a later on.
void AnalyticsCore::SetEnabled(bool on)
{
    if (on)
        ++m_EnableCount;
    else if (m_EnableCount > 0)
        --m_EnableCount;
}

void AnalyticsCore::SetDeviceStatsEnabled(bool enabled)
{
    // Without this check a repeated call would count the same reason twice, or take away
    // another's.
    if (enabled == m_DeviceStatsEnabled)
        return;
    m_DeviceStatsEnabled = enabled;
    SetEnabled(enabled);
}

void AnalyticsCore::SetLimitUserTracking(bool limit)
{
    // Stored even without a web service; EnterStarting reads it when it fills the header.
    m_LimitUserTracking = limit;
    CloudWebService* service = GetWebService();
    if (service == nullptr)
        return;
    const core::string deviceId = DeviceIdFor(limit);
    // The text is rendered under the header mutex and handed to the queue after it is released, so
    // the queue's own lock is not taken inside this one. Batches already open keep their old
    // header.
    core::string header;
    {
        MutexAutoLock lock(m_CommonHeaderMutex);
        m_CommonHeader.deviceid = deviceId;
        m_CommonHeader.ToJsonText(header);
    }
    service->GetEventQueue().SetHeaderText(header);
}

core::string AnalyticsCore::GetDeviceIdentifier() const
{
    return DeviceIdFor(m_LimitUserTracking);
}

bool AnalyticsCore::QueueEvent(CloudServiceEvent& event, bool force)
{
    // Checked before the base sees the event, so force does not get past a count of zero.
    if (m_EnableCount == 0)
        return false;
    return CloudServiceCore::QueueEvent(event, force);
}

// The session listener stays registered, so a later session start still arrives and can add the
// hooks again through StartFromSettings.
bool AnalyticsCore::Shutdown()
{
    if (m_XRHooksRegistered)
        UnregisterXRHooks();
    return CloudServiceCore::Shutdown();
}

CloudWebService* AnalyticsCore::CreateWebService()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManager();
    return manager != nullptr ? manager->GetOrCreateService(kCloudServiceAnalytics) : nullptr;
}

// The header fields are filled before the base goes on with the start, which may send or store
// them.
void AnalyticsCore::EnterStarting(bool requested)
{
    const core::string deviceId = DeviceIdFor(m_LimitUserTracking);
    const core::string buildGuid = ConnectPlatformInfo::GetBuildGuidText();
    {
        MutexAutoLock lock(m_CommonHeaderMutex);
        m_CommonHeader.deviceid = deviceId;
        m_CommonHeader.build_guid = buildGuid;
    }
    CloudServiceCore::EnterStarting(requested);
}

void AnalyticsCore::SendAppRunning(int32_t, uint32_t)
{
    PlayerSession* session = GetPlayerSession();
    // Milliseconds become whole seconds by integer division, so 1999 ms is reported as 1. Without
    // a session the elapsed time is 0.
    const int64_t elapsed = session != nullptr ? session->GetElapsedMs() : 0;
    SendAppRunningNow(static_cast<uint32_t>(elapsed / 1000), static_cast<uint32_t>(m_FocusDurationMs / 1000),
        static_cast<uint32_t>(m_PlayDurationMs / 1000), static_cast<uint32_t>(m_UserDurationMs / 1000));
}

void AnalyticsCore::OnSessionStateChangedCallback(const void* service, int32_t state, int64_t sessionId, int64_t elapsedMs)
{
    // The registry passes the object back as const, but RegisterSessionListener registered a
    // non-const one, so the cast only restores what it was.
    const_cast<AnalyticsCore*>(static_cast<const AnalyticsCore*>(service))->OnSessionStateChanged(state, sessionId, elapsedMs);
}

// The loop entry carries no object, so it looks up the instance on each call and does nothing
// without one, while reports are off or outside the running state. The time is cut to whole
// seconds.
void AnalyticsCore::TickAppRunningEntry()
{
    AnalyticsCore* core = s_AnalyticsCore;
    if (core != nullptr && core->GetAppRunningReportsEnabled() && core->GetState() == kCoreRunning)
        core->TickAppRunning(static_cast<int32_t>(GetTimeSinceStartup()));
}

void AnalyticsCore::RegisterSessionListener()
{
    if (m_SessionListenerRegistered)
        return;
    m_SessionListenerRegistered = true;
    GetCallbackRegistry().connectServicesEvent.Register(&AnalyticsCore::OnSessionStateChangedCallback, this);
    m_RemoteSettings.Register(&GetSectionHandlers());
    SetPlayerLoopEntry(kPlayerLoopEntry, &AnalyticsCore::TickAppRunningEntry);
}

// Does not check the flag itself; the callers in this class do so first. Each call must name the
// same function and object as its counterpart in RegisterSessionListener.
void AnalyticsCore::UnregisterSessionListener()
{
    SetPlayerLoopEntry(kPlayerLoopEntry, nullptr);
    GetCallbackRegistry().connectServicesEvent.Unregister(&AnalyticsCore::OnSessionStateChangedCallback, this);
    m_RemoteSettings.Unregister(&GetSectionHandlers());
    m_SessionListenerRegistered = false;
}

void AnalyticsCore::OnSessionStateChanged(int32_t state, int64_t sessionId, int64_t)
{
    uint64_t previous = 0;
    {
        // A config request may be rendering the header on the scheduler thread.
        MutexAutoLock lock(m_CommonHeaderMutex);
        // Reading the old id and storing the new one under a single lock keeps the comparison true
        // to what was replaced. Going from id 5 to 6 marks a new session, while a resume with 6
        // again does not. This is set before the switch, so a start below already finds it.
        previous = m_CommonHeader.sessionid;
        m_CommonHeader.sessionid = static_cast<uint64_t>(sessionId);
    }
    SetNewSessionPending(static_cast<uint64_t>(sessionId) != previous);
    switch (state)
    {
        case kSessionStopped: Shutdown(); return;
        case kSessionPaused: RequestState(kCorePaused); return;
        case kSessionStarted:
        case kSessionResumed:
        {
            // A core that has not started, or has stopped, must be initialised first, and if that
            // is refused no running state is requested. In other states, such as paused, the
            // request alone is enough.
            const CoreState current = GetState();
            if ((current == kCoreNone || current == kCoreStopped) && !StartFromSettings())
                return;
            RequestState(kCoreRunning);
            return;
        }
        default: return;
    }
}

bool AnalyticsCore::StartFromSettings()
{
    QueltConnectSettings* settings = GetQueltConnectSettings();
    if (settings == nullptr)
        return false;
    RegisterXRHooks();
    core::string configUrl;
    core::string eventsUrl;
    int32_t initMode = 0;
    if (settings->GetTestMode())
    {
        configUrl = settings->GetTestConfigUrl();
        eventsUrl = settings->GetTestEventUrl();
        const int32_t mode = settings->GetTestInitMode();
        // Modes 0 to 2 are taken as they are; a value outside them, such as 3 or -1, becomes 0.
        initMode = mode >= 0 && mode <= 2 ? mode : 0;
    }
    else if (HasARGV("batchmode") || HasARGV("automated") || HasARGV("runTests") || HasARGV("runEditorTests"))
        return false;
    // Plain http to the loopback server is for the settings' test mode alone.
    SetCloudLoopbackHttpAllowed(settings->GetTestMode());
    SetEndpointOverrides(configUrl, eventsUrl);
    return Initialize(ConnectPlatformInfo::GetCloudProjectId(), ConnectPlatformInfo::GetProductGuidText(), initMode);
}

void AnalyticsCore::OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled, const core::string& error)
{
    // A failed request or an empty identifier sends nothing.
    if (!error.empty() || identifier.empty())
        return;
    DeviceInfoEvent event(identifier, trackingEnabled);
    QueueEvent(event, false);
}

void AnalyticsCore::RegisterXRHooks()
{
    const ConnectPlatformServices& platform = GetConnectPlatformServices();
    if (m_XRHooksRegistered || !platform.HasXRDeviceInterface())
        return;
    // Kept because the removal must pass the same value as the registration, even if the platform
    // would answer differently by then. The registered flag is set only on success, so a failed
    // attempt is repeated at the next start.
    m_XRControllerHook = platform.TracksXRControllers();
    if (platform.AddXRListener(this, m_XRControllerHook))
        m_XRHooksRegistered = true;
}

void AnalyticsCore::UnregisterXRHooks()
{
    GetConnectPlatformServices().RemoveXRListener(this, m_XRControllerHook);
    m_XRHooksRegistered = false;
}

// Each XR change becomes a device-status event with just the value that changed. It is queued
// unforced and is subject to the enable count like other events.
void AnalyticsCore::OnXRUserPresenceChanged(int32_t presence)
{
    DeviceStatusEvent event;
    event.AddUserPresence(presence);
    QueueEvent(event, false);
}

void AnalyticsCore::OnXRAspectRatioChanged(float aspectRatio)
{
    DeviceStatusEvent event;
    event.AddAspectRatio(aspectRatio);
    QueueEvent(event, false);
}

void AnalyticsCore::OnXRControllersChanged(const dynamic_array<core::string>& names)
{
    DeviceStatusEvent event;
    event.AddActiveControllers(names);
    QueueEvent(event, false);
}
