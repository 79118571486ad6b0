#pragma once
// The stored forms the clip's records share for their references: a class kept in memory as its
// type record and stored as its persistent class ID ("Type*"), and an instance ID kept in memory
// and stored as a reference of one class.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"

/// A class stored as its persistent class ID under the type name "Type*".
struct StoredClassID
{
    int32_t m_ID = -1;
};

template<>
struct SerializeTraits<StoredClassID>
{
    static const char* GetTypeString() { return "Type*"; }
    template<class TransferFunction>
    static void Transfer(StoredClassID& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data.m_ID);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<StoredClassID> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<StoredClassID> = false;

/// The registered class of a stored class ID, asked again under the registry's lock when the
/// first look finds none (a class another thread is registering); null for −1 or an unknown ID.
inline const TypeRecord* FindStoredClass(int32_t classID)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    if (type == nullptr && classID != -1 && GetTypeRegistry() != nullptr)
        type = GetTypeRegistry()->FindTypeByPersistentIDLocked(classID);
    return type;
}

/// Moves a class through its stored ID: written as the class's persistent ID or −1 for none, read
/// back as the registered class of that ID (null when none is registered). A remap leaves it.
template<class TransferFunction>
void TransferClassAsStoredID(TransferFunction& transfer, const TypeRecord*& type, const char* name)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
        return;
    StoredClassID stored;
    if (type != nullptr)
        stored.m_ID = type->persistentTypeID;
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            type = FindStoredClass(stored.m_ID);
    }
}

struct MonoScriptReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<MonoScript>";
};
/// A stored reference to a script (instance ID, 0 = none).
using MonoScriptReference = StoredReference<MonoScriptReferenceNames>;

/// Moves an instance ID through a stored reference of the class `Reference` names; a read or a
/// remap that writes back stores it.
template<class Reference = ObjectReference, class TransferFunction>
void TransferInstanceIDAsReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    Reference reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            instanceID = reference.m_InstanceID;
    }
    else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        if (transfer.IsWriteBack())
            instanceID = reference.m_InstanceID;
    }
}
