/*
 * Converts between a joint's three control values and its rotation quaternion, in both directions,
 * and builds the per-node axes that those conversions depend on. SkeletonSetupAxes fills limits,
 * signs, type, length and the two frame quaternions from a global pose, so it has to run before a
 * node's axes are used by the rest. Going in, values become limited angles, then half-angle
 * tangents, then a quaternion in the axes frame, and finally a local rotation. Coming out, the
 * same steps are undone in reverse order, so a change to one direction needs its match in the
 * other. Nodes without axes skip limits and frames and use plain half-angle tangents.
 */
#include "Runtime/Animation/Solvers/AxesConversions.h"

#include <cmath>

#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Math/XformMathForms.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
// About 1e-6 short of π/2, which keeps the cosine in HalfAngleTangent away from zero.
constexpr float kHalfAngleLimit = 1.5707954f;
constexpr float kTurnsPerRadian = 0.15915494f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kSmallDivisor = 1e-6f;
// Compared with a squared sine, so the limit on the sine itself is about 0.999998, a middle angle
// of roughly 89.9 degrees.
constexpr float kGimbal = 0.99999595f;
constexpr float kTinyCross = 1e-15f;

float ValueToAngle(float v, float mn, float mx)
{
    if (v < 0.0f)
        return mn < 0.0f ? -v * mn : (mn > 0.0f ? v : 0.0f);
    return mx > 0.0f ? v * mx : (mx < 0.0f ? v : 0.0f);
}

// Inverse of ValueToAngle: with mn = −2, an angle of −1 gives 1 / −2 = −0.5. A zero limit yields 0
// instead of dividing, so an angle on a locked side is lost in a round trip.
float AngleToValue(float a, float mn, float mx)
{
    if (a < 0.0f)
        return mn < 0.0f ? -a / mn : (mn > 0.0f ? a : 0.0f);
    return mx > 0.0f ? a / mx : (mx < 0.0f ? a : 0.0f);
}

// tan(angle / 2) with the angle wrapped into −π .. π and the half angle kept short of π/2, so the
// tangent stays finite for any input.
float HalfAngleTangent(float angle)
{
    // Wrapping works on the magnitude and restores the sign afterwards, so the result is odd in
    // the angle. For 3π/2 the shifted value is 5π/2, one full turn is removed, and subtracting π
    // leaves −π/2, whose half-angle tangent is −1.
    const float shifted = std::fabs(angle) + kPi;
    const float reduced = shifted - std::floor(shifted / kTwoPi) * kTwoPi - kPi;
    const float wrapped = angle < 0.0f ? -reduced : reduced;
    float half = wrapped * 0.5f;
    half = half > kHalfAngleLimit ? kHalfAngleLimit : (half < -kHalfAngleLimit ? -kHalfAngleLimit : half);
    const float turns = half * kTurnsPerRadian;
    return FastSinTurns(turns) / FastCosTurns(turns);
}

// Flips the components whose sign entry is negative; an entry of zero counts as positive. Applying
// it twice restores the input, so the same call serves both conversion directions.
BlobFloat4 Sign(const BlobFloat4& t, const BlobFloat3& sgn)
{
    return BlobFloat4{sgn.x < 0.0f ? -t.x : t.x, sgn.y < 0.0f ? -t.y : t.y, sgn.z < 0.0f ? -t.z : t.z, 0.0f};
}

// Any w closer to zero than 1e-6, whichever its sign, is replaced by +1e-6, so rotations near a
// half turn give large tangents rather than a division by zero.
float SafeDivisor(float w)
{
    return std::fabs(w) < kSmallDivisor ? kSmallDivisor : w;
}

// Uses asin(s) = atan(s / √(1 − s²)). Beyond ±1 the root is of a negative number and gives NaN, so
// callers must keep s within −1 .. 1.
float FastAsin(float s)
{
    return FastAtan(s / std::sqrt(1.0f - s * s));
}

// Has no guard for a zero vector; callers test the length against kTinyCross first.
BlobFloat4 Normalize3(const BlobFloat4& v)
{
    const float length = Length3(v);
    return BlobFloat4{v.x / length, v.y / length, v.z / length, 0.0f};
}

