#pragma once
// The stored form of a layer mask, used by every class with a layer-mask field: a "BitField"
// (class version 2) holding "m_Bits", bit n selecting layer n.
//
// Masks stored as version 1 predate the user layers 16 to 31: a version-1 mask that selects
// layer 5 ("UI") is read with layers 16 to 31 selected as well, as the old meaning of that bit was.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"

/// A layer mask field.
struct BitField
{
    uint32_t m_Bits = 0;

    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The read of a mask under a stored type tree: "m_Bits", then the version-1 upgrade.
void TransferLayerMaskBits(TypeCheckedReadTransfer& transfer, BitField& mask);

extern template void BitField::Transfer<BinaryStreamReadTransfer>(BinaryStreamReadTransfer&);
extern template void BitField::Transfer<SwappedBinaryStreamReadTransfer>(SwappedBinaryStreamReadTransfer&);
extern template void BitField::Transfer<BinaryStreamWriteTransfer>(BinaryStreamWriteTransfer&);
extern template void BitField::Transfer<SwappedBinaryStreamWriteTransfer>(SwappedBinaryStreamWriteTransfer&);
extern template void BitField::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
extern template void BitField::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
extern template void BitField::Transfer<TypeCheckedReadTransfer>(TypeCheckedReadTransfer&);
