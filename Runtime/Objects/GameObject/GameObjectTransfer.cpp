// The GameObject's stored form: its component list as references, then layer, name, tag and
// active flag. The runtime type index of a pair is not stored; it is taken from the component on
// reading. Data of version 4 and older keeps the list as (index, reference) pairs, read only by
// the type-checked read.
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
constexpr uint32_t kComponentListMetaFlags = 0x41;
/// The last stored version whose component list holds (index, reference) pairs.
constexpr int32_t kLastPairLayoutVersion = 4;
/// The last stored version whose persistent GameObjects read as active whatever was stored.
constexpr int32_t kLastForcedActiveVersion = 3;

using ComponentReference = StoredReference<ComponentReferenceNames>;

// One element of the stored component list.
struct StoredComponentPair
{
    ComponentReference component;

    static const char* GetTypeString() { return "ComponentPair"; }
    static constexpr size_t kTransferMinimumBytes = ComponentReference::kTransferMinimumBytes;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
    }
};

// One element of the component list of version 4 and older: "first" is the stored class index.
struct StoredIndexedPair
{
    int32_t first = 0;
    ComponentReference second;

    static const char* GetTypeString() { return "pair"; }
    static constexpr size_t kTransferMinimumBytes = 4 + ComponentReference::kTransferMinimumBytes;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

template<class TransferFunction>
constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
template<class TransferFunction>
constexpr bool kIsTypeCheckedRead = std::is_same_v<TransferFunction, TypeCheckedReadTransfer>;

Component* ResolveComponent(int32_t instanceID, bool fromAnyThread)
{
    return static_cast<Component*>(ResolveReferenceOfClass(instanceID, Component::GetClassTypeRecord(), fromAnyThread));
}

// A pair read or remapped from a stored reference: index 0 when the reference names no component.
ComponentPair ResolvedPair(int32_t instanceID, bool fromAnyThread)
{
    Component* component = ResolveComponent(instanceID, fromAnyThread);
    if (component == nullptr)
        return ComponentPair{0, nullptr};
    return ComponentPair::FromComponent(component);
}

template<class TransferFunction>
void TransferComponentList(TransferFunction& transfer, dynamic_array<ComponentPair>& pairs)
{
    dynamic_array<StoredComponentPair> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        stored.resize_initialized(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            stored[i].component.m_InstanceID = InstanceIDOrZero(pairs[i].component);
    }
    transfer.Transfer(stored, "m_Component", kComponentListMetaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        if (!WasFieldRead(transfer))
            return;
        const bool fromAnyThread = transfer.HasOption(kTransferStoredObjectLoading);
        dynamic_array<ComponentPair> read(pairs.GetMemoryLabel());
        read.resize_initialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            read[i] = ResolvedPair(stored[i].component.m_InstanceID, fromAnyThread);
        pairs = std::move(read);
    }
    else if constexpr (kIsRemap<TransferFunction>)
    {
        if (!transfer.IsWriteBack())
            return;
        for (size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = ResolvedPair(stored[i].component.m_InstanceID, false);
    }
}

// The list of version 4 and older. The stored indices are kept as read; CheckConsistency puts them
// right.
void ReadIndexedComponentList(TypeCheckedReadTransfer& transfer, dynamic_array<ComponentPair>& pairs)
{
    dynamic_array<StoredIndexedPair> stored(kMemTempAlloc);
    transfer.Transfer(stored, "m_Component", kComponentListMetaFlags);
    if (!transfer.DidReadLastField())
        return;
    const bool fromAnyThread = transfer.HasOption(kTransferStoredObjectLoading);
    dynamic_array<ComponentPair> read(pairs.GetMemoryLabel());
    read.resize_initialized(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
    {
        read[i].typeIndex = RuntimeTypeIndex(stored[i].first);
        read[i].component = ResolveComponent(stored[i].second.m_InstanceID, fromAnyThread);
    }
    pairs = std::move(read);
}
} // namespace

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    bool forceActive = false;
    bool readIndexedPairs = false;
    if constexpr (kIsTypeCheckedRead<TransferFunction>)
    {
        ForgetFirstRendererLink();
        readIndexedPairs = transfer.IsVersionAtMost(kLastPairLayoutVersion);
        forceActive = IsPersistent() && transfer.IsVersionAtMost(kLastForcedActiveVersion);
        // The old layout is read even for object copies: nothing else would read it.
        if (readIndexedPairs)
            ReadIndexedComponentList(transfer, m_Component);
    }
    if (!readIndexedPairs && !transfer.HasOption(kTransferObjectCopy))
        TransferComponentList(transfer, m_Component);

    transfer.Transfer(m_Layer, "m_Layer");
    // The string field views the current name: nothing is copied to write it, and a read that
    // finds no stored name leaves it as it was.
    const char* current = m_Name.c_str();
    core::string name = core::string::CreateReference(current, std::strlen(current), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::kIsReading)
        m_Name.AssignText(name.c_str(), kMemString);
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    if (forceActive)
        m_IsActive = true;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(GameObject)
