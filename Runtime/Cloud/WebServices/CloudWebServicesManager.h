#pragma once
// The cloud web services' global manager (class 301): one service instance per kind, created on
// first use, and the list of initialised ones it updates every frame from the player loop. It
// stores nothing: every transfer kind reads and writes no field, so a file's record of it loads
// as an empty object. Main thread.
#include "Runtime/Cloud/WebServices/CloudWebService.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class CloudWebServicesManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)

public:
    /// The frame's cloud step, which the manager's constructor installs.
    static constexpr int32_t kPlayerLoopEntry = 10;

    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    /// No fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The instance of the kind, made on first use; null for a kind other than Analytics or Editor.
    CloudWebService* GetOrCreateService(int32_t kind);
    void AddActiveService(CloudWebService& service);
    /// Removes every entry for the service.
    void RemoveActiveService(CloudWebService& service);
    /// Forgets the instance of the service's kind.
    void ForgetService(CloudWebService& service);
    /// Updates the active services in order, dropping those that ask to leave.
    void UpdateActiveServices();
    /// Drops the manager's reference to every instance, in kind order; instances others still
    /// hold live on.
    void ReleaseAllServices();

    size_t GetActiveServiceCount() const { return m_ActiveServices.size(); }

private:
    CloudWebService* m_Services[kCloudServiceTypeCount] = {};
    dynamic_array<CloudWebService*> m_ActiveServices{kMemCloudService};
};

/// The manager of the global manager table, or null.
CloudWebServicesManager* GetCloudWebServicesManager();
