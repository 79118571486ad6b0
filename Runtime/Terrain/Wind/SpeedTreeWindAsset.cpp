/*
 * Ties a wind asset's life to the wind manager: applying the loaded state lists its wind there,
 * and release before destruction takes it out again.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

namespace
{
constexpr PersistentTypeID kSpeedTreeWindAssetClassID = 228;
} // namespace

// The terrain module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(SpeedTreeWindAsset, kSpeedTreeWindAssetClassID)

void RegisterSpeedTreeWindAssetClass()
{
    RegisterCatalogueClass(kSpeedTreeWindAssetClassID, &SpeedTreeWindAsset::CreateInstance,
        int32_t(sizeof(SpeedTreeWindAsset)), ClassCallbacks{nullptr, nullptr, nullptr});
}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;

void SpeedTreeWindAsset::ReleaseBeforeDestroy()
{
    // The manager keeps the address of m_Wind, so the entry has to go before this object does. The
    // null check covers an asset released after CleanupSpeedTreeWind has cleared the manager.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->RemoveAssetWind(m_Wind);
    NamedObject::ReleaseBeforeDestroy();
}

void SpeedTreeWindAsset::ApplyLoadedState(int32_t mode)
{
    NamedObject::ApplyLoadedState(mode);
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->AddAssetWind(m_Wind);
}
