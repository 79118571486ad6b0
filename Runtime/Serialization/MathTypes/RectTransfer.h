#pragma once
// Rectf fields: a structure of type "Rectf", version 2, with the floats "x", "y", "width",
// "height" in that order.
#include <cstddef>

#include "Runtime/Math/Rect.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Rectf> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<Rectf> = false;
// Stored as its four floats in memory order.
static_assert(sizeof(Rectf) == 16, "Rectf holds its four floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Rectf> = 4;
