/*
 * Poses a hierarchy from a set of animation states. Sample drives everything: it compares the
 * states with those remembered in m_Seen, rebinds curves or sorts again where something changed,
 * works out each state's time, blends, and then tells the affected transforms. m_Tables links the
 * steps, with one row per seen state, one column per bound curve and a curve pointer or null in
 * each cell. Ordinary states go through a bit-mask pass, or through a per-curve pass when there
 * are too many for the mask; additive states are then laid over the result.
 */
#include "Runtime/Animation/Legacy/LegacyAnimationBlender.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Legacy/CurveBindingCache.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

namespace
{
// Degrees to radians for Euler curves, and the order their angles are applied in.
constexpr float kBlendEulerDegreesToRadians = 0.017453292f;
constexpr RotationOrder kBlendEulerOrder = kOrderZXY;
// A blended rotation shorter than this is taken as none.
constexpr float kBlendMinRotationLength = 0.00001f;

// The values index SeenState's lists and listSizes and select the accepted kinds in
// BlendListDrivesKind, so the count has to stay last.
enum BlendCurveList
{
    kBlendRotationList,
    kBlendEulerList,
    kBlendPositionList,
    kBlendScaleList,
    kBlendFloatList,
    kBlendCurveListCount,
};

// Builds the lookup key of a Transform channel. cachedHash is the curve's own field, filled on
// first use; 0 can mean "not computed" because ComputeCurveKeyHash never returns it. The key
// points into `path`, which must outlive it.
CurveID BlendTransformKey(const core::string& path, const char* attribute, uint32_t& cachedHash)
{
    CurveID id;
    id.path = path.c_str();
    id.type = Transform::GetClassTypeRecord();
    id.attribute = attribute;
    if (cachedHash == 0)
        cachedHash = ComputeCurveKeyHash(id.path, id.attribute);
    id.hash = cachedHash;
    return id;
}

CurveID BlendFloatKey(FloatCurve& curve)
{
    CurveID id;
    id.path = curve.path.c_str();
    id.type = curve.classID;
    id.attribute = curve.attribute.c_str();
    // The script takes no part in the hash but does in CurveIDEqual, so curves with equal path and
    // attribute but different scripts get separate indices.
    id.script = curve.script != 0 ? FindObjectByInstanceID(curve.script, false) : nullptr;
    if (curve.hash == 0)
        curve.hash = ComputeCurveKeyHash(id.path, id.attribute);
    id.hash = curve.hash;
    return id;
}

// Decides whether a curve may enter the table. Turning away curves without keys is what lets
// BlendAdditive read key 0 without a check of its own.
template<class Curve>
bool HasFiniteBlendKeys(const Curve& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = curve.GetRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

// Which bound kind a curve of each list may drive; a curve whose key landed on a target of another
// kind (a float curve named like a Transform channel) is not stored.
bool BlendListDrivesKind(int list, uint32_t kind)
{
    switch (list)
    {
    case kBlendRotationList:
        return kind == kBindTransformRotation;
    case kBlendEulerList:
        return kind == kBindTransformEuler;
    case kBlendPositionList:
        return kind == kBindTransformPosition;
    case kBlendScaleList:
        return kind == kBindTransformScale;
    // Float curves reach this branch and accept the kinds from kBindFloat upwards.
    default:
        return kind >= kBindFloat;
    }
}

bool IsBlendRotationKind(uint32_t kind)
{
    return kind == kBindTransformRotation || kind == kBindTransformEuler;
}

// Relies on the Transform kinds forming one unbroken run from position to Euler; a new kind placed
// between them would count as a Transform channel.
bool IsBlendTransformKind(uint32_t kind)
{
    return kind >= kBindTransformPosition && kind <= kBindTransformEuler;
}

Quaternionf BlendEulerToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(
        Vector3f(degrees.x * kBlendEulerDegreesToRadians, degrees.y * kBlendEulerDegreesToRadians, degrees.z * kBlendEulerDegreesToRadians),
        kBlendEulerOrder);
}

// The kind says which type the untyped pointer really has. Whatever is not kBindTransformRotation
// is read as an Euler curve, so callers test IsBlendRotationKind first.
Quaternionf BlendRotationAt(uint32_t kind, const void* curve, float time)
{
    if (kind == kBindTransformRotation)
        return static_cast<const AnimationCurveQuaternion*>(curve)->Evaluate(time);
    return BlendEulerToQuaternion(static_cast<const AnimationCurveVector3*>(curve)->EvaluateClamped(time));
}

// The first key is the reference pose that additive blending measures its difference from.
Quaternionf FirstBlendRotationKey(uint32_t kind, const void* curve)
{
    if (kind == kBindTransformRotation)
        return static_cast<const AnimationCurveQuaternion*>(curve)->GetKey(0).value;
    return BlendEulerToQuaternion(static_cast<const AnimationCurveVector3*>(curve)->GetKey(0).value);
}

// Normalises a weighted sum. Rotations that cancel out can leave a length near 0, where the
// division would give useless values, so identity is returned instead.
Quaternionf BlendedRotationOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < kBlendMinRotationLength)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

