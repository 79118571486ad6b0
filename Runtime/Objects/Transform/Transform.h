#pragma once
// The component that places a GameObject in space and in the scene tree; every GameObject has
// exactly one. The tree is kept twice: as object links (m_Children in sibling order, m_Father)
// for naming, enumeration, serialization and messages, and as one TransformHierarchy block per
// tree for every pose read and write. No world value is cached: world reads walk parentIndex up
// to the root.
//
// The three local copies are authoritative only while the transform has no block (new, loaded or
// released); while a block exists its localTRS slot is, and the copies are written back when the
// block is released and read when one is built.
//
// Threads: every write that sends messages or queues, and every structural edit, runs on the main
// thread. Reads only read the block and may run wherever the block is not being written.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Transform/SceneRootList.h"
#include "Runtime/Objects/Transform/TransformHandle.h"

class Matrix3x3f;
class Matrix4x4f;
class SceneRecord;
struct MessageData;
struct MessageDescriptor;
struct TransformHierarchy;

class Transform : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Transform, Component)

public:
    /// Option bit of SetParent: keep the world pose.
    static constexpr uint32_t kWorldPositionStays = 1;

    /// The change-dispatch system behind the script property hasChanged; -1 until the class is
    /// initialised.
    static int32_t hasChangedSystem;

    /// No GameObject, no children, no father, unlinked from any scene, no block (slot -1). The
    /// local copies are left to Reset or loading. Used by RectTransform and the engine's internal
    /// identity Transform too.
    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    // Class callbacks.

    /// Registers the hasChanged system (position, rotation and scale kinds) and makes it the
    /// change dispatch's only unqueued system. Start-up.
    static void InitializeClass();
    /// Unregisters it. Shutdown.
    static void CleanupClass();

    // Object operations.

    /// A root leaves its scene's root list; the root of a block frees it; the slot is forgotten.
    void ReleaseBeforeDestroy() override;
    /// Builds the tree's block when there is none (a father that does not list the transform gets
    /// it appended first) and refreshes the slot's change-message bit;
    /// mode 0 (loaded) writes the local copies into the slot and notifies; a root that is in no
    /// scene's list joins the last loaded (else the active) scene unless it is persistent.
    void ApplyLoadedState(int32_t mode) override;
    /// Identity local pose in the local copies; nothing else (no block entry, no notification).
    void Reset() override;
    /// After loading, on the local copies and links: non-finite pose values become 0, the
    /// rotation is normalised (a near-zero one becomes the identity), a loop of fathers is cut, a
    /// father that does not list this transform gets it appended, and null, foreign and repeated
    /// children leave m_Children; then the Component's check (which may attach the transform to
    /// its GameObject, building its block, so the links must be sound by then). Every link repair
    /// is reported as an error.
    void CheckConsistency() override;

    /// The stored form after the Component part: "m_LocalRotation", "m_LocalPosition",
    /// "m_LocalScale" (meta flags 0x200000 in the type tree), then "m_Children" (meta flags 0x41)
    /// and "m_Father", which object copies (kTransferObjectCopy) leave out. Writing takes the pose
    /// from the block when there is one; reading fills the local copies only; a reference that does
    /// not resolve to a Transform reads as null.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Component operations.

    /// The OnTransformChanged bit when the GameObject answers that message, else 0.
    uint32_t GetMessageInterestMask() const override;
    /// Sets or clears the slot's change-message bit from the OnTransformChanged bit of `mask`.
    void OnSupportedMessagesChanged(uint32_t mask) override;

    // Appended operation.

    /// Called after this transform took the place of its GameObject's previous one; nothing for a
    /// plain Transform (subclasses reset the state they add).
    virtual void OnReplacedTransform() {}

    // Links and block access.

    Transform* GetParent() const { return m_Father; }
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    /// The child list for code that relinks trees itself (transform replacement, cloning).
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    /// Writes m_Father only; the block is not touched.
    void SetParentInternal(Transform* father) { m_Father = father; }
    TransformHierarchy* GetHierarchy() const { return hierarchy; }
    int32_t GetHierarchyIndex() const { return hierarchyIndex; }
    /// Points the transform at a block and slot; the block is not touched.
    void SetHierarchySlotInternal(TransformHierarchy* block, int32_t slot)
    {
        hierarchy = block;
        hierarchyIndex = slot;
    }
    /// Asks the cache ahead for the block and slot fields that every write reads first: a run of
    /// writes over many cold Transforms overlaps its waits this way.
    void PrefetchHierarchySlot() const { PrefetchForRead(&hierarchy); }
    /// (hierarchy, hierarchyIndex).
    TransformHandle GetTransformAccess() const { return TransformHandle{hierarchy, uint32_t(hierarchyIndex)}; }
    TransformListNode& GetSceneRootNode() { return sceneRootNode; }
    const TransformListNode& GetSceneRootNode() const { return sceneRootNode; }
    SceneRecord* GetRootScene() const { return rootScene; }
    void SetRootSceneInternal(SceneRecord* scene) { rootScene = scene; }

    /// The first renderer component of the GameObject while that renderer is in the scene, so
    /// that a system told of this transform's changes reaches it without walking the GameObject's
    /// component list; null when unknown (the list must then be searched). Set and cleared by the
    /// renderers; the GameObject clears it whenever its list changes other than by an append.
    Component* GetFirstRendererLink() const { return m_FirstRendererLink; }
    /// The linked renderer's runtime type index (0 without one), kept here so that its class is
    /// known without reading the renderer.
    uint32_t GetFirstRendererTypeIndex() const { return m_FirstRendererTypeIndex; }
    void SetFirstRendererLink(Component* renderer)
    {
        m_FirstRendererLink = renderer;
        m_FirstRendererTypeIndex = renderer != nullptr ? renderer->GetRuntimeTypeIndex() : 0;
    }

    /// The local copies (authoritative only without a block).
    const Vector3f& GetLocalPositionCopy() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotationCopy() const { return m_LocalRotation; }
    const Vector3f& GetLocalScaleCopy() const { return m_LocalScale; }
    /// Writes the local copies only.
    void SetLocalCopies(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// Copies the slot's local pose into the local copies; the block stays attached. Nothing
    /// without a block (the copies are the pose then).
    void CopyPoseToLocalCopies();

    /// Moves the whole tree into a new block of exactly `capacity` slots (at least the tree's
    /// count); nothing when it already has that capacity. Answers 0 after a move, else the
    /// unchanged capacity. Main thread.
    uint32_t SetHierarchyCapacity(uint32_t capacity);
    /// The block's capacity.
    uint32_t GetHierarchyCapacity() const;
    /// The tree's transform count.
    int32_t GetHierarchyCount() const;
    /// The script setter: a value below the count is raised to it with a warning.
    void SetHierarchyCapacityFromScript(int32_t capacity);

    // Change notification.

    /// SendTransformChangedMessages over the slot's subtree with `flags`, then queues the block.
    void SendTransformChanged(uint32_t flags);
    /// Queues the block with the change dispatch and nothing else.
    void QueueForDispatch();
    /// The hasChanged bit of the slot.
    bool GetHasChanged() const;
    /// Sets the hasChanged bit (and the block's union) or clears it in the slot only.
    void SetHasChanged(bool value);
    /// 1 << hasChangedSystem.
    static uint64_t GetHasChangedMask();
    /// TransformTypeBits in world space.
    int32_t ComputeTransformType() const;

    // Local reads (no walk).

    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;

    // World reads (one walk of parentIndex each).

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    /// World rotation-and-scale matrix: R(q)·S(s) of every level, root first.
    Matrix3x3f GetWorldRotationAndScale() const;
    /// The diagonal of GetWorldScaleMatrix.
    Vector3f GetLossyScale() const;
    /// Scale and shear with the world rotation divided out: R(world rotation)ᵀ · M.
    Matrix3x3f GetWorldScaleMatrix() const;
    /// The product of the local matrices from the root down.
    Matrix4x4f GetLocalToWorldMatrix() const;
    /// The same, written into `out`.
    void ComputeWorldMatrix(Matrix4x4f& out) const;
    /// The product of the inverse local matrices from the slot up; a zero scale gives a zero row.
    Matrix4x4f GetWorldToLocalMatrix() const;
    /// World rotation with the world position, scale ignored.
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    /// Its inverse (the view matrix of a camera).
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;

    // Conversions.

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    /// Rotation only; an ancestor's negative scale components mirror, magnitudes are ignored.
    Vector3f TransformDirection(const Vector3f& direction) const;
    /// A zero scale component gives 0 in that component.
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    /// The exact inverse of TransformDirection.
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // Writes that notify when the value changed (the value is stored in every case). Main thread.

    void SetLocalPosition(const Vector3f& position);
    /// Stores the rotation normalised (a near-zero one as the identity).
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    /// World position taken through the parent.
    void SetPosition(const Vector3f& position);
    /// World rotation taken through the parent, normalised.
    void SetRotation(const Quaternionf& rotation);
    /// Both in one walk; always flag 0x03 when anything changed.
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    /// The whole local pose; one message (0x0B when the scale changed, else 0x03) and one queueing.
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// Degrees; `order` 0 to 5.
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order);
    /// Degrees; (0, 0, 0) for an order outside 0 to 5.
    Vector3f GetLocalEulerAngles(RotationOrder order) const;
    /// Moves the world position so that the local point `localPoint` lands on `worldPoint`.
    void SetPositionToAlign(const Vector3f& localPoint, const Vector3f& worldPoint);

    // Writes that only flag the change systems; the caller notifies.

    /// World position through the parent (position-kind systems); no message, not queued.
    void SetPositionNoNotify(const Vector3f& position);
    /// World rotation through the parent (rotation-kind systems); no message, not queued.
    void SetRotationNoNotify(const Quaternionf& rotation);
    /// Slot-level writes: flag the kind's systems plus `extraSystems` and add the kind's flag to
    /// the slot's pending flags when the value changed. May run on several threads for different
    /// blocks.
    void WriteLocalPosition(const Vector3f& position, uint64_t extraSystems);
    void WriteLocalRotation(const Quaternionf& rotation, uint64_t extraSystems);
    void WriteLocalScale(const Vector3f& scale, uint64_t extraSystems);
    /// Queues the block and delivers the pending flags of the subtree, one message walk per
    /// flagged sub-subtree. Main thread.
    void DeliverPendingChanges();
    /// The same, adding `extraFlags` & 0x3C0 to every delivery.
    void DeliverPendingChangesWithFlags(uint32_t extraFlags);

    // Rotations about an axis (radians).

    /// About `axis` in the parent's space; nothing for an axis of squared length up to 0.00001.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    /// About `axis` in world space; the position does not move.
    void RotateAround(const Vector3f& axis, float angle);

    // Parenting and hierarchy edits (main thread; they send messages and run scene and activation
    // code).

    /// Re-parents under `newParent` (null: become a root). False when refused. Main thread.
    bool SetParent(Transform* newParent, uint32_t options);
    /// Destruction: mode 1 takes the subtree out of the parent's links and block, 0 only out of
    /// m_Children.
    void RemoveFromParent(int32_t mode);
    /// Moves within the parent's m_Children (clamped; notify sends the change messages).
    void SetSiblingIndex(int32_t index, bool notify);
    /// Position in the parent's m_Children; 0 for a root.
    int32_t GetSiblingIndex() const;
    /// Slash path below this transform ("..", leading "/"), or null.
    Transform* Find(const char* path, bool onlyActive);
    /// Names from below `stopAt` (or the root) down to this one, joined by "/".
    core::string GetHierarchyPath(const Transform* stopAt) const;
    /// The topmost ancestor (this one for a root).
    Transform* GetRoot() const;
    /// True when `other` is this transform or an ancestor; false for null.
    bool IsChildOf(const Transform* other) const;
    /// The number of ancestors.
    int32_t GetDepth() const;
    /// rootScene when linked as a root, else the root's rootScene.
    SceneRecord* GetScene() const;
    /// The message to this GameObject, then every descendant's, depth first.
    void BroadcastMessageToChildren(const MessageDescriptor& message, MessageData& data);

