// Re-parenting, sibling order, removal for destruction, path search and the tree queries of
// Transform. Every edit keeps three things in step: the object links (m_Children, m_Father), the
// depth-first chain of the TransformHierarchy block, and the scene root lists; the change systems
// and messages are told afterwards, when all three agree again.
#include "Runtime/Objects/Transform/TransformParenting.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"

namespace
{
/// Kinds raised over a re-parented subtree: position, rotation, scale and parent.
constexpr int32_t kParentingChangeKinds = kPositionChanged | kRotationChanged |
    kScaleChanged | kParentChanged;
/// The kind raised over a subtree that moved among its siblings.
constexpr int32_t kSiblingOrderChangeKinds = kSiblingOrderChanged;
/// Deepest nesting of Transform::Find; a deeper call finds nothing.
constexpr int32_t kMaxTransformFindNesting = 2000;

/// Nesting of Transform::Find (main thread only, as every Transform edit).
int32_t g_TransformFindNesting = 0;

bool ParentingGameObjectHasBits(const Transform* transform, uint32_t bits)
{
    if (transform == nullptr)
        return false;
    const GameObject* gameObject = transform->GetGameObjectPtr();
    return gameObject != nullptr && (gameObject->GetActivationState() & bits) != 0;
}

void SendToTransformGameObject(int32_t transformID, const MessageDescriptor& message)
{
    Transform* transform = FindLiveTransform(transformID);
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessage(message, data);
}

int32_t InstanceIDOrZero(const Transform* transform)
{
    return transform != nullptr ? transform->GetInstanceID() : 0;
}

bool PathSegmentIsName(const char* name, const char* segment, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, segment, length) == 0;
}

Transform* FindPathInActiveList(GameObjectListLinks& head, const char* segment, size_t length, const char* rest,
    bool rootsOnly)
{
    for (GameObjectListLinks* link = head.next; link != nullptr && link != &head; link = link->next)
    {
        GameObject* gameObject = static_cast<GameObjectListNode*>(link)->owner;
        if (!PathSegmentIsName(gameObject->GetName(), segment, length))
            continue;
        Transform* transform = gameObject->GetTransform();
        if (transform == nullptr || (rootsOnly && transform->GetParent() != nullptr))
            continue;
        if (rest == nullptr)
            return transform;
        if (Transform* found = transform->Find(rest, true))
            return found;
    }
    return nullptr;
}