// The unit quaternion of the rotation whose columns are m, h and o.
template<typename M>
BlobFloat4 QuaternionFromAxes(const BlobFloat4& m, const BlobFloat4& h, const BlobFloat4& o)
{
    const float m00 = m.x, m10 = m.y, m20 = m.z;
    const float m01 = h.x, m11 = h.y, m21 = h.z;
    const float m02 = o.x, m12 = o.y, m22 = o.z;
    const float trace = m00 + m11 + m22;
    BlobFloat4 q;
    // Each branch takes the root for a component that is sure to be large, so the divisions by s
    // stay well conditioned. For the identity the trace is 3, s is 4 and w is 0.25 · 4 = 1.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = BlobFloat4{(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = BlobFloat4{0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = BlobFloat4{(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = BlobFloat4{(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return M::Normalize(q);
}

// Undoes the wrapping done by AxesLocalRotationFromValues: that one builds PreQ · r · PostQ⁻¹, and
// this recovers r.
template<typename M>
BlobFloat4 InAxesFrame(const SkeletonAxes& axes, const BlobFloat4& q)
{
    return M::Normalize(M::Multiply(M::Multiply(M::Conjugate(axes.m_PreQ), q), axes.m_PostQ));
}

// Dividing by w makes q and −q give the same tangents, as they are the same rotation, as long as w
// is not small enough to be replaced.
BlobFloat4 TangentsOfHalfAngles(const BlobFloat4& p)
{
    const float d = SafeDivisor(p.w);
    return BlobFloat4{p.x / d, p.y / d, p.z / d, 0.0f};
}
} // namespace

// A negative id marks a node without axes and gives null. Otherwise the pointer refers into the
// skeleton's own array; neither node nor id is range checked.
const SkeletonAxes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node.Get()[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray.Get()[id];
}

// Solves the type 1 coupling of AxesRotationFromValues for its tangents, whatever type the axes
// hold, and applies neither signs nor limits. Tangents (1, 2, 3) are coupled to (1, 5, 1); here k
// = 2, so (5 − 1) / 2 = 2 and (1 + 5) / 2 = 3 come back.
template<typename M>
BlobFloat4 AxesTwistSwingTangents(const SkeletonAxes& axes, const BlobFloat4& q)
{
    const BlobFloat4 n = TangentsOfHalfAngles(InAxesFrame<M>(axes, q));
    const float k = 1.0f + n.x * n.x;
    return BlobFloat4{n.x, (n.y - n.x * n.z) / k, (n.z + n.x * n.y) / k, 0.0f};
}

