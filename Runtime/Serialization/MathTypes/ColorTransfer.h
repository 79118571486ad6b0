#pragma once
// ColorRGBAf fields: a structure of type "ColorRGBA" with the floats "r", "g", "b", "a" in that order.
#include <cstddef>

#include "Runtime/Math/Color.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<ColorRGBAf> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<ColorRGBAf> = false;
// Stored as its four floats in memory order.
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf holds its four floats and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<ColorRGBAf> = 4;
