#pragma once
// The asset that stands in for another controller and swaps some of its clips. Everything a
// player asks of a controller's state machines, names and behaviours is answered by the controller
// it overrides; the clip list and the binding set built from it carry the override clips. It is a
// user of the controller it overrides and of its override clips: any change there, or to its own
// overrides, drops its caches and reaches its own users as "OnDidModifyAnimatorController".
// It never overrides another override controller: a script-set one is refused, and a stored one
// is dropped when the asset is applied, so that its message and forwarding paths cannot loop.
// Main thread.
#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

class MessageHandlerTable;
struct AnimatorOverrideControllerOperations;

class AnimatorOverrideController final : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    /// No controller, no overrides, empty caches, no binding set.
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    /// Leaves the overridden controller's users, then the base class tells its own users.
    void ReleaseBeforeDestroy() override;
    /// Drops a stored target that is itself an override controller (with the nesting warning),
    /// links to the target, tells the users and builds the binding set when there is none.
    void ApplyLoadedState(int32_t mode) override;

    QUELT_DECLARE_OBJECT_TRANSFERS

    const ControllerConstant* GetControllerConstant(bool prepare) override;
    /// Built on first use after the caches were dropped; null without a compiled controller.
    const AnimationSetBindings* GetAnimationSetBindings() override;
    /// The controller's clips in its order (duplicates kept), each replaced by its effective clip.
    dynamic_array<int32_t> GetAnimationClips() const override;
    const char* StringFromID(uint32_t id) const override;
    /// The controller's; an empty list and description without one.
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    bool GetMultiThreadedStateMachine() const override;
    const dynamic_array<AnimationClipOverridePair>* GetOverrideClipPairs() const override { return &m_Clips; }
    /// Per distinct original clip (ascending ID): the stored override of its first entry, or 0.
    dynamic_array<int32_t> CollectReferencedClips() const override;

    /// The controller as stored (an instance ID, 0 for none).
    int32_t GetController() const { return m_Controller; }
    /// Refuses an override controller with "Cannot nest AnimatorOverrideController '%s' with '%s'.";
    /// the same controller again changes and sends nothing.
    void SetController(int32_t controller);

    /// The distinct clips of the controller, ascending by instance ID.
    const dynamic_array<int32_t>& GetOriginalClips() const;
    /// 0 outside [0, count).
    int32_t GetOriginalClip(int32_t index) const;
    /// The stored override of the first entry for `originalClip` (possibly a destroyed clip's ID).
    int32_t GetOverrideClip(int32_t originalClip) const;
    bool IsOriginalClip(int32_t clip) const;
    /// 0 for a clip the controller does not play; the original itself when it has no entry.
    int32_t GetClip(int32_t originalClip, bool effective) const;
    /// The first of the controller's clips named exactly `name`; 0 for none or an empty name.
    int32_t FindClipByName(const char* name) const;
    int32_t GetClipByName(const char* name, bool effective) const;
    /// Sets the first entry for `originalClip` or appends one; always sends "OnDidModifyOverrideClip".
    void SetOverride(int32_t originalClip, int32_t overrideClip, bool clearCaches);
    /// SetOverride for one of the controller's clips; anything else changes and sends nothing.
    void SetClip(int32_t originalClip, int32_t overrideClip, bool clearCaches);
    void SetClipByName(const char* name, int32_t overrideClip, bool clearCaches);
    /// Drops the caches and sends "OnDidModifyOverrideClip".
    void SendNotification();
    /// Removes the entries whose original or override is missing or whose original the controller
    /// does not play; sends "OnDidModifyAnimatorController" in every case.
    void PurgeUnusedOverrides();
    /// Drops the caches and sends "OnDidModifyAnimatorController".
    void NotifyControllerModified();

    /// Drops the caches, then builds the binding set when the controller has a compiled constant;
    /// without one every override is dropped.
    void RebuildCaches();
    /// Empties both clip caches and destroys the binding set; the overrides stay.
    void ClearCaches();
    void DestroyBindingSet();

    dynamic_array<AnimationClipOverridePair>& EditOverrides() { return m_Clips; }

    /// The three messages that reach it (from its controller and its override clips).
    static void RegisterMessageHandlers(MessageHandlerTable& table);
    static void InitializeClass();

private:
    /// The overridden controller when it resolves and is a plain controller.
    RuntimeAnimatorController* Target() const;
    const AnimationClipOverridePair* FirstEntryFor(int32_t originalClip) const;
    void LinkToController(RuntimeAnimatorController* controller);

    int32_t m_Controller = 0;
    dynamic_array<AnimationClipOverridePair> m_Clips{kMemDynamicArray};
    AnimationSetBindings* m_BindingSet = nullptr;
    LabelBlobAllocator m_Allocator;
    ObjectSingleLink m_ControllerLink{this};
    mutable dynamic_array<int32_t> m_OriginalClips;
    mutable dynamic_array<int32_t> m_EffectiveClips;
};

/// The override controller's operations as the script bindings reach them.
const AnimatorOverrideControllerOperations& AnimatorOverrideControllerClassOperations();
