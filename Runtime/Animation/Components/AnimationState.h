#pragma once
// One clip of a legacy Animation component as scripts play it: its local time (double) and the
// time wrapped into the clip's range (float, what the clip is sampled at), speed, weight with its
// fade and automatic fade-out, wrap and blend settings, layer, name, the mixing transforms, and a
// cursor into the clip's events that survives loop and ping-pong turns and handlers that change
// time or speed. The state sits in its clip's list of playing states, so a clip change or
// deletion reaches it through the clip hook. The managed companion points at the state's
// scripting link and is disconnected when the state goes. Main thread.
#include <cstdint>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class Animation;
class AnimationState;
class Transform;

/// What a state's managed companion points at: the handle that keeps the companion and the state.
struct AnimationStateScriptingLink
{
    ScriptingGCHandleRecord record;
    AnimationState* owner = nullptr;
};

/// Change flags: the mixing transforms or the clip changed (rebind); the layer changed.
inline constexpr uint32_t kAnimationStateMixingChanged = 1;
inline constexpr uint32_t kAnimationStateLayerChanged = 2;

/// The weight a stopped state is sampled at once more: just above what the sampler ignores.
inline constexpr float kFinalSampleWeight = 0.0001001f;

// Cache-line aligned: an update of many states touches one line of each.
class alignas(64) AnimationState
{
public:
    /// An empty, disabled state without clip; `Init` gives it one.
    AnimationState();
    /// `Init` with the time manager's current time, not a clone.
    AnimationState(const core::string& name, AnimationClip* clip, int32_t wrapMode);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    /// (Re)starts the state on `clip` (may be null): disabled, weight 0, time 0, speed 1, layer 0,
    /// the update clock at `globalTime`, both change flags raised.
    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool clone, double globalTime);
    /// Leaves the clip's list, frees the names, the mixing set and owned curves, and detaches the
    /// managed companion.
    void Cleanup();

    /// The state behind a companion's native pointer; null for none.
    static AnimationState* FromScriptingPointer(void* native);
    /// The live companion, else a new one (null without a runtime or the managed class).
    ScriptingObjectPtr GetScriptingObject();

    bool IsEnabled() const { return m_Enabled; }
    /// Enabling a disabled state restarts its update clock at the time manager's current time.
    void SetEnabled(bool enabled);
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    /// Re-wraps the time and recomputes the stop time; the event cursor stays.
    void SetWrapMode(int32_t wrapMode);
    double GetTime() const { return m_Time; }
    /// The wrapped time in single precision; the cursor re-finds its place at the next firing.
    void SetTime(double time);
    /// The time the clip is sampled at.
    float GetWrappedTime() const { return m_WrappedTime; }
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    /// Sets both speeds, resumes a cursor halted on an event, re-finds it on a change of sign.
    void SetSpeed(float speed);
    /// Writes both speed values without the direction bookkeeping (normalizedSpeed).
    void SetSpeedValues(float speed) { m_Speed = speed; m_SyncedSpeed = speed; }
    /// The speed a synchronised layer gives the state for one update; the script speed stays.
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    bool IsPlayingBackwards() const { return m_Speed < 0.0f; }
    /// The clip's stop time.
    float GetLength() const { return m_RangeStop; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    float GetStopTime() const { return m_StopTime; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; m_ChangeFlags |= kAnimationStateLayerChanged; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    void ClearChangeFlags() { m_ChangeFlags = 0; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    int32_t GetClipInstanceID() const { return m_Clip; }
    /// Null once the clip was destroyed.
    AnimationClip* GetClip() const;
    bool HasEvents() const { return m_ClipHasEvents; }

    /// A queued copy of another state carries that state's name as its parent's.
    bool IsClone() const { return m_IsClone; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    /// Copies of the queue are deleted once they stop.
    bool IsAutoCleanup() const { return m_AutoCleanup; }
    void SetAutoCleanup(bool autoCleanup) { m_AutoCleanup = autoCleanup; }
    bool IsPendingDestruction() const { return m_PendingDestruction; }
    void SetPendingDestruction() { m_PendingDestruction = true; }

    /// Fades the weight towards `target` over `length` seconds (0.001 or less: at the next step);
    /// with `stopWhenFaded` the state stops when the fade ends.
    void FadeTo(float target, float length, bool stopWhenFaded);
    /// The weight at once, any fade cancelled.
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    bool IsFading() const { return m_Fading; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    /// Disabled and rewound; a running auto-cleanup copy is flagged for deletion.
    void Stop();

    /// Advances the state to `globalTime`, firing the clip's events on `animation`'s GameObject,
    /// and runs the fades. True when the state stopped in this step.
    bool Update(Animation& animation, double globalTime)
    {
        const float deltaTime = static_cast<float>(globalTime - m_LastGlobalTime);
        m_LastGlobalTime = globalTime;
        const float step = m_SyncedSpeed * deltaTime;
        // The common step, kept inline: a looping state without events or fade that stays
        // inside its range.
        if (m_WrapMode == 2 && !(m_ClipHasEvents | m_Fading)) [[likely]]
        {
            const float wrapped = m_WrappedTime + step;
            if (wrapped >= m_RangeStart && wrapped < m_RangeStop) [[likely]]
            {
                m_Time += step;
                m_WrappedTime = wrapped;
                return false;
            }
        }
        return UpdateStep(animation, deltaTime, step);
    }

    /// One more sample of a state that stopped in this update, at the time it stopped and at
    /// kFinalSampleWeight; End puts everything back.
    void BeginFinalSample();
    void EndFinalSample();

    /// Mixing transforms by instance ID: the first flag given to a transform stays.
    void AddMixingTransform(int32_t transform, bool recursive);
    /// False, with an error naming the transform, when it was not a mixing transform.
    bool RemoveMixingTransform(int32_t transform);
    int GetMixingTransformCount() const { return static_cast<int>(m_MixingTransforms.size()); }
    /// True when the state has no mixing transforms, or `transform` is one, or lies under one
    /// marked recursive.
    bool IsMixingTransform(const Transform& transform) const;
    /// True without mixing transforms; else when `transform` is listed, or has a listed recursive
    /// ancestor. Transforms that no longer exist never match.
    bool ShouldMixTransform(Transform& transform) const;


    /// The clip hook: re-reads the range and events of each listed state, or drops a destroyed
    /// clip from them.
    static void InstallClipStatesHook();
    static void UninstallClipStatesHook();

    /// Cursor states of the event firing.
    enum EventCursor : uint8_t
    {
        kCursorValid = 0,
        kCursorResync = 2,
        kCursorNoEventAhead = 4,
        kCursorHalted = 6,
    };
    EventCursor GetEventCursor() const { return m_Cursor; }
    int32_t GetEventIndex() const { return m_EventIndex; }

private:
    struct MixingTransform
    {
        int32_t transform;
        bool recursive;
    };
    /// One run of firing in one direction, with where the run's leg starts in unwrapped time (for
    /// a handler that reverses the state on its event).
    struct FiringRun
    {
        bool forward;
        float limit;
        double legStart;
        bool mirrored;
    };

    static void OnClipStatesChanged(AnimationClip* clip, AnimationClipStateNode& states);
    bool UpdateStep(Animation& animation, float deltaTime, float step);
    void ReadClip(AnimationClip& clip);
    void LinkToClip(AnimationClip& clip);
    void UnlinkFromClip();
    void UpdateStopTime();
    bool UpdateFade(bool force, float deltaTime);
    bool UpdateFadeAndStop(float deltaTime);
    float StepLoop(Animation& animation, float before, float step, double previousTime, bool forward);
    float StepPingPong(Animation& animation, double previousTime, bool forward);
    bool FireEvents(Animation& animation, const FiringRun& run);
    void SetWrappedTimeFromOutside(float wrapped);

    // What every step reads and writes comes first, in one cache line.
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    float m_SyncedSpeed = 1.0f;
    float m_WrappedTime = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeStop = 0.0f;
    int32_t m_WrapMode = 0;
    bool m_Fading = false;
    bool m_ClipHasEvents = false;
    float m_Weight = 0.0f;
    float m_Speed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    float m_FadeSpeed = 0.0f;
    bool m_Enabled = false;
    bool m_StopWhenFaded = false;
    bool m_AutoFadeStarted = false;
    bool m_AutoCleanup = false;
    bool m_PendingDestruction = false;
    bool m_IsClone = false;
    EventCursor m_Cursor = kCursorResync;
    int32_t m_EventIndex = -1;
    // Raised whenever something but the state's own step moves the wrapped time, so a step can
    // tell that an event handler did.
    uint32_t m_TimeGeneration = 0;
    uint32_t m_ChangeFlags = 0;
    int32_t m_Layer = 0;
    int32_t m_BlendMode = 0;
    float m_SavedWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    int32_t m_Clip = 0;
    AnimationStateScriptingLink m_Link;
    AnimationClipStateNode m_ClipNode;
    core::string m_Name;
    core::string m_ParentName;
    dynamic_array<MixingTransform> m_MixingTransforms;
};
