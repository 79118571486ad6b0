/*
 * Stores a std::pair by handing its halves to the transfer in turn, with no count or padding of
 * its own. Its traits are derived from those of the two halves.
 */
#pragma once
// std::pair fields: a structure of type "pair" with "first" and "second".
#include <cstddef>
#include <utility>

#include "Runtime/Serialization/SerializeTraits.h"

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        // This order is the stored order, for writing and reading alike.
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// A pair of two core::string values needs at least 4 + 4 = 8 bytes.
template<class First, class Second>
inline constexpr size_t kTransferMinimumBytes<std::pair<First, Second>> =
    kTransferMinimumBytes<First> + kTransferMinimumBytes<Second>;
template<class First, class Second>
inline constexpr bool kTransferMayHoldReferences<std::pair<First, Second>> =
    kTransferMayHoldReferences<First> || kTransferMayHoldReferences<Second>;
