/*
 * Does the arithmetic on whole muscle poses: copy, add, subtract, weight, mirror, blend and masked
 * layering. Elementwise applies one operation to all values of two poses, while MaskedWalk visits
 * the values by mask bit and hands the selected ones to a small function object with an overload
 * per value type. A weighted blend is a sequence: HumanPoseBlendBegin, one
 * HumanPoseBlendAccumulate per source, then HumanPoseBlendEnd, and the accumulator's rotations are
 * not usable before the last step.
 */
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"

#include <cmath>
#include <utility>

#include "Runtime/Animation/Math/XformMath.h"

namespace
{
constexpr uint32_t kGoals = HumanPose::kGoalCount;
constexpr uint32_t kMuscles = HumanPose::kMuscleDoFCount;
constexpr uint32_t kFingers = HandPose::kDoFCount;
constexpr uint32_t kTDoF = HumanPose::kTranslationDoFCount;

// The vector part scaled by w, the real part kept, normalised.

Xform Weight(const Xform& x, float w)
{
    // The source's scale is not carried over; r keeps the one a new Xform has.
    Xform r;
    r.t = Float3Scale(x.t, w);
    r.q = QuaternionWeight(x.q, w);
    return r;
}

// The pose's transforms in mask order: goals 0..3 then the root, with their bits.
template<typename Pose, typename Function>
void ForEachTransform(Pose& pose, Function function)
{
    for (uint32_t g = 0; g < kGoals; ++g)
        function(pose.m_GoalArray[g].m_X, kHumanPoseMaskGoalBit + g, g);
    function(pose.m_RootX, kHumanPoseMaskRootBit, kGoals);
}

// Every pose value of `r` from the same element of `a` and `b`.
template<typename XformFunction, typename FloatFunction, typename VectorFunction>
void Elementwise(HumanPose& r, const HumanPose& a, const HumanPose& b, XformFunction xform, FloatFunction value,
    VectorFunction vector)
{
    // Each result element depends only on the same element of a and b, so the result may be the
    // same pose as either input. Of a goal, only m_X is written.
    for (uint32_t g = 0; g < kGoals; ++g)
        r.m_GoalArray[g].m_X = xform(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    r.m_RootX = xform(a.m_RootX, b.m_RootX);
    for (uint32_t i = 0; i < kMuscles; ++i)
        r.m_DoFArray[i] = value(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (uint32_t i = 0; i < kFingers; ++i)
    {
        r.m_LeftHandPose.m_DoFArray[i] = value(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        r.m_RightHandPose.m_DoFArray[i] = value(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (uint32_t i = 0; i < kTDoF; ++i)
        r.m_TDoFArray[i] = vector(a.m_TDoFArray[i], b.m_TDoFArray[i]);
}

// Selected elements of `pose` from `other` by `select`, the others by `neutral` (null: kept).
template<typename Select>
void MaskedWalk(HumanPose& pose, const HumanPose* other, const HumanPoseMask& mask, bool keepUnselected, Select select)
{
    // When other is null, an element is passed as its own source. An unselected element is kept if
    // keepUnselected is set, and otherwise becomes neutral: zero for muscles, fingers and
    // translations, identity for goals and root.
    for (uint32_t i = 0; i < kMuscles; ++i)
    {
        if (mask.Test(kHumanPoseMaskMuscleBit + i))
            select(pose.m_DoFArray[i], other != nullptr ? other->m_DoFArray[i] : pose.m_DoFArray[i]);
        else if (!keepUnselected)
            pose.m_DoFArray[i] = 0.0f;
    }
    // One mask bit covers a whole hand, so its finger values are selected or left out together.
    HandPose* hands[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
    const HandPose* otherHands[2] = {other != nullptr ? &other->m_LeftHandPose : hands[0],
        other != nullptr ? &other->m_RightHandPose : hands[1]};
    for (uint32_t h = 0; h < 2; ++h)
    {
        const bool selected = mask.Test(kHumanPoseMaskLeftHandBit + h);
        for (uint32_t i = 0; i < kFingers; ++i)
        {
            if (selected)
                select(hands[h]->m_DoFArray[i], otherHands[h]->m_DoFArray[i]);
            else if (!keepUnselected)
                hands[h]->m_DoFArray[i] = 0.0f;
        }
    }
    for (uint32_t g = 0; g < kGoals; ++g)
    {
        if (mask.Test(kHumanPoseMaskGoalBit + g))
            select(pose.m_GoalArray[g].m_X, other != nullptr ? other->m_GoalArray[g].m_X : pose.m_GoalArray[g].m_X);
        else if (!keepUnselected)
            pose.m_GoalArray[g].m_X = IdentityXform();
    }
    if (mask.Test(kHumanPoseMaskRootBit))
        select(pose.m_RootX, other != nullptr ? other->m_RootX : pose.m_RootX);
    else if (!keepUnselected)
        pose.m_RootX = IdentityXform();
    for (uint32_t i = 0; i < kTDoF; ++i)
    {
        if (mask.Test(kHumanPoseMaskTDoFBit + i))
            select(pose.m_TDoFArray[i], other != nullptr ? other->m_TDoFArray[i] : pose.m_TDoFArray[i]);
        else if (!keepUnselected)
            pose.m_TDoFArray[i] = BlobFloat3{};
    }
}

// All three words must match exactly; a mask that fails this only takes the slower walk.
bool IsFull(const HumanPoseMask& mask)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    return mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2;
}

struct Copier
{
    void operator()(float& to, const float& from) const { to = from; }
    void operator()(Xform& to, const Xform& from) const { to = from; }
    void operator()(BlobFloat3& to, const BlobFloat3& from) const { to = from; }
};

// Leaves selected elements as they are, so a walk with it has an effect only on the unselected
// ones.
struct Keeper
{
    void operator()(float&, const float&) const {}
    void operator()(Xform&, const Xform&) const {}
    void operator()(BlobFloat3&, const BlobFloat3&) const {}
};
} // namespace

HumanPoseMask HumanPoseMaskFull()
{
    HumanPoseMask mask;
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    // 63 sets the low six bits, which makes 32 + 32 + 6 = 70 mask bits in all.
    mask.word2 = 63u;
    return mask;
}

bool HumanPoseMaskHasLeftFoot(const HumanPoseMask& mask)
{
    return mask.Test(kHumanPoseMaskGoalBit);
}

bool HumanPoseMaskHasRightFoot(const HumanPoseMask& mask)
{
    return mask.Test(kHumanPoseMaskGoalBit + 1);
}

void HandPoseCopyDoF(const HandPose& source, HandPose& destination)
{
    destination.m_DoFArray = source.m_DoFArray;
}

void HumanPoseClearValues(HumanPose& pose)
{
    // With no bit selected and keepUnselected false, the walk sets everything to its neutral
    // value.
    MaskedWalk(pose, nullptr, HumanPoseMask{}, false, Keeper{});
}

// With dofOnly the destination keeps its root and goals, while muscles, fingers and translation
// values are still copied.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool dofOnly)
{
    if (!dofOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (uint32_t g = 0; g < kGoals; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    destination.m_DoFArray = source.m_DoFArray;
    HandPoseCopyDoF(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopyDoF(source.m_RightHandPose, destination.m_RightHandPose);
    destination.m_TDoFArray = source.m_TDoFArray;
}

// Elements outside the mask are reset to neutral in the destination, not kept.
// HumanPoseOverrideMasked is the one that keeps them.
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsFull(mask))
        HumanPoseCopy(destination, source, false);
    else
        MaskedWalk(destination, &source, mask, false, Copier{});
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    MaskedWalk(pose, nullptr, mask, false, Keeper{});
}

// Root and goals are composed as transforms, so swapping a and b changes them, although the plain
// values would add up the same.
void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    Elementwise(result, a, b, XformMultiply, [](float x, float y) { return x + y; }, Float3Add);
}

void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    Elementwise(result, a, b, XformRelative, [](float x, float y) { return x - y; }, Float3Sub);
}

// Elementwise needs two inputs, so the source is passed twice and the second is ignored.
void HumanPoseWeight(HumanPose& result, const HumanPose& source, float w)
{
    Elementwise(result, source, source, [w](const Xform& x, const Xform&) { return Weight(x, w); },
        [w](float x, float) { return x * w; }, [w](const BlobFloat3& x, const BlobFloat3&) { return Float3Scale(x, w); });
}

// Works in place, in two ways: values on the body's middle line change sign or stay, while values
// that exist per side trade places without a sign change.
void HumanPoseMirror(HumanPose& pose)
{
    static constexpr uint32_t kNegated[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 18, 20};
    for (uint32_t muscle : kNegated)
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    // Two blocks of eight, then two blocks of nine: 21 trades with 29 up to 28 with 36, then 37
    // with 46 up to 45 with 54. Each loop stops before the partner block, or the pairs would be
    // swapped back.
    for (uint32_t i = 21; i <= 28; ++i)
        std::swap(pose.m_DoFArray[i], pose.m_DoFArray[i + 8]);
    for (uint32_t i = 37; i <= 45; ++i)
        std::swap(pose.m_DoFArray[i], pose.m_DoFArray[i + 9]);

    pose.m_RootX.t = MirrorTranslation(pose.m_RootX.t);
    pose.m_RootX.q = MirrorRotation(pose.m_RootX.q);

    // Feet turn half about y, hands half about z, as they move to the other side.
    const BlobFloat4 halfTurns[2] = {{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    // Pair 0 is goals 0 and 1, pair 1 is goals 2 and 3. The references stay on their slots, so
    // after the swap both slots hold the other side's transform and each still has to be mirrored.
    for (uint32_t pair = 0; pair < 2; ++pair)
    {
        Xform& left = pose.m_GoalArray[2 * pair].m_X;
        Xform& right = pose.m_GoalArray[2 * pair + 1].m_X;
        std::swap(left, right);
        for (Xform* x : {&left, &right})
        {
            x->t = MirrorTranslation(x->t);
            // The half turn is multiplied on the right, so it acts in the goal's own frame and not
            // in the body's.
            x->q = QuaternionNormalize(QuaternionMultiply(MirrorRotation(x->q), halfTurns[pair]));
        }
    }
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    for (BlobFloat3& tdof : pose.m_TDoFArray)
        tdof = MirrorTranslation(tdof);
    // All translation values are mirrored, but only 4 with 5 and 6 with 7 are left and right
    // partners that also change places.
    std::swap(pose.m_TDoFArray[4], pose.m_TDoFArray[5]);
    std::swap(pose.m_TDoFArray[6], pose.m_TDoFArray[7]);
}

void HumanPoseBlendBegin(HumanPose& accumulator)
{
    ForEachTransform(accumulator, [](Xform& x, uint32_t, uint32_t) {
        x.t = BlobFloat3{};
        // Zero and not identity, because weighted quaternions are summed into it; an identity
        // start would count as an extra source of weight 1. Scale is set to one here and the later
        // steps leave it alone.
        x.q = BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f};
        x.s = BlobFloat3{1.0f, 1.0f, 1.0f, 0.0f};
    });
    for (float& v : accumulator.m_DoFArray)
        v = 0.0f;
    for (float& v : accumulator.m_LeftHandPose.m_DoFArray)
        v = 0.0f;
    for (float& v : accumulator.m_RightHandPose.m_DoFArray)
        v = 0.0f;
    for (BlobFloat3& v : accumulator.m_TDoFArray)
        v = BlobFloat3{};
}

void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& source, float w)
{
    auto accumulate = [w](Xform& a, const Xform& s) {
        a.t = Float3Add(a.t, Float3Scale(s.t, w));
        // The sign bit of the dot product, so that −0 counts as opposed.
        const float sign = std::signbit(QuaternionDot(a.q, s.q)) ? -w : w;
        a.q = BlobFloat4{a.q.x + sign * s.q.x, a.q.y + sign * s.q.y, a.q.z + sign * s.q.z, a.q.w + sign * s.q.w};
    };
    for (uint32_t g = 0; g < kGoals; ++g)
        accumulate(accumulator.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
    accumulate(accumulator.m_RootX, source.m_RootX);
    for (uint32_t i = 0; i < kMuscles; ++i)
        accumulator.m_DoFArray[i] += w * source.m_DoFArray[i];
    for (uint32_t i = 0; i < kFingers; ++i)
    {
        accumulator.m_LeftHandPose.m_DoFArray[i] += w * source.m_LeftHandPose.m_DoFArray[i];
        accumulator.m_RightHandPose.m_DoFArray[i] += w * source.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t i = 0; i < kTDoF; ++i)
        accumulator.m_TDoFArray[i] = Float3Add(accumulator.m_TDoFArray[i], Float3Scale(source.m_TDoFArray[i], w));
}

void HumanPoseBlendEnd(HumanPose& accumulator, float weightSum)
{
    // Weight missing from a full blend is filled with the identity rotation: a sum of 0.75 adds
    // 0.25 to w, and a sum of 1 or more adds nothing. If no source was added, w becomes 1 and the
    // rotation is identity. Translations and muscle values are not rescaled, so a short sum leaves
    // them nearer zero.
    const float rest = 1.0f - weightSum;
    const float m = rest > 0.0f ? (rest < 1.0f ? rest : 1.0f) : 0.0f;
    ForEachTransform(accumulator, [m](Xform& x, uint32_t, uint32_t) {
        x.q = QuaternionNormalize(BlobFloat4{x.q.x, x.q.y, x.q.z, x.q.w + m});
    });
}

void HumanPoseOverrideMasked(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w)
{
    // Written as a negated test so that a NaN weight also leaves the pose untouched.
    if (!(w > 0.0f))
        return;
    // A full weight copies the values exactly, without the rounding and renormalising of a blend.
    if (w >= 1.0f)
    {
        MaskedWalk(pose, &other, mask, true, Copier{});
        return;
    }
    const float c = 1.0f - w;
    struct Blender
    {
        float w;
        float c;
        // At w = 0.25, a value of 0.4 moves towards 0.8 as 0.4 × 0.75 + 0.8 × 0.25 = 0.5.
        void operator()(float& p, const float& o) const { p = p * c + o * w; }
        void operator()(BlobFloat3& p, const BlobFloat3& o) const { p = Float3Add(Float3Scale(p, c), Float3Scale(o, w)); }
        void operator()(Xform& p, const Xform& o) const
        {
            p.s = Float3Add(Float3Scale(Float3Sub(o.s, p.s), w), p.s);
            // Flips the other rotation into the same half as p's, so the blend takes the shorter
            // way round.
            const float flip = QuaternionDot(p.q, o.q) < 0.0f ? -1.0f : 1.0f;
            p.q = QuaternionNormalize(BlobFloat4{(flip * o.q.x - p.q.x) * w + p.q.x, (flip * o.q.y - p.q.y) * w + p.q.y,
                (flip * o.q.z - p.q.z) * w + p.q.z, (flip * o.q.w - p.q.w) * w + p.q.w});
            p.t = Float3Add(Float3Scale(Float3Sub(o.t, p.t), w), p.t);
        }
    };
    MaskedWalk(pose, &other, mask, true, Blender{w, c});
}

// Layers a difference pose on top of the selected elements; the others are kept. The weight has no
// upper limit here, so a value above 1 exaggerates the addition.
void HumanPoseAdditiveMasked(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w)
{
    if (!(w > 0.0f))
        return;
    struct Adder
    {
        float w;
        void operator()(float& p, const float& o) const { p += o * w; }
        void operator()(BlobFloat3& p, const BlobFloat3& o) const { p = Float3Add(p, Float3Scale(o, w)); }
        void operator()(Xform& p, const Xform& o) const
        {
            const BlobFloat4 qw = QuaternionWeight(o.q, w);
            // The added translation is taken in p's own frame, scaled and rotated by p. It must be
            // computed before the next line changes p.q, or the offset would be turned by the
            // added rotation too.
            p.t = Float3Add(p.t, QuaternionRotate(p.q, Float3Mul(p.s, Float3Scale(o.t, w))));
            p.q = QuaternionMultiply(p.q, qw);
        }
    };
    MaskedWalk(pose, &other, mask, true, Adder{w});
}
