/*
 * Ties the life of the analytics service to a global manager. The constructor joins the connect
 * services callback list, and the first session start heard there makes the service unless a call
 * to GetAnalyticsService already has. Both paths end in CreateAnalyticsService, which needs the
 * analytics core to exist. The one reference held in m_Service is given back when the service is
 * replaced or the manager is destroyed. The free functions at the end find the manager in the
 * global table and answer null when it is absent.
 */
#include "Runtime/Cloud/Analytics/QueltAnalyticsManager.h"

#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Session/PlayerSession.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
constexpr PersistentTypeID kQueltAnalyticsManagerClassID = 303;
} // namespace

// The cloud web services module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(QueltAnalyticsManager, kQueltAnalyticsManagerClassID)

QueltAnalyticsManager::QueltAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    RegisterSessionCallback();
}

QueltAnalyticsManager::~QueltAnalyticsManager()
{
    // Leaves the callback list first, so no session change can reach a manager whose service is
    // already gone.
    UnregisterSessionCallback();
    if (m_Service != nullptr)
        m_Service->Release();
    m_Service = nullptr;
}

template<class TransferFunction>
void QueltAnalyticsManager::Transfer(TransferFunction& transfer)
{
    (void)transfer;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(QueltAnalyticsManager)

void QueltAnalyticsManager::RegisterSessionCallback()
{
    if (m_SessionCallbackRegistered)
        return;
    // A full list reports and refuses; the flag then keeps a later unregistering from removing
    // someone else's entry.
    m_SessionCallbackRegistered =
        GetCallbackRegistry().connectServicesEvent.Register(&QueltAnalyticsManager::OnSessionStateChanged, this);
}

void QueltAnalyticsManager::UnregisterSessionCallback()
{
    if (!m_SessionCallbackRegistered)
        return;
    m_SessionCallbackRegistered = false;
    GetCallbackRegistry().connectServicesEvent.Unregister(&QueltAnalyticsManager::OnSessionStateChanged, this);
}

void QueltAnalyticsManager::OnSessionStateChanged(const void* manager, int32_t state, int64_t, int64_t)
{
    QueltAnalyticsManager& self = *const_cast<QueltAnalyticsManager*>(static_cast<const QueltAnalyticsManager*>(manager));
    // A later session start finds the service held and changes nothing.
    if (state == kSessionStarted && self.m_Service == nullptr)
        self.CreateAnalyticsService();
}

AnalyticsService* QueltAnalyticsManager::GetAnalyticsService()
{
    if (m_Service == nullptr)
        CreateAnalyticsService();
    return m_Service;
}

AnalyticsService* QueltAnalyticsManager::CreateAnalyticsService()
{
    AnalyticsCore* core = GetAnalyticsCore();
    // The core is checked before the release below, so a failed call leaves the held service as it
    // was.
    if (core == nullptr)
        return nullptr;
    if (m_Service != nullptr)
        m_Service->Release();
    m_Service = AnalyticsService::Create(*core);
    m_Service->Start();
    return m_Service;
}

QueltAnalyticsManager* GetQueltAnalyticsManager()
{
    GameManager* manager = GetGlobalManagerByIndex(kGlobalManagerAnalyticsManager);
    // The slot is typed as a plain GameManager, so the class is checked before the static_cast
    // relies on it.
    if (manager == nullptr || !manager->IsDerivedFrom(*QueltAnalyticsManager::GetClassTypeRecord()))
        return nullptr;
    return static_cast<QueltAnalyticsManager*>(manager);
}

AnalyticsService* GetAnalyticsService()
{
    QueltAnalyticsManager* manager = GetQueltAnalyticsManager();
    return manager != nullptr ? manager->GetAnalyticsService() : nullptr;
}
