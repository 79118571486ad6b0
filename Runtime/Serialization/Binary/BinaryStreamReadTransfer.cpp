/*
 * Reads object references, raw blocks and streamed-data records through the embedded reader. A raw
 * block takes two calls, count first and bytes second, so the caller can provide the memory in
 * between.
 */
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"

#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/StreamingInfo.h"

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamReadTransfer<Derived, kSwapBytes>::TransferObjectReference(int32_t& instanceID)
{
    if (HasOption(kTransferFileReferences))
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        TransferBasicData(fileID);
        TransferBasicData(pathID);
        instanceID = GetObjectReferenceServices().FileReferenceToInstanceID(fileID, pathID, m_Options);
        return;
    }
    TransferBasicData(instanceID);
    // Keeps this form at 12 bytes (4 + 8), like the file reference above, so the next field starts
    // at the same place.
    m_Cache.Skip(8);
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamReadTransfer<Derived, kSwapBytes>::TransferTypelessData(uint32_t& byteCount, const char*, uint32_t)
{
    int32_t count = 0;
    TransferBasicData(count);
    // A corrupt count such as -1 becomes 0, so the second step then reads no bytes.
    byteCount = m_Cache.CheckStoredCount(count, 1) ? static_cast<uint32_t>(count) : 0;
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamReadTransfer<Derived, kSwapBytes>::TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t)
{
    if (byteCount != 0)
    {
        if (data != nullptr)
            m_Cache.ReadBytes(data, byteCount);
        else
            m_Cache.Skip(byteCount);
    }
    // Runs for skipped and empty blocks too; 5 bytes begun at a multiple of 4 are followed by 3 of
    // padding.
    m_Cache.Align4();
}

template<class Derived, bool kSwapBytes>
void BasicBinaryStreamReadTransfer<Derived, kSwapBytes>::TransferStreamingInfo(const char*, StreamingInfo& info, uint32_t)
{
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    int32_t length = 0;
    TransferBasicData(length);
    if (!m_Cache.CheckStoredCount(length, 1))
    {
        // The offset and size already read stay in `info`; only the path is emptied.
        info.path.clear();
        return;
    }
    info.path.resize(static_cast<size_t>(length));
    if (length != 0)
        m_Cache.ReadBytes(info.path.data(), static_cast<size_t>(length));
    m_Cache.Align4();
}

template class BasicBinaryStreamReadTransfer<BinaryStreamReadTransfer, false>;
template class BasicBinaryStreamReadTransfer<SwappedBinaryStreamReadTransfer, true>;
