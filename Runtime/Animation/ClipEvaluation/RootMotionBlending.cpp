/*
 * Mixes root motion records part by part and converts between a record's velocities and its
 * per-step delta. Two records are mixed directly with RootMotionOutputBlend; several go through
 * begin, one accumulate per source, and end, in that order, with the same flags and mask
 * throughout. One selection decides for these operations which parts take part, and the rest of
 * the destination stays untouched. The delta time is not mixed: the destination keeps its own, and
 * the conversions at the end multiply or divide by it.
 */
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Math/XformMath.h"

namespace
{
struct Selection
{
    bool root;
    bool left;
    bool right;
    bool human;
};

// A humanoid can bring in the root through its mask even when `withRoot` is off. Without
// `withHuman` the mask has no effect at all.
Selection Select(bool withRoot, bool withHuman, const HumanPoseMask& mask)
{
    return Selection{withRoot || (withHuman && mask.Test(kHumanPoseMaskRootBit)),
        withHuman && HumanPoseMaskHasLeftFoot(mask), withHuman && HumanPoseMaskHasRightFoot(mask), withHuman};
}

// The transforms of the root part, in record order.
template<typename Output, typename Pointer>
void RootTransforms(Output& o, Pointer (&list)[5])
{
    list[0] = &o.rootX;
    list[1] = &o.motionX;
    list[2] = &o.motionStartX;
    list[3] = &o.motionStopX;
    list[4] = &o.spareX;
}

// Applies `vector` to the float4s, `xform` to the transforms and `speed` to the speed floats of
// the selected parts, and `weight` to the weights.
template<typename Vector, typename XformFunction, typename Speed, typename Weight>
void ForSelected(RootMotionOutput& d, const RootMotionOutput& s, const Selection& selection, Vector vector,
    XformFunction xform, Speed speed, Weight weight)
{
    if (selection.root)
    {
        vector(d.velocity, s.velocity);
        vector(d.angularVelocity, s.angularVelocity);
        weight(d.verticalWeight, s.verticalWeight);
        Xform* to[5];
        const Xform* from[5];
        RootTransforms(d, to);
        RootTransforms(s, from);
        for (int i = 0; i < 5; ++i)
            xform(*to[i], *from[i]);
    }
    if (selection.left)
    {
        xform(d.leftFootX, s.leftFootX);
        xform(d.leftFootDeltaX, s.leftFootDeltaX);
        speed(d.leftFootSpeed, s.leftFootSpeed);
        speed(d.leftFootAngularSpeed, s.leftFootAngularSpeed);
    }
    if (selection.right)
    {
        xform(d.rightFootX, s.rightFootX);
        xform(d.rightFootDeltaX, s.rightFootDeltaX);
        speed(d.rightFootSpeed, s.rightFootSpeed);
        speed(d.rightFootAngularSpeed, s.rightFootAngularSpeed);
    }
    if (selection.human)
        weight(d.horizontalWeight, s.horizontalWeight);
}

// Foot speeds are not weighted; the faster one wins. Mixing 0.2 with 1.5 gives 1.5 even when the
// faster source has a small weight.
void TakeMaximum(float& d, const float& s)
{
    d = std::max(s, d);
}

BlobFloat4 LerpLanes(const BlobFloat4& d, const BlobFloat4& s, float w)
{
    return BlobFloat4{d.x + (s.x - d.x) * w, d.y + (s.y - d.y) * w, d.z + (s.z - d.z) * w, d.w + (s.w - d.w) * w};
}

BlobFloat3 LerpLanes3(const BlobFloat3& d, const BlobFloat3& s, float w)
{
    return BlobFloat3{d.x + (s.x - d.x) * w, d.y + (s.y - d.y) * w, d.z + (s.z - d.z) * w, d.w + (s.w - d.w) * w};
}
} // namespace

void RootMotionOutputCopy(RootMotionOutput& destination, const RootMotionOutput& source, bool withRoot, bool withHuman,
    const HumanPoseMask& mask)
{
    // Generic, because the same assignment has to serve vectors, transforms and floats.
    const auto copy = [](auto& d, const auto& s) { d = s; };
    ForSelected(destination, source, Select(withRoot, withHuman, mask), copy, copy, copy, copy);
}

