#pragma once
// The legacy Animation component (class 111): its clips, one state per clip built on first need
// (plus queued clones), and its place in one of the two legacy update lists (the fixed-step list
// when it animates physics). It is listed only while it has states and, in play, is enabled on an
// active GameObject and visible or not culled; with culling by renderers it listens to the
// renderers of its hierarchy and catches up the whole time it missed when one comes into view.
// Scripts play, cross-fade, blend, queue, stop and rewind its states by name; an update advances
// the enabled states, starts what the queue is waiting for and samples the result. Main thread.
#include <cstdint>
#include <limits>

#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Legacy/LegacyAnimationBlender.h"
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Renderer;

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
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    /// Version 3: the behaviour's fields, then "m_Animation" (the default clip), "m_Animations",
    /// "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType". Version 2 data
    /// keeps the culling as "m_AnimateOnlyIfVisible".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The class's initialisation installs the clip hook, makes the legacy update lists,
    /// publishes the network state interface and registers the renames of older files; its
    /// clean-up undoes all of it.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    /// Collects the renderers again and, when loaded or activated in play, plays the default clip.
    void ApplyLoadedState(int32_t mode) override;
    /// Stops every state, empties the queue and asks for new bindings.
    void Deactivate(int32_t deactivationMode) override;
    /// Deletes the states, leaves the lists and destroys the clips AddClip copied.
    void ReleaseBeforeDestroy() override;

    /// Joins the list its animate-physics flag selects when the conditions above hold.
    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsInManagerList() const { return m_Link.prev != nullptr; }

    /// One update at the global `time`: synced layers, every state, the queue, then one sample
    /// (plus the final one of the states that stopped).
    void UpdateAnimation(double time);

    int32_t GetDefaultClip() const { return m_Animation.m_InstanceID; }
    void SetDefaultClip(int32_t clipInstanceID) { m_Animation.m_InstanceID = clipInstanceID; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    /// Stores the mode and gives it to every state, queued clones included.
    void SetWrapMode(int32_t wrapMode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    /// 0 always animate, 1 only while a renderer of the hierarchy is visible (2 and 3 read as 1).
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    bool IsVisible() const { return m_Visible; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    /// Stores the flag and moves a listed component to the end of the other list.
    void SetAnimatePhysics(bool animatePhysics);

    /// Play modes (stop the others of the state's layer, or all) and queue modes.
    static constexpr int32_t kStopSameLayer = 0;
    static constexpr int32_t kStopAll = 4;
    static constexpr int32_t kCompleteOthers = 0;
    static constexpr int32_t kPlayNow = 2;

    /// Builds the states when there are none and there are clips.
    void EnsureStates();
    const dynamic_array<AnimationState*>& GetStates() const { return m_States; }
    /// The first state of that exact name (the states built first); clones answer to theirs.
    AnimationState* FindState(const core::string& name);
    /// Plays the named state at full weight (mode 1 queues it); false, logged, when there is none.
    bool Play(const core::string& name, int32_t mode);
    /// Plays the default clip's state; false when there is no default clip or no state of it.
    bool PlayDefault(int32_t mode);
    void CrossFade(const core::string& name, float fadeLength, int32_t mode);
    void Blend(const core::string& name, float targetWeight, float fadeLength);
    /// A clone of the named state played now (queue mode nonzero) or when the playing states of
    /// its layer (all layers with kStopAll) have at most the fade length left; null when missing.
    AnimationState* QueueCrossFade(const core::string& name, float fadeLength, int32_t queueMode, int32_t playMode);
    /// Stops every state and empties the queue (clones that waited stay, disabled).
    void Stop();
    /// Stops the named state and its clones and drops the queued clones of it.
    void Stop(const core::string& name);
    void Rewind();
    /// Nothing when the states were never built.
    void Rewind(const core::string& name);
    /// Samples the states as they stand, building nothing and advancing no time.
    void Sample();
    bool IsPlaying() const;
    bool IsPlaying(const core::string& name) const;

    /// The whole clip range and no loop frame: the clip itself under its own name.
    static constexpr int32_t kFullRangeFirst = std::numeric_limits<int32_t>::min();
    static constexpr int32_t kFullRangeLast = std::numeric_limits<int32_t>::max();
    /// Adds `clip` as `name` (a copy owned by the component under another name, a range or with
    /// a loop frame), replacing the clip list's entry and the state of that name.
    void AddClip(AnimationClip& clip, const core::string& name, int32_t firstFrame = kFullRangeFirst,
        int32_t lastFrame = kFullRangeLast, bool addLoopFrame = false);
    /// Removes the clip list's entries of the clip and then every state that plays it.
    void RemoveClip(int32_t clipInstanceID);
    /// Removes the entries whose clip has that name and then the states of that name.
    void RemoveClip(const core::string& name);
    int GetClipCount() const { return static_cast<int>(m_Animations.size()); }
    const dynamic_array<AnimationClipReference>& GetClips() const { return m_Animations; }
    const dynamic_array<int32_t>& GetOwnedClips() const { return m_OwnedClips; }
    /// The sorted distinct layers whose states are kept in step.
    void SyncLayer(int32_t layer);
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }

    /// One entry of the queue: the clone starts with its play mode and fade length.
    struct QueuedAnimation
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queue; }
    /// Component dirty bits: rebuild the bindings; re-sort the states.
    static constexpr uint32_t kDirtyBindings = 1;
    static constexpr uint32_t kDirtyStateOrder = 2;
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags() { m_DirtyFlags = 0; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    /// How many updates ran, and the time of the last one (for whoever watches the lists).
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    double GetLastUpdateTime() const { return m_LastUpdateTime; }

private:
    void BuildAnimationStates();
    AnimationState* NewState();
    void DeleteState(size_t index);
    void DeleteStates();
    void FreeGraveyard();
    bool ContainsState(const AnimationState* state) const;
    void CrossFadeState(AnimationState& state, int32_t playMode, bool clearQueue, float fadeLength);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* CloneStateForQueue(AnimationState& state);
    AnimationState* QueueCrossFadeState(AnimationState& state, bool playNow, int32_t playMode, float fadeLength);
    void UpdateQueue(bool& needsSample);
    void SyncLayerTimes(int32_t layer);
    template<class ClipPredicate, class StatePredicate>
    void RemoveClips(ClipPredicate clipMatches, StatePredicate stateMatches);
    void RecomputeContainedRenderers();
    void ClearContainedRenderers();
    void CollectRenderers(Transform& transform);
    void CheckRendererVisibleState();
    void LinkAndCatchUp();
    static void OnRendererEvent(void* userData, Object* renderer, int32_t eventCode);
    bool HasSampleableState() const;
    void SampleInternal();
    uint64_t ExtraSystemsOfThisUpdate() const;
    void ReportNotFound(const core::string& name) const;
    void ReportNotAttached(const AnimationState& state) const;

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int32_t m_CullingType = 0;
    dynamic_array<Renderer*> m_CullingRenderers{kMemAnimation};
    dynamic_array<AnimationState*> m_States{kMemAnimation};
    uint32_t m_DirtyFlags = 0;
    LegacyAnimationBlender m_Blender;
    LegacyAnimationLink m_Link;
    dynamic_array<int32_t> m_SyncedLayers{kMemAnimation};
    AnimationClipReference m_Animation;
    dynamic_array<AnimationClipReference> m_Animations{kMemAnimation};
    dynamic_array<int32_t> m_OwnedClips{kMemAnimation};
    dynamic_array<QueuedAnimation> m_Queue{kMemAnimation};

    // States deleted while an update or its event handlers run are freed when the update ends:
    // the state being stepped may be one of them.
    dynamic_array<AnimationState*> m_Graveyard{kMemAnimation};
    dynamic_array<AnimationState*> m_Stopped{kMemAnimation};
    int32_t m_UpdateDepth = 0;
    int32_t m_UpdateCount = 0;
    double m_LastUpdateTime = 0.0;
};
