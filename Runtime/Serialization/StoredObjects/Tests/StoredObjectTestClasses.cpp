/*
 * Implements an asset that records what a loader does to it, and a scope that makes the class
 * catalogue create a test behaviour. Reading the asset resolves its stored reference in the middle
 * of the transfer, then raises a counter and calls an optional hook held in static members, which
 * all instances share. The scope swaps the factory and size in the catalogue's script component
 * record and puts the saved values back when it ends, so it has to outlive each creation that
 * relies on it.
 */
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectTestClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(LoadingTestAsset, kLoadingTestAssetID, false)

namespace
{

struct LoadingTestAssetReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<EditorExtension>";
};

Object* CreateLoadingTestBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
{
    void* block = AllocateMemory(sizeof(LoadingTestBehaviour), 16, label, kAllocateOptionReturnNullIfOutOfMemory);
    // Placement new must not run on a null block, so a failed allocation is handed on as a null
    // object.
    return block != nullptr ? new (block) LoadingTestBehaviour(label, mode) : nullptr;
}
} // namespace

std::function<void(LoadingTestAsset&)> LoadingTestAsset::s_OnRead;
std::function<void(LoadingTestAsset&)> LoadingTestAsset::s_OnApply;

void LoadingTestAsset::ApplyLoadedState(int32_t mode)
{
    ++m_AppliedCount;
    m_LastAppliedMode = mode;
    m_RegisteredWhenApplied = FindRegisteredObject(GetInstanceID()) == this;
    if (s_OnApply)
        s_OnApply(*this);
}

template<class TransferFunction>
void LoadingTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    StoredReference<LoadingTestAssetReferenceNames> reference;
    reference.m_InstanceID = m_OtherID;
    transfer.Transfer(reference, "m_Other");
    if constexpr (TransferFunction::kIsReading)
    {
        // The ID is stored before it is resolved and the hook runs last, so the hook sees this
        // read's value, ID and resolved object.
        m_OtherID = reference.m_InstanceID;
        if (transfer.HasOption(kTransferStoredObjectLoading))
            m_Other = ResolveInstanceID(m_OtherID, true);
        ++m_ReadCount;
        if (s_OnRead)
            s_OnRead(*this);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LoadingTestAsset)

const TypeRecord* LoadingTestBehaviour::GetTypeRecord() const
{
    return GetClassCatalogueRecord(kScriptComponentClassID);
}

ScriptBehaviourStandIn::ScriptBehaviourStandIn()
    : m_Record(GetClassCatalogueRecord(kScriptComponentClassID)), m_Factory(m_Record->factory), m_Size(m_Record->size)
{
    m_Record->factory = &CreateLoadingTestBehaviour;
    m_Record->size = static_cast<int32_t>(sizeof(LoadingTestBehaviour));
}

ScriptBehaviourStandIn::~ScriptBehaviourStandIn()
{
    m_Record->factory = m_Factory;
    m_Record->size = m_Size;
}
