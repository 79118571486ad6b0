/*
 * Turns the joint positions of a global pose into new local rotations or bone lengths for a
 * three-node limb. The reach and hint solvers share one pattern: rotate a node's entry in the
 * global pose, then derive its local rotation from that entry and its parent's, so the globals
 * above the top node must be current on entry. The two reach solvers blend against local rotations
 * saved beforehand, while the hint scales its turn instead. Nodes below a changed one keep old
 * globals until their chain is recomputed, which is why recomputes stand between steps that read
 * positions.
 */
#include "Runtime/Animation/Solvers/LimbIK.h"

#include <cmath>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace
{
constexpr float kLimbPi = 3.1415927f;
// FastSinTurns and FastCosTurns take turns, so radians are multiplied by 1/(2π): 3.1415927 becomes
// 0.5.
constexpr float kLimbTurnsPerRadian = 0.15915494f;
constexpr float kLimbDegreesPerRadian = 57.29578f;

BlobFloat4 Position(const SkeletonPose& pose, int32_t node)
{
    const BlobFloat3& t = pose.m_X[node].t;
    return BlobFloat4{t.x, t.y, t.z, 0.0f};
}

BlobFloat4 Sub(const BlobFloat4& a, const BlobFloat4& b)
{
    return BlobFloat4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

BlobFloat4 Scale(const BlobFloat4& a, float k)
{
    return BlobFloat4{a.x * k, a.y * k, a.z * k, 0.0f};
}

// The angle whose cosine is c, from the polynomial arc tangent.
float FastAcos(float c)
{
    // Sine over |cosine| gives an angle of at most 90 degrees, and a negative cosine mirrors it: c
    // = -0.5 yields 60 degrees, returned as 120. The root needs |c| to be at most 1, which
    // CosineAt's clamp provides.
    const float magnitude = std::fabs(c);
    const float t = FastAtan(std::sqrt(1.0f - c * c) / magnitude);
    return c < 0.0f ? kLimbPi - t : t;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Law of cosines: the cosine of the angle between sides a and b, facing the third side. Sides 1
// and 1 facing 1.414 give 0, a right angle. A third side too long for a triangle, such as 3, gives
// -3.5 and is clamped to -1, a straight limb. Both a and b must be nonzero.
float CosineAt(float a, float b, float opposite)
{
    return Clamp((a * a + b * b - opposite * opposite) / (2.0f * a * b), -1.0f, 1.0f);
}

float AxesLength(const Skeleton& skeleton, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    return axes != nullptr ? axes->m_Length : 1.0f;
}

// The node's local rotation from its parent's global one and its own.
template<typename M>
void RecomputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node)
{
    SkeletonPoseComputeLocalQChain<M>(skeleton, global, local, node, node);
}

// Multiplying on the left applies the rotation in global space. The argument may have any nonzero
// length, so unnormalised arcs can be passed directly. Only this node's rotation changes; its
// local rotation and its children's globals are stale afterwards.
template<typename M>
void PreRotateGlobal(SkeletonPose& global, int32_t node, const BlobFloat4& rotation)
{
    BlobFloat4& q = global.m_X[node].q;
    q = M::Normalize(M::Multiply(M::Normalize(rotation), q));
}

} // namespace

template<typename M>
BlobFloat4 QuaternionBlendAligned(const BlobFloat4& p, const BlobFloat4& q, float w)
{
    // q and -q are the same rotation, so q is flipped onto p's side first. Without this, blending
    // (0,0,0,1) with (0,0,0,-1) at 0.5 would sum to zero and could not be normalised.
    const float sign = QuaternionDot(p, q) < 0.0f ? -1.0f : 1.0f;
    return M::Normalize(BlobFloat4{p.x + w * (sign * q.x - p.x), p.y + w * (sign * q.y - p.y),
        p.z + w * (sign * q.z - p.z), p.w + w * (sign * q.w - p.w)});
}

// The tangent belongs to half the swing angle, hence the factor 2: a y tangent of 1 is 90 degrees.
// LimbStraightenMidSwing measures the same angle but drops its sign.
template<typename M>
float LimbMidSwingDegrees(const SkeletonAxes& axes, const BlobFloat4& localQ)
{
    const float ty = AxesTwistSwingTangents<M>(axes, localQ).y;
    return 2.0f * FastAtan(axes.m_Sgn.y < 0.0f ? -ty : ty) * kLimbDegreesPerRadian;
}

template<typename M>
void LimbSolveTwoBone(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global)
{
    // Both original rotations are saved before the middle joint is changed, as the weight blends
    // against them at the end.
    const BlobFloat4 m0 = local.m_X[middle].q;
    const BlobFloat4 t0 = local.m_X[top].q;

    // A joint bent a little less than the pose has it keeps a defined bending plane.
    BlobFloat4 dof = SkeletonNodeDoFFromRotation<M>(skeleton, local, middle);
    dof.y = 0.0f;
    dof.z *= 0.9f;
    SkeletonNodeRotationFromDoF<M>(skeleton, local, dof, middle);
    SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, end, middle);

    // These positions must be read after the recompute above, so the bending plane and the current
    // angle belong to the slightly opened joint.
    const BlobFloat4 T = Position(global, top), Mp = Position(global, middle), E = Position(global, end);
    const BlobFloat4 upper = Sub(Mp, T), lower = Sub(E, Mp);
    const float a = Length3(upper), b = Length3(lower);
    const BlobFloat4 normal = Cross3(upper, lower);
    const float normalLength = Length3(normal);
    // A straight limb has no bending plane: only the top bone's aim below applies.
    if (normalLength > 0.0f && a > 0.0f && b > 0.0f)
    {
        // Both are interior angles at the middle joint, from the two bone lengths and the
        // top-to-end or top-to-target distance.
        const float current = FastAcos(CosineAt(a, b, Length3(Sub(E, T))));
        const float wanted = FastAcos(CosineAt(a, b, Length3(Sub(target, T))));
        // Turning the lower bone about upper × lower by a positive angle closes the joint. Going
        // from 120 to 90 degrees needs a turn of 30, so half is 15 degrees or 0.0417 turns.
        const float half = (current - wanted) * 0.5f * kLimbTurnsPerRadian;
        // Dividing by the normal's length here makes the axis unit length and applies the
        // half-angle sine in one factor.
        const float s = FastSinTurns(half) / normalLength;
        PreRotateGlobal<M>(global, middle, BlobFloat4{normal.x * s, normal.y * s, normal.z * s, FastCosTurns(half)});
        RecomputeLocalQ<M>(skeleton, global, local, middle);
    }
    local.m_X[middle].q = QuaternionBlendAligned<M>(m0, local.m_X[middle].q, weight);
    // The end position read next must come from the blended bend, not the full one, or the top
    // bone would be aimed for a limb shape that the pose does not have.
    SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, end, middle);

    const BlobFloat4 reached = Position(global, end);
    PreRotateGlobal<M>(global, top, ShortestArcUnnormalized(Sub(reached, T), Sub(target, T)));
    RecomputeLocalQ<M>(skeleton, global, local, top);
    // The top bone returns to its old rotation only by (1 - weight)^4. At weight 0.5 that is
    // 0.0625, so the top is almost fully aimed while the middle is half bent; at 0 it is 1, which
    // restores t0.
    const float u = 1.0f - weight;
    const float u2 = u * u;
    local.m_X[top].q = QuaternionBlendAligned<M>(local.m_X[top].q, t0, u2 * u2);
}

