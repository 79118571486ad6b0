#pragma once
// The abstract asset behind everything an Animator plays as a controller. It keeps two link
// lists: the users (Animators, controller playables, override controllers built on it), who hear
// of every change through object messages, and the clips the controller references itself, whose
// changes reach the controller through the same lists. Concrete controllers implement the ten
// controller operations after the object ones, in the order declared here. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

struct AnimationSetBindings;
struct ControllerConstant;
struct MessageDescriptor;
struct StateMachineBehaviourVectorDescription;

/// One clip an override controller swaps: the controller's clip and the clip played instead
/// (instance IDs, 0 for none).
struct AnimationClipOverridePair
{
    int32_t originalClip;
    int32_t overrideClip;
};

class RuntimeAnimatorController : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    /// Empty users and clip lists; their link arrays grow under "DynamicArray".
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    /// The lists' destructors undo any link still held on both sides.
    ~RuntimeAnimatorController() override;

    /// Every user hears "OnDidModifyAnimatorController" a last time, then the clip list and the
    /// users list are emptied, so no user keeps a link to a controller that goes away. Derived
    /// classes release their own data first and then call this.
    void ReleaseBeforeDestroy() override;

    /// The compiled controller blob, or null; callers pass true.
    virtual const ControllerConstant* GetControllerConstant(bool prepare) = 0;
    /// The binding set mapping the clips' curves to the controller's values, built once after load.
    virtual const AnimationSetBindings* GetAnimationSetBindings() = 0;
    /// The clips the controller plays (instance IDs), overrides applied.
    virtual dynamic_array<int32_t> GetAnimationClips() const = 0;
    /// The name stored for a name hash; "" when the table has none.
    virtual const char* StringFromID(uint32_t id) const = 0;
    /// The state machine behaviour objects (instance IDs).
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    /// Which of those behaviours sit on which state.
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;
    /// The override pairs of an override controller; null for any other controller.
    virtual const dynamic_array<AnimationClipOverridePair>* GetOverrideClipPairs() const { return nullptr; }
    /// Rebuilds the clip list from CollectReferencedClips: IDs that are 0 or resolve to no clip
    /// are skipped, a clip listed twice is linked twice. Concrete classes call it after load,
    /// before they build their binding set.
    virtual void LinkAnimationClips();
    /// The clips this controller references itself (instance IDs; 0 where there is none).
    virtual dynamic_array<int32_t> CollectReferencedClips() const = 0;

    /// Sends `message` to every user, last link first; a user may drop its own link meanwhile.
    void NotifyObjectUsers(const MessageDescriptor& message);

    /// Users link their own end here (an ObjectSingleLink's LinkTo or a list's AddLink).
    ObjectLinkList& GetUsers() { return m_Users; }
    const ObjectLinkList& GetUsers() const { return m_Users; }
    /// One link per referenced clip, into that clip's users.
    const ObjectLinkList& GetClipLinks() const { return m_Clips; }

private:
    ObjectLinkList m_Users{this, kMemDynamicArray};
    ObjectLinkList m_Clips{this, kMemDynamicArray};
};
