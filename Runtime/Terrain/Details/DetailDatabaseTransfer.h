/*
 * Reads and writes the detail data through one template body per type, so every transfer kind
 * meets the fields in the same order. The database's body hands over the patches and prototypes
 * first, whose elements go through the two bodies above it, then the grid size and grass settings,
 * then the tree database's fields, and last the atlas textures. The sequence of calls is the
 * stored layout: moving a field or dropping an Align shifts whatever follows. The two version
 * checks are compiled into the type-checked read alone.
 */
#pragma once
// The stored form of the detail database (version 2), with the tree database's arrays inside;
// included only by the asset's transfer unit.
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabaseTransfer.h"

template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    // A byte array can end at an odd offset, so each is followed by padding: three layers of 8 x 8
    // samples store 3 layer bytes and 192 counts, and the 3 would leave the next field unaligned.
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // The first form had no mesh flag: a prototype that names an existing prefab is a mesh.
        if (transfer.IsVersionAtMost(1))
            usePrototypeMesh =
                prototype.m_InstanceID != 0 && ResolveInstanceID(prototype.m_InstanceID, true) != nullptr ? 1 : 0;
    }
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    bool oldBlock = false;
    // Asked for the tree arrays, which lie inside this block and go by its version; for the other
    // transfer kinds the flag stays false.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        oldBlock = transfer.IsVersionAtMost(1);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Align();
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Align();
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Align();
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_Trees->TransferFields(transfer, oldBlock);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    transfer.Align();
}
