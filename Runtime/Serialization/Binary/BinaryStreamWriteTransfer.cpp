/*
 * Writes object references, raw blocks and streamed-data records with the order and widths the
 * binary read consumes, so a layout change here needs the same change there.
 */
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"

#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/StreamingInfo.h"

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamWriteTransfer<Derived, kSwapBytes>::TransferObjectReference(int32_t& instanceID)
{
    if (HasOption(kTransferFileReferences))
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        GetObjectReferenceServices().InstanceIDToFileReference(instanceID, m_Options, fileID, pathID);
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        return;
    }
    TransferBasicData(instanceID);
    // The type sets the stored width: an int64_t gives the 8 bytes the read skips, where a plain 0
    // would give 4.
    const int64_t zero = 0;
    TransferBasicData(zero);
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamWriteTransfer<Derived, kSwapBytes>::TransferTypelessData(uint32_t& byteCount, const char*, uint32_t)
{
    TransferBasicData(static_cast<int32_t>(byteCount));
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamWriteTransfer<Derived, kSwapBytes>::TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t)
{
    // `byteCount` must equal the count stored by the first step, which is what tells the read
    // where the block ends.
    m_Cache.WriteBytes(data, byteCount);
    m_Cache.Align4();
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamWriteTransfer<Derived, kSwapBytes>::TransferStreamingInfo(const char*, StreamingInfo& info, uint32_t)
{
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    // The path is stored without a terminator: "abc" gives the count 3, three characters, then
    // padding.
    TransferBasicData(static_cast<int32_t>(info.path.size()));
    m_Cache.WriteBytes(info.path.c_str(), info.path.size());
    m_Cache.Align4();
}

template class BasicBinaryStreamWriteTransfer<BinaryStreamWriteTransfer, false>;
template class BasicBinaryStreamWriteTransfer<SwappedBinaryStreamWriteTransfer, true>;