BlobFloat4 Cross3(const BlobFloat4& a, const BlobFloat4& b)
{
    return BlobFloat4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float Dot3(const BlobFloat4& a, const BlobFloat4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length3(const BlobFloat4& a)
{
    return std::sqrt(Dot3(a, a));
}

// First column of the rotation matrix of q, that is, where q takes the x axis. The formula assumes
// a unit quaternion.
BlobFloat4 QuaternionXAxis(const BlobFloat4& q)
{
    return BlobFloat4{1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y), 0.0f};
}

// The cross product scales with sin θ and w with 1 + cos θ, which is the ratio of sin(θ/2) to
// cos(θ/2), so no trigonometry is needed. From x to y it gives (0, 0, 1, 1), a quarter turn about
// z once the caller normalizes it. Exactly opposite vectors give all zeros, as no single shortest
// arc exists.
BlobFloat4 ShortestArcUnnormalized(const BlobFloat4& from, const BlobFloat4& to)
{
    const BlobFloat4 c = Cross3(from, to);
    return BlobFloat4{c.x, c.y, c.z, Dot3(from, to) + Length3(from) * Length3(to)};
}

float FastAtan2(float y, float x)
{
    if (x > 0.0f)
        return FastAtan(y / x);
    // FastAtan covers only the right half plane, so the left half is moved by π towards the sign
    // of y. A y of zero takes the +π side.
    if (x < 0.0f)
        return y < 0.0f ? FastAtan(y / x) - kPi : FastAtan(y / x) + kPi;
    if (y > 0.0f)
        return kHalfPi;
    if (y < 0.0f)
        return -kHalfPi;
    // With both inputs zero the angle is 0; a NaN in y that gets this far is passed on rather than
    // hidden.
    return y != y ? y : 0.0f;
}

BlobFloat4 AxesValuesToAngles(const SkeletonLimit& limit, const BlobFloat4& v)
{
    return BlobFloat4{ValueToAngle(v.x, limit.m_Min.x, limit.m_Max.x), ValueToAngle(v.y, limit.m_Min.y, limit.m_Max.y),
        ValueToAngle(v.z, limit.m_Min.z, limit.m_Max.z), 0.0f};
}

BlobFloat4 AxesAnglesToValues(const SkeletonLimit& limit, const BlobFloat4& a)
{
    return BlobFloat4{AngleToValue(a.x, limit.m_Min.x, limit.m_Max.x), AngleToValue(a.y, limit.m_Min.y, limit.m_Max.y),
        AngleToValue(a.z, limit.m_Min.z, limit.m_Max.z), 0.0f};
}

template<typename M>
BlobFloat4 QuaternionFromEulerXYZ(const BlobFloat4& angles)
{
    // The fast functions take turns, not radians: an angle of π has a half angle of π/2, which is
    // 0.25 turns.
    const float hx = angles.x * 0.5f * kTurnsPerRadian, hy = angles.y * 0.5f * kTurnsPerRadian,
                hz = angles.z * 0.5f * kTurnsPerRadian;
    const BlobFloat4 qx{FastSinTurns(hx), 0.0f, 0.0f, FastCosTurns(hx)};
    const BlobFloat4 qy{0.0f, FastSinTurns(hy), 0.0f, FastCosTurns(hy)};
    const BlobFloat4 qz{0.0f, 0.0f, FastSinTurns(hz), FastCosTurns(hz)};
    // The x rotation is applied first, then y, then z. QuaternionToEulerXYZ relies on this order.
    return M::Normalize(M::Multiply(M::Multiply(qz, qy), qx));
}

BlobFloat4 QuaternionToEulerXYZ(const BlobFloat4& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // For a unit q this is minus the sine of the y angle, hence the negated FastAsin in both
    // returns.
    const float s = 2.0f * (x * z - w * y);
    if (s * s < kGimbal)
        return BlobFloat4{FastAtan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z), -FastAsin(s),
            FastAtan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z), 0.0f};
    // Near ±90 degrees about y, the x and z rotations turn about the same line and only their
    // combination is known. The whole of it goes into x and z is set to 0. Rounding can push s
    // slightly past ±1, so it is clamped before FastAsin.
    const float clamped = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    const float xz = 2.0f * x * z, wz = 2.0f * w * z, xy = 2.0f * x * y, wy = 2.0f * w * y;
    return BlobFloat4{FastAtan2(2.0f * (xz * wz + xy * wy), wy * wy + wz * wz - xz * xz - xy * xy), -FastAsin(clamped), 0.0f, 0.0f};
}

template<typename M>
BlobFloat4 AxesRotationFromValues(const SkeletonAxes& axes, const BlobFloat4& values)
{
    const int32_t type = int32_t(axes.m_Type);
    // Type 3 takes the values directly as radians; limits and signs are not used.
    if (type == 3)
        return QuaternionFromEulerXYZ<M>(values);
    const BlobFloat4 angles = AxesValuesToAngles(axes.m_Limit, values);
    const BlobFloat4 t = Sign(BlobFloat4{HalfAngleTangent(angles.x), HalfAngleTangent(angles.y), HalfAngleTangent(angles.z), 0.0f},
        axes.m_Sgn);
    // Equals the product of a y/z swing and an x twist, with the twist applied first, before
    // normalizing. The products with t.x are the cross term of that multiplication. Type 2
    // reverses the order, which only flips the sign of the cross term, and the remaining types use
    // the tangents without coupling.
    if (type == 1)
        return M::Normalize(BlobFloat4{t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f});
    if (type == 2)
        return M::Normalize(BlobFloat4{t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f});
    return M::Normalize(BlobFloat4{t.x, t.y, t.z, 1.0f});
}

