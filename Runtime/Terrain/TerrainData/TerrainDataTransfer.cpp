// The stored form of TerrainData: one field list for every transfer kind.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Terrain/Details/DetailDatabaseTransfer.h"
#include "Runtime/Terrain/Heightmap/HeightmapTransfer.h"
#include "Runtime/Terrain/Splats/SplatDatabaseTransfer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // These calls fix the order of the stored fields, so reordering them changes the format. The
    // tree database has no call here because its arrays travel inside the detail block. Users and
    // the patch bounds multiplier aren't stored.
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kTransferMetaHidden);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kTransferMetaHidden);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kTransferMetaHidden);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TerrainData)
