#include "Runtime/Animation/Solvers/LimbIK.h"

#include <cmath>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace
{
constexpr float kLimbPi = 3.1415927f;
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
    const float magnitude = std::fabs(c);
    const float t = FastAtan(std::sqrt(1.0f - c * c) / magnitude);
    return c < 0.0f ? kLimbPi - t : t;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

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
void RecomputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node)
{
    SkeletonPoseComputeLocalQChain(skeleton, global, local, node, node);
}

void PreRotateGlobal(SkeletonPose& global, int32_t node, const BlobFloat4& rotation)
{
    BlobFloat4& q = global.m_X[node].q;
    q = QuaternionNormalize(QuaternionMultiply(QuaternionNormalize(rotation), q));
}

} // namespace

BlobFloat4 QuaternionBlendAligned(const BlobFloat4& p, const BlobFloat4& q, float w)
{
    const float sign = QuaternionDot(p, q) < 0.0f ? -1.0f : 1.0f;
    return QuaternionNormalize(BlobFloat4{p.x + w * (sign * q.x - p.x), p.y + w * (sign * q.y - p.y),
        p.z + w * (sign * q.z - p.z), p.w + w * (sign * q.w - p.w)});
}

float LimbMidSwingDegrees(const SkeletonAxes& axes, const BlobFloat4& localQ)
{
    const float ty = AxesTwistSwingTangents(axes, localQ).y;
    return 2.0f * FastAtan(axes.m_Sgn.y < 0.0f ? -ty : ty) * kLimbDegreesPerRadian;
}

void LimbSolveTwoBone(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global)
{
    const BlobFloat4 m0 = local.m_X[middle].q;
    const BlobFloat4 t0 = local.m_X[top].q;

    // A joint bent a little less than the pose has it keeps a defined bending plane.
    BlobFloat4 dof = SkeletonNodeDoFFromRotation(skeleton, local, middle);
    dof.y = 0.0f;
    dof.z *= 0.9f;
    SkeletonNodeRotationFromDoF(skeleton, local, dof, middle);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const BlobFloat4 T = Position(global, top), M = Position(global, middle), E = Position(global, end);
    const BlobFloat4 upper = Sub(M, T), lower = Sub(E, M);
    const float a = Length3(upper), b = Length3(lower);
    const BlobFloat4 normal = Cross3(upper, lower);
    const float normalLength = Length3(normal);
    // A straight limb has no bending plane: only the top bone's aim below applies.
    if (normalLength > 0.0f && a > 0.0f && b > 0.0f)
    {
        const float current = FastAcos(CosineAt(a, b, Length3(Sub(E, T))));
        const float wanted = FastAcos(CosineAt(a, b, Length3(Sub(target, T))));
        const float half = (current - wanted) * 0.5f * kLimbTurnsPerRadian;
        const float s = FastSinTurns(half) / normalLength;
        PreRotateGlobal(global, middle, BlobFloat4{normal.x * s, normal.y * s, normal.z * s, FastCosTurns(half)});
        RecomputeLocalQ(skeleton, global, local, middle);
    }
    local.m_X[middle].q = QuaternionBlendAligned(m0, local.m_X[middle].q, weight);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const BlobFloat4 reached = Position(global, end);
    PreRotateGlobal(global, top, ShortestArcUnnormalized(Sub(reached, T), Sub(target, T)));
    RecomputeLocalQ(skeleton, global, local, top);
    const float u = 1.0f - weight;
    const float u2 = u * u;
    local.m_X[top].q = QuaternionBlendAligned(local.m_X[top].q, t0, u2 * u2);
}

void LimbSolveReach(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& target,
    SkeletonPose& local, float weight, SkeletonPose& global)
{
    if (!(weight > 0.0f))
        return;
    const BlobFloat4 t0 = local.m_X[top].q, m0 = local.m_X[middle].q, e0 = local.m_X[end].q;
    const BlobFloat4 T = Position(global, top);
    const float length = AxesLength(skeleton, top) + AxesLength(skeleton, middle) + AxesLength(skeleton, end);
    const float r = Clamp(Length3(Sub(T, target)) / length, 0.0f, 1.0f);
    const float r2 = r * r;
    const BlobFloat4 open{0.0f, 0.0f, 2.0f * r2 * r2 - 1.0f, 0.0f};
    SkeletonNodeRotationFromDoF(skeleton, local, open, middle);
    SkeletonNodeRotationFromDoF(skeleton, local, open, end);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    const BlobFloat4 P = SkeletonNodeEndPosition(skeleton, end, global);
    PreRotateGlobal(global, top, ShortestArcUnnormalized(Sub(P, T), Sub(target, T)));
    RecomputeLocalQ(skeleton, global, local, top);
    local.m_X[top].q = QuaternionBlendAligned(t0, local.m_X[top].q, weight);
    local.m_X[middle].q = QuaternionBlendAligned(m0, local.m_X[middle].q, weight);
    local.m_X[end].q = QuaternionBlendAligned(e0, local.m_X[end].q, weight);
}

void LimbApplyHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const BlobFloat4& hint,
    SkeletonPose& local, float weight, float threshold, SkeletonPose& global)
{
    const BlobFloat4 T = Position(global, top), M = Position(global, middle), E = Position(global, end);
    const BlobFloat4 line = Sub(E, T);
    const float lineLength = Length3(line);
    if (!(lineLength > 0.0f))
        return;
    const BlobFloat4 d = Scale(line, 1.0f / lineLength);
    const BlobFloat4 toMiddle = Sub(M, T), toHint = Sub(hint, T);
    const BlobFloat4 u = Sub(toMiddle, Scale(d, Dot3(toMiddle, d)));
    const BlobFloat4 h = Sub(toHint, Scale(d, Dot3(toHint, d)));
    const float bend = Length3(u);
    if (!(bend > 0.0f) || !(Length3(h) > 0.0f))
        return;
    const float e = threshold * (Length3(toMiddle) + Length3(Sub(E, M)));
    if (!(bend > e))
        return;
    const float w = bend > 2.0f * e ? weight : weight * (1.0f - (2.0f * e - bend) / (2.0f * e - e));
    BlobFloat4 R = ShortestArcUnnormalized(u, h);
    R.x *= w;
    R.y *= w;
    R.z *= w;
    PreRotateGlobal(global, top, R);
    RecomputeLocalQ(skeleton, global, local, top);
}

void LimbStretch(int32_t top, int32_t middle, int32_t end, const BlobFloat4& target, const BlobFloat4& stretch,
    SkeletonPose& local, const SkeletonPose& global)
{
    const BlobFloat4 T = Position(global, top), M = Position(global, middle), E = Position(global, end);
    const float f = stretch.x;
    const float ratio = Length3(Sub(target, T)) / (Length3(Sub(M, T)) + Length3(Sub(E, M)));
    if (!(ratio > 1.0f - f))
        return;
    const float s = Clamp((ratio - (1.0f - f)) / (2.0f * f), 0.0f, 1.0f);
    const float k = f * s * s + 1.0f;
    for (const int32_t node : {middle, end})
    {
        BlobFloat3& t = local.m_X[node].t;
        t.x *= k;
        t.y *= k;
        t.z *= k;
    }
}

BlobFloat4 PivotAimRotation(const BlobFloat4& pivot, const BlobFloat4& point, const BlobFloat4& rotation,
    const BlobFloat4& direction, const BlobFloat4& target, const BlobFloat4& weight)
{
    const BlobFloat4 f = Scale(direction, Length3(Sub(target, point)));
    const BlobFloat3 turned = QuaternionRotate(rotation, BlobFloat3{f.x, f.y, f.z, 0.0f});
    const BlobFloat4 b = Sub(Sub(point, BlobFloat4{turned.x, turned.y, turned.z, 0.0f}), pivot);
    const BlobFloat4 a = Sub(target, pivot);
    BlobFloat4 R = ShortestArcUnnormalized(b, a);
    R.x *= weight.x;
    R.y *= weight.y;
    R.z *= weight.z;
    return QuaternionNormalize(R);
}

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
    SkeletonPoseComputeGlobalQChain(skeleton, local, global, middle, top);
    const BlobFloat4 t0 = local.m_X[top].q;
    const BlobFloat4 g0 = global.m_X[middle].q;
    float previous = 360.0f;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const BlobFloat4 t = AxesTwistSwingTangents(*axes, local.m_X[middle].q);
        const float signedY = axes->m_Sgn.y < 0.0f ? -t.y : t.y;
        const float angle = std::fabs(2.0f * FastAtan(signedY)) * kLimbDegreesPerRadian;
        if (!(angle >= tolerance) || (angle < 10.0f * tolerance && angle > previous))
            break;
        const BlobFloat4 r = QuaternionNormalize(BlobFloat4{t.x, t.x * t.z, t.z, 1.0f});
        local.m_X[middle].q =
            QuaternionNormalize(QuaternionMultiply(QuaternionMultiply(axes->m_PreQ, r), QuaternionConjugate(axes->m_PostQ)));
        SkeletonPoseComputeGlobalQChain(skeleton, local, global, middle, middle);
        const BlobFloat4 D = QuaternionMultiply(g0, QuaternionConjugate(global.m_X[middle].q));
        local.m_X[top].q = QuaternionNormalize(QuaternionMultiply(D, local.m_X[top].q));
        SkeletonAlignBoneAxis(skeleton, t0, local.m_X[top].q, top);
        SkeletonPoseComputeGlobalQChain(skeleton, local, global, middle, top);
        global.m_X[middle].q = g0;
        RecomputeLocalQ(skeleton, global, local, middle);
        previous = angle;
    }
}

void HumanLimbStraightenMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t topBone,
    int32_t middleBone)
{
    const int32_t top = human.m_HumanBoneIndex[topBone];
    const int32_t middle = human.m_HumanBoneIndex[middleBone];
    if (top < 0 || middle < 0)
        return;
    LimbStraightenMidSwing(*human.m_Skeleton.Get(), local, global, top, middle, 10, 0.1f);
}
