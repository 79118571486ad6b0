/*
 * Gives the unload tests objects whose references they choose. Refer appends an instance ID to the
 * object's list, and Transfer passes that list on after the base class's fields, which is how a
 * scan or a file writer gets to see it.
 */
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

// The first two classes bring their own IDs from the header, while the other two stand under the
// catalogue's 114 and 142.
QUELT_IMPLEMENT_OBJECT_CLASS(UnloadTestAsset, kUnloadTestAssetClassID, false)
QUELT_IMPLEMENT_OBJECT_CLASS(UnloadTestComponent, kUnloadTestComponentClassID, false)
QUELT_IMPLEMENT_CATALOGUE_CLASS(UnloadTestBehaviour, 114)
QUELT_IMPLEMENT_CATALOGUE_CLASS(UnloadTestAssetBundle, 142)

namespace
{
// The ID is stored without a lookup, so 0, a repeated ID or one with no loaded object is accepted
// too.
void UnloadTestAppendReference(dynamic_array<ObjectReference>& references, int32_t instanceID)
{
    ObjectReference reference;
    reference.m_InstanceID = instanceID;
    references.push_back(reference);
}
} // namespace

void UnloadTestAsset::Refer(int32_t instanceID)
{
    UnloadTestAppendReference(m_References, instanceID);
}

void UnloadTestComponent::Refer(int32_t instanceID)
{
    UnloadTestAppendReference(m_References, instanceID);
}

void UnloadTestBehaviour::Refer(int32_t instanceID)
{
    UnloadTestAppendReference(m_References, instanceID);
}

template<class TransferFunction>
void UnloadTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}

template<class TransferFunction>
void UnloadTestComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}

template<class TransferFunction>
void UnloadTestBehaviour::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored fields: base, script, list.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_References, "m_References");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestAsset)
QUELT_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestComponent)
QUELT_IMPLEMENT_OBJECT_TRANSFERS(UnloadTestBehaviour)
