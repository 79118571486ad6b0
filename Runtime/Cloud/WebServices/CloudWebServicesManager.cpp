#include "Runtime/Cloud/WebServices/CloudWebServicesManager.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace
{
constexpr PersistentTypeID kCloudWebServicesManagerClassID = 301;
} // namespace

// The cloud web services module registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(CloudWebServicesManager, kCloudWebServicesManagerClassID)

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

// Empty for every kind, the base's fields included: the manager's stored form has no fields.
template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    (void)transfer;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CloudWebServicesManager)
