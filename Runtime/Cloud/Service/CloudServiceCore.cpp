/*
 * Moves a service through its states and carries its events to the web service as rendered lines.
 * A request passes RequestState, which guards against nesting, then ResolveCoreTransition, which
 * picks the state, then the matching Enter operation, which does the work. Events are rendered
 * into lines and are posted at once or held in a pending list that is emptied on entering Running,
 * on a stop from Paused, or by a discard. The pending list, the common header and the web service
 * pointer each have a mutex of their own, because the scheduler thread reaches into the core too.
 */
#include "Runtime/Cloud/Service/CloudServiceCore.h"

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Cloud/Values/ServiceValues.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

// Pure decision without side effects; the caller performs the entry. What is entered may differ
// from what was asked: Running asked from Starting gives AwaitingConfig, since a configuration
// must be read first.
CoreState ResolveCoreTransition(CoreState current, CoreState requested, bool enabled, bool configApplied, bool newSessionPending)
{
    if (current == requested)
        return kCoreNone;
    switch (current)
    {
        case kCoreNone:
        case kCoreStopped:
            // A service that has not started or has stopped can only be started; pausing or
            // stopping it again is refused.
            return requested == kCoreStarting ? kCoreStarting : kCoreNone;
        case kCoreStarting:
            if (requested == kCoreRunning)
                return kCoreAwaitingConfig;
            // There is no event queue to pause yet, so a pause during Starting is refused while a
            // stop passes.
            return requested == kCorePaused ? kCoreNone : requested;
        case kCoreAwaitingConfig:
            // ApplyConfig asks for Running whatever the configuration says; a disabled service
            // ends up in Paused through this line.
            return requested == kCoreRunning && !enabled ? kCorePaused : requested;
        case kCorePaused:
            // A plain resume with an applied configuration goes straight back to Running. A new
            // session asks for the configuration again first.
            if (requested == kCoreRunning)
                return configApplied && !newSessionPending ? kCoreRunning : kCoreAwaitingConfig;
            return requested;
        case kCoreRunning:
        default:
            return requested;
    }
}

CloudServiceCore::CloudServiceCore(ServiceValues* values)
    : m_Values(values)
{
    Reset();
}

// Does not stop the service: Release has run Shutdown by then, while the derived part still
// existed and its overrides could be called.
CloudServiceCore::~CloudServiceCore()
{
    if (m_SectionHandlers != nullptr)
        m_SectionHandlers->Release();
    DiscardPendingLines();
}

// Runs from the constructor. A later restart goes through EnterStarting instead, so
// m_FirstConfigReadDone outlives a stop and the restarted service requests its configuration
// without reading the stored one first.
void CloudServiceCore::Reset()
{
    m_State.store(kCoreNone, std::memory_order_release);
    m_Enabled = true;
    m_NewSessionPending = false;
    m_ConfigRefreshAllowed = false;
    m_DataFolderAvailable = false;
    m_ConfigApplied = false;
    m_FirstConfigReadDone = false;
    m_TransitionGuard = false;
    m_AppRunningReportsEnabled = false;
    m_FocusDurationMs = m_PlayDurationMs = m_UserDurationMs = 0;
    // Zero means that no baseline has been taken; TickAppRunning sets it on its first call.
    m_AppRunningLastTick = 0;
    m_AppRunningIndex = 0;
    m_AppRunningInterval = 3600;
    if (m_SectionHandlers != nullptr)
        m_SectionHandlers->Release();
    m_SectionHandlers = ConfigSectionHandlers::Create();
}

void CloudServiceCore::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The acquire
    // half lets the deleting thread see what other holders wrote before they let go.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Shutdown();
    delete this;
}

bool CloudServiceCore::Initialize(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode)
{
    // With no cloud id and the local id "abc" the app id is "local.abc"; with both empty it is
    // "local.".
    m_AppId = cloudProjectId.empty() ? FormatString("local.%s", localProjectId.c_str()) : cloudProjectId;
    m_CloudProjectId = cloudProjectId;
    m_LocalProjectId = localProjectId;
    m_InitMode = initMode;
    if (!m_TransitionGuard)
        RequestState(kCoreStarting);
    return true;
}

void CloudServiceCore::SetEndpointOverrides(const core::string& configUrl, const core::string& eventsUrl)
{
    m_ConfigEndpointOverride = configUrl;
    m_EventsEndpointOverride = eventsUrl;
    m_NewEventsEndpointOverride = eventsUrl;
}

