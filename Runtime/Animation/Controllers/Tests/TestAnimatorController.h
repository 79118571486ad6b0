#pragma once
// Test support of the controller tests: a concrete controller over plain lists (the clips it
// references, its behaviours and their description) and a user that plays or wraps controllers,
// with one single link (as an Animator holds) and one list end (as an override controller holds).
// The users record the messages they hear.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

class TestAnimatorController : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(TestAnimatorController, RuntimeAnimatorController)

public:
    TestAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}

    const ControllerConstant* GetControllerConstant(bool) override { return m_Constant; }
    const AnimationSetBindings* GetAnimationSetBindings() override { return m_Bindings; }
    dynamic_array<int32_t> GetAnimationClips() const override { return m_ClipIDs; }
    const char* StringFromID(uint32_t id) const override
    {
        const auto found = m_Names.find(id);
        return found != m_Names.end() ? found->second.c_str() : "";
    }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_BehaviourDescription;
    }
    bool GetMultiThreadedStateMachine() const override { return true; }
    dynamic_array<int32_t> CollectReferencedClips() const override { return m_ClipIDs; }

    /// Attaches the listed behaviours (indices into m_Behaviours) to a state on a layer; the ranges
    /// must be added in (state, layer) order.
    void AddBehaviourRange(uint32_t stateId, int32_t layer, const std::vector<uint32_t>& indices)
    {
        m_BehaviourDescription.ranges.push_back({stateId, layer, uint32_t(m_BehaviourDescription.indices.size()), uint32_t(indices.size())});
        for (uint32_t index : indices)
            m_BehaviourDescription.indices.push_back(index);
    }

    const ControllerConstant* m_Constant = nullptr;
    const AnimationSetBindings* m_Bindings = nullptr;
    dynamic_array<int32_t> m_ClipIDs;
    dynamic_array<int32_t> m_Behaviours;
    StateMachineBehaviourVectorDescription m_BehaviourDescription;
    std::map<uint32_t, std::string> m_Names;
};

class TestControllerUser : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestControllerUser, Object)

public:
    TestControllerUser(MemLabelIdentifier label, ObjectCreationMode mode)
        : Object(label, mode), m_ControllerLink(this), m_Wrapped(this, kMemDefault)
    {
    }

    ObjectSingleLink m_ControllerLink;
    ObjectLinkList m_Wrapped;
    /// Set: the user drops its single link while it hears a message.
    bool m_UnlinkOnMessage = false;
};

/// What the users heard, in order: "<message name>:<user instance ID>".
std::vector<std::string>& ControllerUsersHeard();

/// Registers the users' handlers of both controller messages in the process-wide table (not
/// built yet).
void RegisterControllerUserHandlers();
/// The object model as the controller tests stand on it: every class registered, the users'
/// handlers in the built message table, nothing heard yet.
void SetUpControllerObjectModel();

/// The override controller as the bindings reach it: the controller it overrides (an instance ID,
/// which stored data may point at another override controller) and its overrides by original clip.
class TestOverrideController : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(TestOverrideController, RuntimeAnimatorController)

public:
    TestOverrideController(MemLabelIdentifier label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}

    const ControllerConstant* GetControllerConstant(bool prepare) override;
    const AnimationSetBindings* GetAnimationSetBindings() override { return nullptr; }
    /// The plain controller's clips with each override in place of its original.
    dynamic_array<int32_t> GetAnimationClips() const override;
    const char* StringFromID(uint32_t) const override { return ""; }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_NoBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_NoDescription;
    }
    bool GetMultiThreadedStateMachine() const override { return true; }
    const dynamic_array<AnimationClipOverridePair>* GetOverrideClipPairs() const override { return &m_Overrides; }
    /// The override of each original clip, 0 where there is none.
    dynamic_array<int32_t> CollectReferencedClips() const override;

    /// The plain controller's clips (none when the chain is broken or loops).
    dynamic_array<int32_t> GetOriginalClips() const;

    int32_t m_Controller = 0;
    dynamic_array<AnimationClipOverridePair> m_Overrides;

private:
    dynamic_array<int32_t> m_NoBehaviours;
    StateMachineBehaviourVectorDescription m_NoDescription;
};

struct AnimatorOverrideControllerOperations;
/// The operations of TestOverrideController, for SetAnimatorOverrideControllerOperations.
const AnimatorOverrideControllerOperations& TestOverrideControllerOperations();