template<typename M>
void LimbSolveReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global)
{
    if (!(weight > 0.0f))
        return;
    const BlobFloat4 t0 = local.m_X[top].q, m0 = local.m_X[middle].q, e0 = local.m_X[end].q;
    const BlobFloat4 T = Position(global, top);
    const float length = AxesLength(skeleton, top) + AxesLength(skeleton, middle) + AxesLength(skeleton, end);
    // The target's distance as a share of the summed bone lengths, held at 1 for targets beyond
    // reach.
    const float r = Clamp(Length3(Sub(T, target)) / length, 0.0f, 1.0f);
    const float r2 = r * r;
    // The fourth power keeps the limb folded until the target is far: r = 0 gives -1, r = 0.5
    // gives -0.875, r = 0.84 about 0 and r = 1 gives 1.
    const BlobFloat4 open{0.0f, 0.0f, 2.0f * r2 * r2 - 1.0f, 0.0f};
    SkeletonNodeRotationFromDoF<M>(skeleton, local, open, middle);
    SkeletonNodeRotationFromDoF<M>(skeleton, local, open, end);
    SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, end, middle);
    const BlobFloat4 P = SkeletonNodeEndPosition<M>(skeleton, end, global);
    // The aim uses the fully opened limb. All three rotations are blended only afterwards, so a
    // partial weight lies between the old and the solved pose and does not itself point exactly at
    // the target.
    PreRotateGlobal<M>(global, top, ShortestArcUnnormalized(Sub(P, T), Sub(target, T)));
    RecomputeLocalQ<M>(skeleton, global, local, top);
    local.m_X[top].q = QuaternionBlendAligned<M>(t0, local.m_X[top].q, weight);
    local.m_X[middle].q = QuaternionBlendAligned<M>(m0, local.m_X[middle].q, weight);
    local.m_X[end].q = QuaternionBlendAligned<M>(e0, local.m_X[end].q, weight);
}

