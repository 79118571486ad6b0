/*
 * Keeps a GameObject's component list together with what depends on it: the components' owner
 * links, the combined message mask and membership in the active lists. Insertions that attach
 * first make room, then store the pair, and only then run AttachComponent, because the mask is
 * computed from the pairs in the list. Removal takes the pair out before the remaining components
 * are told. Messages reach components through a handler table indexed by class. Since a receiver
 * may destroy the GameObject, its instance ID is looked up again before any member is touched
 * after a delivery.
 */
#include "Runtime/Objects/GameObject/GameObject.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(GameObject, 1, &CreateActiveGameObjectLists, nullptr,
    &DestroyActiveGameObjectLists)

ComponentPair ComponentPair::FromComponent(Component* component)
{
    if (component == nullptr)
        return ComponentPair{RuntimeTypeIndex(-1), nullptr};
    const TypeRecord* type = component->GetTypeRecord();
    // A component without a class record gets index -1 as well, but keeps its pointer, unlike the
    // pair of a null component.
    return ComponentPair{type != nullptr ? type->runtimeTypeIndex : RuntimeTypeIndex(-1), component};
}

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(label)
    , m_CullSceneMask(kDefaultCullSceneMask)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveCache(kActiveCacheUnknown)
    , m_ActivationState(0)
    , m_SupportedMessages(0)
    , m_ActiveListNode(this)
{
}

GameObject::~GameObject()
{
    // A GameObject freed while still listed would leave its neighbours pointing at freed memory.
    m_ActiveListNode.Unlink();
    m_Name.Release();
}

void GameObject::Reset()
{
    // The name, the own active flag and the component list keep their values.
    m_Layer = 0;
    m_Tag = 0;
    m_CullSceneMask = kDefaultCullSceneMask;
}

void GameObject::SetName(const char* name)
{
    m_Name.AssignText(name != nullptr ? name : "", GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            pair.component->SetHideFlags(flags);
    }
}

void GameObject::ApplyLoadedState(int32_t mode)
{
    // The cache must be forgotten before the membership refresh below, which asks
    // IsActiveInHierarchy and would otherwise act on an answer computed before the load.
    if (mode == 3)
        m_ActiveCache = kActiveCacheUnknown;
    UpdateSupportedMessages();
    RefreshActiveListMembership();
}

void GameObject::RefreshActiveListMembership()
{
    // Unlinking comes first because appending expects an unlinked node, and because the node may
    // sit in the list of an earlier tag. When there are no lists or the GameObject is inactive, it
    // stays unlinked.
    m_ActiveListNode.Unlink();
    ActiveGameObjectLists* lists = GetActiveGameObjectList();
    if (lists != nullptr && IsActiveInHierarchy())
        m_ActiveListNode.AppendTo(lists->ForTag(m_Tag));
}

// The component list.

int32_t GameObject::GetComponentIndex(const Component* component) const
{
    const int32_t count = int32_t(m_Component.size());
    for (int32_t index = 0; index < count; ++index)
    {
        if (m_Component[size_t(index)].component == component)
            return index;
    }
    return -1;
}

Component* FindComponentOfType(const GameObject& gameObject, const TypeRecord& type)
{
    for (const ComponentPair& pair : gameObject.GetComponentPairs())
    {
        // With a class index of 10 and a descendantCount of 3, pairs with index 10 to 12 match, so
        // a derived component early in the list is found before an exact match further on.
        if (pair.IsDerivedFrom(type))
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::FindComponentOfExactType(const TypeRecord& type) const
{
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.typeIndex == type.runtimeTypeIndex)
            return pair.component;
    }
    return nullptr;
}

void GameObject::GrowComponentsByOne()
{
    // Makes room for one more pair and leaves the size unchanged. A full array of capacity 4 grows
    // to 8, and an empty one of capacity 0 to 1. Storage the array does not own is replaced even
    // when it has room, so that a later write cannot change the viewed data.
    const size_t needed = m_Component.size() + 1;
    if (m_Component.owns_data() && m_Component.capacity() >= needed)
        return;
    const size_t capacity = m_Component.capacity();
    size_t grown = capacity == 0 ? 1 : capacity * 2;
    if (grown < needed)
        grown = needed;
    if (m_Component.owns_data())
    {
        m_Component.reserve(grown);
        return;
    }
    // Viewed storage is copied into storage of the array's own label before it changes.
    dynamic_array<ComponentPair> owned(m_Component.GetMemoryLabel());
    owned.reserve(grown);
    for (const ComponentPair& pair : m_Component)
        owned.push_back(pair);
    m_Component = std::move(owned);
}

void GameObject::AttachComponent(Component& component)
{
    // The component's pair must already be in the list, or its interests would be missing from the
    // mask. ApplyLoadedState runs last so that the component finds its owner, hide flags and the
    // mask already set.
    component.SetGameObjectInternal(this);
    component.SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component.ApplyLoadedState(IsActiveInHierarchy() ? 8 : 0);
}

void GameObject::AppendComponentWithoutAttach(Component& component)
{
    GrowComponentsByOne();
    m_Component.push_back(ComponentPair::FromComponent(&component));
    component.SetGameObjectInternal(this);
}

void GameObject::AppendComponent(Component& component)
{
    GrowComponentsByOne();
    m_Component.push_back(ComponentPair::FromComponent(&component));
    AttachComponent(component);
}