void BroadcastToTransformSubtree(int32_t transformID, const MessageDescriptor& message, MessageData& data)
{
    Transform* transform = FindLiveTransform(transformID);
    if (transform == nullptr)
        return;
    if (GameObject* gameObject = transform->GetGameObjectPtr())
        gameObject->SendMessageToComponents(message, data);
    // The transform and its children are looked up again after every receiver: one may change the
    // tree or destroy any part of it.
    for (size_t i = 0;; ++i)
    {
        transform = FindLiveTransform(transformID);
        if (transform == nullptr || i >= transform->GetChildren().size())
            return;
        if (const Transform* child = transform->GetChildren()[i])
            BroadcastToTransformSubtree(child->GetInstanceID(), message, data);
    }
}
/// Moves the subtree of `transform`, whose links already name `newParent`, in the blocks: one of
/// the four cases of joining a tree, becoming a root, moving within a block or between blocks.
/// `insertAfter` is the new parent's last descendant without the subtree. Answers the hierarchy
/// event for the moved subtree: parent changed, with handles changed when it left its block.
uint32_t MoveSubtreeBetweenParents(Transform& transform, const Transform* oldParent, const Transform* newParent,
    int32_t insertAfter)
{
    TransformHierarchy* const oldBlock = transform.GetHierarchy();
    const int32_t oldSlot = transform.GetHierarchyIndex();
    const int32_t lastSlot = GetLastDescendant(transform);
    const int32_t count = oldBlock->subtreeSize[oldSlot];
    if (oldParent == nullptr)
    {
        // A root joins another tree: its whole block moves into free slots of the new parent's.
        TransformHierarchy& block = *newParent->GetHierarchy();
        int32_t first = -1;
        int32_t last = -1;
        MoveSubtreeToHierarchy(*oldBlock, 0, block, first, last, 0, false);
        LinkChainAfter(block, insertAfter, first, last);
        AddToSubtreeSizes(block, newParent->GetHierarchyIndex(), count);
        RelinkHierarchySlots(block, first);
        DestroyTransformHierarchy(oldBlock);
    }
    else if (newParent == nullptr)
    {
        // A child becomes a root: its subtree gets a block of its own, exactly as large.
        TransformHierarchy* block = CreateTransformHierarchy(uint32_t(count), transform.GetMemoryLabel());
        CopySubtreeToNewHierarchy(*oldBlock, oldSlot, *block, 0, false);
        UnlinkChain(*oldBlock, oldSlot, lastSlot);
        ReturnChainToFreeList(*oldBlock, oldSlot, lastSlot);
        AddToSubtreeSizes(*oldBlock, oldParent->GetHierarchyIndex(), -count);
        RelinkHierarchySlots(*block, 0);
    }
    else if (newParent->GetHierarchy() == oldBlock)
    {
        // Within one tree only the chain moves; the slots stay.
        UnlinkChain(*oldBlock, oldSlot, lastSlot);
        AddToSubtreeSizes(*oldBlock, oldParent->GetHierarchyIndex(), -count);
        LinkChainAfter(*oldBlock, insertAfter, oldSlot, lastSlot);
        AddToSubtreeSizes(*oldBlock, newParent->GetHierarchyIndex(), count);
        RelinkHierarchySlots(*oldBlock, oldSlot);
        return kHierarchyParentChanged;
    }
    else
    {
        // From one tree into another: the subtree moves into free slots of the new parent's block.
        TransformHierarchy& block = *newParent->GetHierarchy();
        int32_t first = -1;
        int32_t last = -1;
        MoveSubtreeToHierarchy(*oldBlock, oldSlot, block, first, last, 0, false);
        UnlinkChain(*oldBlock, oldSlot, lastSlot);
        AddToSubtreeSizes(*oldBlock, oldParent->GetHierarchyIndex(), -count);
        ReturnChainToFreeList(*oldBlock, oldSlot, lastSlot);
        LinkChainAfter(block, insertAfter, first, last);
        AddToSubtreeSizes(block, newParent->GetHierarchyIndex(), count);
        RelinkHierarchySlots(block, first);
    }
    return kHierarchyParentChanged | kHandlesChanged;
}
} // namespace

Transform* FindLiveTransform(int32_t instanceID)
{
    return instanceID != 0 ? static_cast<Transform*>(FindRegisteredObject(instanceID)) : nullptr;
}

uint32_t FindChildPosition(const Transform& transform, const Transform* child)
{
    const dynamic_array<Transform*>& children = transform.GetChildren();
    for (uint32_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
            return i;
    }
    return uint32_t(children.size());
}