bool CloudServiceCore::RequestState(CoreState target)
{
    if (m_TransitionGuard)
        return false;
    // Held for the whole Enter operation, so a request made from inside it gets false and leaves
    // the state alone.
    m_TransitionGuard = true;
    const bool entered = RunTransition(target);
    m_TransitionGuard = false;
    return entered;
}

bool CloudServiceCore::RunTransition(CoreState target)
{
    const CoreState next = ResolveCoreTransition(GetState(), target, m_Enabled, m_ConfigApplied, m_NewSessionPending);
    switch (next)
    {
        case kCoreStarting: EnterStarting(true); return true;
        case kCoreAwaitingConfig: EnterAwaitingConfig(true); return true;
        case kCoreRunning: EnterRunning(true); return true;
        case kCorePaused: EnterPaused(true); return true;
        case kCoreStopped: EnterStopped(true); return true;
        case kCoreNone:
        default: return false;
    }
}

bool CloudServiceCore::Shutdown()
{
    if (GetState() == kCoreNone || m_WebService == nullptr || m_TransitionGuard)
        return false;
    m_TransitionGuard = true;
    // The result is ignored on purpose: if the service is already Stopped the move resolves to
    // kCoreNone, no second stop event is queued, and the teardown below still runs.
    RunTransition(kCoreStopped);
    m_TransitionGuard = false;
    m_ConfigListener.Unregister(*m_SectionHandlers);
    // Waits for a RequestConfigJob that is using the web service. A job that gets the lock
    // afterwards sees Stopped and leaves the pointer alone.
    MutexAutoLock lock(m_WebServiceMutex);
    m_WebService->SetListener(nullptr);
    m_WebService->Release();
    m_WebService = nullptr;
    return true;
}

void CloudServiceCore::EnterStarting(bool)
{
    m_State.store(kCoreStarting, std::memory_order_release);
    m_ConfigApplied = false;
    PlayerSession* session = GetPlayerSession();
    {
        MutexAutoLock lock(m_CommonHeaderMutex);
        m_CommonHeader.appid = m_AppId;
        m_CommonHeader.sdk_ver = FormatString("q%s", ConnectPlatformInfo::GetEngineVersion());
        m_CommonHeader.platform = ConnectPlatformInfo::GetPlatformName();
        m_CommonHeader.platformid = static_cast<uint32_t>(ConnectPlatformInfo::GetRuntimePlatform());
        m_CommonHeader.localprojectid = m_LocalProjectId;
        m_CommonHeader.debug_device = ConnectPlatformInfo::IsDebugBuild();
        m_CommonHeader.userid = session != nullptr ? session->GetUserId() : core::string();
    }
    // Decides where SaveValues and LoadValues keep the values: a file in the data folder, or a
    // preference when there is no folder.
    m_DataFolderAvailable = !GetPersistentDataPath().empty();
    // A web service that survived a stop is reused; Shutdown is what clears the pointer. The
    // reference added here is the one Shutdown releases.
    if (m_WebService == nullptr)
    {
        MutexAutoLock lock(m_WebServiceMutex);
        m_WebService = CreateWebService();
        if (m_WebService != nullptr)
            m_WebService->AddRef();
    }
    // Registered before any file is read, so that what OnFileRead dispatches reaches the value
    // GetConfigValue returns.
    m_ConfigListener.Register(*m_SectionHandlers);
    if (m_WebService != nullptr)
    {
        m_WebService->Init(m_AppId, static_cast<uint32_t>(m_InitMode));
        m_WebService->SetListener(this);
    }
}

