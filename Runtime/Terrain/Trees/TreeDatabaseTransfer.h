#pragma once
// The stored form of the tree database's two arrays; included only by the asset's transfer unit.
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

/// A 32-bit colour stored as "ColorRGBA" (version 2) holding one "rgba" word, r in the lowest byte.
struct TreeColorField
{
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = color.ToPacked();
        transfer.Transfer(packed, "rgba", kTransferMetaHidden);
        if constexpr (TransferFunction::kIsReading)
            color = ColorRGBA32::FromPacked(packed);
    }
};

/// The meta flag the stored tree gives the position node of a tree instance alone.
constexpr uint32_t kTreePositionNodeFlag = 0x200000;

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    TransferWithNodeFlag(transfer, position, "position", kTreePositionNodeFlag);
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    TreeColorField colorField{color};
    transfer.Transfer(colorField, "color");
    TreeColorField lightmapField{lightmapColor};
    transfer.Transfer(lightmapField, "lightmapColor");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

template<class TransferFunction>
void TreeDatabase::TransferFields(TransferFunction& transfer, bool oldBlock)
{
    transfer.Transfer(m_TreeInstances, "m_TreeInstances");
    transfer.Align();
    transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        if (oldBlock)
            m_PrototypesIgnoreScale = true;
}
