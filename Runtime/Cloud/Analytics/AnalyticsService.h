#pragma once
// The engine side of the cloud analytics: it decides whether the scripts' analytics calls are
// taken, builds their events (user information, transactions, custom events inside their limits
// and hourly quota, and one "quelt.sceneLoad" per loaded build scene) and hands each to the
// analytics core, which stamps, renders and queues it. Reference-counted: the analytics manager
// holds one reference and the scripts' handler its own. Main thread, except Release.
//
//     AnalyticsService* service = AnalyticsService::Create(*GetAnalyticsCore());
//     service->Start();
//     AnalyticsResult result = service->SendCustomEventName("level_up");
//     service->Release();
#include <atomic>
#include <cstdint>

#include "Runtime/Cloud/Analytics/AnalyticsEventsConfig.h"
#include "Runtime/Cloud/Analytics/AnalyticsResult.h"
#include "Runtime/Cloud/Analytics/CustomEventQuota.h"
#include "Runtime/Memory/Containers/String.h"

class AnalyticsCore;
class ApplyLoadedStateQueue;
class CloudServiceEvent;
class ConfigSectionHandlers;
class CustomEvent;

class AnalyticsService
{
public:
    /// The scene-load event's name; the limits and the quota do not apply to it.
    static constexpr const char* kSceneLoadEventName = "quelt.sceneLoad";

    /// A new service under "CloudService" with one reference, enabled (counted once in the core)
    /// and not started.
    static AnalyticsService* Create(AnalyticsCore& core);

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last stops, destroys and frees the service. Any thread.
    void Release();

    /// Joins the scene-loaded list and the "analytics" section and switches the core's
    /// app-running reports on; nothing when started.
    void Start();
    /// Leaves both; nothing when not started.
    void Stop();
    bool IsStarted() const { return m_Started; }

    /// The configuration's switch and the service's own.
    bool IsEnabled() const { return m_Config.IsEnabled() && m_Enabled; }
    /// The service's own switch, without the configuration's.
    bool GetOwnEnabled() const { return m_Enabled; }
    /// Counts the service in (or out of) the core's enabled users, once per change.
    void SetEnabled(bool enabled);
    AnalyticsResult DisabledResult() const { return IsEnabled() ? kAnalyticsResultOk : kAnalyticsResultAnalyticsDisabled; }

    /// Asks the core's dispatcher to look for work now; false when the core has no running
    /// dispatcher.
    bool FlushEvents();
    /// Hands the event to the core, queued with the others.
    void SendEvent(CloudServiceEvent& event);

    /// An empty text sends an event without the id.
    AnalyticsResult SetUserId(const core::string& userId);
    /// 0 is "M", 1 "F", anything else "U".
    AnalyticsResult SetUserGender(int32_t gender);
    /// 0 sends an event without the year.
    AnalyticsResult SetUserBirthYear(int32_t birthYear);
    /// Refused (6) with an empty product id or currency.
    AnalyticsResult Transaction(const core::string& productId, double amount, const core::string& currency);
    AnalyticsResult InternalTransaction(const core::string& productId, double amount, const core::string& currency,
        const core::string& receiptData, const core::string& signature, bool usingStore);

    /// The switch, then the limits and the hourly quota; sent only when every test passes.
    AnalyticsResult SendCustomEvent(CustomEvent& event);
    /// A custom event without parameters.
    AnalyticsResult SendCustomEventName(const core::string& name);
    /// The limits and the quota alone (an event that passes counts against the quota).
    AnalyticsResult CheckCustomEventLimits(const CustomEvent& event);

    /// The connect settings' test mode; the service itself does not consult it.
    bool GetAnalyticsTestMode() const;

    const AnalyticsEventsConfig& GetConfig() const { return m_Config; }
    uint32_t GetDroppedEvents() const { return m_Quota.GetDroppedEvents(); }

private:
    explicit AnalyticsService(AnalyticsCore& core);
    ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    static void SendQuotaEvent(void* service, CloudServiceEvent& event);
    static void OnSceneLoaded(const void* service, int64_t sceneHandle, ApplyLoadedStateQueue& objects, int32_t loadMode);
    void SendSceneLoad(int64_t sceneHandle);

    AnalyticsCore& m_Core;
    std::atomic<int32_t> m_ReferenceCount{1};
    bool m_Started = false;
    bool m_Enabled = false;
    ConfigSectionHandlers* m_ConfigListeners = nullptr;
    AnalyticsEventsConfig m_Config;
    CustomEventQuota m_Quota;
};
