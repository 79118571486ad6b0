#pragma once
// The base of one cloud service: its lifecycle, the common header every batch carries, its remote
// configuration and kept values, the events it sends itself, and the link to the per-kind web
// service that stores, batches and posts its events.
//
//     None -> Starting -(Running)-> AwaitingConfig -(config read twice)-> Running | Paused
//     Paused -(Running)-> Running, or AwaitingConfig again after a new session; -> Stopped
//
// A transition asked for while another runs (say by a listener called from an Enter operation) is
// refused rather than nested. Events queued before the service runs wait, in order, until it does;
// a configuration with "enabled" false discards them. Main thread, except OnFileRead, which the web
// service's scheduler calls and which hands ApplyConfig back to the main thread, and RequestConfig,
// which that thread runs too (after the first read and for a forced update): the common header it
// renders there is written and read under the header lock.
#include <atomic>
#include <cstdint>

#include "Runtime/Cloud/Config/ConnectConfigListener.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Events/DeviceInfoEvent.h"
#include "Runtime/Cloud/Values/CommonHeader.h"
#include "Runtime/Cloud/WebServices/CloudWebService.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class CloudServiceEvent;
class ConfigSectionHandlers;
class EventLine;
class ServiceValues;

enum CoreState : int32_t
{
    kCoreNone = 0,
    kCoreStarting = 1,
    kCoreAwaitingConfig = 2,
    kCoreRunning = 3,
    kCorePaused = 4,
    kCoreStopped = 5,
};

/// The state a request for `requested` enters from `current`, or kCoreNone when refused.
CoreState ResolveCoreTransition(CoreState current, CoreState requested, bool enabled, bool configApplied, bool newSessionPending);

class CloudServiceCore : public CloudWebServiceListener
{
public:
    explicit CloudServiceCore(ServiceValues* values);
    virtual ~CloudServiceCore();
    CloudServiceCore(const CloudServiceCore&) = delete;
    CloudServiceCore& operator=(const CloudServiceCore&) = delete;

    void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) override;
    void OnFileRead(const core::string& fileName, const core::string& contents, bool success) override;

    /// The app id is the cloud project id, else "local." and the local project id; starts the
    /// service unless a transition is running. Always true.
    bool Initialize(const core::string& cloudProjectId, const core::string& localProjectId, int32_t initMode);
    /// False when refused (the same state, a disallowed move, or a transition already running).
    bool RequestState(CoreState target);
    /// Stops the service and lets its web service go; false when never started, without a web
    /// service or during a transition.
    virtual bool Shutdown();

    /// Hands the line to the web service when running (or forced), else keeps it pending. The
    /// line's reference passes to the call.
    virtual bool QueueLine(EventLine& line, bool force);
    virtual bool QueueEvent(CloudServiceEvent& event, bool force);
    /// Stamps, renders and queues the event under the service name and protocol version given.
    bool QueueEventAs(CloudServiceEvent& event, const char* serviceName, int32_t protocolVersion, bool force);

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release shuts the service down and deletes it.
    void Release();

    // Configuration and values.
    /// Takes the configuration read and lets the service run. Main thread.
    void ApplyConfig();
    /// Posts the common header to the config endpoint; the answer lands in "config".
    void RequestConfig();
    /// Asks for a fresh configuration once the previous one was read.
    void ForceConfigUpdate();
    void ConfigureWebService();
    void SaveValues();
    void LoadValues();

    // The events the service sends on its own.
    void SendStartupEvents();
    void CheckDeviceAndVersion(bool installed);
    /// Whole seconds since start-up; reports on the app-running schedule, whose last entry repeats.
    void TickAppRunning(int32_t now);
    void SendAppRunningNow(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user);

    CoreState GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsEnabled() const { return m_Enabled; }
    bool IsConfigApplied() const { return m_ConfigApplied; }
    int32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    const core::string& GetAppId() const { return m_AppId; }
    int32_t GetInitMode() const { return m_InitMode; }
    /// A copy taken under the header lock.
    CommonHeader GetCommonHeader();
    ConfigSectionHandlers& GetSectionHandlers() { return *m_SectionHandlers; }
    ConfigValue& GetConfigValue() { return m_ConfigListener.GetValue(); }
    const DispatchConfig& GetDispatchSettings() const { return m_DispatchSettings; }
    CloudWebService* GetWebService() const { return m_WebService; }
    size_t GetPendingLineCount();
    /// The text of the pending line at `index`; empty past the end.
    core::string GetPendingLineText(size_t index);
    int32_t GetAppRunningInterval() const { return m_AppRunningInterval; }
    void SetAppRunningReportsEnabled(bool enabled) { m_AppRunningReportsEnabled = enabled; }
    bool GetAppRunningReportsEnabled() const { return m_AppRunningReportsEnabled; }
    void SetNewSessionPending(bool pending) { m_NewSessionPending = pending; }
    /// Test endpoints: the config URL, and the events URL for both dispatch URLs; empty keeps the
    /// configured ones.
    void SetEndpointOverrides(const core::string& configUrl, const core::string& eventsUrl);
    const core::string& GetConfigEndpointOverride() const { return m_ConfigEndpointOverride; }
    const core::string& GetEventsEndpointOverride() const { return m_EventsEndpointOverride; }