private:
    /// Appends this transform to its father's m_Children when the father does not list it.
    void EnsureListedByFather();
    /// True when a move under `newParent` is refused (a GameObject being destroyed, a parent being
    /// (de)activated, which `report`s, or a loop).
    bool RefusesParent(const Transform* newParent, bool report) const;

    // The GameObject moves a Transform's links, slot and pose to its replacement.
    friend class GameObject;
    friend void RelinkClonedHierarchy(TransformHierarchy& block, Transform* const* sourceTransforms,
        const int32_t* slotRemap, int32_t firstSlot);

    /// The block that holds this transform; null after construction and after release.
    TransformHierarchy* hierarchy;
    /// Slot in `hierarchy`; -1 after construction.
    int32_t hierarchyIndex;
    /// Kept beside the slot: the moved-renderer update reads all three from the same line.
    uint32_t m_FirstRendererTypeIndex;
    Component* m_FirstRendererLink;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    /// Children in sibling order, under the Transform's own label.
    dynamic_array<Transform*> m_Children;
    /// Null for a root.
    Transform* m_Father;
    /// Links a root into its scene's root list; its owner is always this Transform.
    TransformListNode sceneRootNode;
    /// The scene whose root list holds this transform.
    SceneRecord* rootScene;
};

// The block's life.

