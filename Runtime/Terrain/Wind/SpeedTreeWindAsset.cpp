#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SpeedTreeWindAsset, 228)

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;

void SpeedTreeWindAsset::ReleaseBeforeDestroy()
{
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