// Identifies a list by its block address and length. The table stores pointers into these blocks,
// so a list that has moved must lead to a rebind.
template<class Records>
void NoteCurveList(const Records& records, const void*& block, size_t& size)
{
    block = records.data();
    size = records.size();
}
} // namespace

LegacyAnimationBlender::LegacyAnimationBlender() = default;

// Drops the bindings but keeps m_Seen and m_Order, so the next Sample can bind again from the
// states it already knows.
void LegacyAnimationBlender::Clear()
{
    m_BoundCurves.clear();
    m_StateMasks.clear();
    m_AffectedTransforms.clear();
    m_Tables.clear();
    m_ChangeMask = 0;
    m_ActiveCount = 0;
    m_Dirty |= kDirtyBindings;
}

// Compares each state with the one seen at the same position last time and marks what has to be
// redone. States that merely swap places in the list count as changed, because table rows follow
// list positions.
void LegacyAnimationBlender::TakeStates(const dynamic_array<AnimationState*>& states)
{
    const size_t count = states.size();
    bool setChanged = count != m_Seen.size();
    bool layerChanged = false;
    if (setChanged)
        m_Seen.resize_initialized(count, SeenState());
    for (size_t i = 0; i < count; ++i)
    {
        AnimationState* state = states[i];
        SeenState now;
        now.state = state;
        now.clip = state->GetClip();
        now.layer = state->GetLayer();
        now.mixingCount = state->GetMixingTransformCount();
        // The other change flags are masked out so that they don't cause a rebind; mixing does,
        // since it decides which curves are stored.
        now.changeFlags = state->GetChangeFlags() & kAnimationStateMixingChanged;
        if (now.clip != nullptr)
        {
            NoteCurveList(now.clip->GetRotationCurves(), now.lists[kBlendRotationList], now.listSizes[kBlendRotationList]);
            NoteCurveList(now.clip->GetEulerCurves(), now.lists[kBlendEulerList], now.listSizes[kBlendEulerList]);
            NoteCurveList(now.clip->GetPositionCurves(), now.lists[kBlendPositionList], now.listSizes[kBlendPositionList]);
            NoteCurveList(now.clip->GetScaleCurves(), now.lists[kBlendScaleList], now.listSizes[kBlendScaleList]);
            NoteCurveList(now.clip->GetFloatCurves(), now.lists[kBlendFloatList], now.listSizes[kBlendFloatList]);
        }
        SeenState& seen = m_Seen[i];
        bool same = seen.state == now.state && seen.clip == now.clip && seen.mixingCount == now.mixingCount &&
                    seen.changeFlags == now.changeFlags;
        for (int list = 0; list < kBlendCurveListCount && same; ++list)
            same = seen.lists[list] == now.lists[list] && seen.listSizes[list] == now.listSizes[list];
        setChanged = setChanged || !same;
        // The layer is kept out of `same`: it affects the blending order and the weights but not
        // the table, so a new layer costs a sort and no rebind.
        layerChanged = layerChanged || seen.layer != now.layer;
        seen = now;
    }
    // m_Order holds indices into m_Seen, so a changed set makes the order stale along with the
    // bindings.
    if (setChanged)
        m_Dirty |= kDirtyBindings | kDirtyOrder;
    if (layerChanged)
        m_Dirty |= kDirtyOrder;

    // Work space for the largest pass: every state, or the masked pass's 32.
    const size_t slots = std::max(count, kMaxMaskedStates);
    // The arrays grow together and never shrink, so the size of m_Weights speaks for all of them.
    // With 5 states they get 32 slots, with 40 states 40.
    if (m_Weights.size() < slots)
    {
        m_Times.resize_uninitialized(slots);
        m_Inputs.resize_initialized(slots, LegacyBlendInput());
        m_Weights.resize_uninitialized(slots);
        m_Groups.resize_uninitialized(slots);
        m_GroupSums.resize_uninitialized(slots + 1);
        m_Contributors.resize_uninitialized(slots);
        m_ContributorWeights.resize_uninitialized(slots);
    }
}