// Prepares a record for summing. The rotations start at zero, not at the identity, which would
// otherwise count as an extra source of weight 1. The scales keep the cleared value, as
// accumulation does not touch them.
void RootMotionOutputBlendBegin(RootMotionOutput& output)
{
    // The clear wipes the delta time as well, so it is carried across.
    const float deltaTime = output.deltaTime.x;
    RootMotionOutputClear(output);
    output.deltaTime.x = deltaTime;
    for (Xform* x : {&output.rootX, &output.motionX, &output.motionStartX, &output.motionStopX, &output.leftFootX,
             &output.rightFootX, &output.leftFootDeltaX, &output.rightFootDeltaX, &output.spareX})
        x->q = BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f};
}

void RootMotionOutputAccumulate(RootMotionOutput& accumulator, const RootMotionOutput& source, bool withRoot,
    bool withHuman, const HumanPoseMask& mask, float w)
{
    ForSelected(accumulator, source, Select(withRoot, withHuman, mask),
        [w](BlobFloat4& d, const BlobFloat4& s) {
            d.x += w * s.x;
            d.y += w * s.y;
            d.z += w * s.z;
        },
        [w](Xform& d, const Xform& s) {
            d.t.x += w * s.t.x;
            d.t.y += w * s.t.y;
            d.t.z += w * s.t.z;
            // q and -q are the same rotation, and summing them would cancel. A source pointing
            // away from the sum is added negated: with 0.5 in w so far and a source w of -1 at
            // weight 0.5, the sum becomes 1 instead of 0. The first source meets a zero sum and
            // keeps its sign.
            const float signed_ = QuaternionDot(d.q, s.q) < 0.0f ? -w : w;
            d.q = BlobFloat4{d.q.x + signed_ * s.q.x, d.q.y + signed_ * s.q.y, d.q.z + signed_ * s.q.z, d.q.w + signed_ * s.q.w};
        },
        TakeMaximum, [w](float& d, const float& s) { d += w * s; });
}

// `weightSum` is the total of the weights passed to RootMotionOutputAccumulate. Translations and
// velocities are not divided by it, so a total of 0.6 leaves 60 percent of the motion, as if the
// remainder stood still.
void RootMotionOutputBlendEnd(RootMotionOutput& accumulator, bool withRoot, bool withHuman, const HumanPoseMask& mask,
    float weightSum)
{
    const Selection selection = Select(withRoot, withHuman, mask);
    const float rest = 1.0f - weightSum;
    // The missing weight goes to the identity rotation: a total of 0.6 adds 0.4 to w. A total of 0
    // gives the plain identity instead of normalising zeros, and a total above 1 adds nothing.
    const float m = rest > 0.0f ? (rest < 1.0f ? rest : 1.0f) : 0.0f;
    if (selection.root && weightSum > 0.0f)
        accumulator.verticalWeight /= weightSum;
    const auto complete = [m](Xform& x) { x.q = QuaternionNormalize(BlobFloat4{x.q.x, x.q.y, x.q.z, x.q.w + m}); };
    if (selection.root)
        for (Xform* x : {&accumulator.rootX, &accumulator.motionX, &accumulator.motionStartX, &accumulator.motionStopX,
                 &accumulator.spareX})
            complete(*x);
    if (selection.left)
    {
        complete(accumulator.leftFootX);
        complete(accumulator.leftFootDeltaX);
    }
    if (selection.right)
    {
        complete(accumulator.rightFootX);
        complete(accumulator.rightFootDeltaX);
    }
    if (selection.human && weightSum > 0.0f)
        accumulator.horizontalWeight /= weightSum;
}

void RootMotionOutputBlend(RootMotionOutput& destination, const RootMotionOutput& source, bool withRoot, bool withHuman,
    const HumanPoseMask& mask, float w)
{
    // Full weight copies, so the result is exact and a larger weight cannot overshoot. This also
    // replaces the foot speeds, which the mix below could only raise.
    if (w >= 1.0f)
    {
        RootMotionOutputCopy(destination, source, withRoot, withHuman, mask);
        return;
    }
    ForSelected(destination, source, Select(withRoot, withHuman, mask),
        [w](BlobFloat4& d, const BlobFloat4& s) { d = LerpLanes(d, s, w); },
        [w](Xform& d, const Xform& s) {
            d.t = LerpLanes3(d.t, s.t, w);
            d.s = LerpLanes3(d.s, s.s, w);
            // The source is negated when the two quaternions point apart, so the mix follows the
            // shorter way round. Interpolating lanes shortens the quaternion, hence the
            // normalisation.
            const float flip = QuaternionDot(d.q, s.q) < 0.0f ? -1.0f : 1.0f;
            d.q = QuaternionNormalize(BlobFloat4{d.q.x + (flip * s.q.x - d.q.x) * w, d.q.y + (flip * s.q.y - d.q.y) * w,
                d.q.z + (flip * s.q.z - d.q.z) * w, d.q.w + (flip * s.q.w - d.q.w) * w});
        },
        TakeMaximum, [w](float& d, const float& s) { d = d + (s - d) * w; });
}

