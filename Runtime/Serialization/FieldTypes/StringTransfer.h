#pragma once
// Engine string fields: type "string" holding an "Array" (meta flags kTransferMetaHidden) of
// "char"; stored as the SInt32 length, the characters unchanged in every kind, padding to 4.
// Reading gives the string storage of its own in its label.
#include <cstddef>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

template<>
struct SerializeTraits<core::string>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kTransferMetaHidden);
    }
    static void ResizeSTLStyleArray(core::string& data, size_t count) { data.resize(count); }
};

template<>
inline constexpr size_t kTransferMinimumBytes<core::string> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<core::string> = false;
