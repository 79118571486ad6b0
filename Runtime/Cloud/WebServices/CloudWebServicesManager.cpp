#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
constexpr PersistentTypeID kCloudWebServicesManagerClassID = 301;

void UpdateCloudWebServices()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->UpdateActiveServices();
}
} // namespace

// The cloud web services module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CloudWebServicesManager, kCloudWebServicesManagerClassID)

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // The step stays installed: without a manager it finds nothing to do.
    SetPlayerLoopEntry(kPlayerLoopEntry, &UpdateCloudWebServices);
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ReleaseAllServices();
    m_ActiveServices.clear();
}

// Empty for every kind, the base's fields included: the manager's stored form has no fields.
template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    (void)transfer;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CloudWebServicesManager)

CloudWebService* CloudWebServicesManager::GetOrCreateService(int32_t kind)
{
    if (kind != kCloudServiceAnalytics && kind != kCloudServiceEditor)
        return nullptr;
    if (m_Services[kind] == nullptr)
    {
        CloudWebService* service = CloudWebService::Create();
        m_Services[kind] = service;
        service->SetType(static_cast<CloudServiceType>(kind));
    }
    return m_Services[kind];
}

void CloudWebServicesManager::AddActiveService(CloudWebService& service)
{
    m_ActiveServices.push_back(&service);
}

void CloudWebServicesManager::RemoveActiveService(CloudWebService& service)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_ActiveServices.size(); ++i)
        if (m_ActiveServices[i] != &service)
            m_ActiveServices[kept++] = m_ActiveServices[i];
    m_ActiveServices.resize_uninitialized(kept);
}

void CloudWebServicesManager::ForgetService(CloudWebService& service)
{
    const int32_t kind = service.GetType();
    if (kind >= 0 && kind < kCloudServiceTypeCount && m_Services[kind] == &service)
        m_Services[kind] = nullptr;
}

void CloudWebServicesManager::UpdateActiveServices()
{
    for (size_t i = 0; i < m_ActiveServices.size();)
    {
        if (m_ActiveServices[i]->Update())
        {
            for (size_t j = i + 1; j < m_ActiveServices.size(); ++j)
                m_ActiveServices[j - 1] = m_ActiveServices[j];
            m_ActiveServices.pop_back();
        }
        else
            ++i;
    }
}

void CloudWebServicesManager::ReleaseAllServices()
{
    CloudWebService* services[kCloudServiceTypeCount];
    for (int32_t kind = 0; kind < kCloudServiceTypeCount; ++kind)
    {
        services[kind] = m_Services[kind];
        m_Services[kind] = nullptr;
    }
    for (CloudWebService* service : services)
        if (service != nullptr)
            service->Release();
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return static_cast<CloudWebServicesManager*>(GetGlobalManagerByIndex(kGlobalManagerCloudWebServicesManager));
}
