#pragma once
// A raw byte block ("TypelessData") held in a dynamic_array: the kind's two steps with the resize
// between them. The reading kinds hand back a count they have checked against the bytes left.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Transfers `data` as a raw block named `name`.
template<class TransferFunction>
void TransferTypelessByteArray(TransferFunction& transfer, dynamic_array<uint8_t>& data, const char* name,
    uint32_t metaFlags = 0)
{
    uint32_t byteCount = static_cast<uint32_t>(data.size());
    transfer.TransferTypelessData(byteCount, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        data.resize_uninitialized(byteCount);
        byteCount = static_cast<uint32_t>(data.size());
    }
    transfer.TransferTypelessDataBytes(byteCount, data.data(), metaFlags);
}
