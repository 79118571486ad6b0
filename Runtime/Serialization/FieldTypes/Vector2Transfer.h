#pragma once
// Vector2f fields: a structure of type "Vector2f" with the floats "x", "y" in that order.
#include <cstddef>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Vector2f> = 8;
template<>
inline constexpr bool kTransferMayHoldReferences<Vector2f> = false;
// Stored as its two floats in memory order.
static_assert(sizeof(Vector2f) == 8, "Vector2f holds its two floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Vector2f> = 4;
