#pragma once
// The legacy Animation component (class 111) as far as this module drives it: its place in one of
// the two legacy update lists (the fixed-step list when it animates physics), its stored settings,
// and an update that samples its default clip at the list's time. Its states, blending and queues
// are not built yet. Main thread.
#include <cstdint>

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
    void SetWrapMode(int32_t wrapMode) { m_WrapMode = wrapMode; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    /// Stores the flag and moves a listed component to the other list.
    void SetAnimatePhysics(bool animatePhysics);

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

    LegacyAnimationLink m_Link;
    int32_t m_UpdateCount = 0;
    double m_LastUpdateTime = 0.0;
};