// Bound targets are kept as raw pointers between samples. Looking up the instance ID and comparing
// the result finds a destroyed target without touching its memory.
void LegacyAnimationBlender::ValidateBoundCurves()
{
    for (const LegacyBoundCurve& bound : m_BoundCurves)
    {
        if (bound.kind != kBindUnbound && FindRegisteredObject(bound.targetInstanceID) != bound.targetObject)
        {
            Clear();
            // Clear has just emptied the array this loop walks, so the loop must not go on.
            return;
        }
    }
}

// Works in two rounds over the clips: the first gathers the distinct keys and binds them, the
// second stores each curve under its key's index. Binding has to come between them, as the second
// round filters by the kind that was bound.
void LegacyAnimationBlender::RebuildBindings(GameObject& gameObject)
{
    m_Dirty &= ~kDirtyBindings;
    m_ActiveCount = 0;
    Transform* root = gameObject.GetTransform();
    if (root == nullptr)
    {
        // Clear raises the bindings flag again. It is lowered here so that an object without a
        // transform isn't rebuilt on every sample.
        Clear();
        m_Dirty &= ~kDirtyBindings;
        return;
    }

    // Borrows the path and attribute texts of the clips, so it must not outlive this call.
    CurveBindingCache keys;
    for (SeenState& seen : m_Seen)
    {
        AnimationClip* clip = seen.clip;
        if (clip == nullptr)
            continue;
        for (QuaternionCurve& curve : clip->GetRotationCurves())
            keys.GetOrAddIndex(BlendTransformKey(curve.path, "m_LocalRotation", curve.hash));
        for (Vector3Curve& curve : clip->GetEulerCurves())
            keys.GetOrAddIndex(BlendTransformKey(curve.path, "m_LocalEuler", curve.hash));
        for (Vector3Curve& curve : clip->GetPositionCurves())
            keys.GetOrAddIndex(BlendTransformKey(curve.path, "m_LocalPosition", curve.hash));
        for (Vector3Curve& curve : clip->GetScaleCurves())
            keys.GetOrAddIndex(BlendTransformKey(curve.path, "m_LocalScale", curve.hash));
        for (FloatCurve& curve : clip->GetFloatCurves())
            keys.GetOrAddIndex(BlendFloatKey(curve));
    }
    BindAllCurves(GetTypeTreeCache(), keys, *root, m_BoundCurves, m_AffectedTransforms, m_ChangeMask);
    const size_t bound = m_BoundCurves.size();
    m_StateMasks.resize_uninitialized(bound);
    std::fill(m_StateMasks.begin(), m_StateMasks.end(), 0u);
    // Row s, column b is found at s * bound + b: with 10 bound curves, state 2 and curve 4 meet at
    // 24.
    m_Tables.resize_uninitialized(m_Seen.size() * bound);
    std::fill(m_Tables.begin(), m_Tables.end(), nullptr);

    for (size_t s = 0; s < m_Seen.size(); ++s)
    {
        AnimationClip* clip = m_Seen[s].clip;
        if (clip == nullptr)
            continue;
        const AnimationState& state = *m_Seen[s].state;
        const auto store = [&](int list, const CurveID& key, const void* curve) {
            // The first round added these keys already, so this normally just finds them. A key
            // added only now has no bound slot and is skipped.
            const size_t index = static_cast<size_t>(keys.GetOrAddIndex(key));
            if (index >= bound)
                return;
            const LegacyBoundCurve& target = m_BoundCurves[index];
            // The blend passes cast the stored pointer according to the target's kind, so a curve
            // from a list of another type must not get into the cell.
            if (!BlendListDrivesKind(list, target.kind))
                return;
            // Mixing transforms limit the Transform channels only; float properties always follow.
            if (IsBlendTransformKind(target.kind) && !state.IsMixingTransform(*static_cast<const Transform*>(target.targetObject)))
                return;
            // When one clip has two curves with the same key, the later one replaces the earlier.
            m_Tables[s * bound + index] = curve;
        };
        for (QuaternionCurve& curve : clip->GetRotationCurves())
            if (HasFiniteBlendKeys(curve.curve))
                store(kBlendRotationList, BlendTransformKey(curve.path, "m_LocalRotation", curve.hash), &curve.curve);
        for (Vector3Curve& curve : clip->GetEulerCurves())
            if (HasFiniteBlendKeys(curve.curve))
                store(kBlendEulerList, BlendTransformKey(curve.path, "m_LocalEuler", curve.hash), &curve.curve);
        for (Vector3Curve& curve : clip->GetPositionCurves())
            if (HasFiniteBlendKeys(curve.curve))
                store(kBlendPositionList, BlendTransformKey(curve.path, "m_LocalPosition", curve.hash), &curve.curve);
        for (Vector3Curve& curve : clip->GetScaleCurves())
            if (HasFiniteBlendKeys(curve.curve))
                store(kBlendScaleList, BlendTransformKey(curve.path, "m_LocalScale", curve.hash), &curve.curve);
        for (FloatCurve& curve : clip->GetFloatCurves())
            if (HasFiniteBlendKeys(curve.curve))
                store(kBlendFloatList, BlendFloatKey(curve), &curve.curve);
    }
}

