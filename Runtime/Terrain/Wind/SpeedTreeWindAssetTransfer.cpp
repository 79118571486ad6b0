// The stored form of SpeedTreeWindAsset: one field list for every transfer kind.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindTransfer.h"

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpeedTreeWindAsset)
