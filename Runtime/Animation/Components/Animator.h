#pragma once
// The Animator component (class 95) as far as this module drives it: its stored settings, the
// avatar and controller it names, and the neutral answers of an Animator whose controller is not
// evaluated yet: no bound playables (every parameter operation reports status 64 and reads 0), no
// layers, zero state records, human scale 1. Its reporters are silent. Main thread.
#include <cstdint>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Components/AnimatorBlobAllocator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Animation/Recorder/AnimatorRecorder.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Playables/Graph/PlayableHandle.h"

class AnimationClip;
class GameObject;
class Playable;
class PlayableGraph;
class AnimatorControllerPlayable;
struct AnimatorJob;
class PlayableOutput;
struct AnimatorClipInfo;
class Avatar;
struct AnimationClipStats;
struct AnimationSetBindings;
struct AnimatorBindingSet;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct BoundTransformSet;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
struct Xform;
class RuntimeAnimatorController;
class Transform;

struct AvatarReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Avatar>";
};
struct RuntimeAnimatorControllerReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<RuntimeAnimatorController>";
};

/// Parameter operation statuses (ORed over controller playables).
inline constexpr int32_t kAnimatorParameterSuccess = 1;
inline constexpr int32_t kAnimatorParameterTypeMismatch = 2;
inline constexpr int32_t kAnimatorParameterMissing = 4;
inline constexpr int32_t kAnimatorParameterNotReady = 8;
inline constexpr int32_t kAnimatorParameterControlledByCurve = 16;
inline constexpr int32_t kAnimatorNoBoundPlayables = 64;

/// What a transition query answers: zero outside a transition.
struct AnimatorTransitionInfoRecord
{
    int32_t fullPathHash;
    int32_t userNameHash;
    int32_t nameHash;
    float normalizedTime;
    uint8_t anyState;
    int32_t transitionType;
};

/// What a state query answers: nine 32-bit fields, all zero without a controller.
struct AnimatorStateInfoRecord
{
    int32_t nameHash;
    int32_t pathHash;
    int32_t fullPathHash;
    float normalizedTime;
    float length;
    float speed;
    float speedMultiplier;
    int32_t tagHash;
    int32_t loop;
};

/// One evaluation of an Animator: the avatar part (constant, frame input, pose memory, scratch,
/// pose output, bound transforms) and the curve bindings with the animation set they were built
/// from. The main record drives the frame; a second one serves clip sampling only.
struct AnimatorEvaluation
{
    /// The Avatar's constant, or one built here for a bare hierarchy (then owned).
    AvatarConstant* m_AvatarConstant = nullptr;
    /// Delta time, target, feet pivot and the per-frame flags.
    AvatarInput* m_FrameInput = nullptr;
    /// The evaluated skeleton pose, motion and human pose.
    AvatarOutput* m_PoseMemory = nullptr;
    /// Root xform, pivot weight, first-evaluation and global-pose-ready flags.
    AvatarMemory* m_Scratch = nullptr;
    /// The skeleton pose evaluation writes and the IK and write-pending flags.
    AvatarWorkspace* m_PoseOutput = nullptr;
    BoundTransformSet* m_BoundTransforms = nullptr;
    bool m_OwnsConstant = false;
    /// Set as the last step of building the avatar part.
    bool m_Built = false;
    BlobAllocator* m_BlobAllocator = nullptr;
    /// Null while not bound.
    AnimatorBindingSet* m_CurveBindings = nullptr;
    MemLabelIdentifier m_AnimationSetLabel = kMemAnimation;
    /// Frees the animation set; null when the set belongs to the controller.
    void (*m_AnimationSetRelease)(AnimationSetBindings* set, BlobAllocator& allocator) = nullptr;
    AnimationSetBindings* m_AnimationSet = nullptr;
    /// Allocator of the curve bindings and clip binding sets.
    BlobAllocator* m_SecondAllocator = nullptr;
    /// Main record: the last scheduled evaluation job.
    JobFence m_Fence;
    /// Sampling record: the sampled clip's binding set and its memory.
    void* m_ClipBindingSet = nullptr;
    void* m_ClipBindingMemory = nullptr;
};

/// An output of any graph whose target is the Animator, with the source it had when bound.
struct AnimatorBoundOutput
{
    PlayableOutputHandle m_Output;
    PlayableHandle m_SourcePlayable;
    int32_t m_SourcePort = 0;
};

