#pragma once
// The stored form of NavMeshTileData: "m_MeshData" (vector of "UInt8", aligned after it), then
// "m_Hash". A blob read from a file of the other byte order is converted after its bytes are read:
// the header first, then the arrays, which the data swap can only read under a native header.
// For the files that instantiate the navigation data transfers.
#include "Runtime/Navigation/Data/NavMeshTileData.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferOptions.h"

/// Converts a blob stored in the other byte order to native order, logging
/// "!NavMeshHeaderSwapEndian(&data[0])" or "!NavMeshDataSwapEndian(&data[0], data.size())" as an
/// error when a step refuses it (the blob is then left as that step left it).
void ConvertStoredTileByteOrder(dynamic_array<uint8_t>& data);

template<>
struct SerializeTraits<NavMeshTileData>
{
    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    static void Transfer(NavMeshTileData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_MeshData, "m_MeshData");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            bool otherOrder = transfer.HasOption(kTransferSwapByteOrder);
            if constexpr (requires { TransferFunction::kSwapsBytes; })
                otherOrder = otherOrder || TransferFunction::kSwapsBytes;
            if (otherOrder && !data.m_MeshData.empty())
                ConvertStoredTileByteOrder(data.m_MeshData);
        }
        transfer.Transfer(data.m_Hash, "m_Hash");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<NavMeshTileData> = 20;
template<>
inline constexpr bool kTransferMayHoldReferences<NavMeshTileData> = false;
