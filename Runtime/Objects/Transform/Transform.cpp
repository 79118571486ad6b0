/*
 * Ties each Transform to a slot in a block shared by its whole tree. The block's arrays hold pose,
 * parent slot and change bits, while the object keeps its block pointer, slot, links and local
 * copies of the pose. Those copies are the pose until a block exists and the source for its first
 * fill; later they can lag behind until they are written back. Blocks are built on demand from the
 * root. When one is replaced, the Transforms are pointed at the new block before the old one is
 * freed, and the handle change is dispatched last.
 */
#include "Runtime/Objects/Transform/Transform.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Transform, 4, &Transform::InitializeClass, nullptr, &Transform::CleanupClass)

int32_t Transform::hasChangedSystem = -1;

namespace
{
// The bit of OnTransformChanged in message-interest masks; 0 when the message is not tracked.
uint32_t TransformChangedInterestBit()
{
    const MessageDescriptor& message = g_OnTransformChangedMessage;
    // Masking with 31 keeps the shift within 32 bits, so messages 32 apart share a bit: index 5
    // and index 37 both give 0x20.
    return message.IsInterestTracked() ? 1u << (uint32_t(message.m_Index) & 31u) : 0u;
}

bool AnswersTransformChanged(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->HandlesMessage(g_OnTransformChangedMessage);
}

// Follows the father links, not the block's parent slots, so it also works before a block exists.
Transform& FindRoot(Transform& transform)
{
    Transform* root = &transform;
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    return *root;
}
} // namespace

// A null block always goes with slot -1; the release functions below restore the same pair.
Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
    , hierarchy(nullptr)
    , hierarchyIndex(-1)
    , m_FirstRendererTypeIndex(0)
    , m_FirstRendererLink(nullptr)
    , m_Children(label)
    , m_Father(nullptr)
    , rootScene(nullptr)
{
    SetGameObjectInternal(nullptr);
    sceneRootNode.owner = this;
}

Transform::~Transform() = default;

void Transform::InitializeClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // A second initialisation keeps the system it has instead of taking another bit.
    if (hasChangedSystem < 0)
        hasChangedSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
    // Taken after the registration, since the mask is 0 until a system number is known.
    dispatch->SetUnqueuedSystems(GetHasChangedMask());
}

void Transform::CleanupClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    dispatch->UnregisterSystem(hasChangedSystem);
    // A system registered later may get the same bit; its changes must queue.
    dispatch->SetUnqueuedSystems(0);
}

void Transform::ReleaseBeforeDestroy()
{
    // Only a Transform without father can be one of a scene's roots.
    if (m_Father == nullptr)
        RemoveRootFromScene(*this, true);
    // The block goes with its root. It is not walked: a GameObject's descendants are destroyed
    // before it, so the Transforms of its other slots may be gone already.
    if (hierarchy != nullptr && hierarchyIndex == 0)
        DestroyTransformHierarchy(hierarchy);
    // A Transform that is not the root just forgets the block, which is freed through slot 0.
    hierarchy = nullptr;
    hierarchyIndex = -1;
}

