/*
 * Reads and writes a layer mask as one 32-bit field. The type-checked read is handed to
 * TransferLayerMaskBits, where the stored version can be asked for and old masks upgraded; the
 * other kinds move the bits as they are.
 */
#include "Runtime/Objects/Tags/BitField.h"

#include <type_traits>

#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kBitFieldVersion = 2;
// Version 1 had one bit (layer 5) where the user layers 16 to 31 now are.
constexpr uint32_t kOldUserLayersBit = 1u << 5;
constexpr uint32_t kUpperUserLayers = 0xFFFF0000u;
constexpr uint32_t kBitFieldBitsMetaFlags = 0x400001;
}

template<class TransferFunction>
void BitField::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        TransferLayerMaskBits(transfer, *this);
    }
    else
    {
        transfer.SetVersion(kBitFieldVersion);
        transfer.Transfer(m_Bits, "m_Bits", kBitFieldBitsMetaFlags);
    }
}

void TransferLayerMaskBits(TypeCheckedReadTransfer& transfer, BitField& mask)
{
    transfer.SetVersion(kBitFieldVersion);
    transfer.Transfer(mask.m_Bits, "m_Bits", kBitFieldBitsMetaFlags);
    // Tested after the read, because the upgrade depends on the stored bits. It only adds layers:
    // a version-1 mask 0x21 becomes 0xFFFF0021, while 0x01 stays 0x01.
    if (transfer.IsVersion(1) && (mask.m_Bits & kOldUserLayersBit) != 0)
        mask.m_Bits |= kUpperUserLayers;
}

QUELT_INSTANTIATE_STREAM_TRANSFERS(BitField)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(BitField, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(BitField, TypeCheckedReadTransfer)
