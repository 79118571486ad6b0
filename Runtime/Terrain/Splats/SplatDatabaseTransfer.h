/*
 * Moves a layer and the whole database through a transfer object as named fields, the same code
 * serving reads and writes. The order of the calls is the stored layout, so swapping two would
 * shift the values in a binary stream.
 */
#pragma once
// The stored form of the splat database; included only by the asset's transfer unit.
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Align();
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Align();
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
    // Runs last and on reads only: the block has been consumed by then, so cutting 33 stored
    // layers to 32 cannot shift the position of a later field.
    if constexpr (TransferFunction::kIsReading)
        LimitStoredLayers();
}
