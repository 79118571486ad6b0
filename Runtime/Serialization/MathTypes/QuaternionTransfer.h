#pragma once
// Quaternionf fields: a structure of type "Quaternionf" with the floats "x", "y", "z", "w" in that order.
#include <cstddef>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Quaternionf> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<Quaternionf> = false;
// Stored as its four floats in memory order.
static_assert(sizeof(Quaternionf) == 16, "Quaternionf holds its four floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Quaternionf> = 4;