// Builds m_Order as a permutation of seen indices in blending order. Resetting m_ActiveCount makes
// the next non-empty active list recompute its masks, whose bits depend on this order.
void LegacyAnimationBlender::SortStates()
{
    m_Order.resize_uninitialized(m_Seen.size());
    for (size_t i = 0; i < m_Order.size(); ++i)
        m_Order[i] = static_cast<uint32_t>(i);
    std::sort(m_Order.begin(), m_Order.end(),
        [this](uint32_t a, uint32_t b) { return IsLegacyStateBlendedBefore(*m_Seen[a].state, *m_Seen[b].state); });
    m_Dirty &= ~kDirtyOrder;
    m_ActiveCount = 0;
}

// The floor is exclusive: a weight equal to kLegacyBlendMinWeight does not contribute. Both blend
// passes and the additive pass pick their states with this test.
bool LegacyAnimationBlender::IsContributing(size_t seenIndex) const
{
    const SeenState& seen = m_Seen[seenIndex];
    return seen.clip != nullptr && seen.state->IsEnabled() && seen.state->GetWeight() > kLegacyBlendMinWeight;
}

// Gathers the contributing states of blend mode 0 in blending order and returns false when the
// masked pass can't be used. Exactly 32 states, all active, still fit, because the loop ends
// before the limit is tested again.
bool LegacyAnimationBlender::UpdateActiveStates()
{
    size_t count = 0;
    bool changed = false;
    for (size_t k = 0; k < m_Order.size(); ++k)
    {
        // A 33rd state, whether active or not, sends the whole sample through the slower pass.
        if (k > 0 && count == kMaxMaskedStates)
            return false;
        const uint32_t index = m_Order[k];
        if (!IsContributing(index) || m_Seen[index].state->GetBlendMode() != 0)
            continue;
        // Compared with the entry left from the previous call, so that an unchanged selection
        // keeps its masks and skips the walk over all curves.
        changed = changed || m_Active[count] != index;
        m_Active[count++] = index;
    }
    if (count != m_ActiveCount || changed)
    {
        m_ActiveCount = count;
        for (size_t b = 0; b < m_BoundCurves.size(); ++b)
        {
            // Bit i stands for m_Active[i], not for seen index i: with states 4 and 7 active and a
            // curve in 7 alone, the mask is 2.
            uint32_t mask = 0;
            for (size_t i = 0; i < count; ++i)
                if (CurveAt(m_Active[i], b) != nullptr)
                    mask |= 1u << i;
            m_StateMasks[b] = mask;
        }
    }
    return true;
}

