#pragma once
// Vector3f fields: a structure of type "Vector3f" with the floats "x", "y", "z" in that order.
#include <cstddef>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Vector3f> = 12;
template<>
inline constexpr bool kTransferMayHoldReferences<Vector3f> = false;
template<>
inline constexpr bool kTransferElementAcceptsAnyStoredType<Vector3f> = true;
// Stored as its three floats in memory order.
static_assert(sizeof(Vector3f) == 12, "Vector3f holds its three floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Vector3f> = 4;