/// What the Animator hands to every playable bound to it; refilled on every bind.
struct AnimatorPlayableContext
{
    const ValueArrayConstant* m_BindingConstant = nullptr;
    ValueArray* m_BindingValues = nullptr;
    ValueArrayMask* m_BindingMask = nullptr;
    const AvatarConstant* m_AvatarConstant = nullptr;
    const AnimationSetBindings* m_AnimationSet = nullptr;
    ValueArray* m_AnimationSetValues = nullptr;
    ValueArray* m_AnimationSetDefaults = nullptr;
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
    bool m_HasRootCurves = false;
    bool m_BindingsDriveRootMotion = false;
    bool m_GenericWithRootMotion = false;
    bool m_IsHuman = false;
    bool m_LayersAffectMassCenter = false;
    /// Every bound output of weight above 0 holds a motion-to-delta conversion playable.
    bool m_MotionToDelta = false;
    /// The settings the playables' evaluation and memory preparation read.
    AnimatorEvaluationSettings m_Settings;
    class Animator* m_Animator = nullptr;
};

/// The Animator's state flags.
enum AnimatorStateFlag : uint32_t
{
    kAnimatorInRootMotionPass = 1u << 1,
    kAnimatorInIKPass = 1u << 2,
    kAnimatorFiringEvents = 1u << 3,
    kAnimatorInFinalWritePass = 1u << 4,
    kAnimatorSamplingClip = 1u << 5,
    kAnimatorBeingRebuilt = 1u << 6,
};

/// The name hash of the Animator's own output ("AnimatorOuput", spelt as files and tools know it).
inline constexpr uint32_t kAnimatorOutputNameHash = 0x2E09C37Cu;

class Animator : public Behaviour, public AnimationOutputTarget
{
    QUELT_DECLARE_OBJECT_CLASS(Animator, Behaviour)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_EvaluationAllocator(label), m_Recorder(label)
    {
    }

    /// The behaviour's fields, then "m_Avatar", "m_Controller", "m_CullingMode", "m_UpdateMode",
    /// "m_ApplyRootMotion", "m_LinearVelocityBlending", "m_HasTransformHierarchy",
    /// "m_AllowConstantClipSamplingOptimization".
    QUELT_DECLARE_OBJECT_TRANSFERS

    ~Animator() override;
    /// Clears the evaluation, destroys the own graph and lets every output targeting it go.
    void ReleaseBeforeDestroy() override;
    /// Rebinds an Animator on an active GameObject and recomputes its culling.
    void ApplyLoadedState(int32_t mode) override;
    void Reset() override;
    /// Clears the animated property blocks and the evaluation, and stops watching renderers.
    void Deactivate(int32_t deactivationMode) override;
    /// Creates the graph, its output and the internal controller playable as needed, then plays.
    void AddToManager() override;
    /// Stops the graph once the Animator is no longer enabled.
    void RemoveFromManager() override;

    /// The six messages an Animator answers ("OnDidModifyAnimatorController",
    /// "OnDidModifyOverrideClip", "OnDidModifyMotion", "OnDidDeleteMotion", "OnDidModifyAvatar",
    /// "OnDidAddComponent"), for the class's initialisation.
    static void RegisterMessageHandlers();
    void OnDidModifyAnimatorController();
    void OnDidModifyOverrideClip();
    /// Also "OnDidDeleteMotion": clears and tells every dependent the motion went.
    void OnDidModifyMotion();
    void OnDidModifyAvatar();
    /// `component` was added to the Animator's GameObject: a renderer changes the culling.
    void OnDidAddComponent(Object* component);

    /// The rebuild of every Animator (global callback list 25): clear, build and bind each one on
    /// an active GameObject, then recompute its culling.
    static void RebuildAllAnimators();
    static void RegisterRebuildCallback();
    static void UnregisterRebuildCallback();