bool Transform::RefusesParent(const Transform* newParent, bool report) const
{
    constexpr uint32_t kDestroyed = GameObject::kBeingDestroyed;
    if (ParentingGameObjectHasBits(this, kDestroyed) || ParentingGameObjectHasBits(newParent, kDestroyed))
        return true;
    constexpr uint32_t kActivating = GameObject::kActivationRunningMask;
    if (ParentingGameObjectHasBits(m_Father, kActivating) || ParentingGameObjectHasBits(newParent, kActivating))
    {
        // Like the GameObject's refusals, the entry names the object and no place in the source.
        if (report)
            ReportFixedPlace("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                kLogModeError, "", 0, GetInstanceID());
        return true;
    }
    return newParent != nullptr && newParent->IsChildOf(this);
}

bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    Transform* const oldParent = m_Father;
    if (newParent == oldParent)
        return true;
    if (RefusesParent(newParent, true))
        return false;

    // A transform that was never in a block (new, or loaded and not yet applied) gets one now, so
    // that the moves below always have slots to move.
    EnsureTransformHierarchy(*this);
    if (newParent != nullptr)
        EnsureTransformHierarchy(*newParent);

    // Every message below may reach a script, which may destroy this transform or either parent:
    // they are held by ID across each one.
    const int32_t selfID = GetInstanceID();
    const int32_t oldParentID = InstanceIDOrZero(oldParent);
    const int32_t newParentID = InstanceIDOrZero(newParent);
    {
        MessageData data;
        BroadcastMessageToChildren(g_OnBeforeTransformParentChangedMessage, data);
    }
    // Nothing has moved yet: a receiver that destroyed or re-parented any of the three, or made
    // the move one to refuse, cancels it.
    if (FindLiveTransform(selfID) != this || m_Father != oldParent ||
        (newParentID != 0 && FindLiveTransform(newParentID) != newParent) || RefusesParent(newParent, false))
        return false;

    const bool keepWorldPose = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    // Exactly a RectTransform, not a class derived from it: it also keeps its size and world
    // position, through its layout fields.
    RectTransform* const rect = GetTypeRecord() == RectTransform::GetClassTypeRecord()
        ? static_cast<RectTransform*>(this)
        : nullptr;
    Vector3f rectWorldPosition;
    Vector2f rectSize;
    if (keepWorldPose)
    {
        // The pending layout update comes first: it may move the local position.
        if (rect != nullptr)
            rect->GetSizeAndPosition(rectWorldPosition, rectSize);
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldRotationAndScale();
    }

    if (oldParent != nullptr)
        RemoveChildEntry(*oldParent, *this);

    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        if (oldParent == nullptr || newParent->hierarchy != hierarchy)
        {
            const TransformHierarchy& target = *newParent->hierarchy;
            const uint32_t needed = uint32_t(hierarchy->subtreeSize[hierarchyIndex]) + uint32_t(target.subtreeSize[0]);
            if (needed > target.capacity)
                newParent->SetHierarchyCapacity(needed * 2);
        }
        insertAfter = GetLastDescendant(*newParent);
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    const uint32_t event = MoveSubtreeBetweenParents(*this, oldParent, newParent, insertAfter);

    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    FlagSubtreeChanged(*hierarchy, hierarchyIndex, dispatch.GetSystemsForKinds(kParentingChangeKinds));
    dispatch.QueueHierarchy(hierarchy);

    // From here on the move is made: a transform destroyed by a receiver ends the notifications.
    if (keepWorldPose)
    {
        RestoreWorldPose(*hierarchy, hierarchyIndex, worldPosition, worldRotation, worldRotationAndScale);
        if (rect != nullptr)
            rect->RestoreSizeAndPosition(rectWorldPosition, rectSize, true);
        if (FindLiveTransform(selfID) != this)
            return true;
        dispatch.QueueHierarchy(hierarchy);
    }

    const TransformHierarchyChangeDispatch& structure = *GetTransformHierarchyChangeDispatch();
    structure.DispatchSubtree(hierarchy, hierarchyIndex, event);
    if (const Transform* liveOld = FindLiveTransform(oldParentID))
        structure.DispatchSelfAndAncestors(liveOld->hierarchy, liveOld->hierarchyIndex, kChildrenChanged);
    if (const Transform* liveNew = FindLiveTransform(newParentID))
        structure.DispatchSelfAndAncestors(liveNew->hierarchy, liveNew->hierarchyIndex, kChildrenChanged);

    SendTransformChangedMessages(*hierarchy, hierarchyIndex, kTransformReparentChangeFlags);
    if (FindLiveTransform(selfID) != this)
        return true;

    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateActivationIfKnown();
    if (FindLiveTransform(selfID) != this)
        return true;

    {
        MessageData data;
        BroadcastMessageToChildren(g_OnTransformParentChangedMessage, data);
    }
    SendToTransformGameObject(oldParentID, g_OnTransformChildrenChangedMessage);
    SendToTransformGameObject(newParentID, g_OnTransformChildrenChangedMessage);
    if (FindLiveTransform(selfID) != this)
        return true;

    // The root lists follow where the transform is now: the receivers may have moved it again.
    if (oldParent == nullptr)
    {
        if (m_Father != nullptr)
            RemoveRootFromScene(*this, false);
        return true;
    }
    if (newParent != nullptr || m_Father != nullptr)
        return true;
    const Transform* liveOld = FindLiveTransform(oldParentID);
    SceneRecord* scene = liveOld != nullptr ? liveOld->GetScene() : nullptr;
    if (scene == nullptr)
        scene = GetActiveScene();
    if (scene != nullptr && !IsPersistent() && !sceneRootNode.IsLinked())
        AddRootToScene(scene, *this);
    return true;
}

