#pragma once
// The playable that runs one controller inside a playable graph. It owns the controller's running
// state (parameter values, layer weights, every state machine's memory, the requests and the
// workspace of the state machine step) and an inner subgraph the state machines steer: a layer
// mixer on input 0, one state mixer per layer (each over two clip mixers and a pose snapshot), and
// per clip mixer one clip playable per blend-tree node plus a pose snapshot. Once per frame the
// graph's prepare pass advances the state machines; the evaluation passes forward to the layer
// mixer. Built, prepared and released on the main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Animation/StateMachine/StatePlayables.h"

struct AnimatorClipInfo;
struct StateMachineOutput;
struct AnimatorStateInfoRecord;
struct AnimatorTransitionInfoRecord;
class AnimationLayerMixerPlayable;
class AnimationStateMixerPlayable;
class AnimationStateMixerProtocol;
class RuntimeAnimatorController;
struct AnimationSet;
struct ControllerConstant;
struct ControllerMemory;
struct ControllerRequests;
struct ControllerWorkspace;
struct LayerConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct ValueArray;
struct GenericBinding;
class ObjectLinkList;

/// For every float binding (in order) of an Animator parameter, the parameter of that ID in
/// `layout` gets the binding's index in `map` (one entry per value of the layout, −1 for none).
void FindParameterCurveBindings(const ValueArrayConstant& layout, uint32_t bindingCount, const GenericBinding* bindings,
    int32_t* map);