template<typename M>
BlobFloat4 AxesLocalRotationFromValues(const SkeletonAxes& axes, const BlobFloat4& values)
{
    return M::Normalize(
        M::Multiply(M::Multiply(axes.m_PreQ, AxesRotationFromValues<M>(axes, values)), M::Conjugate(axes.m_PostQ)));
}

template<typename M>
BlobFloat4 AxesValuesFromLocalRotation(const SkeletonAxes& axes, const BlobFloat4& q)
{
    const BlobFloat4 p = InAxesFrame<M>(axes, q);
    const int32_t type = int32_t(axes.m_Type);
    // The Euler type takes its values as angles without limits on the way in, so none apply on
    // the way back either.
    if (type == 3)
        return QuaternionToEulerXYZ(p);
    const BlobFloat4 n = TangentsOfHalfAngles(p);
    BlobFloat4 t = n;
    // Both inverses divide by 1 + x², which is at least 1, so no guard is needed. For type 2,
    // tangents (1, 2, 3) are coupled to (1, −1, 5), and (−1 + 5) / 2 = 2 and (5 + 1) / 2 = 3
    // recover them.
    const float k = 1.0f + n.x * n.x;
    if (type == 1)
        t = AxesTwistSwingTangents<M>(axes, q);
    else if (type == 2)
        t = BlobFloat4{n.x, (n.y + n.x * n.z) / k, (n.z - n.x * n.y) / k, 0.0f};
    // Signs come off only after the coupling is solved, because the forward path applied them
    // before coupling.
    t = Sign(t, axes.m_Sgn);
    const BlobFloat4 angles{2.0f * FastAtan(t.x), 2.0f * FastAtan(t.y), 2.0f * FastAtan(t.z), 0.0f};
    return AxesAnglesToValues(axes.m_Limit, angles);
}

// Replaces only the rotation of the node in pose, leaving translation and scale, and returns a
// reference into that pose. Without axes the values are themselves half-angle tangents.
template<typename M>
Xform& SkeletonNodeRotationFromDoF(const Skeleton& skeleton, SkeletonPose& pose, const BlobFloat4& values, int32_t node)
{
    Xform& x = pose.m_X[node];
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    x.q = axes != nullptr ? AxesLocalRotationFromValues<M>(*axes, values)
                          : M::Normalize(BlobFloat4{values.x, values.y, values.z, 1.0f});
    return x;
}

template<typename M>
BlobFloat4 SkeletonNodeDoFFromRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    const BlobFloat4& q = pose.m_X[node].q;
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes != nullptr)
        return AxesValuesFromLocalRotation<M>(*axes, q);
    // Without axes the result is the tangents with w = 1, the form SkeletonNodeRotationFromDoF
    // normalizes back into the rotation. With axes w is 0.
    BlobFloat4 n = TangentsOfHalfAngles(q);
    n.w = 1.0f;
    return n;
}