void Transform::RemoveFromParent(int32_t mode)
{
    const bool destroying = mode == 1;
    if (destroying && hierarchy != nullptr)
        GetTransformHierarchyChangeDispatch()->DispatchSubtree(hierarchy, hierarchyIndex, kWillBeDestroyed);
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    RemoveChildEntry(*parent, *this);
    if (!destroying)
        return;
    if (hierarchy != nullptr)
    {
        // The children are still linked below this transform, so its last descendant is still known.
        const int32_t lastSlot = GetLastDescendant(*this);
        const int32_t count = hierarchy->subtreeSize[hierarchyIndex];
        UnlinkChain(*hierarchy, hierarchyIndex, lastSlot);
        ReturnChainToFreeList(*hierarchy, hierarchyIndex, lastSlot);
        AddToSubtreeSizes(*hierarchy, parent->hierarchyIndex, -count);
        GetTransformHierarchyChangeDispatch()->DispatchSelfAndAncestors(parent->hierarchy, parent->hierarchyIndex,
            kChildrenChanged);
    }
    SendToTransformGameObject(parent->GetInstanceID(), g_OnTransformChildrenChangedMessage);
}

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const uint32_t count = uint32_t(siblings.size());
    // Destruction takes a transform out of its parent's children (and its subtree out of the
    // chain) but leaves m_Father set, and the components being torn down may still reorder it:
    // it has no place among the siblings then, and its slots may be free already.
    const uint32_t current = FindChildPosition(*parent, this);
    if (current == count)
        return;
    uint32_t position = uint32_t(index);
    if (position < count && siblings[position] == this)
        return;
    if (position > count - 1)
        position = count - 1;
    MoveArrayElement(siblings, current, position);

    if (hierarchy != nullptr)
    {
        const int32_t lastSlot = GetLastDescendant(*this);
        UnlinkChain(*hierarchy, hierarchyIndex, lastSlot);
        const int32_t after = position == 0 ? parent->hierarchyIndex : GetLastDescendant(*siblings[position - 1]);
        LinkChainAfter(*hierarchy, after, hierarchyIndex, lastSlot);
    }

    if (!notify)
        return;
    // The change messages may reach a script that destroys the parent: it is held by ID.
    const int32_t parentID = parent->GetInstanceID();
    if (hierarchy != nullptr)
    {
        GetTransformHierarchyChangeDispatch()->DispatchSelfAndAncestors(parent->hierarchy, parent->hierarchyIndex,
            kChildrenChanged);
        TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        FlagSubtreeChanged(*hierarchy, hierarchyIndex, dispatch.GetSystemsForKinds(kSiblingOrderChangeKinds));
        dispatch.QueueHierarchy(hierarchy);
        SendTransformChangedMessages(*hierarchy, hierarchyIndex, kTransformSiblingOrderChanged);
    }
    SendToTransformGameObject(parentID, g_OnTransformChildrenChangedMessage);
}

int32_t Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    return int32_t(FindChildPosition(*m_Father, this));
}

