#pragma once
// Cell positions in stored data: a structure of type "int3_storage" with the ints "x", "y", "z".
#include <cstddef>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <>
struct SerializeTraits<Vector3Int>
{
    static const char* GetTypeString() { return "int3_storage"; }
    template <class TransferFunction>
    static void Transfer(Vector3Int& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};
template <>
inline constexpr size_t kTransferMinimumBytes<Vector3Int> = 12;
template <>
inline constexpr bool kTransferMayHoldReferences<Vector3Int> = false;