// The weights come out in m_Active order. States without a bit are still passed in, marked as
// taking no part, so that positions match the mask's bits.
void LegacyAnimationBlender::ComputeMaskedWeights(uint32_t mask)
{
    for (size_t i = 0; i < m_ActiveCount; ++i)
    {
        const AnimationState& state = *m_Seen[m_Active[i]].state;
        m_Inputs[i] = {state.GetLayer(), state.GetWeight(), (mask & (1u << i)) != 0};
    }
    ComputeLayeredWeights(m_Inputs.data(), m_ActiveCount, m_Weights.data(), m_Groups.data(), m_GroupSums.data());
}

// The counterpart of ComputeMaskedWeights without a limit on the number of states. Its weights are
// indexed by position in m_Order, not by seen index.
void LegacyAnimationBlender::ComputeCurveWeights(size_t boundIndex)
{
    for (size_t k = 0; k < m_Order.size(); ++k)
    {
        const uint32_t index = m_Order[k];
        const AnimationState& state = *m_Seen[index].state;
        const bool takesPart =
            IsContributing(index) && state.GetBlendMode() == 0 && CurveAt(index, boundIndex) != nullptr;
        m_Inputs[k] = {state.GetLayer(), state.GetWeight(), takesPart};
    }
    ComputeLayeredWeights(m_Inputs.data(), m_Order.size(), m_Weights.data(), m_Groups.data(), m_GroupSums.data());
}

// Mixes one target's curves at their states' times and writes the result. Every index given must
// have a curve in this column, since the pointers are used without a null check.
void LegacyAnimationBlender::WriteBlended(size_t boundIndex, const uint32_t* seenIndices, const float* weights,
    size_t count, uint64_t extraSystems, Object*& lastNotified)
{
    const LegacyBoundCurve& bound = m_BoundCurves[boundIndex];
    const uint32_t kind = bound.kind;
    if (IsBlendRotationKind(kind))
    {
        // Starting from zero makes the first dot product 0, so the first rotation keeps its sign
        // and the later ones align with it.
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            Quaternionf q = BlendRotationAt(kind, CurveAt(seenIndices[i], boundIndex), m_Times[seenIndices[i]]);
            // Of q and -q (the same rotation) the one nearer the sum so far: the short way.
            if (Dot(q, sum) < 0.0f)
                q = q * -1.0f;
            sum = sum + q * weights[i];
        }
        // Normalising here means rotation weights need not add up to 1.
        static_cast<Transform*>(bound.targetObject)->WriteLocalRotation(BlendedRotationOrIdentity(sum), extraSystems);
        return;
    }
    if (kind == kBindTransformPosition || kind == kBindTransformScale)
    {
        // A plain weighted sum with no division by the total, so it depends on weights that were
        // normalised beforehand: 2 at 0.25 and 6 at 0.75 give 5.
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
            sum += static_cast<const AnimationCurveVector3*>(CurveAt(seenIndices[i], boundIndex))->EvaluateClamped(m_Times[seenIndices[i]]) *
                   weights[i];
        Transform* transform = static_cast<Transform*>(bound.targetObject);
        if (kind == kBindTransformPosition)
            transform->WriteLocalPosition(sum, extraSystems);
        else
            transform->WriteLocalScale(sum, extraSystems);
        return;
    }
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<const AnimationCurveFloat*>(CurveAt(seenIndices[i], boundIndex))->EvaluateClamped(m_Times[seenIndices[i]]) *
               weights[i];
    bound.SetFloatValue(sum);
    if (kind == kBindFloat || kind == kBindBool)
    {
        // One notification per owner: consecutive targets of one object are told once.
        if (lastNotified != nullptr && lastNotified != bound.targetObject)
            BoundCurve::NotifyTargetChanged(*lastNotified);
        // The owner is remembered, not told yet. For targets A, A, B, A is told when B arrives and
        // B by the caller after its loop.
        lastNotified = bound.targetObject;
    }
}

