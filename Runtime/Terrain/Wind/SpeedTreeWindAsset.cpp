#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SpeedTreeWindAsset, 228)

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;
