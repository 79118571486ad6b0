#pragma once
// GUID fields: a structure of type "GUID" with the four words "data[0]" .. "data[3]"
// ("unsigned int") in that order.
#include <cstddef>

#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<GUID> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<GUID> = false;
// Stored as its four words in memory order.
static_assert(sizeof(GUID) == 16, "GUID holds its four words and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<GUID> = 4;
