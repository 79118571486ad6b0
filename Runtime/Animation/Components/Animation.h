#pragma once
// The legacy Animation component (class 111): its place in one of the two legacy update lists (the
// fixed-step list when it animates physics), its stored settings, and the states scripts play:
// built from its clips on first need, played, cross-faded, blended, queued, stopped and rewound.
// An update advances the enabled states and blends them onto the hierarchy by their layers and
// weights; with no state enabled it samples the default clip at the list's time. Main thread.
#include <cstdint>

#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Legacy/LegacyAnimationBlender.h"
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

struct AnimationClipReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AnimationClip>";
};
/// A stored reference to a clip (instance ID, 0 = none).
using AnimationClipReference = StoredReference<AnimationClipReferenceNames>;

class Animation : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Animation, Behaviour)

public:
    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    /// The behaviour's fields, then "m_Animation" (the default clip), "m_Animations",
    /// "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The class's initialisation makes the legacy update lists; its clean-up frees them.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;

    /// Joins the list its animate-physics flag selects; leaves it.
    void AddToManager() override;
    void RemoveFromManager() override;

    /// Samples the default clip at `time` (its own wrap mode, else the component's); a component
    /// that animates physics updated in the fixed step marks its transform writes as such.
    void UpdateAnimation(double time);

    int32_t GetDefaultClip() const { return m_Animation.m_InstanceID; }
    void SetDefaultClip(int32_t clipInstanceID) { m_Animation.m_InstanceID = clipInstanceID; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    /// Stores the mode and gives it to every state.
    void SetWrapMode(int32_t wrapMode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    int32_t GetCullingType() const { return m_CullingType; }
    /// Types 2 and 3 are kept as 1 (animate only when visible).
    void SetCullingType(int32_t type) { m_CullingType = type == 2 || type == 3 ? 1 : type; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    /// Stores the flag and moves a listed component to the other list.
    void SetAnimatePhysics(bool animatePhysics);

    /// Play modes (stop the others of the state's layer, or all) and queue modes.
    static constexpr int32_t kStopSameLayer = 0;
    static constexpr int32_t kStopAll = 4;
    static constexpr int32_t kCompleteOthers = 0;
    static constexpr int32_t kPlayNow = 2;

    /// Builds one state per clip of the clip list (named after the clip) when there is none.
    void EnsureStates();
    const dynamic_array<AnimationState*>& GetStates() const { return m_States; }
    AnimationState* FindState(const core::string& name);
    /// Plays the named state at full weight; false (and logged) when there is none.
    bool Play(const core::string& name, int32_t mode);
    /// Plays the default clip's state; false (and logged) when the default clip has none.
    bool PlayDefault(int32_t mode);
    void CrossFade(const core::string& name, float fadeLength, int32_t mode);
    void Blend(const core::string& name, float targetWeight, float fadeLength);
    /// A copy of the named state played now or after the others of its layer (all with
    /// kStopAll) have finished; null when there is no such state.
    AnimationState* QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode, int32_t playMode);
    /// Stops every state (rewound) and empties the queue.
    void Stop();
    /// Stops the named state and its copies and drops the queued copies of it.
    void Stop(const core::string& name);
    void Rewind();
    void Rewind(const core::string& name);
    /// Samples every enabled state now.
    void Sample();
    bool IsPlaying() const;
    bool IsPlaying(const core::string& name) const;
    /// Adds the clip to the clip list (once) and a state of that name, replacing one of that name.
    void AddClip(AnimationClip& clip, const core::string& name);
    /// Removes every state of the clip and the clip from the list.
    void RemoveClip(int32_t clipInstanceID);
    /// Removes the named state and the clip list's clips of that name.
    void RemoveClip(const core::string& name);
    int GetClipCount() const { return static_cast<int>(m_Animations.size()); }
    /// The sorted distinct layers to keep in step.
    void SyncLayer(int32_t layer);
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }

    /// How many updates ran, and the time of the last one (for whoever watches the lists).
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    double GetLastUpdateTime() const { return m_LastUpdateTime; }

private:
    AnimationClipReference m_Animation;
    dynamic_array<AnimationClipReference> m_Animations{kMemAnimation};
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = 0;

    struct QueuedState
    {
        AnimationState* state;
        int32_t playMode;
        float fadeLength;
    };
    void StopOthers(const AnimationState& playing, int32_t mode);
    void StartQueued();
    void DestroyState(size_t index);
    void DestroyStates();
    bool SampleStates(uint64_t extraSystems);
    uint64_t ExtraSystemsOfThisUpdate() const;

    dynamic_array<AnimationState*> m_States{kMemAnimation};
    dynamic_array<QueuedState> m_Queue{kMemAnimation};
    dynamic_array<int32_t> m_SyncedLayers{kMemAnimation};
    LegacyAnimationLink m_Link;
    LegacyAnimationBlender m_Blender;
    int32_t m_UpdateCount = 0;
    double m_LastUpdateTime = 0.0;
};
