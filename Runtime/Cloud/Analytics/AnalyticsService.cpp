/*
 * Gates the scripts' analytics calls, builds their events and passes them to the core. The calls
 * test the combined switch first, then their own data, and custom events also go through the
 * quota, which reports back through SendQuotaEvent. Start hooks the service to scene activation
 * and the configuration registry; Stop undoes both and also runs from the destructor. The service
 * holds references to the core and, while started, to the registry, so neither goes away under it.
 */
#include "Runtime/Cloud/Analytics/AnalyticsService.h"

#include <cmath>
#include <new>

#include "Runtime/Cloud/Analytics/AnalyticsEvents.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Cloud/WebServices/CloudWebService.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/BuildSettings.h"

AnalyticsService* AnalyticsService::Create(AnalyticsCore& core)
{
    // The object is placed in raw memory, so Release has to call the destructor itself and free
    // the block under the same label.
    void* block = AllocateMemory(sizeof(AnalyticsService), 16, kMemCloudService);
    return new (block) AnalyticsService(core);
}

// The service keeps the core alive: the global managers that hold services may outlive the
// module's clean-up, which drops the core's own reference.
AnalyticsService::AnalyticsService(AnalyticsCore& core) : m_Core(core), m_Quota(core.GetValues(), &SendQuotaEvent, this)
{
    m_Core.AddRef();
    // m_Enabled starts false, so this counts as a change and reaches the core.
    SetEnabled(true);
}

AnalyticsService::~AnalyticsService()
{
    // Stopping first removes the callbacks that hold this pointer, before anything they use is
    // torn down.
    Stop();
    // The core counted this service among its users while it was enabled.
    SetEnabled(false);
    // Comes last because SetEnabled above still calls the core.
    m_Core.Release();
}

void AnalyticsService::Release()
{
    // fetch_sub returns the count before the drop, so 1 marks the last holder. The acquire-release
    // order makes the other holders' earlier writes visible to the destructor.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~AnalyticsService();
    FreeMemory(this, kMemCloudService);
}

void AnalyticsService::Start()
{
    if (m_Started)
        return;
    m_Started = true;
    GetCallbackRegistry().sceneActivated.Register(&AnalyticsService::OnSceneLoaded, this);
    if (m_ConfigListeners == nullptr)
    {
        // The service's own reference keeps the registry alive until Stop has unregistered from
        // it.
        m_ConfigListeners = &m_Core.GetSectionHandlers();
        m_ConfigListeners->Retain();
    }
    m_Core.SetAppRunningReportsEnabled(true);
    m_Config.RegisterListener(m_ConfigListeners);
}

void AnalyticsService::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    GetCallbackRegistry().sceneActivated.Unregister(&AnalyticsService::OnSceneLoaded, this);
    // Has to precede the Release below, which may drop the registry's last reference.
    m_Config.UnregisterListener(m_ConfigListeners);
    if (m_ConfigListeners != nullptr)
    {
        m_ConfigListeners->Release();
        m_ConfigListeners = nullptr;
    }
}

void AnalyticsService::SetEnabled(bool enabled)
{
    // Repeated calls with the same value stop here, which keeps the core's count of users
    // balanced: enabling twice and disabling once leaves this service counted out.
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    m_Core.SetEnabled(enabled);
}

bool AnalyticsService::FlushEvents()
{
    CloudWebService* web = m_Core.GetWebService();
    // True means only that a dispatch was requested, not that any event has been sent.
    if (web == nullptr || web->GetDispatcher().GetState() != CloudEventDispatcher::kStateRunning)
        return false;
    web->GetDispatcher().ScheduleDispatch();
    return true;
}

void AnalyticsService::SendEvent(CloudServiceEvent& event)
{
    m_Core.QueueEvent(event, false);
}

void AnalyticsService::SendQuotaEvent(void* service, CloudServiceEvent& event)
{
    // The context is the service given to the quota in the constructor. Reports go straight to
    // SendEvent, so they neither use up the quota nor re-enter its check.
    static_cast<AnalyticsService*>(service)->SendEvent(event);
}

AnalyticsResult AnalyticsService::SetUserId(const core::string& userId)
{
    if (const AnalyticsResult disabled = DisabledResult(); disabled != kAnalyticsResultOk)
        return disabled;
    // Only one field is filled per call; ToJson omits the others, so setting an id does not send a
    // blank gender or year.
    UserInfoEvent event;
    event.m_CustomUserId = userId;
    SendEvent(event);
    return kAnalyticsResultOk;
}