void CloudServiceCore::EnterAwaitingConfig(bool)
{
    // The exchange yields the state being left in the same step, which the test below needs.
    const CoreState previous = m_State.exchange(kCoreAwaitingConfig, std::memory_order_acq_rel);
    // A pause before any configuration was applied leaves its request outstanding.
    if (previous == kCorePaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    // The very first entry reads the stored file, and OnFileRead then sends the request; later
    // entries send it directly.
    if (m_FirstConfigReadDone)
        RequestConfig();
    else if (m_WebService != nullptr)
        m_WebService->ReadFileAsync(core::string("config"));
}

void CloudServiceCore::EnterRunning(bool)
{
    m_State.store(kCoreRunning, std::memory_order_release);
    if (m_WebService != nullptr)
    {
        if (m_NewSessionPending)
            m_WebService->ResetDispatchRetry();
        core::string header;
        {
            MutexAutoLock lock(m_CommonHeaderMutex);
            // Rendered under the lock into a local text, so the web service is called without
            // holding it.
            m_CommonHeader.ToJsonText(header);
        }
        const GroupingConfig& grouping = GetConfigValue().m_Session.m_Grouping;
        m_WebService->StartEventQueue(header, grouping.m_MaxNumInQueue, grouping.m_MaxTimeoutInSeconds);
        ConfigureWebService();
    }
    // The order matters. Start-up events go ahead of the lines that waited, and saving comes after
    // them because they update the install flag, hash and versions. The new-session flag is
    // cleared last, since SendStartupEvents reads it.
    SendStartupEvents();
    SaveValues();
    PostPendingLines();
    m_NewSessionPending = false;
}

void CloudServiceCore::Flush()
{
    SendAppRunning(static_cast<int32_t>(GetTimeSinceStartup()), m_AppRunningIndex);
    SaveValues();
}

void CloudServiceCore::EnterPaused(bool)
{
    // Comes before the state changes: an unforced event, as SendAppRunningNow queues, is posted
    // directly only while the state is still Running.
    Flush();
    m_State.store(kCorePaused, std::memory_order_release);
    if (m_WebService != nullptr)
    {
        m_WebService->FlushEvents();
        m_WebService->PauseEventQueue(true);
    }
}

void CloudServiceCore::EnterStopped(bool)
{
    const CoreState previous = GetState();
    if (previous == kCoreRunning)
        Flush();
    // What was queued during a pause waits for the resume; a game that quits while paused never
    // resumes, and its lines (the pause's own rendering summary among them) would be lost. The
    // paused event queue still takes lines: they go with the stop event, posted or kept in the
    // archive for the next run.
    if (previous == kCorePaused)
        PostPendingLines();
    AppStopEvent stop;
    // Forced, because the state may be Paused or earlier, where an unforced event would land in
    // the pending list.
    QueueEvent(stop, true);
    if (m_WebService != nullptr)
        m_WebService->FlushEvents();
    m_State.store(kCoreStopped, std::memory_order_release);
    if (m_WebService != nullptr)
    {
        m_WebService->StopEventQueue();
        m_WebService->StopDispatcher();
    }
}

bool CloudServiceCore::QueueEvent(CloudServiceEvent& event, bool force)
{
    return QueueEventAs(event, m_ServiceName, m_ProtocolVersion, force);
}

bool CloudServiceCore::QueueEventAs(CloudServiceEvent& event, const char* serviceName, int32_t protocolVersion, bool force)
{
    // The new line's reference is handed on to QueueLine, so it is not released here.
    EventLine* line = EventLine::Create("", 0, 0);
    event.SetTimeStamp(GetCloudWallClockMilliseconds());
    event.Serialize(line->m_Text, static_cast<uint32_t>(protocolVersion), serviceName);
    line->m_DispatchFlags = event.GetDispatchFlags();
    // The format is set only when the version differs from the reference one. With reference 0,
    // version 1 gives format 2; with reference 1, version 0 gives format 1.
    if (protocolVersion != m_ReferenceProtocolVersion)
        line->m_RequestFormat = protocolVersion != 0 ? 2 : 1;
    return QueueLine(*line, force);
}

bool CloudServiceCore::QueueLine(EventLine& line, bool force)
{
    // Forcing skips the state test but not the need for a web service; without one even a forced
    // line is kept pending.
    if (m_WebService != nullptr && (force || GetState() == kCoreRunning))
    {
        const bool posted = m_WebService->PostEvent(line);
        line.Release();
        return posted;
    }
    MutexAutoLock lock(m_PendingMutex);
    // The list now owns the reference, which PostPendingLines or DiscardPendingLines gives back.
    m_PendingLines.push_back(&line);
    return true;
}

CommonHeader CloudServiceCore::GetCommonHeader()
{
    MutexAutoLock lock(m_CommonHeaderMutex);
    return m_CommonHeader;
}

size_t CloudServiceCore::GetPendingLineCount()
{
    MutexAutoLock lock(m_PendingMutex);
    return m_PendingLines.size();
}

core::string CloudServiceCore::GetPendingLineText(size_t index)
{
    MutexAutoLock lock(m_PendingMutex);
    // The text is copied while the lock is held, as the line may be released once it is dropped.
    return index < m_PendingLines.size() ? m_PendingLines[index]->m_Text : core::string();
}

void CloudServiceCore::PostPendingLines()
{
    MutexAutoLock lock(m_PendingMutex);
    for (EventLine* line : m_PendingLines)
    {
        if (m_WebService != nullptr)
            m_WebService->PostEvent(*line);
        line->Release();
    }
    // The pointers were released above, so the list must be emptied before the lock is let go.
    m_PendingLines.clear();
}

void CloudServiceCore::DiscardPendingLines()
{
    MutexAutoLock lock(m_PendingMutex);
    for (EventLine* line : m_PendingLines)
        line->Release();
    m_PendingLines.clear();
}
