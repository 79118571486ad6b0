// The Animator's class set-up and its state machine behaviours: the registration the animation
// module runs, the class initialisation, the dispatch of behaviour messages over the controller
// playables of the bound outputs, and the behaviour lookups scripts make. Main thread.
#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

// Registration hands the class its set-up and tear-down callbacks, and everything else works per
// Animator on the shared list m_ControllerPlayables. Dispatch walks a copy of that list, turns
// each state machine's activity bits into per-layer messages and passes them to the playable's
// behaviour player. The lookups walk the list itself in order and return instance ids, a behaviour
// object or a playable. Dispatch and the per-state lookup both give up early when
// m_HasStateMachineBehaviours is false.
void Animator::RegisterClass()
{
    RegisterCatalogueClass(95, &Animator::CreateInstance, int32_t(sizeof(Animator)),
        ClassCallbacks{&Animator::InitializeClass, nullptr, &Animator::CleanupClass});
}

void Animator::InitializeClass()
{
    RegisterMessageHandlers();
    BuildCrc32Table();
    RegisterStateMachineBehaviourMethodSlots();
    RegisterRebuildCallback();
    InstallSkeletonPoseAccess();
}

// Undoes only the rebuild callback and the skeleton pose access. The other three steps of
// InitializeClass have no counterpart here, so a new set-up step that needs undoing must be added
// in both places.
void Animator::CleanupClass()
{
    UnregisterRebuildCallback();
    RemoveSkeletonPoseAccess();
}

namespace
{
// The state-info kinds of a controller playable: 0 current, 1 next, 2 exit, 3 interrupted.
constexpr int32_t kBehaviourStateCurrent = 0;
constexpr int32_t kBehaviourStateNext = 1;
constexpr int32_t kBehaviourStateExit = 2;
constexpr int32_t kBehaviourStateInterrupted = 3;

// Returns false both when the playable has no state info of this kind for the layer, in which case
// nothing is sent, and when the behaviour player itself returns false.
bool SendBehaviourStateMessage(AnimatorControllerPlayable& playable, int32_t layer, int32_t kind, uint32_t messages)
{
    AnimatorStateInfoRecord info{};
    if (!playable.GetAnimatorStateInfo(layer, kind, info))
        return false;
    return playable.GetBehaviourPlayer().SendStateMessage(info, layer, messages);
}
} // namespace

// The mask limits which activity bits are sent. The result is true as soon as one send returned
// true, and it stays true if the walk ends early.
bool Animator::DispatchBehaviours(uint32_t mask)
{
    if (!m_HasStateMachineBehaviours)
        return false;
    // A behaviour may bind, unbind or destroy the Animator: walk a copy and check after each call.
    const dynamic_array<AnimatorControllerPlayable*> playables(m_ControllerPlayables, kMemTempAlloc);
    bool ran = false;
    for (AnimatorControllerPlayable* playable : playables)
    {
        if (!IsInitialized())
            break;
        if (playable->GetAnimatorController() == nullptr || !playable->HasStateMachineBehaviours() || playable->GetLayerCount() == 0)
            continue;
        const ControllerConstant* constant = playable->GetControllerConstant();
        if (constant == nullptr)
            continue;
        // Layers are visited grouped by their state machine, not in plain layer order. With layers
        // 0, 1 and 2 on machines 0, 1 and 0, the visits go 0, 2, 1.
        for (uint32_t machine = 0; machine < constant->m_StateMachineCount && playable->IsValid(); ++machine)
        {
            for (uint32_t layer = 0; layer < constant->m_LayerCount; ++layer)
            {
                if (!playable->IsValid() || !IsInitialized())
                    break;
                if (constant->GetLayer(layer)->m_StateMachineIndex != machine)
                    continue;
                // Read again for each layer: a behaviour's call may have stepped the machine.
                const StateMachineOutput* output = playable->GetStateMachineOutput(machine);
                // Leaves only the layer loop; the walk goes on with the next machine.
                if (output == nullptr)
                    break;
                // All three masks and the transition flag are copied before the first send,
                // because the output is not read again once a behaviour has run. With mask 6 and
                // an activity of 3, only bit 2 is sent.
                const uint32_t current = mask & uint32_t(output->currentActivity);
                const uint32_t next = mask & uint32_t(output->nextActivity);
                const uint32_t interrupted = mask & uint32_t(output->interruptedActivity);
                // A transition that completed this step left the old state as the exit state and
                // made the next one current.
                const bool swapped = output->transitionCompleted;
                const int32_t index = int32_t(layer);
                // The activity bits stay with the state they were raised for, while the info kind
                // follows the swap. After a completed transition from A to B, A's bits go out with
                // the exit info and B's with the current info. Without a completed transition they
                // use current and next.
                if (current != 0)
                    ran |= SendBehaviourStateMessage(*playable, index, swapped ? kBehaviourStateExit : kBehaviourStateCurrent, current);
                // The checks are repeated before this send and the next, since the previous one
                // may have run a behaviour that invalidated the playable or the Animator.
                if (interrupted != 0 && playable->IsValid() && IsInitialized())
                    ran |= SendBehaviourStateMessage(*playable, index, kBehaviourStateInterrupted, interrupted);
                if (next != 0 && playable->IsValid() && IsInitialized())
                    ran |= SendBehaviourStateMessage(*playable, index, swapped ? kBehaviourStateCurrent : kBehaviourStateNext, next);
            }
        }
    }
    return ran;
}