AnalyticsResult AnalyticsService::SetUserGender(int32_t gender)
{
    if (const AnalyticsResult disabled = DisabledResult(); disabled != kAnalyticsResultOk)
        return disabled;
    UserInfoEvent event;
    event.m_Sex = gender == 0 ? "M" : gender == 1 ? "F" : "U";
    SendEvent(event);
    return kAnalyticsResultOk;
}

AnalyticsResult AnalyticsService::SetUserBirthYear(int32_t birthYear)
{
    if (const AnalyticsResult disabled = DisabledResult(); disabled != kAnalyticsResultOk)
        return disabled;
    UserInfoEvent event;
    event.m_BirthYear = birthYear;
    SendEvent(event);
    return kAnalyticsResultOk;
}

AnalyticsResult AnalyticsService::Transaction(const core::string& productId, double amount, const core::string& currency)
{
    // Without receipt data and signature the event leaves out its "receipt" object.
    return InternalTransaction(productId, amount, currency, core::string(), core::string(), false);
}

AnalyticsResult AnalyticsService::InternalTransaction(const core::string& productId, double amount, const core::string& currency,
    const core::string& receiptData, const core::string& signature, bool usingStore)
{
    if (const AnalyticsResult disabled = DisabledResult(); disabled != kAnalyticsResultOk)
        return disabled;
    // A non-finite amount has no JSON form: its line would spoil the whole batch it is posted in.
    if (productId.empty() || currency.empty() || !std::isfinite(amount))
        return kAnalyticsResultInvalidData;
    // The transaction id is drawn only after the checks, so a refused call takes none.
    TransactionEvent event(productId, currency, receiptData, signature, ConnectPlatformInfo::NewTransactionId(), amount, usingStore);
    SendEvent(event);
    return kAnalyticsResultOk;
}

AnalyticsResult AnalyticsService::CheckCustomEventLimits(const CustomEvent& event)
{
    // This is not a pure query: a pass takes one event from the hourly quota. A caller that checks
    // here and then calls SendCustomEvent has the same event counted twice.
    return m_Quota.CheckCustomEventLimits(event, m_Config);
}

AnalyticsResult AnalyticsService::SendCustomEvent(CustomEvent& event)
{
    if (const AnalyticsResult disabled = DisabledResult(); disabled != kAnalyticsResultOk)
        return disabled;
    // As for a transaction's amount: refused whole, before it counts towards the quota.
    if (event.HasNonFiniteNumber())
        return kAnalyticsResultInvalidData;
    // Kept as the last test because passing it changes the quota; a refusal after it would use up
    // a place for an event that is never sent.
    if (const AnalyticsResult refused = CheckCustomEventLimits(event); refused != kAnalyticsResultOk)
        return refused;
    SendEvent(event);
    return kAnalyticsResultOk;
}

AnalyticsResult AnalyticsService::SendCustomEventName(const core::string& name)
{
    // Passing a C string cuts the name at its first NUL, so the length limit sees the cut name.
    CustomEvent event(name.c_str());
    return SendCustomEvent(event);
}

bool AnalyticsService::GetAnalyticsTestMode() const
{
    QueltConnectSettings* settings = GetQueltConnectSettings();
    // Without connect settings the test mode reads as off.
    return settings != nullptr && settings->GetAnalyticsSettings().m_TestMode;
}

void AnalyticsService::OnSceneLoaded(const void* service, int64_t sceneHandle, ApplyLoadedStateQueue&, int32_t)
{
    const_cast<AnalyticsService*>(static_cast<const AnalyticsService*>(service))->SendSceneLoad(sceneHandle);
}

void AnalyticsService::SendSceneLoad(int64_t sceneHandle)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    // A missing manager and an unknown handle both end as a null scene, which the next test drops
    // silently.
    SceneRecord* scene = manager != nullptr ? manager->GetSceneByHandle(static_cast<int32_t>(sceneHandle)) : nullptr;
    if (scene == nullptr || !IsEnabled())
        return;
    // Only named scenes with a build index of 0 or more are reported.
    if (scene->GetName().empty() || scene->GetBuildIndex() < 0)
        return;
    const BuildSettings* build = GetBuildSettings();
    CustomEvent event(kSceneLoadEventName);
    event.AddString("level_name", scene->GetName());
    event.AddInt32("level_num", scene->GetBuildIndex());
    // Without build settings the total is sent as 0 rather than the event being dropped.
    event.AddUInt32("total_levels", build != nullptr ? static_cast<uint32_t>(build->GetSceneCount()) : 0u);
    SendEvent(event);
}
