#pragma once
// The Animator component (class 95) as far as this module drives it: its stored settings, the
// avatar and controller it names, and the neutral answers of an Animator whose controller is not
// evaluated yet: no bound playables (every parameter operation reports status 64 and reads 0), no
// layers, zero state records, human scale 1. Its reporters are silent. Main thread.
#include <cstdint>

#include "Runtime/Animation/Controllers/AnimatorControllerParameter.h"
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

class Avatar;
struct AnimationClipStats;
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

class Animator : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Animator, Behaviour)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Recorder(label) {}

    /// The behaviour's fields, then "m_Avatar", "m_Controller", "m_CullingMode", "m_UpdateMode",
    /// "m_ApplyRootMotion", "m_LinearVelocityBlending", "m_HasTransformHierarchy",
    /// "m_AllowConstantClipSamplingOptimization".
    QUELT_DECLARE_OBJECT_TRANSFERS

    void Reset() override;
    /// No update list takes an Animator yet: its controller is not evaluated.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    /// The CRC-32 of the name's UTF-8 bytes; 0 for none.
    static int32_t StringToHash(const char* name, size_t length);

    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode) { m_CullingMode = mode; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    /// Binds again when the flag changes (the hierarchy was optimised or restored).
    void SetHasTransformHierarchy(bool value);
    float GetSpeed() const { return m_Speed; }
    /// A speed that is not above 0 is kept as 0 (no recorder plays backwards yet).
    void SetSpeed(float speed) { m_Speed = speed > 0.0f ? speed : 0.0f; }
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
    bool IsInitialized() const { return false; }
    bool HasBoundPlayables() const { return false; }
    bool IsHuman() const;
    /// Its avatar has a constant, so its hierarchy may be optimised.
    bool IsOptimizable() const;
    bool HasRootMotion() const { return false; }
    float GetHumanScale() const { return 1.0f; }

    /// Setters answer their status; getters write 0 first.
    int32_t SetFloat(int32_t id, float value) { return kAnimatorNoBoundPlayables; }
    /// Moves the parameter towards `value` over `dampTime`, by one step of `deltaTime`.
    int32_t SetFloatDamp(int32_t id, float value, float dampTime, float deltaTime) { return kAnimatorNoBoundPlayables; }
    int32_t GetFloat(int32_t id, float& value) const { value = 0.0f; return kAnimatorNoBoundPlayables; }
    int32_t SetBool(int32_t id, bool value) { return kAnimatorNoBoundPlayables; }
    int32_t GetBool(int32_t id, bool& value) const { value = false; return kAnimatorNoBoundPlayables; }
    int32_t SetInteger(int32_t id, int32_t value) { return kAnimatorNoBoundPlayables; }
    int32_t GetInteger(int32_t id, int32_t& value) const { value = 0; return kAnimatorNoBoundPlayables; }
    int32_t SetTrigger(int32_t id) { return kAnimatorNoBoundPlayables; }
    int32_t ResetTrigger(int32_t id) { return kAnimatorNoBoundPlayables; }
    int32_t IsParameterControlledByCurve(int32_t id, bool& controlled) const { controlled = false; return kAnimatorNoBoundPlayables; }
    /// Report nothing: a parameter refused is a quiet neutral answer.
    void ReportParameterError(int32_t status, const char* name) const {}
    void ReportParameterErrorById(int32_t status, int32_t id) const {}

    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const { parameters.clear(); }
    int32_t GetLayerCount() const { return 0; }
    core::string GetLayerName(int32_t layer) const { return core::string(); }
    int32_t GetLayerIndex(const core::string& name) const { return -1; }
    float GetLayerWeight(int32_t layer) const { return -1.0f; }
    void SetLayerWeight(int32_t layer, float weight) {}
    AnimatorStateInfoRecord GetAnimatorStateInfo(int32_t layer, int32_t kind) const { return AnimatorStateInfoRecord{}; }
    bool IsInTransition(int32_t layer) const { return false; }
    bool HasState(int32_t layer, int32_t stateHash) const { return false; }
    AnimatorTransitionInfoRecord GetAnimatorTransitionInfo(int32_t layer) const { return AnimatorTransitionInfoRecord{}; }
    /// The clips of a layer's current (true) or next state with their weights: none unbound.
    int32_t GetAnimatorClipCount(int32_t layer, bool current) const { return 0; }
    /// Evaluates the graph once by `deltaTime` (manual update): nothing to evaluate without playables.
    void UpdateManually(float deltaTime) {}
    /// Binds the hierarchy again (all of it when `full`): without a controller nothing is bound.
    void Rebind(bool full) {}
    /// Applies the evaluated root motion to the transform: none was evaluated.
    void ApplyBuiltinRootMotion() {}
    /// Destroys the internal controller playable in its graph: there is none yet.
    void ClearInternalControllerPlayable() {}
    /// The clips the Animator plays: its controller's clip list (overrides in place).
    size_t GetClipCount() const;
    /// The sum of its clips' curve statistics; all zero while the Animator is not bound, which it
    /// is not before it plays a controller.
    void GetClipStatistics(AnimationClipStats& statistics) const;
    /// The graph the Animator plays in: none until it plays a controller, so {null, 0}.
    PlayableGraphHandle GetCurrentGraph() const { return PlayableGraphHandle{nullptr, 0}; }
    /// The instance IDs of the state machine behaviours the Animator's controller playable made,
    /// of `klass` or derived from it, for all states or for one state (full path hash and layer):
    /// none before a controller plays.
    void GetBehaviours(ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const { behaviours.clear(); }
    void GetBehaviours(int32_t fullPathHash, int32_t layer, ScriptingClassPtr klass, dynamic_array<int32_t>& behaviours) const
    {
        behaviours.clear();
    }
    /// Plays or cross-fades to a state on every controller playable, in normalized or fixed time:
    /// ignored without a controller, a graph or playables.
    void GotoState(int32_t layer, int32_t stateHash, float time, float duration, bool fixedTime) {}
    /// The name that produced `hash` among the controller's names: none without a controller.
    core::string ResolveHash(int32_t hash) const { return core::string(); }

    /// The bound evaluation's settings and outputs: 0 and ignored writes while not bound.
    bool GetStabilizeFeet() const { return false; }
    void SetStabilizeFeet(bool value) {}
    float GetFeetPivotActive() const { return 0.0f; }
    void SetFeetPivotActive(float value) {}
    bool GetLayersAffectMassCenter() const { return false; }
    void SetLayersAffectMassCenter(bool value) {}
    float GetGravityWeight() const { return 0.0f; }
    float GetPivotWeight() const { return 0.0f; }
    float GetLeftFeetBottomHeight() const { return 0.0f; }
    float GetRightFeetBottomHeight() const { return 0.0f; }
    bool IsRootPositionOrRotationControlledByCurves() const { return false; }
    bool IsInIKPass() const { return false; }
    bool IsMatchingTarget() const { return false; }
    /// Ignored outside body parts 0 to 5 and while not bound.
    void SetTarget(int32_t bodyPart, float normalizedTime) {}

    /// IK goals and hints 0 to 3 of a bound human Animator. Any other index, or an Animator that is
    /// not bound to a human avatar, reads the zero position, the identity rotation and weight 0,
    /// and its writes are ignored.
    Vector3f GetGoalPosition(int32_t goal) const { return Vector3f(); }
    void SetGoalPosition(int32_t goal, const Vector3f& position) {}
    Quaternionf GetGoalRotation(int32_t goal) const { return Quaternionf(); }
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation) {}
    float GetGoalWeightPosition(int32_t goal) const { return 0.0f; }
    void SetGoalWeightPosition(int32_t goal, float weight) {}
    float GetGoalWeightRotation(int32_t goal) const { return 0.0f; }
    void SetGoalWeightRotation(int32_t goal, float weight) {}
    Vector3f GetHintPosition(int32_t hint) const { return Vector3f(); }
    void SetHintPosition(int32_t hint, const Vector3f& position) {}
    float GetHintWeightPosition(int32_t hint) const { return 0.0f; }
    void SetHintWeightPosition(int32_t hint, float weight) {}
    void SetLookAtPosition(const Vector3f& position) {}
    /// The look-at weight components: 0 body, 1 head, 2 eyes, 3 clamp.
    void SetLookAtWeightComponent(int32_t component, float weight) {}
    /// `bone` is the humanoid tables' bone index (never -1 here).
    void SetBoneLocalRotation(int32_t bone, const Quaternionf& rotation) {}
    Transform* GetBoneTransform(int32_t bone) const { return nullptr; }
    bool IsBoneTransform(const Transform* transform) const { return false; }
    /// Ignored while not bound: no match starts.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart, const Vector3f& positionWeight,
        float rotationWeight, float startTime, float targetTime) {}
    void InterruptMatchTarget(bool completeMatch) {}

    /// The root motion of the last evaluation: none yet, so no movement and no turn.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    /// Unbound: the zero root at identity; writes are ignored.
    Vector3f GetRootPosition() const { return Vector3f(); }
    void SetRootPosition(const Vector3f& position) {}
    Quaternionf GetRootRotation() const { return Quaternionf(); }
    void SetRootRotation(const Quaternionf& rotation) {}
    /// Unbound or not human: the zero body and the all-zero rotation; writes are ignored.
    Vector3f GetBodyPosition() const { return Vector3f(); }
    void SetBodyPosition(const Vector3f& position) {}
    Quaternionf GetBodyRotation() const { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
    void SetBodyRotation(const Quaternionf& rotation) {}

    /// Recorder modes.
    static constexpr int32_t kRecorderOffline = 0;
    static constexpr int32_t kRecorderPlayback = 1;
    static constexpr int32_t kRecorderRecord = 2;
    /// Starts recording `frameCount` frames (0 or less: without limit) unless playing back. Only an
    /// Animator whose evaluation is built records: an unbound one stays offline.
    void StartRecording(int32_t frameCount);
    void StopRecording() { m_RecorderMode = kRecorderOffline; }
    /// Refused while recording.
    void StartPlayback();
    /// Offline again; a negative speed becomes 0.
    void StopPlayback();
    /// The playback time while playing back, else −1.
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    /// Seeks the recording; only an Animator whose evaluation is built plays back frames.
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }

private:
    StoredReference<AvatarReferenceNames> m_Avatar;
    StoredReference<RuntimeAnimatorControllerReferenceNames> m_Controller;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    Vector3f m_DeltaPosition = Vector3f();
    Quaternionf m_DeltaRotation = Quaternionf();
    Vector3f m_Velocity = Vector3f();
    Vector3f m_AngularVelocity = Vector3f();
    Vector3f m_PivotPosition = Vector3f();
    Vector3f m_TargetPosition = Vector3f();
    Quaternionf m_TargetRotation = Quaternionf();
    AnimatorRecorder m_Recorder;
    int32_t m_RecorderMode = kRecorderOffline;
    float m_PlaybackTime = 0.0f;
};
