#pragma once
// The stored form of a mesh reference ("PPtr<Mesh>") that a component keeps as a bare instance
// ID: moved through StoredReference, written back when reading and when a reference remap writes
// back. The ID is never resolved here; the owner dereferences it when it needs the mesh.
#include <cstdint>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/StoredReference.h"

class PPtrRemapTransfer;

struct MeshReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Mesh>";
};

template<class TransferFunction>
void TransferMeshReference(TransferFunction& transfer, int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    StoredReference<MeshReferenceNames> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            instanceID = reference.m_InstanceID;
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            instanceID = reference.m_InstanceID;
    }
}