void Transform::ApplyLoadedState(int32_t mode)
{
    Component::ApplyLoadedState(mode);
    if (hierarchy == nullptr)
        BuildLoadedTransformHierarchy(*this);
    // Done for an existing block as well, so the bit matches what the GameObject answers now.
    hierarchy->SetChangeMessageBit(hierarchyIndex, AnswersTransformChanged(*this));
    if (mode == 0)
    {
        // In mode 0 the loaded copies replace the block's pose. In other modes an existing block
        // keeps the pose it has.
        SetLocalTRSAndType(*hierarchy, hierarchyIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
        FlagSubtreeChanged(*hierarchy, hierarchyIndex,
            hierarchy->positionKindSystems | hierarchy->rotationKindSystems | hierarchy->scaleKindSystems);
        // Read before sending, because the object may be gone when the call returns.
        const int32_t selfID = GetInstanceID();
        SendTransformChangedMessages(*hierarchy, hierarchyIndex, kTransformLoadedStateApplied | kTransformScaleChangeFlags);
        // A receiver may have destroyed this transform.
        if (FindLiveTransform(selfID) != this)
            return;
        QueueForDispatch();
    }
    // An already linked node is left alone, so a root is not listed twice.
    if (!sceneRootNode.IsLinked())
    {
        // The last loaded scene comes first and the active one is the fallback. With neither, the
        // root stays out of any list.
        SceneRecord* scene = GetLastLoadedScene();
        if (scene == nullptr)
            scene = GetActiveScene();
        if (m_Father == nullptr && !IsPersistent() && scene != nullptr)
            AddRootToScene(scene, *this);
    }
}

// Touches the local copies only. If there is a block, its pose stays as it is until
// ApplyLoadedState with mode 0 carries the copies over.
void Transform::Reset()
{
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
}

uint32_t Transform::GetMessageInterestMask() const
{
    return AnswersTransformChanged(*this) ? TransformChangedInterestBit() : 0u;
}

void Transform::OnSupportedMessagesChanged(uint32_t mask)
{
    // Nothing is lost without a block: the first fill asks the GameObject itself.
    if (hierarchy != nullptr)
        hierarchy->SetChangeMessageBit(hierarchyIndex, (mask & TransformChangedInterestBit()) != 0);
}

void Transform::SetLocalCopies(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

void Transform::CopyPoseToLocalCopies()
{
    // Without a block the copies are the pose already.
    if (hierarchy == nullptr)
        return;
    const TransformTRS& trs = hierarchy->localTRS[hierarchyIndex];
    SetLocalCopies(trs.position, trs.rotation, trs.scale);
}

// Makes a block of the new size for the whole tree, whichever of its Transforms is asked. Returns
// the capacity if it already matched, and 0 after a new block was made.
uint32_t Transform::SetHierarchyCapacity(uint32_t capacity)
{
    EnsureTransformHierarchy(*this);
    if (capacity == hierarchy->capacity)
        return capacity;
    Transform& root = FindRoot(*this);
    TransformHierarchy* old = root.hierarchy;
    // Fewer slots than transforms cannot hold the tree; the script setter warns about it first.
    const uint32_t count = uint32_t(old->subtreeSize[0]);
    // Never goes below the number of Transforms: asking for 2 with 5 in the tree gives 5.
    TransformHierarchy* block = CreateTransformHierarchy(capacity < count ? count : capacity, root.GetMemoryLabel());
    CopySubtreeToNewHierarchy(*old, 0, *block, 0, false);
    // Until this call the Transforms still point at the old block, so it must come before that
    // block is freed.
    RelinkHierarchySlots(*block, 0);
    DestroyTransformHierarchy(old);
    GetTransformChangeDispatch()->QueueHierarchy(block);
    GetTransformHierarchyChangeDispatch()->DispatchSubtree(block, 0, kHandlesChanged);
    return 0;
}

uint32_t Transform::GetHierarchyCapacity() const
{
    // Even this const query can build the block of the whole tree and dispatch a handle change,
    // hence the const_cast.
    EnsureTransformHierarchy(const_cast<Transform&>(*this));
    return hierarchy->capacity;
}

int32_t Transform::GetHierarchyCount() const
{
    EnsureTransformHierarchy(const_cast<Transform&>(*this));
    return hierarchy->subtreeSize[0];
}

void Transform::SetHierarchyCapacityFromScript(int32_t capacity)
{
    const int32_t count = GetHierarchyCount();
    // The count is at least 1, so a negative request is raised here too. Cast to unsigned without
    // this, -1 would become 4294967295.
    if (capacity < count)
    {
        ReportWarning(FormatString("Changing desired transform hierarchy capacity (%i) to the current transform count (%i)",
            capacity, count).c_str());
        capacity = count;
    }
    SetHierarchyCapacity(uint32_t(capacity));
}

void Transform::SendTransformChanged(uint32_t flags)
{
    EnsureTransformHierarchy(*this);
    const int32_t selfID = GetInstanceID();
    // A receiver may have destroyed this transform.
    if (!SendTransformChangedMessages(*hierarchy, hierarchyIndex, flags) || FindLiveTransform(selfID) == this)
        QueueForDispatch();
}

void Transform::QueueForDispatch()
{
    GetTransformChangeDispatch()->QueueTransform(GetTransformAccess());
}

bool Transform::GetHasChanged() const
{
    EnsureTransformHierarchy(const_cast<Transform&>(*this));
    return (hierarchy->changedSystems[hierarchyIndex] & GetHasChangedMask()) != 0;
}

void Transform::SetHasChanged(bool value)
{
    EnsureTransformHierarchy(*this);
    SetChangedBits(*hierarchy, hierarchyIndex, GetHasChangedMask(), value);
}

uint64_t Transform::GetHasChangedMask()
{
    // Widened before the shift, so systems above 31 work too: system 3 gives 8. Without a system
    // the mask is 0 and GetHasChanged answers false.
    return hasChangedSystem < 0 ? 0 : uint64_t(1) << hasChangedSystem;
}

int32_t Transform::ComputeTransformType() const
{
    EnsureTransformHierarchy(const_cast<Transform&>(*this));
    // The leading :: is needed, because inside the class the plain name finds this member
    // function, which takes no arguments.
    return ::ComputeTransformType(*hierarchy, hierarchyIndex);
}

// The block's life.

void EnsureTransformHierarchy(Transform& transform)
{
    if (transform.GetHierarchy() == nullptr)
        BuildTransformHierarchy(transform);
}

// Counts the Transform itself, so a leaf gives 1. It reads the child links only and needs no
// block.
int32_t CountSubtreeTransforms(const Transform& transform)
{
    int32_t count = 1;
    for (const Transform* child : transform.GetChildren())
        count += CountSubtreeTransforms(*child);
    return count;
}

namespace
{
struct HierarchyFill
{
    TransformHierarchy& block;
    // The root's previous block, freed by the builder once the new one is filled.
    TransformHierarchy* rootOldBlock;
    // Other blocks whose owner (their slot 0) is now part of this tree: freed after the fill too.
    dynamic_array<TransformHierarchy*> ownedOldBlocks;
    // The next slot to hand out; once a subtree is filled, it is one past that subtree's last
    // slot.
    int32_t counter = 0;
};

// Numbers the tree depth first, a Transform before its children. A root with A (child C) and B
// gets slots 0 to 3 in the order root, A, C, B, with parents -1, 0, 1, 0 and subtree sizes 4, 2,
// 1, 1.
void FillHierarchyFromChildren(HierarchyFill& fill, Transform& transform, int32_t parent)
{
    TransformHierarchy& block = fill.block;
    const int32_t s = fill.counter;
    // The old block and slot are read before the next call overwrites them.
    TransformHierarchy* old = transform.GetHierarchy();
    const int32_t oldSlot = transform.GetHierarchyIndex();
    transform.SetHierarchySlotInternal(&block, s);
    block.parentIndex[s] = parent;
    block.transformObjects[s] = &transform;
    block.pendingChangeFlags[s] = 0;
    if (old != nullptr)
    {
        // The pose comes from the old block, since the local copies may be out of date.
        block.localTRS[s] = old->localTRS[oldSlot];
        block.transformType[s] = old->transformType[oldSlot];
        block.SetChangeMessageBit(s, old->GetChangeMessageBit(oldSlot));
        block.changedSystems[s] = old->changedSystems[oldSlot];
        block.interestedSystems[s] = old->interestedSystems[oldSlot];
        block.hierarchyInterest[s] = old->hierarchyInterest[oldSlot];
        // Only the Transform from slot 0 lists its old block, so a block that held several of them
        // is freed once. The root's old block is left to the builder.
        if (oldSlot == 0 && old != fill.rootOldBlock)
            fill.ownedOldBlocks.push_back(old);
    }
    else
    {
        SetLocalTRSAndType(block, s, transform.GetLocalPositionCopy(), transform.GetLocalRotationCopy(),
            transform.GetLocalScaleCopy());
        block.SetChangeMessageBit(s, AnswersTransformChanged(transform));
        // A slot filled for the first time counts as changed.
        block.changedSystems[s] = Transform::GetHasChangedMask();
        block.interestedSystems[s] = Transform::GetHasChangedMask();
        block.hierarchyInterest[s] = 0;
    }
    block.changedSystemsUnion |= block.changedSystems[s];
    ++fill.counter;
    for (Transform* child : transform.GetChildren())
        FillHierarchyFromChildren(fill, *child, s);
    // For A in the example above, the counter stands at 3 after C, and 3 - 1 gives 2.
    block.subtreeSize[s] = fill.counter - s;
}
} // namespace

void BuildTransformHierarchy(Transform& transform)
{
    Transform& root = FindRoot(transform);
    TransformHierarchy* rootOldBlock = root.GetHierarchy();
    const int32_t count = CountSubtreeTransforms(root);
    TransformHierarchy* block = CreateTransformHierarchy(uint32_t(count), root.GetMemoryLabel());
    // The fill writes no next or previous links, so the used chain has to be set up here. With 3
    // Transforms the last used slot is 2.
    TakeFreeChainAfter(*block, count - 1);
    HierarchyFill fill{*block, rootOldBlock, dynamic_array<TransformHierarchy*>(kMemTempAlloc)};
    FillHierarchyFromChildren(fill, root, -1);
    GetTransformChangeDispatch()->QueueHierarchy(block);
    // Old blocks can go only now, because the fill copies poses and change bits out of them.
    DestroyTransformHierarchy(rootOldBlock);
    for (TransformHierarchy* old : fill.ownedOldBlocks)
        DestroyTransformHierarchy(old);
    GetTransformHierarchyChangeDispatch()->DispatchSubtree(block, 0, kHandlesChanged);
}

void ReserveHierarchyCapacity(Transform& transform, uint32_t extra)
{
    EnsureTransformHierarchy(transform);
    const TransformHierarchy& block = *transform.GetHierarchy();
    const uint32_t needed = uint32_t(block.subtreeSize[0]) + extra;
    // Doubles what is needed, so that repeated growth rarely rebuilds: 3 Transforms with room for
    // 3 and 2 more to come need 5 and get 10. The reference to the block is dead after this call.
    if (needed > block.capacity)
        transform.SetHierarchyCapacity(needed * 2);
}

// Follows the last child at each level, which leads to the end of the subtree in chain order. A
// leaf returns its own slot.
int32_t GetLastDescendant(const Transform& transform)
{
    const Transform* last = &transform;
    while (last->GetChildren().size() != 0)
        last = last->GetChildren().back();
    return last->GetHierarchyIndex();
}

void ReleaseTransformHierarchy(Transform& root)
{
    TransformHierarchy* block = root.GetHierarchy();
    if (block == nullptr)
        return;
    // Starts at slot 0 whichever Transform is passed, so the whole tree loses its block. Each pose
    // is saved to the local copies first, and the links are read from the block, which is freed
    // last.
    for (int32_t s = 0; s != -1; s = block->nextIndex[s])
    {
        Transform* transform = block->transformObjects[s];
        const TransformTRS& trs = block->localTRS[s];
        transform->SetLocalCopies(trs.position, trs.rotation, trs.scale);
        transform->SetHierarchySlotInternal(nullptr, -1);
    }
    DestroyTransformHierarchy(block);
}

void RelinkHierarchySlots(TransformHierarchy& hierarchy, int32_t firstSlot)
{
    const int32_t count = hierarchy.subtreeSize[firstSlot];
    int32_t s = firstSlot;
    // Runs by count, not to the end of the chain, which goes on past a subtree that is not last.
    for (int32_t i = 0; i < count; ++i, s = hierarchy.nextIndex[s])
    {
        Transform* transform = hierarchy.transformObjects[s];
        transform->SetHierarchySlotInternal(&hierarchy, s);
        const Transform* father = transform->GetParent();
        // The chain puts a father before its children, so the father's slot is already the new one
        // when it is read here.
        hierarchy.parentIndex[s] = (s == 0 || father == nullptr) ? -1 : father->GetHierarchyIndex();
    }
}
