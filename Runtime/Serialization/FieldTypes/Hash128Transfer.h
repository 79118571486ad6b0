#pragma once
// Hash128 fields: sixteen "UInt8" fields "bytes[0]" to "bytes[15]", field i holding byte i, with
// no count and no padding; every kind moves them one at a time (the type-checked read looks each
// up by name, so a missing one leaves its byte unchanged).
#include <cstddef>

#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static constexpr const char* kByteNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]",
            "bytes[5]", "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]",
            "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kByteNames[i]);
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<Hash128> = 16;
template<>
inline constexpr bool kTransferMayHoldReferences<Hash128> = false;
// Stored as its sixteen bytes in order.
static_assert(sizeof(Hash128) == 16, "Hash128 holds its sixteen bytes and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<Hash128> = 1;