template<typename M>
void LimbApplyHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& hint,
    SkeletonPose& local, float weight, float threshold, SkeletonPose& global)
{
    const BlobFloat4 T = Position(global, top), Mp = Position(global, middle), E = Position(global, end);
    const BlobFloat4 line = Sub(E, T);
    const float lineLength = Length3(line);
    // A zero-length or NaN line has no direction to divide by.
    if (!(lineLength > 0.0f))
        return;
    const BlobFloat4 d = Scale(line, 1.0f / lineLength);
    const BlobFloat4 toMiddle = Sub(Mp, T), toHint = Sub(hint, T);
    // u and h are the parts of the middle joint's and the hint's offsets perpendicular to the
    // line. The arc from one to the other therefore turns about that line, which leaves the end in
    // place.
    const BlobFloat4 u = Sub(toMiddle, Scale(d, Dot3(toMiddle, d)));
    const BlobFloat4 h = Sub(toHint, Scale(d, Dot3(toHint, d)));
    const float bend = Length3(u);
    if (!(bend > 0.0f) || !(Length3(h) > 0.0f))
        return;
    const float e = threshold * (Length3(toMiddle) + Length3(Sub(E, Mp)));
    if (!(bend > e))
        return;
    // Fades in from no turn at a bend of e to full weight at 2e; a bend of 1.5e gives half. With e
    // at zero the first branch is taken, so the division by e is not reached.
    const float w = bend > 2.0f * e ? weight : weight * (1.0f - (2.0f * e - bend) / (2.0f * e - e));
    BlobFloat4 R = ShortestArcUnnormalized(u, h);
    // Scaling only the vector part scales the half-angle tangent, not the angle: a 90 degree arc
    // at 0.5 becomes about 53 degrees. PreRotateGlobal normalises the result.
    R.x *= w;
    R.y *= w;
    R.z *= w;
    PreRotateGlobal<M>(global, top, R);
    RecomputeLocalQ<M>(skeleton, global, local, top);
}

template<typename M>
void LimbStretch(int32_t top, int32_t middle, int32_t end, const BlobFloat4& target, const BlobFloat4& stretch,
    SkeletonPose& local, const SkeletonPose& global)
{
    const BlobFloat4 T = Position(global, top), Mp = Position(global, middle), E = Position(global, end);
    const float f = stretch.x;
    const float ratio = Length3(Sub(target, T)) / (Length3(Sub(Mp, T)) + Length3(Sub(E, Mp)));
    if (!(ratio > 1.0f - f))
        return;
    // s runs from 0 at a ratio of 1 - f to 1 at 1 + f, and squaring it makes the stretch start
    // gently. With f = 0.1 and a ratio of 1, s is 0.5 and k is 1.025; from 1.1 on, k stays at 1.1.
    const float s = Clamp((ratio - (1.0f - f)) / (2.0f * f), 0.0f, 1.0f);
    const float k = f * s * s + 1.0f;
    // The middle's translation is the upper bone and the end's is the lower one. They are
    // multiplied in place, so repeated calls on the same local pose add up.
    for (const int32_t node : {middle, end})
    {
        BlobFloat3& t = local.m_X[node].t;
        t.x *= k;
        t.y *= k;
        t.z *= k;
    }
}

template<typename M>
BlobFloat4 PivotAimRotation(const BlobFloat4& pivot, const BlobFloat4& point, const BlobFloat4& rotation,
    const BlobFloat4& direction, const BlobFloat4& target, const BlobFloat4& weight)
{
    // The direction must be unit length for this offset to equal the distance to the target.
    const BlobFloat4 f = Scale(direction, Length3(Sub(target, point)));
    const BlobFloat3 turned = M::Rotate(rotation, BlobFloat3{f.x, f.y, f.z, 0.0f});
    // The turned offset is subtracted, so the spot being aimed lies from the point against the
    // turned direction.
    const BlobFloat4 b = Sub(Sub(point, BlobFloat4{turned.x, turned.y, turned.z, 0.0f}), pivot);
    const BlobFloat4 a = Sub(target, pivot);
    BlobFloat4 R = ShortestArcUnnormalized(b, a);
    // Equal lanes shrink the turn about its own axis; unequal lanes also tilt the axis.
    R.x *= weight.x;
    R.y *= weight.y;
    R.z *= weight.z;
    return M::Normalize(R);
}

