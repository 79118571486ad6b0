#pragma once
// The stored forms of a value array. In a serialized file each kind is a "vector" of its values,
// positions and scales as three-lane "float3" (their fourth lane is not stored), bools as "bool"
// followed by alignment to 4; a read carves every array from the transfer's blob allocator, so
// what it builds is freed array by array (DestroyStoredValueArray), not with BlobFree. In a blob
// the record's own six count and pointer pairs are written in memory order with the values
// appended, four-lane values whole.
#include <type_traits>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace ValueArrayStoredForm
{
// The stored element types of the four-lane and bool arrays share the memory elements' size and
// alignment, so the pointer is read as one to the stored type.
static_assert(sizeof(BlobFloat3) == sizeof(BlobFloat4) && alignof(BlobFloat3) == alignof(BlobFloat4));
static_assert(sizeof(bool) == sizeof(uint8_t));

template<typename Stored, typename InMemory>
OffsetPtr<Stored>& AsStored(OffsetPtr<InMemory>& pointer)
{
    static_assert(sizeof(OffsetPtr<Stored>) == sizeof(OffsetPtr<InMemory>));
    return reinterpret_cast<OffsetPtr<Stored>&>(pointer);
}
} // namespace ValueArrayStoredForm

template<>
struct SerializeTraits<ValueArray>
{
    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    static void Transfer(ValueArray& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobSizeTransfer> || std::is_same_v<TransferFunction, BlobWriteTransfer>)
        {
            TransferBlobArray(transfer, data.m_Positions, "m_PositionValues");
            TransferBlobArray(transfer, data.m_Quaternions, "m_QuaternionValues");
            TransferBlobArray(transfer, data.m_Scales, "m_ScaleValues");
            TransferBlobArray(transfer, data.m_Floats, "m_FloatValues");
            TransferBlobArray(transfer, data.m_Ints, "m_IntValues");
            TransferBlobArray(transfer, data.m_Bools, "m_BoolValues");
        }
        else
        {
            using ValueArrayStoredForm::AsStored;
            TransferCountedArray(transfer, data.m_Positions.m_Count, AsStored<BlobFloat3>(data.m_Positions.m_Data),
                "m_PositionValues");
            TransferBlobArray(transfer, data.m_Quaternions, "m_QuaternionValues");
            TransferCountedArray(transfer, data.m_Scales.m_Count, AsStored<BlobFloat3>(data.m_Scales.m_Data), "m_ScaleValues");
            TransferBlobArray(transfer, data.m_Floats, "m_FloatValues");
            TransferBlobArray(transfer, data.m_Ints, "m_IntValues");
            TransferCountedArray(transfer, data.m_Bools.m_Count, AsStored<bool>(data.m_Bools.m_Data), "m_BoolValues");
            transfer.Align();
        }
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<ValueArray> = false;

/// Frees the arrays of a value array that a stored read built, each its own block, leaving the
/// record empty (the record itself is the caller's).
inline void DestroyStoredValueArray(ValueArray& values, BlobAllocator& allocator)
{
    BlobArrayFreeData(values.m_Positions, allocator);
    BlobArrayFreeData(values.m_Quaternions, allocator);
    BlobArrayFreeData(values.m_Scales, allocator);
    BlobArrayFreeData(values.m_Floats, allocator);
    BlobArrayFreeData(values.m_Ints, allocator);
    BlobArrayFreeData(values.m_Bools, allocator);
}