template<typename M>
void SkeletonSetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const AxesDescription& description, int32_t node,
    int32_t child, bool sameSide, float scale)
{
    const int32_t id = skeleton.m_Node.Get()[node].m_AxesId;
    if (id < 0)
        return;
    SkeletonAxes& axes = skeleton.m_AxesArray.Get()[id];
    const float* mn = description.minimum;
    const float* mx = description.maximum;
    // The description gives limits in degrees, while the conversions work in radians.
    axes.m_Limit.m_Min = BlobFloat3{mn[0] * kRadiansPerDegree, mn[1] * kRadiansPerDegree, mn[2] * kRadiansPerDegree, 0.0f};
    axes.m_Limit.m_Max = BlobFloat3{mx[0] * kRadiansPerDegree, mx[1] * kRadiansPerDegree, mx[2] * kRadiansPerDegree, 0.0f};
    axes.m_Type = uint32_t(description.type);
    axes.m_Length = 1.0f;
    const float* sgn = description.signs;
    BlobFloat4 frame = description.preQ;
    if (sameSide)
        axes.m_Sgn = BlobFloat3{sgn[0], sgn[1], sgn[2], 0.0f};
    else
    {
        // The opposite side mirrors the x and z directions. Negating w turns the frame quaternion
        // into its inverse, up to overall sign, which leaves the rotation the same.
        axes.m_Sgn = BlobFloat3{-sgn[0], sgn[1], -sgn[2], 0.0f};
        frame.w = -frame.w;
    }

    const BlobFloat4 mainAxis{description.mainAxis[0], description.mainAxis[1], description.mainAxis[2], 0.0f};
    // Used when neither the child nor the selector supplies usable axes. The trace is then 1 and
    // the differences cancel, so n becomes the identity.
    BlobFloat4 m{1.0f, 0.0f, 0.0f, 0.0f}, h{0.0f, 0.0f, 1.0f, 0.0f}, o{0.0f, 1.0f, 0.0f, 0.0f};
    const Xform& self = globalPose.m_X[node];
    if (child != -1)
    {
        const BlobFloat3& c = globalPose.m_X[child].t;
        const BlobFloat4 d{(c.x - self.t.x) * scale, (c.y - self.t.y) * scale, (c.z - self.t.z) * scale, 0.0f};
        const float length = Length3(d);
        const BlobFloat4 side = Cross3(mainAxis, d);
        // A child at the node's own position, or a bone parallel to mainAxis, leaves no side
        // direction, so the default axes and the length of 1 are kept.
        if (length > kTinyCross && Length3(side) > kTinyCross)
        {
            axes.m_Length = length;
            m = BlobFloat4{d.x / length, d.y / length, d.z / length, 0.0f};
            h = Normalize3(side);
            o = Cross3(m, h);
        }
    }
    // A nonzero selector replaces the bone direction with a signed coordinate axis: 1, 2, 3 for x,
    // y, z and negative for the reverse. −3 and unlisted values keep the −z set here. The length
    // measured to the child is not touched, and an axis parallel to mainAxis leaves the earlier
    // axes in place.
    if (description.selector != 0)
    {
        BlobFloat4 e{0.0f, 0.0f, -1.0f, 0.0f};
        switch (description.selector)
        {
        case 1: e = BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f}; break;
        case 2: e = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f}; break;
        case 3: e = BlobFloat4{0.0f, 0.0f, 1.0f, 0.0f}; break;
        case -1: e = BlobFloat4{-1.0f, 0.0f, 0.0f, 0.0f}; break;
        case -2: e = BlobFloat4{0.0f, -1.0f, 0.0f, 0.0f}; break;
        default: break;
        }
        const BlobFloat4 side = Cross3(mainAxis, e);
        if (Length3(side) > kTinyCross)
        {
            m = e;
            h = Normalize3(side);
            o = Cross3(e, h);
        }
    }
    axes.m_Length *= std::fabs(scale);
    const BlobFloat4 n = QuaternionFromAxes<M>(m, h, o);
    // Chosen so that self.q · PostQ = n, which expresses the axes in the node's own space.
    // Together with PreQ below, zero values place the node at global rotation frame · self.q while
    // its parent stays as in globalPose; with an identity frame that is the pose it was set up
    // from.
    axes.m_PostQ = M::Normalize(M::Multiply(M::Conjugate(self.q), n));
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    const BlobFloat4 parentQ = parent < 0 ? BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f} : globalPose.m_X[parent].q;
    axes.m_PreQ = M::Normalize(M::Multiply(M::Multiply(M::Conjugate(parentQ), frame), n));
}

template<typename M>
BlobFloat4 SkeletonNodeEndPosition(const Skeleton& skeleton, int32_t node, const SkeletonPose& globalPose)
{
    const Xform& x = globalPose.m_X[node];
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    // The x axis of PostQ is the bone direction in node space, so the end lies m_Length along it,
    // scaled, rotated and moved by the global transform. Without axes a unit bone along x is
    // assumed.
    const BlobFloat4 axis = axes != nullptr ? QuaternionXAxis(axes->m_PostQ) : BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f};
    const float length = axes != nullptr ? axes->m_Length : 1.0f;
    const BlobFloat3 d{axis.x * length * x.s.x, axis.y * length * x.s.y, axis.z * length * x.s.z, 0.0f};
    const BlobFloat3 p = Float3Add(M::Rotate(x.q, d), x.t);
    return BlobFloat4{p.x, p.y, p.z, 0.0f};
}