protected:
    virtual CloudWebService* CreateWebService() = 0;
    virtual void EnterStarting(bool requested);
    virtual void EnterAwaitingConfig(bool requested);
    virtual void EnterRunning(bool requested);
    /// The app-running report, then the values.
    virtual void Flush();
    virtual void EnterPaused(bool requested);
    virtual void EnterStopped(bool requested);
    virtual void SendAppRunning(int32_t now, uint32_t schedulePosition) = 0;
    /// While true the device information leaves the device's name empty.
    virtual bool IsUserTrackingLimited() const { return false; }

    int32_t m_ReferenceProtocolVersion = 0;
    int32_t m_ProtocolVersion = 0;
    const char* m_ServiceName = "";
    uint64_t m_FocusDurationMs = 0;
    uint64_t m_PlayDurationMs = 0;
    uint64_t m_UserDurationMs = 0;
    std::atomic<bool> m_NewSessionPending{false};
    // Filled on the main thread; a config request renders it on the scheduler thread as well.
    CommonHeader m_CommonHeader;
    Mutex m_CommonHeaderMutex;

private:
    void Reset();
    bool RunTransition(CoreState target);
    void DiscardPendingLines();
    /// Hands every pending line to the web service (dropping them without one) and empties the list.
    void PostPendingLines();
    static void ApplyConfigRequest(void* core);
    static void RequestConfigJob(void* core);

    std::atomic<CoreState> m_State{kCoreNone};
    core::string m_AppId;
    core::string m_CloudProjectId;
    core::string m_LocalProjectId;
    int32_t m_AppRunningLastTick = 0;
    uint32_t m_AppRunningIndex = 0;
    int32_t m_AppRunningInterval = 3600;
    bool m_AppRunningReportsEnabled = false;
    std::atomic<bool> m_ConfigRefreshAllowed{false};
    bool m_DataFolderAvailable = false;
    bool m_ConfigApplied = false;
    bool m_FirstConfigReadDone = false;
    bool m_Enabled = true;
    bool m_TransitionGuard = false;
    core::string m_ConfigEndpointOverride;
    core::string m_EventsEndpointOverride;
    core::string m_NewEventsEndpointOverride;
    DispatchConfig m_DispatchSettings;
    CloudWebService* m_WebService = nullptr;
    std::atomic<int32_t> m_ReferenceCount{1};
    Mutex m_PendingMutex;
    // A forced config request runs on the scheduler thread; this keeps the stop from releasing
    // the web service under it.
    Mutex m_WebServiceMutex;
    int32_t m_InitMode = 0;
    DeviceInfoChangeDetector m_DeviceInfoDetector;
    ConfigSectionHandlers* m_SectionHandlers = nullptr;
    ConnectConfigListener m_ConfigListener;
    ServiceValues* m_Values;
    dynamic_array<EventLine*> m_PendingLines{kMemCloudService};
};
