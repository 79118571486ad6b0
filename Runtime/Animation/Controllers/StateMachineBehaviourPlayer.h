#pragma once
// Delivers a controller playable's state machine behaviour messages to scripts: each message goes
// to the enabled behaviour instances listed for one {state, layer} key, in index order, through
// the method slot the animation module claimed for it. A behaviour may take the controller
// playable as one extra last parameter. The player borrows the Animator and the playable; the
// playable owns it. Runs on the thread that evaluates the state machines (attached to the runtime).
#include <cstdint>

#include "Runtime/Animation/StateMachine/StatePlayables.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

class ManagedArgumentList;
class Object;
struct AnimatorStateInfoRecord;
struct StateMachineBehaviourVectorDescription;

/// The message IDs, one bit each.
enum StateMachineBehaviourMessage : uint32_t
{
    kMessageOnStateEnter = 1,
    kMessageOnStateExit = 2,
    kMessageOnStateUpdate = 4,
    kMessageOnStateMove = 8,
    kMessageOnStateIK = 16,
    kMessageOnStateMachineEnter = 32,
    kMessageOnStateMachineExit = 64,
};

/// What the player reads of the playable that owns it.
class StateMachineBehaviourPlayerInterface
{
public:
    virtual ~StateMachineBehaviourPlayerInterface() = default;
    /// The playable has valid controller data.
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    /// The playable's instance IDs, parallel to the controller's behaviour list (0: none).
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
};

/// Claims the script method slots of the seven messages and their parameter checks. Start-up,
/// before the first script cache is built; a second call changes nothing.
void RegisterStateMachineBehaviourMethodSlots();

class StateMachineBehaviourPlayer final : public StateBehaviourDispatcher
{
public:
    explicit StateMachineBehaviourPlayer(StateMachineBehaviourPlayerInterface& owner) : m_Owner(owner) {}

    /// The Animator passed as the first script argument; null sends null.
    void SetAnimator(Object* animator) { m_Animator = animator; }
    Object* GetAnimator() const { return m_Animator; }
    /// The handle behaviours receive as their optional last argument.
    void SetPlayable(const PlayableHandle& playable) { m_Playable = playable; }

    /// An enter, update, exit, move or IK message for the state of `info` (its full path ID) on
    /// `layer`. True when at least one method ran without an exception.
    bool SendStateMessage(const AnimatorStateInfoRecord& info, int32_t layer, uint32_t message);
    /// A sub-state machine's enter or exit message.
    void SendStateMachineMessage(uint32_t pathId, int32_t layer, uint32_t message);

    // What the state machine step asks of its dispatcher.
    bool IsValid() const override { return m_Owner.IsValid(); }
    bool WantsStateMachineMessages() const override { return m_Owner.HasStateMachineBehaviours(); }
    bool IsMuted() const override { return false; }
    void Send(uint32_t fullPathId, int32_t layerIndex, uint32_t mask) override
    {
        SendStateMachineMessage(fullPathId, layerIndex, mask);
    }

private:
    bool Dispatch(uint32_t stateId, int32_t layer, const ManagedArgumentList& arguments, uint32_t message, bool stateMessage);

    StateMachineBehaviourPlayerInterface& m_Owner;
    Object* m_Animator = nullptr;
    PlayableHandle m_Playable;
};
