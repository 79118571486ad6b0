/*
 * Both readers wrap a separate count and pointer as one blob array field and pass it to the shared
 * field transfer.
 */
#include "Runtime/Animation/Blobs/BlobArrayReaders.h"

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
template<typename T>
void ReadBlobArrayReference(TypeCheckedReadTransfer& transfer, BlobArrayReference<T> reference)
{
    // The reference's two fields seen as one blob array, the current field's stored array read
    // into it.
    BlobArray<T> array;
    // Starting from the current values means an absent field writes the same ones back.
    array.m_Count = *reference.count;
    array.m_Data.Set(reference.data->Get());
    BlobArrayField<T> field{&array.m_Count, &array.m_Data, reference.allocator};
    SerializeTraits<BlobArrayField<T>>::Transfer(field, transfer);
    *reference.count = array.m_Count;
    // Set from the address, since a self-relative offset copied out of the local would point
    // elsewhere.
    reference.data->Set(array.m_Data.Get());
}
} // namespace

void TransferBlobArrayFloat(TypeCheckedReadTransfer& transfer, BlobArrayReference<float> array)
{
    ReadBlobArrayReference(transfer, array);
}

void TransferBlobArrayUInt32(TypeCheckedReadTransfer& transfer, BlobArrayReference<uint32_t> array)
{
    ReadBlobArrayReference(transfer, array);
}