// Blends each bound curve from the states in its mask. A curve that no active state drives has
// mask 0, and its target keeps its value.
void LegacyAnimationBlender::BlendMasked(uint64_t extraSystems)
{
    Object* lastNotified = nullptr;
    uint32_t lastMask = 0;
    bool haveWeights = false;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const uint32_t mask = m_StateMasks[b];
        if (m_BoundCurves[b].kind == kBindUnbound || mask == 0)
            continue;
        // Weights depend on the mask alone, so neighbouring curves with equal masks share them:
        // masks 3, 3, 1 cost two computations.
        if (!haveWeights || mask != lastMask)
        {
            ComputeMaskedWeights(mask);
            lastMask = mask;
            haveWeights = true;
        }
        size_t count = 0;
        for (size_t i = 0; i < m_ActiveCount; ++i)
            if ((mask & (1u << i)) != 0 && m_Weights[i] != 0.0f)
            {
                m_Contributors[count] = m_Active[i];
                m_ContributorWeights[count++] = m_Weights[i];
            }
        WriteBlended(b, m_Contributors.data(), m_ContributorWeights.data(), count, extraSystems, lastNotified);
    }
    // WriteBlended tells an owner when the next one appears, so the last owner is still waiting
    // here.
    if (lastNotified != nullptr)
        BoundCurve::NotifyTargetChanged(*lastNotified);
}

// Used when the states don't fit a 32-bit mask. It solves the weights afresh for every bound
// curve, which costs states times curves but has no upper limit.
void LegacyAnimationBlender::BlendAllStates(uint64_t extraSystems)
{
    Object* lastNotified = nullptr;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        if (m_BoundCurves[b].kind == kBindUnbound)
            continue;
        ComputeCurveWeights(b);
        size_t count = 0;
        // The 0.0001 floor was applied to the states' own weights when they were picked: a share
        // that the normalisation made smaller still counts, as in the masked pass, so that both
        // passes give one pose.
        for (size_t k = 0; k < m_Order.size(); ++k)
            if (m_Weights[k] != 0.0f)
            {
                m_Contributors[count] = m_Order[k];
                m_ContributorWeights[count++] = m_Weights[k];
            }
        // A target no state animates this time keeps its value.
        if (count != 0)
            WriteBlended(b, m_Contributors.data(), m_ContributorWeights.data(), count, extraSystems, lastNotified);
    }
    if (lastNotified != nullptr)
        BoundCurve::NotifyTargetChanged(*lastNotified);
}

