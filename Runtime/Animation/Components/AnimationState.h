#pragma once
// One clip of a legacy Animation component as scripts play it: its time, weight, speed, wrap and
// blend settings, layer, enabled bit and name, a fade towards a target weight, and the mixing
// transforms. The clip is held by instance ID (a destroyed clip leaves the state without one).
// The state's managed companion points at the state's scripting link and is disconnected when the
// state goes. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class AnimationClip;
class AnimationState;
class Transform;

/// What a state's managed companion points at: the handle that keeps the companion and the state.
struct AnimationStateScriptingLink
{
    ScriptingGCHandleRecord record;
    AnimationState* owner = nullptr;
};

/// Change flags: the mixing transforms changed; the layer changed.
inline constexpr uint32_t kAnimationStateMixingChanged = 1;
inline constexpr uint32_t kAnimationStateLayerChanged = 2;

class AnimationState
{
public:
    AnimationState(const core::string& name, AnimationClip* clip, int32_t wrapMode);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    /// The state behind a companion's native pointer; null for none.
    static AnimationState* FromScriptingPointer(void* native);
    /// The live companion, else a new one (null without a runtime or the managed class).
    ScriptingObjectPtr GetScriptingObject();

    bool IsEnabled() const { return m_Enabled; }
    /// Enabling starts the state where its time stands; disabling ends any fade.
    void SetEnabled(bool enabled);
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t wrapMode) { m_WrapMode = wrapMode; }
    double GetTime() const { return m_Time; }
    void SetTime(double time);
    float GetSpeed() const { return m_Speed; }
    /// Stores the speed in both speed values and records the playing direction.
    void SetSpeed(float speed);
    /// Writes both speed values without the direction bookkeeping.
    void SetSpeedValues(float speed) { m_Speed = speed; m_SyncedSpeed = speed; }
    bool IsPlayingBackwards() const { return m_Backwards; }
    float GetLength() const { return m_Length; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; m_ChangeFlags |= kAnimationStateLayerChanged; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    void ClearChangeFlags() { m_ChangeFlags = 0; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    int32_t GetClipInstanceID() const { return m_Clip; }
    AnimationClip* GetClip() const;

    /// A queued copy of another state carries that state's name as its parent's.
    bool IsClone() const { return m_IsClone; }
    const core::string& GetParentName() const { return m_ParentName; }
    void MakeCloneOf(const AnimationState& parent);

    /// Moves the weight towards `target` over `length` seconds (at once for a length ≤ 0); a state
    /// faded out with `stopAtZero` is disabled.
    void FadeTo(float target, float length, bool stopAtZero);
    bool IsFading() const { return m_Fading; }
    /// Advances the time by the speed and the fade by `deltaTime`, and ends a Once state at its end.
    void Step(double deltaTime, int32_t componentWrapMode);

    /// Mixing transforms by instance ID, each with its recursive flag; a change raises flag 1.
    void AddMixingTransform(int32_t transform, bool recursive);
    /// False when the transform was not a mixing transform.
    bool RemoveMixingTransform(int32_t transform);
    int GetMixingTransformCount() const { return static_cast<int>(m_MixingTransforms.size()); }
    /// True when the state has no mixing transforms, or `transform` is one, or lies under one
    /// marked recursive.
    bool IsMixingTransform(const Transform& transform) const;

private:
    struct MixingTransform
    {
        int32_t transform;
        bool recursive;
    };

    AnimationStateScriptingLink m_Link;
    core::string m_Name;
    core::string m_ParentName;
    int32_t m_Clip = 0;
    double m_Time = 0.0;
    float m_Weight = 0.0f;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_Length = 0.0f;
    int32_t m_Layer = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    uint32_t m_ChangeFlags = 0;
    bool m_Enabled = false;
    bool m_Backwards = false;
    bool m_IsClone = false;
    bool m_Fading = false;
    bool m_StopAtZero = false;
    float m_FadeTarget = 0.0f;
    float m_FadeRate = 0.0f;
    dynamic_array<MixingTransform> m_MixingTransforms;
};