template<typename M>
void LimbStraightenMidSwing(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t top,
    int32_t middle, int32_t passes, float tolerance)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, middle);
    if (axes == nullptr)
        return;
    const int32_t parent = skeleton.m_Node.Get()[top].m_ParentId;
    // With the parent's frame taken as the world's, a global correction applies to the top's
    // local rotation as it stands.
    if (parent >= 0)
        global.m_X[parent].q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, middle, top);
    const BlobFloat4 t0 = local.m_X[top].q;
    // The middle's global rotation, in the frame of the top's parent, is what each pass must
    // preserve.
    const BlobFloat4 g0 = global.m_X[middle].q;
    // Larger than any angle measured below, so the growth test cannot end the first pass.
    float previous = 360.0f;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const BlobFloat4 t = AxesTwistSwingTangents<M>(*axes, local.m_X[middle].q);
        const float signedY = axes->m_Sgn.y < 0.0f ? -t.y : t.y;
        const float angle = std::fabs(2.0f * FastAtan(signedY)) * kLimbDegreesPerRadian;
        // The negated comparison also ends the loop on NaN. Growth counts only near convergence,
        // below 1 degree for a tolerance of 0.1, so early passes may overshoot.
        if (!(angle >= tolerance) || (angle < 10.0f * tolerance && angle > previous))
            break;
        // This is a z swing times an x twist with no y swing. The product of (0,0,z,1) and
        // (x,0,0,1) has x·z as its y lane, so that term is not leftover swing.
        const BlobFloat4 r = M::Normalize(BlobFloat4{t.x, t.x * t.z, t.z, 1.0f});
        local.m_X[middle].q =
            M::Normalize(M::Multiply(M::Multiply(axes->m_PreQ, r), M::Conjugate(axes->m_PostQ)));
        SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, middle, middle);
        // The global turn that brings the straightened middle back to g0. It is handed to the top
        // bone, which carries the middle with it.
        const BlobFloat4 D = M::Multiply(g0, M::Conjugate(global.m_X[middle].q));
        local.m_X[top].q = M::Normalize(M::Multiply(D, local.m_X[top].q));
        // The reference is the starting rotation t0 on every pass, not the previous pass's result,
        // so corrections to the bone axis do not drift.
        SkeletonAlignBoneAxis<M>(skeleton, t0, local.m_X[top].q, top);
        SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, middle, top);
        // Writing g0 back and deriving the local rotation from it keeps the middle's global
        // rotation; any y swing still left shows up in the next pass's measurement.
        global.m_X[middle].q = g0;
        RecomputeLocalQ<M>(skeleton, global, local, middle);
        previous = angle;
    }
}

template<typename M>
void HumanLimbStraightenMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t topBone,
    int32_t middleBone)
{
    const int32_t top = human.m_HumanBoneIndex[topBone];
    const int32_t middle = human.m_HumanBoneIndex[middleBone];
    // A negative index marks a human bone with no node in this skeleton.
    if (top < 0 || middle < 0)
        return;
    LimbStraightenMidSwing<M>(*human.m_Skeleton.Get(), local, global, top, middle, 10, 0.1f);
}

// Both forms, so either can be run and measured against the other.
#define QUELT_LIMB_IK_FORMS(M) \
    template BlobFloat4 QuaternionBlendAligned<M>(const BlobFloat4& p, const BlobFloat4& q, float w); \
    template float LimbMidSwingDegrees<M>(const SkeletonAxes& axes, const BlobFloat4& localQ); \
    template void LimbSolveTwoBone<M>(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, \
        const BlobFloat4& target, SkeletonPose& local, float weight, SkeletonPose& global); \
    template void LimbSolveReach<M>(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, \
        const BlobFloat4& target, SkeletonPose& local, float weight, SkeletonPose& global); \
    template void LimbApplyHint<M>(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, \
        const BlobFloat4& hint, SkeletonPose& local, float weight, float threshold, SkeletonPose& global); \
    template void LimbStretch<M>(int32_t top, int32_t middle, int32_t end, const BlobFloat4& target, \
        const BlobFloat4& stretch, SkeletonPose& local, const SkeletonPose& global); \
    template BlobFloat4 PivotAimRotation<M>(const BlobFloat4& pivot, const BlobFloat4& point, \
        const BlobFloat4& rotation, const BlobFloat4& direction, const BlobFloat4& target, const BlobFloat4& weight); \
    template void LimbStraightenMidSwing<M>(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, \
        int32_t top, int32_t middle, int32_t passes, float tolerance); \
    template void HumanLimbStraightenMidSwing<M>(const Human& human, SkeletonPose& local, SkeletonPose& global, \
        int32_t topBone, int32_t middleBone);
// The template bodies are visible only in this source, so other sources can link only against the
// forms instantiated here.
QUELT_LIMB_IK_FORMS(ScalarXformMath)
QUELT_LIMB_IK_FORMS(LaneXformMath)
#undef QUELT_LIMB_IK_FORMS