class AnimatorControllerPlayable : public AnimationPlayable
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Operations of the playable graph.
    bool IsJobSafe() const override { return m_MultiThreadedStateMachine; }
    void PrepareFrame(const PlayableTraversalContext& context) override;
    void ReleaseScriptInstance() override;

    // The animation operations.
    void ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result) override;
    void GatherControllerPlayables(dynamic_array<AnimationPlayable*>& playables) override { playables.push_back(this); }
    Object* GetAnimationAsset() const override;
    /// Per layer of non-zero weight, the clips of its current and next states, each weighted by
    /// `weight` × the layer's weight × its side's × its own; clips of weight 0 give nothing.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    /// The controller's clips in its order, skipping entries that are empty or do not resolve to
    /// a clip; nothing without controller memory.
    void GatherAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    /// Hands every layer's body and skeleton masks to the layer mixer, once per allocation, finds
    /// the parameters that animation curves drive, and makes the defaults the inner graph blends
    /// towards (the Animator's, with those parameters' current values).
    void AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings) override;
    void DeallocateEvaluationMemory() override;
    /// Curve-driven parameters are evaluated here, from their defaults, and then take the
    /// animated values.
    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    /// Curve-driven parameters are no pose values.
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override;
    /// Joins `user` to the controller's users, then passes it on below.
    void RegisterAssetUser(ObjectLinkList& user) override;

    /// Binds a controller (once per playable; null leaves it invalid): its memory, the inner
    /// subgraph with every state machine at its default state, and the layer weights.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    /// Another controller of the same compiled constant (an override): the running state stays,
    /// and the current and next states play the new controller's clips.
    void ReplaceAnimatorController(RuntimeAnimatorController* controller);
    /// Gives the clip playables of every state machine's next states, and of its current states
    /// where the state mixer is not interrupted, the clips of the controller's clip table.
    void BindStateClips();
    RuntimeAnimatorController* GetAnimatorController() const { return m_Controller; }

    /// True while the controller memory exists.
    bool IsValid() const { return m_Memory != nullptr; }

    /// Advances every state machine by `deltaTime`, consumes the fired triggers once all have run,
    /// and writes the layer weights into the layer mixer.
    void UpdateStateMachines(float deltaTime);
    void ApplyLayerWeights();
    /// Called by the Animator once its first update with a time step is complete.
    void AdvanceFirstEvaluation();

    // Recorder playback. While a recorded memory plays back, the update leaves the state machines
    // alone.
    /// Moves piece-by-piece memory into one block; on failure the memory stays as it was.
    bool MakeControllerMemoryContiguous();
    /// Copies a recorded memory of this controller over the current one (into its block when it
    /// fits, else into one new block) and brings the state mixers in line with it. A recording
    /// whose state machine, motion set, layer or value counts differ from this controller's is
    /// refused with an error, and so is one that cannot be copied; the current memory then stays.
    bool SetPlaybackControllerMemory(ControllerMemory& recorded);
    /// Whether the memory plays a recording back: the frame's own step then leaves it alone.
    void SetInPlayback(bool playback);
    bool IsInPlayback() const;
    /// Steps a played-back memory by `deltaTime`: the time between the recorded frame it was set
    /// to and the time sought. Nothing outside playback.
    void StepPlayback(float deltaTime);
    uint64_t GetControllerMemorySize() const { return m_MemorySize; }

    const ControllerConstant* GetControllerConstant() const { return m_Constant; }
    ControllerMemory* GetControllerMemory() const { return m_Memory; }
    ControllerRequests* GetControllerRequests() const { return m_Requests; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    /// Null for a layer outside the controller or a state machine without that motion set.
    AnimationStateMixerPlayable* GetLayerStateMixer(int32_t layer) const;
    const StateMachineConstant* GetLayerStateMachineConstant(int32_t layer) const;
    StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;

    /// The last step's output of state machine `index` (the activity of each side and whether a
    /// transition completed); null for an invalid playable or an index outside the controller.
    const StateMachineOutput* GetStateMachineOutput(uint32_t index) const;

    /// The parameter access over the current values; not valid without controller memory.
    ControllerPlayableParameters Parameters() const;
    /// Per parameter of the controller's layout, the float binding of the curve that drives it
    /// (−1 for none); empty until evaluation memory is allocated.
    const dynamic_array<int32_t>& GetParameterCurveBindings() const { return m_ParameterCurveBindings; }

    // Layer and state queries. Those taking a layer check it first: outside the controller they
    // warn "Invalid Layer Index '%d'" and answer neutrally; an invalid playable answers silently.
    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    const char* GetLayerName(int32_t layer) const;
    /// −1 when no layer has that name; never warns.
    int32_t GetLayerIndex(const char* name) const;
    /// 1.0 for layer 0 and 0.0 for the others when the layer check fails.
    float GetLayerWeight(int32_t layer) const;
    /// Stored as given, NaN and values outside 0..1 included.
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    /// A state of the layer's state machine with `hash` as its full path, path or name ID.
    bool HasState(int32_t layer, uint32_t hash) const;
    /// Slot 0 current, 1 next (only in a transition), 2 exit, 3 interrupted; the record is left
    /// untouched when the answer is false.
    bool GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfoRecord& info) const;
    /// False outside a transition; a transition started by a command has zero hashes and counts
    /// as an any-state transition.
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfoRecord& info) const;
    /// The clips of the current (or next) state with a weight other than 0.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    /// Appends {clip instance ID, weight} behind what `clips` holds.
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    /// The path name of the current state, or of the next one ("" outside a transition).
    const char* GetStateName(int32_t layer, bool current) const;
    /// The clip object a clip playable below plays: its own, or for one the state machines bound
    /// from the controller's table, the controller's clip of that entry; null for none.
    AnimationClip* StateClipAsset(const AnimationPlayable& input) const;
    const char* ResolveHash(uint32_t hash) const;

    // State commands: recorded for the next update, a later one of the frame replacing it.
    /// Layer −1 picks the first own layer whose state machine has the state (layer 0 for hash 0).
    bool ValidateGotoState(int32_t& layer, uint32_t hash) const;
    /// A time of −∞ keeps the current state playing where it is when it is the one asked for.
    void GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time, float transitionDuration,
        float normalizedTransitionTime);
    void PlayOrCrossFade(int32_t layer, uint32_t hash, float normalizedTime, float transitionDuration,
        float normalizedTransitionTime)
    {
        GotoState(layer, hash, false, normalizedTime, transitionDuration, normalizedTransitionTime);
    }
    void PlayOrCrossFadeInFixedTime(int32_t layer, uint32_t hash, float seconds, float transitionDuration,
        float normalizedTransitionTime)
    {
        GotoState(layer, hash, true, seconds, transitionDuration, normalizedTransitionTime);
    }

    // State machine behaviours: the playable's own copies of the controller's behaviour scripts,
    // made when a controller is bound, destroyed when the playable is released. Main thread.
    /// Makes the instances when the playable is valid and has none yet; true otherwise.
    bool InitializeStateMachineBehaviours();
    /// One entry per controller entry; true when the list ends up non-empty. A copy's Awake that
    /// resets the controller drops the copies and leaves the playable invalid, with an error.
    bool InstantiateStateMachineBehaviours();
    /// Destroys the copies (never a shared asset instance) and empties the list.
    void DestroyStateMachineBehaviours();
    bool HasStateMachineBehaviours() const { return !m_BehaviourInstances.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const { return m_BehaviourInstances; }
    /// The instances whose script class is `klass` or derives from it, in list order.
    dynamic_array<int32_t> GetBehavioursOfClass(ScriptingClassPtr klass) const;
    /// The first of them; null when none.
    Object* GetBehaviourOfClass(ScriptingClassPtr klass) const;
    /// What delivers the behaviour messages (the Animator sends the state messages through it).
    StateMachineBehaviourPlayer& GetBehaviourPlayer() { return m_BehaviourPlayer; }
    /// The Animator behaviours receive as their first argument.
    void SetBehaviourAnimator(Object* animator) { m_BehaviourPlayer.SetAnimator(animator); }

private:
    // What the behaviour player reads of this playable.
    class BehaviourOwner final : public StateMachineBehaviourPlayerInterface
    {
    public:
        explicit BehaviourOwner(const AnimatorControllerPlayable& playable) : m_Playable(playable) {}
        bool IsValid() const override { return m_Playable.IsValid(); }
        bool HasStateMachineBehaviours() const override { return !m_Playable.m_BehaviourInstances.empty(); }
        const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Playable.m_BehaviourInstances; }
        const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;

    private:
        const AnimatorControllerPlayable& m_Playable;
    };

    struct StateMachineSlot
    {
        std::vector<AnimationStateMixerPlayable*> mixers;
        std::vector<std::unique_ptr<AnimationStateMixerProtocol>> protocols;
        /// What the step reaches the mixers through, one per motion set.
        std::vector<StateMixerPlayable*> protocolPointers;
        std::vector<float> timingWeights;
    };

    void FreeCurveParameterData();
    void CreateControllerMemory();
    void BuildInternalGraph();
    void DestroyInternalGraph();
    void ReleaseEvaluationData();
    void FreeControllerMemory();
    /// One block of the blob writer's copy of `memory`; null (size 0) when it cannot be made.
    ControllerMemory* CopyControllerMemoryToBlock(ControllerMemory& memory, uint64_t& size);
    bool MatchesController(const ControllerMemory& memory) const;
    /// The step's input for state machine `index`, its timing weights refreshed.
    void FillInput(uint32_t index, float deltaTime, StateMachineInput& input);
    bool LayerIsWellFormed(const LayerConstant& layer) const;

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_Constant = nullptr;
    const AnimationSet* m_Clips = nullptr;
    /// The controller's clip objects, by the entries of m_Clips.
    dynamic_array<int32_t> m_ClipIDs{kMemAnimation};
    ControllerRequests* m_Requests = nullptr;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    /// Byte size of the memory when it is held as one block; 0 when built piece by piece.
    uint64_t m_MemorySize = 0;
    /// Parallel to the controller's behaviour list: a copy per entry, the asset's own instance
    /// for shared or script-less entries, 0 where a copy failed.
    dynamic_array<int32_t> m_BehaviourInstances{kMemDynamicArray};
    BehaviourOwner m_BehaviourOwner{*this};
    dynamic_array<int32_t> m_ParameterCurveBindings{kMemAnimation};
    /// The Animator's defaults with the curve-driven parameters' values, for the inner graph.
    ValueArray* m_DefaultValuesOverride = nullptr;
    StateMachineBehaviourPlayer m_BehaviourPlayer{m_BehaviourOwner};
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    PlayableHandle m_LayerMixerHandle;
    std::vector<StateMachineSlot> m_StateMachines;
    bool m_MultiThreadedStateMachine = true;
    LabelBlobAllocator m_Allocator{kMemAnimation};
};
