#pragma once
// dynamic_array fields: stored as a container of type "vector" (SInt32 count, the elements,
// padding to 4). Reading resizes to the stored count after the kind has checked it.
#include <cstddef>
#include <type_traits>  // which elements may be left for the read to fill

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<class T>
struct SerializeTraits<dynamic_array<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(dynamic_array<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    /// Sets the size; basic elements are left for the read to fill, others are value-initialised.
    static void ResizeSTLStyleArray(dynamic_array<T>& data, size_t count)
    {
        if constexpr (kIsBasicTransferType<T> && !std::is_same_v<T, bool>)
            data.resize_uninitialized(count);
        else
            data.resize_initialized(count);
    }
};

template<class T>
inline constexpr size_t kTransferMinimumBytes<dynamic_array<T>> = 4;
template<class T>
inline constexpr bool kTransferMayHoldReferences<dynamic_array<T>> = kTransferMayHoldReferences<T>;
