#pragma once
// The stored form of a collider's sprite-tiling record, "SpriteTilingProperty": "border",
// "pivot", "oldSize", "newSize", "adaptiveTilingThreshold", "drawMode", "adaptiveTiling" and an
// alignment. The threshold is stored before the draw mode, unlike the record's field order.
#include <cstddef>

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<SpriteTilingProperty>
{
    static constexpr uint32_t kVectorNodeFlag = 0x200000;

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    static void Transfer(SpriteTilingProperty& data, TransferFunction& transfer)
    {
        TransferWithNodeFlag(transfer, data.border, "border", kVectorNodeFlag);
        TransferWithNodeFlag(transfer, data.pivot, "pivot", kVectorNodeFlag);
        TransferWithNodeFlag(transfer, data.oldSize, "oldSize", kVectorNodeFlag);
        TransferWithNodeFlag(transfer, data.newSize, "newSize", kVectorNodeFlag);
        transfer.Transfer(data.adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(data.drawMode, "drawMode");
        transfer.Transfer(data.adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<SpriteTilingProperty> = 52;
template<>
inline constexpr bool kTransferMayHoldReferences<SpriteTilingProperty> = false;