/// Builds the tree's block when the transform has none.
void EnsureTransformHierarchy(Transform& transform);
/// Builds a block for the whole tree of `transform` (slots in depth-first order), replacing the
/// root's old block, and announces the new handles.
void BuildTransformHierarchy(Transform& transform);
/// Grows the block to twice the needed count when `extra` more transforms would not fit.
void ReserveHierarchyCapacity(Transform& transform, uint32_t extra);
/// The slot of the last transform of the subtree, found along the last children.
int32_t GetLastDescendant(const Transform& transform);
/// Writes every slot's pose back into its Transform's local copies, detaches them and frees the block.
void ReleaseTransformHierarchy(Transform& root);
/// For the subtree at `firstSlot` (its subtreeSize slots along the chain): points each slot's
/// Transform at the block and slot and rewrites parentIndex from its m_Father (-1 for slot 0).
void RelinkHierarchySlots(TransformHierarchy& hierarchy, int32_t firstSlot);
/// The number of transforms in the subtree through m_Children, `transform` included.
int32_t CountSubtreeTransforms(const Transform& transform);

// Repairs after loading.

/// Ends the walk up the fathers from `transform` when it runs into a loop: the first transform of
/// the loop on that walk leaves its father (and its father's child list) and becomes a root, with
/// the error "CheckConsistency: Transform is its own ancestor; detached it from its parent". The
/// walk is bounded by twice the chain's length. True when a loop was cut.
bool BreakParentCycle(Transform& transform);
/// BuildTransformHierarchy for a tree whose transforms may not all have been checked since they
/// were loaded: first every transform on the way up from `transform` is listed by its father, so
/// that the build reaches it; then, from the root down, every child list loses its null entries,
/// children that name another father and repeated entries, with the reports of
/// Transform::CheckConsistency.
/// The walk up from `transform` must end (BreakParentCycle).
void BuildLoadedTransformHierarchy(Transform& transform);
/// Removes the first entry of `child` from `parent`'s m_Children; nothing when it is not listed.
/// Links only: no block, message or scene is touched.
void RemoveChildEntry(Transform& parent, const Transform& child);

// Change notification of a subtree.

/// For the slot's subtree: changedSystems |= systems & interestedSystems, and the same into the
/// block's changedSystemsUnion.
void FlagSubtreeChanged(TransformHierarchy& hierarchy, int32_t slot, uint64_t systems);
/// Gathers `flags` into the slot, propagates the pending flags down its subtree, clears them and
/// sends OnTransformChanged to every slot of the subtree whose GameObject answers it, in chain order.
/// False when no slot answers it: no receiver ran, so nothing can have been destroyed meanwhile.
bool SendTransformChangedMessages(TransformHierarchy& hierarchy, int32_t slot, uint32_t flags);