// Adds each additive state's change since its first key to the transform's present value. It must
// therefore follow the base pass, whose result it reads back. Float properties are left out.
void LegacyAnimationBlender::BlendAdditive(uint64_t extraSystems)
{
    size_t additive = 0;
    for (size_t k = 0; k < m_Order.size(); ++k)
    {
        const uint32_t index = m_Order[k];
        if (IsContributing(index) && m_Seen[index].state->GetBlendMode() == 1)
        {
            m_Contributors[additive] = index;
            // Clamped one by one and not normalised together, so two additive states at weight 1
            // both apply in full.
            m_ContributorWeights[additive++] = std::clamp(m_Seen[index].state->GetWeight(), 0.0f, 1.0f);
        }
    }
    if (additive == 0)
        return;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const LegacyBoundCurve& bound = m_BoundCurves[b];
        if (!IsBlendTransformKind(bound.kind))
            continue;
        Transform* transform = static_cast<Transform*>(bound.targetObject);
        bool contributed = false;
        if (IsBlendRotationKind(bound.kind))
        {
            Quaternionf q = transform->GetLocalRotation();
            for (size_t i = 0; i < additive; ++i)
            {
                const void* curve = CurveAt(m_Contributors[i], b);
                if (curve == nullptr)
                    continue;
                const float w = m_ContributorWeights[i];
                const Quaternionf v = BlendRotationAt(bound.kind, curve, m_Times[m_Contributors[i]]);
                // The conjugate of a unit quaternion is its inverse, so d is the turn from the
                // first key to now. A negative w is flipped to take the shorter way round.
                Quaternionf d = Conjugate(FirstBlendRotationKey(bound.kind, curve)) * v;
                if (d.w < 0.0f)
                    d = d * -1.0f;
                // Moves from identity towards d by w: with d.w = 0.6 and w = 0.5, x, y and z are
                // halved and the new w is 0.8, then the result is normalised.
                d = BlendedRotationOrIdentity(Quaternionf(d.x * w, d.y * w, d.z * w, (d.w - 1.0f) * w + 1.0f));
                // Quaternion products depend on their order, so additive states are applied in
                // blending order.
                q = q * d;
                contributed = true;
            }
            // Without a contribution nothing is written, so the transform gets no needless change
            // from this pass.
            if (contributed)
                transform->WriteLocalRotation(BlendedRotationOrIdentity(q), extraSystems);
            continue;
        }
        const bool position = bound.kind == kBindTransformPosition;
        Vector3f p = position ? transform->GetLocalPosition() : transform->GetLocalScale();
        for (size_t i = 0; i < additive; ++i)
        {
            const auto* curve = static_cast<const AnimationCurveVector3*>(CurveAt(m_Contributors[i], b));
            if (curve == nullptr)
                continue;
            // A base of 5, a first key of 1, a present value of 3 and a weight of 0.5 give 5 + (3
            // - 1) * 0.5 = 6. Scale is added in the same way, not multiplied.
            p += (curve->EvaluateClamped(m_Times[m_Contributors[i]]) - curve->GetKey(0).value) * m_ContributorWeights[i];
            contributed = true;
        }
        if (!contributed)
            continue;
        if (position)
            transform->WriteLocalPosition(p, extraSystems);
        else
            transform->WriteLocalScale(p, extraSystems);
    }
}

// Sends one message to each top-most animated transform, after all writes are done. The flags
// describe the hierarchy as a whole, so every receiver gets the same set: position and rotation
// curves give 3.
void LegacyAnimationBlender::DeliverChanges(bool animatePhysics)
{
    // The writes above left their kinds pending on the slots; the message takes them along and
    // clears them.
    const uint32_t flags = static_cast<uint32_t>(m_ChangeMask) | (animatePhysics ? static_cast<uint32_t>(kAnimatedWithPhysics) : 0u);
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(flags);
}

void LegacyAnimationBlender::Sample(GameObject& gameObject, const dynamic_array<AnimationState*>& states, bool animatePhysics,
    uint64_t extraSystems)
{
    // Stays kNone when nothing is bound or no base pass runs, even if additive states are applied.
    m_LastPass = Pass::kNone;
    TakeStates(states);
    // Has to stand between the other two steps: a rebuild it asks for reads the clips that
    // TakeStates has just noted, and the flag it raises is tested next.
    ValidateBoundCurves();
    if ((m_Dirty & kDirtyBindings) != 0)
        RebuildBindings(gameObject);
    if ((m_Dirty & kDirtyOrder) != 0)
        SortStates();
    // With nothing bound there is nothing to write, so no change messages go out either.
    if (m_BoundCurves.empty())
        return;

    // The time the state's own stepping, events and final sample put it at: a state whose wrap
    // mode differs from the component's (a default one stopping at its end under a looping
    // component) is posed where it stopped.
    for (size_t i = 0; i < m_Seen.size(); ++i)
        m_Times[i] = m_Seen[i].clip != nullptr ? m_Seen[i].state->GetWrappedTime() : 0.0f;

    // Needs the sorted order and the fresh table. When it succeeds with no active state, the base
    // pass is skipped and targets keep their values.
    if (!UpdateActiveStates())
    {
        BlendAllStates(extraSystems);
        m_LastPass = Pass::kAllStates;
    }
    else if (m_ActiveCount != 0)
    {
        BlendMasked(extraSystems);
        m_LastPass = Pass::kMasked;
    }
    // Runs after either base pass, and also when there was none, so additive states can act on the
    // pose already there.
    BlendAdditive(extraSystems);
    DeliverChanges(animatePhysics);
}