Transform* Transform::Find(const char* path, bool onlyActive)
{
    if (++g_TransformFindNesting > kMaxTransformFindNesting)
    {
        --g_TransformFindNesting;
        return nullptr;
    }
    Transform* result = nullptr;
    if (*path == '\0')
        result = this;
    else if (*path == '/')
        result = FindGameObjectByPath(path);
    else
    {
        const char* slash = std::strchr(path, '/');
        const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
        const char* rest = slash != nullptr ? slash + 1 : nullptr;
        if (length == 2 && path[0] == '.' && path[1] == '.')
        {
            if (rest == nullptr)
                result = m_Father;
            else if (m_Father != nullptr)
                result = m_Father->Find(rest, false);
        }
        else
        {
            // Read the count again after each child: a search below cannot change the tree, but
            // the name lookups go through the GameObjects.
            for (size_t i = 0; i < m_Children.size() && result == nullptr; ++i)
            {
                Transform* child = m_Children[i];
                if (onlyActive)
                {
                    const GameObject* gameObject = child->GetGameObjectPtr();
                    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                        continue;
                }
                if (!PathSegmentIsName(child->GetName(), path, length))
                    continue;
                result = rest == nullptr ? child : child->Find(rest, false);
            }
        }
    }
    --g_TransformFindNesting;
    return result;
}

Transform* FindGameObjectByPath(const char* path)
{
    const bool rootsOnly = *path == '/';
    if (rootsOnly)
        ++path;
    if (*path == '\0')
        return nullptr;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash != nullptr ? slash + 1 : nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectList();
    if (lists == nullptr)
        return nullptr;
    if (Transform* found = FindPathInActiveList(lists->tagged, path, length, rest, rootsOnly))
        return found;
    return FindPathInActiveList(lists->untagged, path, length, rest, rootsOnly);
}

core::string Transform::GetHierarchyPath(const Transform* stopAt) const
{
    dynamic_array<const char*> names(kMemTempAlloc);
    names.reserve(32);
    for (const Transform* transform = this; transform != nullptr && transform != stopAt; transform = transform->m_Father)
        names.push_back(transform->GetName());
    core::string path;
    path.reserve(512);
    for (size_t i = names.size(); i-- > 0;)
    {
        if (i + 1 != names.size())
            path.push_back('/');
        path.append(names[i]);
    }
    return path;
}

void AppendPathSegment(core::string& path, const char* name)
{
    if (path.empty())
    {
        path.assign(name);
        return;
    }
    path.push_back('/');
    path.append(name);
}

Transform* Transform::GetRoot() const
{
    const Transform* transform = this;
    while (transform->m_Father != nullptr)
        transform = transform->m_Father;
    return const_cast<Transform*>(transform);
}

bool Transform::IsChildOf(const Transform* other) const
{
    if (other == nullptr)
        return false;
    for (const Transform* transform = this; transform != nullptr; transform = transform->m_Father)
    {
        if (transform == other)
            return true;
    }
    return false;
}

int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* transform = m_Father; transform != nullptr; transform = transform->m_Father)
        ++depth;
    return depth;
}

SceneRecord* Transform::GetScene() const
{
    return sceneRootNode.IsLinked() ? rootScene : GetRoot()->rootScene;
}

void Transform::BroadcastMessageToChildren(const MessageDescriptor& message, MessageData& data)
{
    BroadcastToTransformSubtree(GetInstanceID(), message, data);
}

void RelinkClonedHierarchy(TransformHierarchy& block, Transform* const* sourceTransforms, const int32_t* slotRemap,
    int32_t firstSlot)
{
    int32_t slot = firstSlot;
    for (int32_t remaining = block.subtreeSize[firstSlot]; remaining > 0; --remaining, slot = block.nextIndex[slot])
    {
        Transform& copy = *block.transformObjects[slot];
        copy.hierarchy = &block;
        copy.hierarchyIndex = slot;
        const int32_t parentSlot = block.parentIndex[slot];
        copy.m_Father = parentSlot < 0 ? nullptr : block.transformObjects[parentSlot];
        const dynamic_array<Transform*>& sourceChildren = sourceTransforms[slot]->m_Children;
        copy.m_Children.resize_uninitialized(sourceChildren.size());
        for (size_t i = 0; i < sourceChildren.size(); ++i)
            copy.m_Children[i] = block.transformObjects[slotRemap[sourceChildren[i]->hierarchyIndex]];
    }
}