    /// The CRC-32 of the name's UTF-8 bytes; 0 for none.
    static int32_t StringToHash(const char* name, size_t length);

    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    /// On a playing, active and enabled Animator the graph restarts with the new mode's timing.
    void SetUpdateMode(int32_t mode);
    int32_t GetCullingMode() const { return m_CullingMode; }
    /// Recomputes culling for the new mode; the current mode does nothing.
    void SetCullingMode(int32_t mode);
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    /// Binds again when the flag changes (the hierarchy was optimised or restored).
    void SetHasTransformHierarchy(bool value);
    float GetSpeed() const { return m_Speed; }
    /// Offline a negative or NaN speed is kept as 0; while recording or playing back a negative
    /// speed plays the recording backwards.
    void SetSpeed(float speed);
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool value) { m_LogWarnings = value; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool value) { m_FireEvents = value; }

    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }

    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    /// Null allowed. An override controller with no controller beneath it is refused with a logged
    /// error and the assignment stays as it was.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    /// The transform of the GameObject's hierarchy whose subtree best matches the avatar's
    /// skeleton; the GameObject's own transform without an avatar skeleton or a match; null off a
    /// GameObject.
    Transform* GetAvatarRoot() const;
    /// The main evaluation is built and its curve bindings are present.
    bool IsInitialized() const { return m_Evaluation.m_Built && m_Evaluation.m_CurveBindings != nullptr; }
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }
    bool IsHuman() const;
    /// Its avatar has a constant, so its hierarchy may be optimised.
    bool IsOptimizable() const;
    bool HasRootMotion() const;
    /// 1 for a generic avatar and without one.
    float GetHumanScale() const;

    // Parameters, layers and states. The Animator keeps no values of its own: writes go to every
    // controller playable of its bound outputs and answer the OR of their statuses (64 without
    // bound outputs, 0 with outputs but no controller playable); reads are answered by the first
    // controller playable (64 and the neutral value without one).

    int32_t SetFloat(int32_t id, float value);
    /// Moves the parameter towards `value`: by |deltaTime| / (|deltaTime| + dampTime) of the way
    /// from its current value, or straight to it for a damp time of 0 or less. `set` receives the
    /// value written.
    int32_t SetFloatDamp(int32_t id, float value, float dampTime, float deltaTime, float* set = nullptr);
    int32_t GetFloat(int32_t id, float& value) const;
    int32_t SetBool(int32_t id, bool value);
    int32_t GetBool(int32_t id, bool& value) const;
    int32_t SetInteger(int32_t id, int32_t value);
    int32_t GetInteger(int32_t id, int32_t& value) const;
    int32_t SetTrigger(int32_t id);
    int32_t ResetTrigger(int32_t id);
    /// 16 when a curve drives the parameter, 1 when not, else the reason it could not be asked.
    int32_t IsParameterControlledByCurve(int32_t id, bool& controlled) const;

    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const;
    int32_t GetLayerCount() const;
    core::string GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const core::string& name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    /// Kind 0 current, 1 next (the controller playable's state-info kinds); a zero record when
    /// nothing answers.
    AnimatorStateInfoRecord GetAnimatorStateInfo(int32_t layer, int32_t kind) const;
    /// The same, telling whether a controller playable answered.
    bool GetAnimatorStateInfo(int32_t layer, int32_t kind, AnimatorStateInfoRecord& info) const;
    bool IsInTransition(int32_t layer) const;
    bool HasState(int32_t layer, int32_t stateHash) const;
    AnimatorTransitionInfoRecord GetAnimatorTransitionInfo(int32_t layer) const;
    /// The clips of a layer's current (true) or next state with their weights.
    int32_t GetAnimatorClipCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    /// Steps this Animator by `deltaTime` outside the frame (scripts' Update): both steps, forced,
    /// on its own output. Nothing without an active GameObject, a controller playable or a graph.
    void UpdateManually(float deltaTime);
    /// Writes the default values, drops the internal controller playable and binds again.
    void Rebind(bool full = true);
    /// The default root motion, for scripts that take it over in OnAnimatorMove: the body
    /// components get the move first ("OnAnimatorMoveBuiltin"); unhandled, the Transform takes it.
    /// Only inside the root-motion pass of an initialized Animator, never while playing back.
    void ApplyBuiltinRootMotion();
    /// Destroys the internal controller playable in its graph and forgets it.
    void ClearInternalControllerPlayable();
    /// The clips the bound playables play (gathered from them while the Animator has not
    /// collected its list yet).
    size_t GetClipCount() const;
    /// The element-wise sum of those clips' curve statistics; all zero while not initialized.
    void GetClipStatistics(AnimationClipStats& statistics) const;
    /// The Animator itself and the evaluation blobs it holds, in bytes.
    int64_t GetRuntimeMemorySize() const;
    /// "Not initialized" without curve bindings, else "Instance memory: " and the runtime memory
    /// size as a byte count.
    core::string GetMemorySummary() const;
    /// Writes `clip` at `time` into the hierarchy through the second evaluation record: its float,
    /// object-reference and Transform curves and, on a human avatar, its muscles retargeted below
    /// the root. False for a legacy clip, without a controller, without a buildable avatar or
    /// compiled curves (nothing written), and for a clip without muscles on a human avatar (which
    /// then stands in the human default pose).
    bool SampleClip(AnimationClip& clip, float time);
    /// The Animator's own graph; {null, 0} before it has one.
    PlayableGraphHandle GetCurrentGraph() const { return m_Graph.IsValid() ? m_Graph : PlayableGraphHandle{nullptr, 0}; }
    /// The instance IDs of the state machine behaviours of `klass` or derived from it, over the
    /// controller playables of the bound outputs in their order.
    void GetBehaviours(ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const;
    /// The first of them; null when none.
    Object* GetBehaviour(ScriptingClassPtr klass) const;
    /// The behaviours attached to the state of `fullPathHash` on `layer` that still exist with a
    /// managed instance, over every controller playable that has that state; the class filter is
    /// the caller's. None while the Animator has no state machine behaviours.
    void GetBehaviours(int32_t fullPathHash, int32_t layer, ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const;
    /// Sends the state machine behaviour messages of `mask` (1 enter, 2 exit, 4 update, 8 move,
    /// 16 IK) for every layer of every controller playable, as their last step left each side;
    /// ends early once a behaviour leaves the Animator uninitialized or the playable invalid.
    /// True when any behaviour ran.
    bool DispatchBehaviours(uint32_t mask);
    /// The controller playable of the bound outputs whose controller resolves (through override
    /// controllers) to the same controller as `controller`; null when none.
    AnimatorControllerPlayable* FindControllerPlayable(const RuntimeAnimatorController* controller) const;

    /// The class's registration with the type registry (the animation module's registration runs
    /// it), its initialisation (message handlers, behaviour message slots, the rebuild callback)
    /// and its clean-up.
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    /// Plays or cross-fades to a state on every controller playable, in normalized or fixed time:
    /// ignored without a controller, its internal controller playable or controller playables.
    void GotoState(int32_t layer, int32_t stateHash, float time, float duration, bool fixedTime);
    /// The name that produced `hash` among the internal controller playable's names; empty
    /// without a controller or that playable.
    core::string ResolveHash(int32_t hash) const;

    /// The bound evaluation's settings and outputs: 0 and ignored writes while not bound.
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool value);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    bool IsInIKPass() const { return HasStateFlag(kAnimatorInIKPass); }
    /// A target match is running (its start time is not negative).
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    /// The body part (0 root, 1 body, 2 to 5 the goals) whose position and rotation the next
    /// evaluation reports at `normalizedTime`; ignored outside 0 to 5 and while not initialized.
    void SetTarget(int32_t bodyPart, float normalizedTime);

    /// IK goals and hints 0 to 3 of a built human Animator. Any other index, or an Animator that is
    /// not built on a human avatar, reads the zero position, the identity rotation and weight 0,
    /// and its writes are ignored. Goal rotations are given and answered in the scripts' axes.
    Vector3f GetGoalPosition(int32_t goal) const;
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int32_t goal) const;
    void SetGoalWeightPosition(int32_t goal, float weight);
    float GetGoalWeightRotation(int32_t goal) const;
    void SetGoalWeightRotation(int32_t goal, float weight);
    Vector3f GetHintPosition(int32_t hint) const;
    void SetHintPosition(int32_t hint, const Vector3f& position);
    float GetHintWeightPosition(int32_t hint) const;
    void SetHintWeightPosition(int32_t hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    /// The look-at weight components: 0 body, 1 head, 2 eyes, 3 clamp.
    void SetLookAtWeightComponent(int32_t component, float weight);
    /// `bone` is the humanoid tables' bone index. Written into the pose output of a built human
    /// Animator; an index the avatar does not map writes nothing.
    void SetBoneLocalRotation(int32_t bone, const Quaternionf& rotation);
    /// The bound transform of a human bone; null unbound, generic or for an unmapped bone.
    Transform* GetBoneTransform(int32_t bone) const;
    bool IsBoneTransform(const Transform* transform) const;
    /// Starts moving `bodyPart` (0 to 5) to the match position and rotation between two
    /// normalized times of the layer-0 state; a window already passed this loop is taken in the
    /// next one. Ignored for a part above 5, while a match runs, while not initialized, in a
    /// layer-0 transition or without a motion output.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart, const Vector3f& positionWeight,
        float rotationWeight, float startTime, float targetTime);
    /// With `completeMatch` the matched body or goal reaches the target on the next step; without,
    /// the match is dropped where it stands.
    void InterruptMatchTarget(bool completeMatch);
    /// The evaluation's target-matching step: corrects the frame's root motion `motion` (in world
    /// space, from the root's place `origin` before the frame) so that the matched body or goal,
    /// now at `current`, covers its share of the remaining way to the match.
    /// `layerTime` and `stateLength` are the layer-0 state's normalized time and length.
    void StepTargetMatch(const Xform& current, const BlobFloat3& origin, Xform& motion, float layerTime, float stateLength);

    /// The root motion of the last evaluation: none yet, so no movement and no turn.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    /// For a goal target of a built record, in the scripts' axes.
    Quaternionf GetTargetRotation() const;
    /// The root of the built record (zero at identity otherwise; writes ignored).
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    /// Normalized; the identity for a near-zero rotation.
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    /// The human body of a built human record; otherwise the zero body and the all-zero rotation,
    /// and writes are ignored.
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);

    /// Recorder modes.
    static constexpr int32_t kRecorderOffline = 0;
    static constexpr int32_t kRecorderPlayback = 1;
    static constexpr int32_t kRecorderRecord = 2;
    /// Starts recording `frameCount` frames (0 or less: without limit) unless playing back. Only an
    /// Animator whose evaluation is built records: an unbound one stays offline.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    /// Refused while recording.
    void StartPlayback();
    /// Offline again; a negative speed becomes 0.
    void StopPlayback();
    /// The playback time while playing back, else −1.
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    /// Seeks the recording; only an initialized Animator with its controller playable in playback.
    void SetPlaybackTime(float time);
    /// Restores the recorded frame for `time`: the avatar scratch, the controller memory and the
    /// playback delta since that frame.
    void SeekPlayback(float time);
    /// Seeks the recording `deltaTime` away from the recorder's current frame.
    void SeekRecordingBy(float deltaTime);
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    /// Playing back: in playback mode, or recording with time running backwards.
    bool IsPlayingBack() const
    {
        return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
    }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }

    /// The weight of the Animator's own output (a director's binding sets it); nothing before the
    /// graph exists.
    void SetOutputWeight(float weight);
    /// Links a dependent (a director's binding) into the Animator's dependents: it hears of the
    /// Animator's motion changes and is unlinked when the Animator goes.
    void AddDependent(ObjectLinkList& dependent) { m_Dependents.AddLink(dependent); }

    // What the graph, update, parameter and IK code share of the Animator.

    /// Every controller playable reachable from the bound outputs, collected on each bind.
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    const dynamic_array<AnimatorBoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    AnimatorEvaluation& GetEvaluation() { return m_Evaluation; }
    const AnimatorEvaluation& GetEvaluation() const { return m_Evaluation; }
    AnimatorEvaluation& GetSamplingEvaluation() { return m_SamplingEvaluation; }
    const AnimatorEvaluation& GetSamplingEvaluation() const { return m_SamplingEvaluation; }
    AnimatorPlayableContext& GetPlayableContext() { return m_PlayableContext; }
    const AnimatorPlayableContext& GetPlayableContext() const { return m_PlayableContext; }
    BlobAllocator& GetEvaluationAllocator() { return m_EvaluationAllocator; }
    AnimatorControllerPlayable* GetInternalControllerPlayable() const { return m_InternalControllerPlayable; }
    PlayableGraphHandle GetGraphHandle() const { return m_Graph; }
    PlayableOutputHandle GetOutputHandle() const { return m_Output; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    const dynamic_array<AnimationClip*>& GetClips() const { return m_Clips; }
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }
    const dynamic_array<int32_t>& GetPropertyBlockRenderers() const { return m_PropertyBlockRenderers; }
    ObjectLinkList& GetDependents() { return m_Dependents; }
    ObjectLinkList& GetMotionLinks() { return m_MotionLinks; }
    bool IsVisible() const { return m_Visible; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }
    void SetHasStateMachineBehaviours(bool value) { m_HasStateMachineBehaviours = value; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    bool HasStateFlag(AnimatorStateFlag flag) const { return (m_StateFlags & flag) != 0; }
    void SetStateFlag(AnimatorStateFlag flag, bool value) { m_StateFlags = value ? (m_StateFlags | flag) : (m_StateFlags & ~uint32_t(flag)); }

    // Target matching and root-motion state the update and IK code read and write.
    float& MatchStartTime() { return m_MatchStartTime; }
    int32_t& MatchStateHash() { return m_MatchStateHash; }
    Vector3f& MatchPosition() { return m_MatchPosition; }
    Quaternionf& MatchRotation() { return m_MatchRotation; }
    Vector3f& MatchPositionWeight() { return m_MatchPositionWeight; }
    float& MatchRotationWeight() { return m_MatchRotationWeight; }
    bool& MatchCompletionRequested() { return m_MatchCompletionRequested; }
    float& PlaybackDelta() { return m_PlaybackDelta; }
    float& PlaybackTime() { return m_PlaybackTime; }
    int32_t& RecorderMode() { return m_RecorderMode; }
    AnimatorRecorder& GetRecorder() { return m_Recorder; }
    Vector3f& DeltaPositionRef() { return m_DeltaPosition; }
    Quaternionf& DeltaRotationRef() { return m_DeltaRotation; }
    Vector3f& VelocityRef() { return m_Velocity; }
    Vector3f& AngularVelocityRef() { return m_AngularVelocity; }
    Vector3f& PivotPositionRef() { return m_PivotPosition; }
    Vector3f& TargetPositionRef() { return m_TargetPosition; }
    Quaternionf& TargetRotationRef() { return m_TargetRotation; }

    // The output target the animation outputs of every graph talk to.
    void AddBoundOutput(AnimationPlayableOutput& output) override;
    void RemoveBoundOutput(AnimationPlayableOutput& output) override;
    void PrepareOutputForEvaluation(AnimationPlayableOutput& output) override;
    /// Animators run as one batch per graph phase (AnimatorPrepareCallback and
    /// AnimatorEvaluateCallback), not one by one.
    void RunRootMotionStep() override {}
    void RunPoseStep() override {}
    const void* GetTargetObject() const override { return static_cast<const Object*>(this); }
    Animator* GetTargetAnimator() override { return this; }

    // The graph and the evaluation.

    /// The own graph with its "AnimatorOuput" output targeting this Animator.
    void CreateGraph();
    /// The graph is evaluated in the fixed step for animate physics, in the frame otherwise.
    void ApplyUpdateModeToGraph(PlayableGraph& graph) const;
    /// For the controller, when there is one and no internal playable yet.
    void CreateInternalControllerPlayable();
    void CollectControllerPlayables();
    /// Puts the values recorded at bind time back on the Transforms and properties.
    void WriteDefaultValues();
    /// The avatar part of the main record from the Avatar (or the bare hierarchy).
    void BuildAvatar();
    /// Graph, internal controller playable, curve bindings and playables; true when initialized.
    bool Bind();
    void ClearEvaluation();
    /// Builds the avatar part when it is not built yet.
    const AvatarConstant* GetAvatarConstant();
    /// The source of a bound output changed (or asks to be bound again).
    void OnBoundSourceChanged(Playable* playable, int32_t port);
    /// Refills the playable context from the curve bindings.
    void RefillPlayableContext();

    // Culling.

    void RecomputeCulling();
    /// The visibility changed to `visible`; a newly visible Animator catches up once.
    void OnVisibilityChanged(bool visible);
    void ClearCullingRenderers();
    /// The bound playables stand still: culled completely (mode 2) and not visible.
    bool ArePlayablesCulled() const { return !m_Visible && m_CullingMode == 2; }
    /// Tells the playable feeding each bound output whether it is culled; the frame's gathering
    /// reads it there.
    void TellPlayablesCulled();
    /// Runs the frame update once for one Animator that came back into view (the update installs
    /// it): the evaluate step, and the prepare step too when `withPrepare`.
    static inline void (*s_CatchUpDriver)(Animator& animator, bool withPrepare) = nullptr;

    // jobs and frame update

    /// Appends one entry per Animator that `outputs` drive (several outputs of one Animator fold
    /// into its entry) and, in the evaluate step (`ikJobs` given, `prepare` false), one per human
    /// Animator to `ikJobs`. Disabled Animators only with `force`; completely culled invisible ones
    /// only in the prepare step of their first evaluation.
    static void GatherJobs(const dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs,
        dynamic_array<AnimatorJob>* ikJobs, bool prepare, bool force);
    /// The frame update of every Animator `outputs` drive: the prepare step (state machines, events,
    /// behaviour callbacks, root motion) and the evaluate step (pose, avatar, IK, writes), each as
    /// job waves with the script callbacks on the main thread between them.
    static void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool prepare, bool evaluate, bool force);
    /// The lazy validity check before a step: binds an Animator that is not initialized (unless its
    /// final write pass runs or its GameObject is inactive) and hands the speed to its controller
    /// playable. Whether it is initialized.
    bool Prepare();

    /// Lets the skin job read Animators' global skeleton poses (class initialisation and clean-up).
    static void InstallSkeletonPoseAccess();
    static void RemoveSkeletonPoseAccess();
    /// The root-motion pass of the prepare step for the Animator's entry (main thread).
    void RunRootMotionPassForJob(const AnimatorJob& job);
    /// "OnAnimatorIK" with the layer, then the behaviours' OnStateIK; the IK pass flag set meanwhile.
    void RunIKCallback(int32_t layer);
    /// Property values applied, changes announced, a recorder frame taken, the first evaluation
    /// ended by a time step.
    void RunFinalPass(float deltaTime, float graphDelta);

