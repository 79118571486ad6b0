#pragma once
// RectOffset fields: a structure of type "RectOffset" with the ints "m_Left", "m_Right", "m_Top",
// "m_Bottom" in that order.
#include <cstddef>

#include "Runtime/Math/RectOffset.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<RectOffset>
{
    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.left, "m_Left");
        transfer.Transfer(data.right, "m_Right");
        transfer.Transfer(data.top, "m_Top");
        transfer.Transfer(data.bottom, "m_Bottom");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<RectOffset> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<RectOffset> = false;
// Stored as its four integers in memory order.
static_assert(sizeof(RectOffset) == 16, "RectOffset holds its four integers and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<RectOffset> = 4;