// The placement and the weights survive, but the delta time and velocities do not, so DeltaXform
// on the result gives no translation and no rotation.
void RootMotionOutputClearKeepRoot(RootMotionOutput& output)
{
    const Xform rootX = output.rootX;
    const Xform motionX = output.motionX;
    const float vertical = output.verticalWeight;
    const float horizontal = output.horizontalWeight;
    RootMotionOutputClear(output);
    output.rootX = rootX;
    output.motionX = motionX;
    output.verticalWeight = vertical;
    output.horizontalWeight = horizontal;
}

BlobFloat4 DeltaTranslation(const RootMotionOutput& output)
{
    const float dt = output.deltaTime.x;
    const BlobFloat4& v = output.velocity;
    return BlobFloat4{dt * v.x, dt * v.y, dt * v.z, dt * v.w};
}

// The angular velocity is an axis scaled by its rate, so its length times the delta time is the
// angle. A rate of 1.571 about y for 1 s is 0.125 turns of half angle, and y and w both come out
// near 0.707. The fourth lane is not read.
BlobFloat4 DeltaRotation(const RootMotionOutput& output)
{
    const float dt = output.deltaTime.x;
    const float ax = dt * output.angularVelocity.x, ay = dt * output.angularVelocity.y, az = dt * output.angularVelocity.z;
    const float theta = std::sqrt(ax * ax + ay * ay + az * az);
    // Without rotation there is no axis, and the division by `theta` below would be zero by zero.
    if (theta == 0.0f)
        return BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    // Half the angle, in turns.
    const float turns = theta * 0.5f * 0.15915494f;
    const float s = FastSinTurns(turns) / theta;
    return BlobFloat4{ax * s, ay * s, az * s, FastCosTurns(turns)};
}

// The inverse of SetVelocitiesFromDelta for a non-zero delta time, up to rounding and the fast
// trigonometry. The scale is left as Xform constructs it.
Xform DeltaXform(const RootMotionOutput& output)
{
    const BlobFloat4 t = DeltaTranslation(output);
    Xform x;
    x.t = BlobFloat3{t.x, t.y, t.z, t.w};
    x.q = DeltaRotation(output);
    return x;
}

void SetVelocityFromTranslation(RootMotionOutput& output, const Xform& delta)
{
    const float dt = output.deltaTime.x;
    // With no time passed the velocity is zero rather than a quotient by zero.
    output.velocity = dt == 0.0f ? BlobFloat4{}
                                 : BlobFloat4{delta.t.x / dt, delta.t.y / dt, delta.t.z / dt, delta.t.w / dt};
}

void SetAngularVelocityFromRotation(RootMotionOutput& output, const BlobFloat4& rotation)
{
    const float dt = output.deltaTime.x;
    const BlobFloat4 q = QuaternionNormalize(rotation);
    // For a unit quaternion this length is the sine of half the angle.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (dt == 0.0f || length == 0.0f)
    {
        output.angularVelocity = BlobFloat4{};
        return;
    }
    // asin(|v|) as an arc tangent; |v| can round past 1.
    const float cosine2 = 1.0f - length * length;
    const float angle = 2.0f * (cosine2 > 0.0f ? FastAtan(length / std::sqrt(cosine2)) : 1.5707964f);
    // Dividing by the length makes the vector part a unit axis. A quarter turn about y in 0.5 s
    // has length 0.707 and angle 1.571, so the factor is 4.443 and the y lane 3.142 radians per
    // second.
    const float factor = angle / (length * dt);
    output.angularVelocity = BlobFloat4{q.x * factor, q.y * factor, q.z * factor, q.w * factor};
}

// The record's delta time must be set beforehand, since both calls divide by it.
void SetVelocitiesFromDelta(RootMotionOutput& output, const Xform& delta)
{
    SetVelocityFromTranslation(output, delta);
    SetAngularVelocityFromRotation(output, delta.q);
}