// Turns q by the shortest arc that brings its bone axis onto that of reference, so no extra twist
// about the bone is added. The arc multiplies from the left, so both rotations must be in the same
// space. Nodes without axes are left unchanged.
template<typename M>
void SkeletonAlignBoneAxis(const Skeleton& skeleton, const BlobFloat4& reference, BlobFloat4& q, int32_t node)
{
    const SkeletonAxes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const BlobFloat4 a = QuaternionXAxis(M::Normalize(M::Multiply(reference, axes->m_PostQ)));
    const BlobFloat4 b = QuaternionXAxis(M::Normalize(M::Multiply(q, axes->m_PostQ)));
    q = M::Normalize(M::Multiply(ShortestArcUnnormalized(b, a), q));
}

template<typename M>
void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node)
{
    SkeletonAlignBoneAxis<M>(skeleton, reference.m_X[node].q, pose.m_X[node].q, node);
}

// Each angle is read from its own half-angle tangent, so these are not Euler angles and have no
// order of application. QuaternionFromAngles is the inverse for angles between −π and π; a quarter
// turn about x has tangent 1 and gives π/2.
BlobFloat4 QuaternionToAngles(const BlobFloat4& q)
{
    const BlobFloat4 t = TangentsOfHalfAngles(q);
    return BlobFloat4{2.0f * FastAtan(t.x), 2.0f * FastAtan(t.y), 2.0f * FastAtan(t.z), 0.0f};
}

template<typename M>
BlobFloat4 QuaternionFromAngles(const BlobFloat4& angles)
{
    return M::Normalize(
        BlobFloat4{HalfAngleTangent(angles.x), HalfAngleTangent(angles.y), HalfAngleTangent(angles.z), 1.0f});
}

// Both forms, so either can be run and measured against the other.
#define QUELT_AXES_CONVERSIONS_FORMS(M) \
    template BlobFloat4 AxesTwistSwingTangents<M>(const SkeletonAxes& axes, const BlobFloat4& q); \
    template BlobFloat4 QuaternionFromEulerXYZ<M>(const BlobFloat4& angles); \
    template BlobFloat4 AxesRotationFromValues<M>(const SkeletonAxes& axes, const BlobFloat4& values); \
    template BlobFloat4 AxesLocalRotationFromValues<M>(const SkeletonAxes& axes, const BlobFloat4& values); \
    template BlobFloat4 AxesValuesFromLocalRotation<M>(const SkeletonAxes& axes, const BlobFloat4& q); \
    template Xform& SkeletonNodeRotationFromDoF<M>(const Skeleton& skeleton, SkeletonPose& pose, \
        const BlobFloat4& values, int32_t node); \
    template BlobFloat4 SkeletonNodeDoFFromRotation<M>(const Skeleton& skeleton, const SkeletonPose& pose, \
        int32_t node); \
    template void SkeletonSetupAxes<M>(Skeleton& skeleton, const SkeletonPose& globalPose, \
        const AxesDescription& description, int32_t node, int32_t child, bool sameSide, float scale); \
    template BlobFloat4 SkeletonNodeEndPosition<M>(const Skeleton& skeleton, int32_t node, \
        const SkeletonPose& globalPose); \
    template void SkeletonAlignBoneAxis<M>(const Skeleton& skeleton, const BlobFloat4& reference, BlobFloat4& q, \
        int32_t node); \
    template void SkeletonPoseAlignBoneAxis<M>(const Skeleton& skeleton, const SkeletonPose& reference, \
        SkeletonPose& pose, int32_t node); \
    template BlobFloat4 QuaternionFromAngles<M>(const BlobFloat4& angles);
// The template bodies are visible only in this source file, so callers elsewhere link against
// these instantiations. A new template meant for outside use needs its own entry in the macro.
QUELT_AXES_CONVERSIONS_FORMS(ScalarXformMath)
QUELT_AXES_CONVERSIONS_FORMS(LaneXformMath)
#undef QUELT_AXES_CONVERSIONS_FORMS
