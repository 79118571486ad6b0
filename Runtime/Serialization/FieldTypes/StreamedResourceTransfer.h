#pragma once
// StreamedResource fields: type "StreamedResource" with "m_Source" ("string", padded to 4),
// "m_Offset" and "m_Size" ("UInt64" each). The record holds no references.
#include <cstddef>

#include "Runtime/Core/Files/StreamedResource.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<StreamedResource>
{
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    static void Transfer(StreamedResource& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Source, "m_Source");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<StreamedResource> = 20;
template<>
inline constexpr bool kTransferMayHoldReferences<StreamedResource> = false;
