#pragma once
// The animator controller asset: the compiled controller blob in its own arena, the names of the
// hashes the blob uses, the clips its states play and the state machine behaviours on its states.
// A load reads the blob straight into the arena; ApplyLoadedState checks every index the
// evaluation will follow, so that a blob that survives it is safe to walk without checks, and
// links the controller to its clips, whose changes it passes on to its own users. Between
// ApplyLoadedState and ReleaseBeforeDestroy the blob does not change. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class MessageHandlerTable;

class AnimatorController final : public RuntimeAnimatorController
{
    QUELT_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    /// No blob; an empty string table, clip and behaviour lists; multithreaded evaluation allowed.
    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    /// ClearData, then the base class tells the users and drops its lists.
    void ReleaseBeforeDestroy() override;
    /// Once per blob: refuses a blob with an index out of range (the asset then has none), links
    /// the clips and builds the binding set of the clip list (a missing clip: a null entry).
    void ApplyLoadedState(int32_t mode) override;

    QUELT_DECLARE_OBJECT_TRANSFERS

    const ControllerConstant* GetControllerConstant(bool prepare) override;
    const AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    dynamic_array<int32_t> GetAnimationClips() const override;
    const char* StringFromID(uint32_t id) const override;
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_BehaviourDescription;
    }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    dynamic_array<int32_t> CollectReferencedClips() const override { return GetAnimationClips(); }
    /// The instance IDs of the state machine behaviours whose script class is `klass` or derives
    /// from it, in stored order (missing objects and scripts skipped). A class that is no
    /// StateMachineBehaviour logs "'%s' is not a sub class of '%s'" and gets none.
    dynamic_array<int32_t> GetBehavioursOfType(ScriptingClassPtr klass) const;

    /// The stored byte size of the blob (it only sizes the arena's first block).
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const std::map<uint32_t, core::string>& GetStringTable() const { return m_TOS; }
    const ChainedBlobAllocator& GetArena() const { return m_Arena; }

    /// Sends "OnDidModifyAnimatorController" to every user of `controller`.
    static void NotifyAnimatorControllerModified(AnimatorController& controller);
    /// A clip's "OnDidModifyMotion" and "OnDidDeleteMotion" reach the controller's users as
    /// "OnDidModifyAnimatorController".
    static void RegisterMessageHandlers(MessageHandlerTable& table);
    static void InitializeClass();

    // What tools and tests fill in memory (a load fills them from the file).
    dynamic_array<int32_t>& EditAnimationClips() { return m_AnimationClips; }
    dynamic_array<int32_t>& EditStateMachineBehaviours() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& EditBehaviourDescription() { return m_BehaviourDescription; }
    std::map<uint32_t, core::string>& EditStringTable() { return m_TOS; }
    /// The arena the blob's records come from; a root made here is taken over by the asset.
    ChainedBlobAllocator& EditArena() { return m_Arena; }
    void SetControllerConstant(ControllerConstant* constant, uint32_t size);
    void SetMultiThreadedStateMachine(bool multiThreaded) { m_MultiThreadedStateMachine = multiThreaded; }

private:
    /// Drops the blob, the binding set and the arena's blocks, every list and the string table;
    /// multithreaded evaluation is allowed again.
    void ClearData();
    /// The blob checked after a read; refused, the asset keeps none.
    void ValidateLoadedBlob();
    /// Behaviour ranges past the index list are cut to it; an unsorted range list is reported.
    void CheckBehaviourRanges();

    ChainedBlobAllocator m_Arena;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    const AnimationSetBindings* m_AnimationSetBindings = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    dynamic_array<int32_t> m_AnimationClips{kMemDynamicArray};
    StateMachineBehaviourVectorDescription m_BehaviourDescription;
    dynamic_array<int32_t> m_StateMachineBehaviours{kMemDynamicArray};
    bool m_MultiThreadedStateMachine = true;
    /// The loaded blob has been checked (and the clips linked) since it was read.
    bool m_Applied = false;
    /// A read found the stored data corrupt: the blob it left is dropped.
    bool m_ReadCorrupt = false;
};