// Replaces the list's old contents with ids from each playable in list order. Ids are not
// compared, so one reported by two playables appears twice.
void Animator::GetBehaviours(ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const
{
    behaviours.clear();
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        for (const int32_t id : playable->GetBehavioursOfClass(klass))
            behaviours.push_back(id);
    }
}

// The first playable in list order with a match wins; null means none had one.
Object* Animator::GetBehaviour(ScriptingClassPtr klass) const
{
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (Object* behaviour = playable->GetBehaviourOfClass(klass))
            return behaviour;
    return nullptr;
}

void Animator::GetBehaviours(int32_t fullPathHash, int32_t layer, ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const
{
    behaviours.clear();
    if (!m_HasStateMachineBehaviours)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        RuntimeAnimatorController* controller = playable->GetAnimatorController();
        // The layer range is tested before HasState, so that call only sees a layer the playable
        // has. A playable that fails is skipped, and the others can still contribute.
        if (controller == nullptr || !playable->HasStateMachineBehaviours() || layer < 0 ||
            layer >= playable->GetLayerCount() || !playable->HasState(layer, uint32_t(fullPathHash)))
            continue;
        const StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
        // The slice is a range in description.indices, whose values are in turn positions in the
        // playable's instance list. With start 4 and count 2, entries 4 and 5 are read; if entry 4
        // holds 7, the id is instances[7].
        const StateMachineBehaviourSlice slice = FindStateMachineBehaviourRange(description, uint32_t(fullPathHash), layer);
        const dynamic_array<int32_t>& instances = playable->GetStateMachineBehaviours();
        for (uint32_t i = 0; i < slice.count; ++i)
        {
            const size_t entry = slice.start + i;
            // Either index may be out of range, and then just this entry is dropped.
            if (entry >= description.indices.size() || description.indices[entry] >= instances.size())
                continue;
            const int32_t id = instances[description.indices[entry]];
            const auto* behaviour =
                id != 0 ? static_cast<MonoBehaviour*>(ResolveReferenceOfClass(id, MonoBehaviour::GetClassTypeRecord())) : nullptr;
            // An id of 0, one that does not resolve to a MonoBehaviour and one whose object has no
            // instance are all left out.
            if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
                behaviours.push_back(id);
        }
    }
}

AnimatorControllerPlayable* Animator::FindControllerPlayable(const RuntimeAnimatorController* controller) const
{
    if (controller == nullptr)
        return nullptr;
    // Both sides go through the same resolving step, so two different controller objects match
    // when they resolve to the same one. The first matching playable is returned.
    const RuntimeAnimatorController* wanted = ResolvePlainController(const_cast<RuntimeAnimatorController*>(controller));
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        RuntimeAnimatorController* own = playable->GetAnimatorController();
        if (own != nullptr && ResolvePlainController(own) == wanted)
            return playable;
    }
    return nullptr;
}
