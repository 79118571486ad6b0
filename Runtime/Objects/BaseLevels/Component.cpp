/*
 * Ties a component to its GameObject: name, messages and list repair go through m_GameObject, and
 * each path has its own answer for a null owner. In memory the link is a plain pointer, while
 * Transfer carries it as an instance ID and resolves that ID back to a pointer when reading, or
 * when a remap writes back. CheckConsistency covers the other direction, an owner whose component
 * list lacks this component.
 */
#include "Runtime/Objects/BaseLevels/Component.h"

#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Component, 2)

namespace
{
constexpr uint32_t kGameObjectReferenceMetaFlags = 0x41;

// The cast itself checks nothing; it relies on the resolver being given GameObject's type record.
// The flag is passed on for loads that may run off the main thread.
GameObject* ObjectAsGameObject(int32_t instanceID, bool fromAnyThread = false)
{
    return static_cast<GameObject*>(ResolveReferenceOfClass(instanceID, GameObject::GetClassTypeRecord(), fromAnyThread));
}
}

Component::Component(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
{
}

Component::~Component() = default;

void Component::ApplyLoadedState(int32_t mode)
{
    (void)mode;
}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    // A missing type record or class name ends in an empty string, so this fallback never returns
    // null.
    const TypeRecord* type = GetTypeRecord();
    return type != nullptr && type->className != nullptr ? type->className : "";
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    // Index -1 means the owner does not list this component; any other index leaves the list
    // alone, so a second call appends no duplicate.
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    const TypeRecord* type = GetTypeRecord();
    const core::string message = FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.",
        type != nullptr && type->className != nullptr ? type->className : "");
    ReportGameObjectError(message.c_str(), m_GameObject->GetInstanceID());
    m_GameObject->AppendComponent(*this);
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::SendMessage(const MessageDescriptor& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageToComponents(message, data);
}

void Component::RefuseSetEnabled(bool value)
{
    (void)value;
    const TypeRecord* type = GetTypeRecord();
    const core::string message = FormatString(
        "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
        type != nullptr && type->className != nullptr ? type->className : "");
    ReportFixedPlace(message.c_str(), kLogModeWarning);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Object copies leave the link between a component and its GameObject alone.
    if (transfer.HasOption(kTransferObjectCopy))
        return;
    StoredReference<GameObjectReferenceNames> reference;
    // Seeded before the transfer for every kind: a writer needs the current ID (0 without an
    // owner), and a read that leaves the field untouched resolves to the same owner again.
    reference.m_InstanceID = GetGameObjectInstanceID();
    transfer.Transfer(reference, "m_GameObject", kGameObjectReferenceMetaFlags);
    constexpr bool kIsRemap = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    if constexpr (TransferFunction::kIsReading)
        m_GameObject = ObjectAsGameObject(reference.m_InstanceID, transfer.HasOption(kTransferStoredObjectLoading));
    else if constexpr (kIsRemap)
    {
        // A remap that does not write back only visits the ID, so the pointer stays as it is.
        // Writers and the type tree builder reach neither branch.
        if (transfer.IsWriteBack())
            m_GameObject = ObjectAsGameObject(reference.m_InstanceID);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Component)
