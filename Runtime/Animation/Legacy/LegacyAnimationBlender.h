#pragma once
// How a legacy Animation component turns its states into values on its hierarchy. Every curve of
// every state's clip is bound once to a target below the component's GameObject, each state keeps
// a table of its curves by bound target, and each sample blends the contributing states' values
// by the layered weight rule (LegacyBlendWeights.h), adds the additive states on top, and tells
// the animated Transforms. Bindings are rebuilt only when the states, their clips or a target
// changed, the blend order only when a layer or the state set changed, and the per-target state
// masks only when the set of active states changed, so a steady frame allocates nothing.
// Up to 32 active states blend through one mask word per target; more take the slower pass that
// weighs every state for every target. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Legacy/LegacyBlendWeights.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class AnimationClip;
class AnimationState;
class GameObject;
class Transform;

class LegacyAnimationBlender
{
public:
    /// Dirty bits the component hands on: rebuild the bindings; re-sort the states.
    static constexpr uint32_t kDirtyBindings = 1;
    static constexpr uint32_t kDirtyOrder = 2;
    /// The most active states the masked pass takes.
    static constexpr size_t kMaxMaskedStates = 32;

    /// Which pass the last sample wrote through.
    enum class Pass
    {
        kNone,
        kMasked,
        kAllStates,
    };

    LegacyAnimationBlender();
    LegacyAnimationBlender(const LegacyAnimationBlender&) = delete;
    LegacyAnimationBlender& operator=(const LegacyAnimationBlender&) = delete;

    void MarkDirty(uint32_t bits) { m_Dirty |= bits; }
    /// Drops the bound curves and the state tables (a deactivated component); the next sample rebinds.
    void Clear();

    /// One sampling pass of `states` (the component's list) onto `gameObject`'s hierarchy, each at
    /// its own wrapped time. The Transform writes flag `extraSystems` as well, and their
    /// notification carries the physics bit when `animatePhysics`.
    void Sample(GameObject& gameObject, const dynamic_array<AnimationState*>& states, bool animatePhysics, uint64_t extraSystems);

    size_t GetBoundCurveCount() const { return m_BoundCurves.size(); }
    const LegacyBoundCurve& GetBoundCurve(size_t index) const { return m_BoundCurves[index]; }
    /// OR of 1 (position), 2 (rotation) and 8 (scale) over the bound Transform targets.
    int32_t GetChangeMask() const { return m_ChangeMask; }
    Pass GetLastPass() const { return m_LastPass; }

private:
    // What a state looked like when the tables were built: any difference asks for a rebinding
    // (or, for the layer alone, a re-sort). The curve lists' blocks and sizes catch a clip edited
    // in place, which would leave the tables pointing into freed lists.
    struct SeenState
    {
        AnimationState* state = nullptr;
        AnimationClip* clip = nullptr;
        int32_t layer = 0;
        int32_t mixingCount = 0;
        uint32_t changeFlags = 0;
        const void* lists[5] = {};
        size_t listSizes[5] = {};
    };

    void TakeStates(const dynamic_array<AnimationState*>& states);
    void ValidateBoundCurves();
    void RebuildBindings(GameObject& gameObject);
    void SortStates();
    bool UpdateActiveStates();
    void ComputeMaskedWeights(uint32_t mask);
    void ComputeCurveWeights(size_t boundIndex);
    void BlendMasked(uint64_t extraSystems);
    void BlendAllStates(uint64_t extraSystems);
    void BlendAdditive(uint64_t extraSystems);
    void DeliverChanges(bool animatePhysics);

    bool IsContributing(size_t seenIndex) const;
    const void* CurveAt(size_t seenIndex, size_t boundIndex) const
    {
        return m_Tables[seenIndex * m_BoundCurves.size() + boundIndex];
    }
    // Writes the weighted values of `count` (state, weight) pairs into one bound target.
    void WriteBlended(size_t boundIndex, const uint32_t* seenIndices, const float* weights, size_t count,
        uint64_t extraSystems, Object*& lastNotified);

    dynamic_array<LegacyBoundCurve> m_BoundCurves{kMemAnimation};
    dynamic_array<uint32_t> m_StateMasks{kMemAnimation};
    dynamic_array<Transform*> m_AffectedTransforms{kMemAnimation};
    int32_t m_ChangeMask = 0;

    dynamic_array<SeenState> m_Seen{kMemAnimation};
    /// Indices into m_Seen in blend order.
    dynamic_array<uint32_t> m_Order{kMemAnimation};
    /// One curve per (seen state, bound curve); null where the state does not animate the target.
    dynamic_array<const void*> m_Tables{kMemAnimation};
    uint32_t m_Active[kMaxMaskedStates] = {};
    size_t m_ActiveCount = 0;

    // Per-sample work space, sized with the states so that a steady frame allocates nothing.
    dynamic_array<float> m_Times{kMemAnimation};
    dynamic_array<LegacyBlendInput> m_Inputs{kMemAnimation};
    dynamic_array<float> m_Weights{kMemAnimation};
    dynamic_array<int32_t> m_Groups{kMemAnimation};
    dynamic_array<float> m_GroupSums{kMemAnimation};
    dynamic_array<uint32_t> m_Contributors{kMemAnimation};
    dynamic_array<float> m_ContributorWeights{kMemAnimation};

    uint32_t m_Dirty = kDirtyBindings | kDirtyOrder;
    Pass m_LastPass = Pass::kNone;
};