void GameObject::InsertComponentFirst(Component& component)
{
    ForgetFirstRendererLink();
    GrowComponentsByOne();
    const ComponentPair pair = ComponentPair::FromComponent(&component);
    // The push only makes the array one longer; its last slot is then overwritten by the shift.
    // Inserting X into [A, B] gives [A, B, X], then [A, A, B] after moving two pairs, and finally
    // [X, A, B]. The data pointer is taken after the push, since growth may move the storage.
    m_Component.push_back(pair);
    ComponentPair* pairs = m_Component.data();
    std::memmove(static_cast<void*>(pairs + 1), static_cast<const void*>(pairs), (m_Component.size() - 1) * sizeof(ComponentPair));
    pairs[0] = pair;
    AttachComponent(component);
}

void GameObject::RemoveComponentAtIndex(int32_t index)
{
    const size_t removed = size_t(index);
    ForgetFirstRendererLink();
    // The pointer is saved before the shift overwrites its pair. Removing index 1 of [T, A, B, C]
    // moves two pairs to give [T, B, C, C], and pop_back drops the last one. The index must be
    // below the count; it is not checked.
    Component* component = m_Component[removed].component;
    ComponentPair* pairs = m_Component.data();
    std::memmove(static_cast<void*>(pairs + removed), static_cast<const void*>(pairs + removed + 1),
        (m_Component.size() - removed - 1) * sizeof(ComponentPair));
    m_Component.pop_back();
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    MessageData data = MessageData::Make(Component::GetClassTypeRecord(), static_cast<Object*>(component));
    const int32_t ownID = GetInstanceID();
    SendMessageToComponents(g_OnDidRemoveComponentMessage, data);
    // A receiver may have destroyed this GameObject, so the ID saved before the send is looked up,
    // and the mask is recomputed only if it still names this object.
    if (FindRegisteredObject(ownID) == this)
        UpdateSupportedMessages();
}

// Properties.

void GameObject::SetLayer(uint32_t layer)
{
    if (layer > kMaxLayer)
    {
        ReportGameObjectError("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0);
        return;
    }
    m_Layer = layer;
    SendLayersChanged();
}

void GameObject::SetTag(uint32_t tag)
{
    // The tag is stored before the refresh, which picks the list by m_Tag. Receivers of the
    // message therefore run after the GameObject has changed lists.
    m_Tag = uint16_t(tag);
    RefreshActiveListMembership();
    // Tags have no message of their own: a change of tag is announced as a change of layers.
    SendLayersChanged();
}

void GameObject::SendLayersChanged()
{
    MessageData data;
    SendMessageToComponents(g_OnLayersChangedMessage, data);
}

void GameObject::CopyStateTo(GameObject& clone) const
{
    clone.m_Layer = m_Layer;
    clone.m_Tag = m_Tag;
    clone.m_IsActive = m_IsActive;
    clone.m_Name.AssignText(m_Name.c_str(), clone.GetMemoryLabel());
    // The clone can have other ancestors than the source, so its active state has to be computed
    // afresh.
    clone.m_ActiveCache = kActiveCacheUnknown;
}

// Messages.

void GameObject::SendMessageToComponents(const MessageDescriptor& message, MessageData& data)
{
    SendMessageToComponents(message, data, GetMessageHandlerTable());
}

void GameObject::SendMessageToComponents(const MessageDescriptor& message, MessageData& data,
    const MessageHandlerTable& table)
{
    // The count is read again after every call: a receiver may add or remove components, or
    // destroy this GameObject, after which nothing of it may be read.
    const int32_t ownID = GetInstanceID();
    for (size_t index = 0; index < m_Component.size(); ++index)
    {
        // The pair is copied because a receiver that changes the list may move or overwrite the
        // storage. A component appended during the loop is still reached, while one that shifts
        // down to an index already visited is not called.
        const ComponentPair pair = m_Component[index];
        if (!table.HasBit(pair.typeIndex, message.m_Index))
            continue;
        table.GetRow(pair.typeIndex)->Dispatch(pair.component, message.m_Index, &data);
        if (FindRegisteredObject(ownID) != this)
            return;
    }
}

bool GameObject::HandlesMessage(const MessageDescriptor& message) const
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    for (const ComponentPair& pair : m_Component)
    {
        // The class bit is only the first test; CanHandle then decides for this particular
        // component.
        if (table.HasBit(pair.typeIndex, message.m_Index) && table.CanHandle(pair.component, pair.typeIndex, message))
            return true;
    }
    return false;
}

void GameObject::UpdateSupportedMessages()
{
    const uint32_t previous = m_SupportedMessages;
    m_SupportedMessages = 0;
    // During destruction the mask stays 0 and no component is told of the change.
    if (IsBeingDestroyed())
        return;
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
    {
        if (pair.component != nullptr)
            mask |= pair.component->GetMessageInterestMask();
    }
    m_SupportedMessages = mask;
    // Components are told only when the combined mask differs. If the old mask is 3 and a new
    // component contributes only bit 0, the result is still 3 and not even the new component is
    // called.
    if (mask == previous)
        return;
    // An index loop that reads the size each time, because OnSupportedMessagesChanged is a call
    // into the components, and a change to the list there would invalidate a range loop's
    // iterators.
    for (size_t index = 0; index < m_Component.size(); ++index)
    {
        Component* component = m_Component[index].component;
        if (component != nullptr)
            component->OnSupportedMessagesChanged(mask);
    }
}
