#pragma once
// The common header of every transfer object: the options word (TransferOptions), a user-data
// pointer that no kind of this subsystem reads, for the reading kinds the memory label of the
// object being read (what the field lists allocate under), and the blob allocator that a class
// sets around fields whose records are carved from one (the animation blobs). A kind derives from it and adds
// the protocol operations a class's field list calls:
//
//     template<class TransferFunction>
//     void Transfer(TransferFunction& transfer)
//     {
//         transfer.SetVersion(2);
//         transfer.Transfer(m_Enabled, "m_Enabled");
//         transfer.Align();
//         transfer.Transfer(m_Points, "m_Points", kTransferMetaFollowedReference);
//     }
//
// Transfer (field, name, meta flags) reaches the field's SerializeTraits (SerializeTraits.h),
// which calls back into TransferBasicData (a value of fixed size), TransferSTLStyleArray (a
// container or string), TransferSTLStyleMap (a map), TransferObjectReference (a reference's
// instance ID) or the field's own Transfer member (a structure). Raw blocks go through
// TransferTypelessData and TransferTypelessDataBytes, streamed-data records through
// TransferStreamingInfo, and the reading kinds offer ReadDirect. One thread per transfer object.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"

class BlobAllocator;

/// The fields every transfer kind starts with.
class TransferBase
{
public:
    /// The options word given when the transfer was set up.
    uint32_t GetOptions() const { return m_Options; }
    /// True when every bit of `option` is set in the options word.
    bool HasOption(uint32_t option) const { return (m_Options & option) == option; }
    /// The user-data pointer (null unless the starter of the transfer set one).
    void* GetUserData() const { return m_UserData; }
    /// The label that data read into the object is allocated under (0 for the writing kinds).
    MemLabelIdentifier GetMemoryLabel() const { return m_MemoryLabel; }
    /// The allocator blob fields take their records from (null unless a class set one).
    BlobAllocator* GetBlobAllocator() const { return m_BlobAllocator; }
    /// Set by a class before its blob fields and cleared after them.
    void SetBlobAllocator(BlobAllocator* allocator) { m_BlobAllocator = allocator; }

protected:
    TransferBase() = default;
    ~TransferBase() = default;

    uint32_t m_Options = kNoTransferOptions;
    void* m_UserData = nullptr;
    MemLabelIdentifier m_MemoryLabel = static_cast<MemLabelIdentifier>(0);
    BlobAllocator* m_BlobAllocator = nullptr;
};
