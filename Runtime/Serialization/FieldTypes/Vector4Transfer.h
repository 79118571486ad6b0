#pragma once
// Vector4f fields: a structure of type "Vector4f" with the floats "x", "y", "z", "w" in that order.
#include <cstddef>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Vector4f> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<Vector4f> = false;
template<>
inline constexpr bool kTransferElementAcceptsAnyStoredType<Vector4f> = true;
// Stored as its four floats in memory order.
static_assert(sizeof(Vector4f) == 16, "Vector4f holds its four floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Vector4f> = 4;