private:
    /// Frees the sampling record's bindings, animation set and avatar part.
    void ClearSamplingEvaluation();
    static void OnRendererEvent(void* userData, Object* renderer, int32_t eventCode);
    void CollectCullingRenderers(Transform& transform);
    bool AnyCullingRendererVisible() const;
    void BuildAvatarPart(AnimatorEvaluation& evaluation, AvatarConstant* constant, bool forSampling);
    void ReleaseAvatarPart(AnimatorEvaluation& evaluation);
    bool BuildCurveBindings();
    void ReleaseCurveBindings();
    void BindPlayables();
    void CollectPropertyBlockRenderers();
    void RebuildAfterSetter();
    void ReapplyOverrideClips();
    /// The scratch root's position and rotation to the Transform, the change announced. Whether
    /// it moved.
    bool WriteScratchRootToTransform();
    /// The change systems the current root-motion pass flags besides the pose kinds.
    uint64_t m_RootMotionChangeSystems = 0;

    AnimatorPlayableContext m_PlayableContext;
    dynamic_array<AnimatorBoundOutput> m_BoundOutputs{kMemDynamicArray};
    bool m_Visible = false;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    uint32_t m_StateFlags = 0;
    StoredReference<AvatarReferenceNames> m_Avatar;
    StoredReference<RuntimeAnimatorControllerReferenceNames> m_Controller;
    /// Blobs of both evaluation records, under the Animator's own label.
    AnimatorBlobAllocator m_EvaluationAllocator;
    AnimatorEvaluation m_Evaluation;
    AnimatorEvaluation m_SamplingEvaluation;
    Vector3f m_DeltaPosition = Vector3f();
    Quaternionf m_DeltaRotation = Quaternionf();
    Vector3f m_Velocity = Vector3f();
    Vector3f m_AngularVelocity = Vector3f();
    Vector3f m_PivotPosition = Vector3f();
    Vector3f m_TargetPosition = Vector3f();
    Quaternionf m_TargetRotation = Quaternionf();
    /// Normalized start time of the active target match; −1: none.
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateHash = -1;
    Vector3f m_MatchPosition = Vector3f();
    Quaternionf m_MatchRotation = Quaternionf();
    Vector3f m_MatchPositionWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchCompletionRequested = false;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    bool m_HasStateMachineBehaviours = false;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    dynamic_array<int32_t> m_CullingRenderers{kMemDynamicArray};
    dynamic_array<int32_t> m_PropertyBlockRenderers{kMemDynamicArray};
    ObjectSingleLink m_AvatarLink{this};
    ObjectLinkList m_MotionLinks{this, kMemDynamicArray};
    ObjectLinkList m_ControllerLink{this, kMemDynamicArray};
    ObjectLinkList m_Dependents{this, kMemDynamicArray};
    AnimatorRecorder m_Recorder;
    int32_t m_RecorderMode = kRecorderOffline;
    float m_PlaybackDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_Clips{kMemDynamicArray};
    AnimatorControllerPlayable* m_InternalControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph;
    PlayableOutputHandle m_Output;
};
