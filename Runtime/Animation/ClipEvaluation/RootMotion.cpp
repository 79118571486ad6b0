/*
 * Turns the curve values sampled at a previous and a current time into one root motion record. A
 * single template holds the steps and takes its arithmetic as a parameter, so the scalar and the
 * lane entry points run the same sequence. That sequence depends on its order: the motion frames
 * are read and baked, the root and feet are expressed relative to them, the delta is taken,
 * completed loops are added, and mirroring precedes the velocities and foot deltas.
 * ComputeClipTime supplies the position that weights the loop correction and the loop counts the
 * delta spans. Nothing is kept between calls.
 */
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Animation/Math/XformMathForms.h"


namespace
{

// The fourth lane takes no part, so whatever it holds cannot change a length.
float Length3(const BlobFloat3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// The lowest of the frame's height and its two feet's, the feet given in the frame's parent space.
void LowerToFeet(Xform& frame, const Xform& left, const Xform& right)
{
    frame.t.y = std::min(frame.t.y, std::min(left.t.y, right.t.y));
}

void MirrorXform(Xform& x)
{
    x.t = MirrorTranslation(x.t);
    x.q = MirrorRotation(x.q);
}

// Each axis gets its own angle, twice the arc tangent of its lane over w, and the length of the
// three is divided by the time. A quarter turn about y has q.y = q.w, so the ratio is 1 and the
// angle about 1.571; over 0.1 s that is about 15.7 radians per second. The time must not be zero;
// EvaluateRootMotion calls this only after testing it.
float FootAngularSpeed(const BlobFloat4& q, float deltaTime)
{
    // Near a half turn w approaches zero, and the floor keeps the three quotients finite.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    const BlobFloat3 angles{2.0f * FastAtan(q.x / w), 2.0f * FastAtan(q.y / w), 2.0f * FastAtan(q.z / w), 0.0f};
    return Length3(angles) / deltaTime;
}

// `M` supplies rotation, product, normalisation and transform products. A step changed here
// changes for both ScalarXformMath and LaneXformMath.
template<typename M>
struct RootMotionIn
{
    // `a` expressed in the frame of `b`, with both scales left out: with `b` unrotated at x = 2
    // and `a` at x = 5 the result is at x = 3.
    static Xform Relative(const Xform& a, const Xform& b)
    {
        const BlobFloat4 inverse = QuaternionConjugate(b.q);
        Xform r;
        r.t = M::Rotate(inverse, Float3Sub(a.t, b.t));
        r.q = M::Multiply(inverse, a.q);
        return r;
    }

    // A share of a rotation, made by scaling the vector part and normalising again. Weight 0
    // leaves no rotation and weight 1 the whole of it, but the angle between is not linear: half
    // of a 90 degree turn comes out near 53 degrees, because the tangent of the half angle is what
    // gets halved.
    static BlobFloat4 Weight(const BlobFloat4& q, float w)
    {
        return M::Normalize(BlobFloat4{q.x * w, q.y * w, q.z * w, q.w});
    }

    // Dividing by w maps q and -q, which are the same rotation, to one result with a positive w.
    // An all-zero input becomes the identity, and a w near zero is replaced by a small divisor,
    // which gives nearly a half turn.
    static BlobFloat4 MakePositiveW(const BlobFloat4& q)
    {
        const float divisor = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        return M::Normalize(BlobFloat4{q.x / divisor, q.y / divisor, q.z / divisor, 1.0f});
    }

    // The offset goes in first and the reference values overwrite it afterwards, so a baked
    // component equals the reference exactly. `reference` must therefore already carry the offset.
    // The rotation offset turns only the orientation, not the translation.
    static void BakeMotionX(Xform& x, const BlobFloat3& offsetT, const BlobFloat4& offsetQ, const Xform& reference, bool orientation,
        bool positionY, bool positionXZ)
    {
        x.t = Float3Add(x.t, offsetT);
        x.q = M::Normalize(M::Multiply(offsetQ, x.q));
        if (orientation)
            x.q = reference.q;
        if (positionY)
            x.t.y = reference.t.y;
        if (positionXZ)
        {
            x.t.x = reference.t.x;
            x.t.z = reference.t.z;
        }
    }

    static Xform InverseWithoutScale(const Xform& x)
    {
        return Relative(IdentityXform(), x);
    }

    // The loop pose's share at `position`, applied to a transform in place.
    static void ApplyLoop(Xform& x, const BlobFloat3& loopT, const BlobFloat4& loopQ, float position)
    {
        // The loop translation is given in the transform's own frame, so it is turned by the
        // rotation held before the loop's rotation share is added.
        const BlobFloat4 q = x.q;
        x.t = Float3Add(x.t, M::Rotate(q, Float3Scale(loopT, position)));
        x.q = M::Multiply(q, Weight(loopQ, position));
    }

    // The same correction as ApplyLoop, with the step also scaled by the foot's scale. It works on
    // feet still relative to the root, so it must run before they are brought into motion space.
    static void ApplyFootLoop(Xform& foot, const Xform& difference, float position)
    {
        const BlobFloat4 q = foot.q;
        foot.t = Float3Add(foot.t, M::Rotate(q, Float3Mul(foot.s, Float3Scale(difference.t, position))));
        foot.q = M::Multiply(q, Weight(difference.q, position));
    }

    // Each foot becomes the mirror image of the other, with a half turn about y multiplied onto
    // the mirrored rotation.
    static void SwapMirroredFeet(Xform& left, Xform& right)
    {
        const BlobFloat4 halfTurn{0.0f, 1.0f, 0.0f, 0.0f};
        auto moved = [&halfTurn](const Xform& from) {
            Xform to;
            to.t = MirrorTranslation(from.t);
            to.q = M::Normalize(M::Multiply(MirrorRotation(from.q), halfTurn));
            to.s = from.s;
            return to;
        };
        // Both results are built before either is stored, since each needs the other foot's old
        // value.
        const Xform newLeft = moved(right);
        const Xform newRight = moved(left);
        left = newLeft;
        right = newRight;
    }

    // `valueOf` is called only for slots that exist. A negative index stands for an absent curve
    // and falls back to that lane of the identity, so seven absent curves give the identity
    // transform.
    template<typename ValueOf>
    static Xform ReadSlots(const ClipMuscleConstant& constant, uint32_t first, ValueOf valueOf)
    {
        float lanes[7];
        for (uint32_t i = 0; i < 7; ++i)
        {
            const int32_t slot = constant.m_IndexArray[first + i];
            lanes[i] = slot < 0 ? (i == 6 ? 1.0f : 0.0f) : valueOf(uint32_t(slot));
        }
        Xform x;
        x.t = BlobFloat3{lanes[0], lanes[1], lanes[2], 0.0f};
        // The four lanes are separate values and need not form a unit quaternion together.
        x.q = M::Normalize(BlobFloat4{lanes[3], lanes[4], lanes[5], lanes[6]});
        x.s = BlobFloat3{1.0f, 1.0f, 1.0f, 1.0f};
        return x;
    }

    static BlobFloat4 ProjectToYaw(const BlobFloat4& q)
    {
        // `u` is where the rotation takes the up axis, and `c` is the unnormalised shortest arc
        // from `u` back to vertical: the cross product in x and z, the dot product plus the length
        // in w. For a pure 90 degree pitch about x, u = (0, 0, 1) and c = (-1, 0, 0, 1); the
        // product keeps only w, so the yaw is the identity.
        const BlobFloat3 u = M::Rotate(q, BlobFloat3{0.0f, 1.0f, 0.0f, 0.0f});
        const BlobFloat4 c{-u.z, 0.0f, u.x, u.y + Length3(u)};
        const BlobFloat4 r = M::Multiply(c, q);
        return M::Normalize(BlobFloat4{0.0f, r.y, 0.0f, r.w});
    }

    static BlobFloat4 ClipOrientationOffset(float degrees)
    {
        const float a = degrees * 0.017453292f;
        // Shifting by half a turn before the wrap and back after it brings the angle into half a
        // turn either side of zero. The work is done on the magnitude and the sign restored later:
        // 270 degrees is 4.712, shifted 7.854, wrapped 1.571, and less the shift -1.571, which is
        // -90 degrees.
        const float shifted = std::fabs(a) + 3.1415927f;
        float wrapped = shifted - 6.2831855f * std::trunc(shifted / 6.2831855f) - 3.1415927f;
        if (a < 0.0f)
            wrapped = -wrapped;
        float half = wrapped * 0.5f;
        // The limit lies just short of a quarter turn, where the cosine below would reach zero and
        // the tangent would have no finite value.
        half = half < -1.5707954f ? -1.5707954f : (half > 1.5707954f ? 1.5707954f : half);
        const float turns = half * 0.15915494f;
        return M::Normalize(BlobFloat4{0.0f, FastSinTurns(turns) / FastCosTurns(turns), 0.0f, 1.0f});
    }

    static Xform ReadCurveXform(const ClipMuscleConstant& constant, const float* values, uint32_t first)
    {
        return ReadSlots(constant, first, [values](uint32_t index) { return values[index]; });
    }

    static Xform ReadDeltaStartXform(const ClipMuscleConstant& constant, uint32_t first)
    {
        return ReadSlots(constant, first, [&constant](uint32_t index) { return constant.m_ValueArrayDelta[index].m_Start; });
    }

    static Xform ReadDeltaStopXform(const ClipMuscleConstant& constant, uint32_t first)
    {
        return ReadSlots(constant, first, [&constant](uint32_t index) { return constant.m_ValueArrayDelta[index].m_Stop; });
    }

    static Xform AccumulateLoops(const Xform& x, const Xform& start, const Xform& stop, float n, float speed)
    {
        // NaN needs its own test because it compares unequal to zero; it would otherwise reach the
        // integer conversion below.
        if (!(n != 0.0f) || std::isnan(n))
            return x;
        // Signs that differ swap the ends: speed 1 with n = -1 steps from stop to start, while
        // speed -1 with n = -1 steps from start to stop.
        const bool reversed = (speed < 0.0f) != (n < 0.0f);
        const Xform& a = reversed ? stop : start;
        const Xform& b = reversed ? start : stop;
        // The step is `b` times the inverse of `a`, the transform that carries `a` onto `b` in
        // their parent space. With start at z = 0, stop at z = 2 and no rotation, n = 3 moves `x`
        // by 6.
        const BlobFloat3 inverseT = M::XInverseMultiply(a, IdentityXform()).t;
        const BlobFloat4 stepQ = M::Multiply(b.q, QuaternionConjugate(a.q));
        const BlobFloat3 stepT = Float3Add(b.t, M::Rotate(b.q, Float3Mul(b.s, inverseT)));
        // The steps are powers of one transform: |n| of them by repeated squaring, so that a time far
        // from the previous one costs a few dozen products, not one per loop.
        const float count = std::fabs(n);
        // Any fraction of a loop is dropped. The cap keeps huge and infinite counts within what
        // the integer can hold.
        uint64_t steps = count >= 9.2e18f ? (uint64_t(1) << 63) : uint64_t(count);
        BlobFloat4 q{0.0f, 0.0f, 0.0f, 1.0f};
        BlobFloat3 t{};
        BlobFloat4 baseQ = stepQ;
        BlobFloat3 baseT = stepT;
        // Before each pass, `baseQ` and `baseT` hold the step raised to a power of two and `q` and
        // `t` the product of the powers taken so far. For n = 5, binary 101, the first and fourth
        // powers are taken. The factors commute, being powers of one transform, so their order
        // does not matter.
        while (steps != 0)
        {
            if (steps & 1u)
            {
                // The translation uses `q` from before this factor, so it has to be updated ahead
                // of the rotation. The same holds for `baseT` and `baseQ` below.
                t = Float3Add(t, M::Rotate(q, baseT));
                q = M::Normalize(M::Multiply(baseQ, q));
            }
            // Squaring would square any error of the rotation's length as well.
            baseT = Float3Add(baseT, M::Rotate(baseQ, baseT));
            baseQ = M::Normalize(M::Multiply(baseQ, baseQ));
            steps >>= 1;
        }
        Xform out;
        out.t = Float3Add(M::Rotate(q, x.t), t);
        out.q = M::Multiply(q, x.q);
        out.s = x.s;
        return out;
    }

    static void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* previousValues,
        const float* currentValues, RootMotionOutput& output, bool human)
    {
        const bool hasMotion = constant.HasMotionCurves();
        const bool useRoot = constant.HasRootCurves() || human;
        // Cleared ahead of the early return, so a clip with nothing to evaluate still leaves a
        // well-defined record.
        RootMotionOutputClear(output);
        if (!hasMotion && !useRoot)
            return;
        // The two flags cancel: a clip already marked as mirrored and played with mirroring comes
        // out unmirrored.
        const bool mirror = input.mirror != constant.m_Mirror;

        const bool negative = input.time < 0.0f;
        const float cycleOffset = constant.m_CycleOffset + input.cycleOffset;
        float p1 = 0.0f, c1 = 0.0f, p0 = 0.0f, c0 = 0.0f;
        // Only the positions and loop counts are used here, not the returned seconds. The sign of
        // the current time goes into both calls.
        ComputeClipTime(constant.m_LoopTime, p1, c1, negative, input.time, constant.m_StartTime, constant.m_StopTime,
            cycleOffset, input.speed);
        ComputeClipTime(constant.m_LoopTime, p0, c0, negative, input.previousTime, constant.m_StartTime,
            constant.m_StopTime, cycleOffset, input.speed);

        const Xform rp = ReadCurveXform(constant, previousValues, kMuscleBindingRootBegin);
        const Xform rc = ReadCurveXform(constant, currentValues, kMuscleBindingRootBegin);
        const Xform& sx = constant.m_StartX;
        const Xform& ex = constant.m_StopX;
        Xform lfc, rfc, lfp, rfp;
        if (human)
        {
            lfc = ReadCurveXform(constant, currentValues, kMuscleBindingGoalBegin);
            rfc = ReadCurveXform(constant, currentValues, kMuscleBindingGoalBegin + 7);
            lfp = ReadCurveXform(constant, previousValues, kMuscleBindingGoalBegin);
            rfp = ReadCurveXform(constant, previousValues, kMuscleBindingGoalBegin + 7);
        }
        const Xform& d0 = constant.m_DeltaPose.m_GoalArray[0].m_X;
        const Xform& d1 = constant.m_DeltaPose.m_GoalArray[1].m_X;

        Xform ms, me, mc, mp;
        const bool rootDerived = !hasMotion;
        // Motion curves, when present, are taken as they stand: the yaw projection and the clip's
        // bake options apply only to a frame derived from the root.
        if (hasMotion)
        {
            ms = ReadDeltaStartXform(constant, kMuscleBindingMotionBegin);
            me = ReadDeltaStopXform(constant, kMuscleBindingMotionBegin);
            mc = ReadCurveXform(constant, currentValues, kMuscleBindingMotionBegin);
            mp = ReadCurveXform(constant, previousValues, kMuscleBindingMotionBegin);
            output.horizontalWeight = 1.0f;
        }
        else
        {
            ms = ReadDeltaStartXform(constant, kMuscleBindingRootBegin);
            me = ReadDeltaStopXform(constant, kMuscleBindingRootBegin);
            mc = rc;
            mp = rp;
            for (Xform* x : {&ms, &me, &mc, &mp})
                x->q = ProjectToYaw(x->q);
            // The feet are stored relative to the root, so they are multiplied by the full root
            // transforms, not by the yaw-only frames.
            if (human && constant.m_HeightFromFeet)
            {
                LowerToFeet(ms, M::XMultiply(sx, constant.m_LeftFootStartX), M::XMultiply(sx, constant.m_RightFootStartX));
                // The stop feet are rebuilt from the start feet by taking off the loop difference,
                // the inverse of what ApplyFootLoop adds at position 1.
                LowerToFeet(me, M::XMultiply(ex, M::XMultiply(constant.m_LeftFootStartX, InverseWithoutScale(d0))),
                    M::XMultiply(ex, M::XMultiply(constant.m_RightFootStartX, InverseWithoutScale(d1))));
                LowerToFeet(mc, M::XMultiply(rc, lfc), M::XMultiply(rc, rfc));
                LowerToFeet(mp, M::XMultiply(rp, lfp), M::XMultiply(rp, rfp));
            }
            BlobFloat4 offsetQ = ClipOrientationOffset(constant.m_OrientationOffsetY);
            BlobFloat3 offsetT{0.0f, constant.m_Level, 0.0f, 0.0f};
            // The offset cancels the start frame's own height, so it must follow LowerToFeet. With
            // ms.t.y = 0.9 and a level of 0 the offset is -0.9 and the start frame lands at height
            // 0. The horizontal and orientation options below cancel their parts of the start
            // frame likewise.
            if (constant.m_KeepOriginalPositionY)
                offsetT.y = constant.m_Level - ms.t.y;
            if (constant.m_KeepOriginalPositionXZ)
            {
                offsetT.x = -ms.t.x;
                offsetT.z = -ms.t.z;
            }
            if (constant.m_KeepOriginalOrientation)
                offsetQ = M::Normalize(M::Multiply(offsetQ, QuaternionConjugate(ms.q)));
            // The start frame is baked first because it is the reference for the other three. Here
            // it is its own reference, so only the offsets change it.
            BakeMotionX(ms, offsetT, offsetQ, ms, false, false, constant.m_LoopBlendPositionXZ);
            for (Xform* x : {&me, &mc, &mp})
                BakeMotionX(*x, offsetT, offsetQ, ms, constant.m_LoopBlendOrientation, constant.m_LoopBlendPositionY,
                    constant.m_LoopBlendPositionXZ);
            output.horizontalWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
        }

        // This has to precede the accumulation of loops into `mc` further down; the root would
        // otherwise drift away from the motion frame by every completed loop.
        Xform rootC = Relative(rc, mc);
        Xform rootP = Relative(rp, mp);
        if (constant.m_LoopTime && constant.m_LoopBlend)
        {
            // The correction carries the stop pose onto the start pose and is faded in with the
            // position, so the clip's end meets its beginning. With the root at height 0.9 at the
            // start and 1.0 at the stop, it lowers the root by 0.05 halfway and by 0.1 at the end.
            const Xform startRel = Relative(sx, ms);
            const Xform stopRel = Relative(ex, me);
            const BlobFloat4 stopInverse = QuaternionConjugate(stopRel.q);
            const BlobFloat4 loopQ = M::Multiply(stopInverse, startRel.q);
            const BlobFloat3 loopT = M::Rotate(stopInverse,
                BlobFloat3{startRel.t.x - stopRel.t.x, startRel.t.y - stopRel.t.y, startRel.t.z - stopRel.t.z, 0.0f});
            ApplyLoop(rootC, loopT, loopQ, p1);
            ApplyLoop(rootP, loopT, loopQ, p0);
            if (human)
            {
                ApplyFootLoop(lfc, d0, p1);
                ApplyFootLoop(rfc, d1, p1);
                ApplyFootLoop(lfp, d0, p0);
                ApplyFootLoop(rfp, d1, p0);
            }
        }
        if (human)
        {
            // From here on the feet are in motion space; the corrected root carries them there.
            lfc = M::XMultiply(rootC, lfc);
            rfc = M::XMultiply(rootC, rfc);
            lfp = M::XMultiply(rootP, lfp);
            rfp = M::XMultiply(rootP, rfp);
        }

        Xform delta;
        // Loop ends crossed since the previous time are added to the current frame before
        // comparing. Going from 0.9 to 1.1 without offset in a clip that travels 2 units evenly,
        // the frames lie at 1.8 and 0.2; one loop makes the latter 2.2 and the delta 0.4 instead
        // of -1.6.
        if (constant.m_LoopTime)
            delta = M::XInverseMultiply(mp, AccumulateLoops(mc, ms, me, std::trunc(c1 - c0), input.speed));
        else if (input.previousTime != input.time)
            delta = Relative(mc, mp);
        // A root-derived frame only yaws, so rounding left in x and z is removed before
        // MakePositiveW normalises the rest.
        if (rootDerived)
        {
            delta.q.x = 0.0f;
            delta.q.z = 0.0f;
        }
        delta.q = MakePositiveW(delta.q);
        if (rootDerived)
        {
            // Baked components are set to exactly no motion, so rounding in the products above
            // cannot leak into the velocities.
            if (constant.m_LoopBlendOrientation)
                delta.q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
            if (constant.m_LoopBlendPositionY)
                delta.t.y = 0.0f;
            if (constant.m_LoopBlendPositionXZ)
            {
                delta.t.x = 0.0f;
                delta.t.z = 0.0f;
            }
        }
        // Done after the delta, which has already counted the loops between the two times. With a
        // speed of 0 the sign of the loop count alone sets the direction.
        if (constant.m_LoopTime && input.accumulateLoops)
            mc = AccumulateLoops(mc, ms, me, std::trunc(c1), 0.0f);

        // `mp` and `rootP` stay unmirrored because nothing below reads them. The foot deltas
        // further down need feet and delta in the same handedness, so mirroring cannot come later.
        if (human && mirror)
        {
            for (Xform* x : {&mc, &ms, &me, &rootC, &delta})
                MirrorXform(*x);
            SwapMirroredFeet(lfc, rfc);
            SwapMirroredFeet(lfp, rfp);
        }

        const float duration = constant.m_StopTime - constant.m_StartTime;
        // A tenth of a 2 second clip at speed 2 or -2 takes 0.1 s. A speed of 0 gives no time, and
        // the velocities then keep their cleared values.
        const float deltaTime = input.speed == 0.0f ? 0.0f : (input.time - input.previousTime) * duration / std::fabs(input.speed);
        output.deltaTime = BlobFloat4{deltaTime, 0.0f, 0.0f, 0.0f};
        if (deltaTime != 0.0f)
        {
            output.velocity = BlobFloat4{delta.t.x / deltaTime, delta.t.y / deltaTime, delta.t.z / deltaTime, 0.0f};
            const float r = std::sqrt(delta.q.x * delta.q.x + delta.q.y * delta.q.y + delta.q.z * delta.q.z);
            if (r != 0.0f)
            {
                // `r` over w is the tangent of the half angle. Dividing by `r` turns the vector
                // part into a unit axis, so 10 degrees in 0.1 s gives about 1.75 radians per
                // second along it.
                const float angle = 2.0f * FastAtan(r / std::fabs(delta.q.w));
                const float factor = angle / r / deltaTime;
                output.angularVelocity =
                    BlobFloat4{delta.q.x * factor, delta.q.y * factor, delta.q.z * factor, delta.q.w * factor};
            }
        }
        output.rootX = rootC;
        // motionStartX keeps the identity from the clear, which is the start frame seen from
        // itself.
        if (input.relativeToStart)
        {
            output.motionX = M::XInverseMultiply(ms, mc);
            output.motionStopX = M::XInverseMultiply(ms, me);
        }
        else
        {
            output.motionX = mc;
            output.motionStartX = ms;
            output.motionStopX = me;
        }
        if (human)
        {
            output.leftFootX = lfc;
            output.rightFootX = rfc;
            if (deltaTime != 0.0f)
            {
                // The delta takes the current foot into the previous motion frame, where it can be
                // compared with the previous foot. A planted foot cancels out: motion of 0.1
                // forward and a foot 0.1 further back in motion space give no movement and no
                // speed.
                output.leftFootDeltaX = M::XInverseMultiply(lfp, M::XMultiply(delta, lfc));
                output.rightFootDeltaX = M::XInverseMultiply(rfp, M::XMultiply(delta, rfc));
                output.leftFootSpeed = Length3(output.leftFootDeltaX.t) / deltaTime;
                output.rightFootSpeed = Length3(output.rightFootDeltaX.t) / deltaTime;
                output.leftFootAngularSpeed = FootAngularSpeed(output.leftFootDeltaX.q, deltaTime);
                output.rightFootAngularSpeed = FootAngularSpeed(output.rightFootDeltaX.q, deltaTime);
            }
        }
    }
};
} // namespace

void RootMotionOutputClear(RootMotionOutput& output)
{
    Xform identity = IdentityXform();
    // ReadSlots also puts 1 in the fourth scale lane, so cleared and read transforms agree there.
    identity.s.w = 1.0f;
    output.deltaTime = BlobFloat4{};
    output.velocity = BlobFloat4{};
    output.angularVelocity = BlobFloat4{};
    for (Xform* x : {&output.rootX, &output.motionX, &output.motionStartX, &output.motionStopX, &output.leftFootX,
             &output.rightFootX, &output.leftFootDeltaX, &output.rightFootDeltaX, &output.spareX})
        *x = identity;
    output.leftFootSpeed = 0.0f;
    output.leftFootAngularSpeed = 0.0f;
    output.rightFootSpeed = 0.0f;
    output.rightFootAngularSpeed = 0.0f;
    output.verticalWeight = 0.0f;
    output.horizontalWeight = 0.0f;
}

// Looping, 2.25 with an offset of 0.5 gives 2 cycles and position 0.75, which in a clip from 1 s
// to 3 s is 2.5 s; a reversed speed makes the position 0.25 and the time 1.5 s. The cycle count is
// not affected by the reversal.
float ComputeClipTime(bool loop, float& position, float& cycles, bool negative, float time, float startTime,
    float stopTime, float cycleOffset, float speed)
{
    if (loop)
    {
        const float sum = time + cycleOffset;
        const float whole = std::trunc(sum);
        position = sum - whole;
        cycles = whole;
        // Truncation goes toward zero, so a negative sum leaves a negative remainder: -0.25
        // becomes 0.75.
        if (negative)
            position += 1.0f;
    }
    else
    {
        position = time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time);
        cycles = 0.0f;
    }
    if (std::signbit(speed))
        position = 1.0f - position;
    return startTime + (stopTime - startTime) * position;
}

Xform ReadCurveXform(const ClipMuscleConstant& constant, const float* values, uint32_t first)
{
    return RootMotionIn<ScalarXformMath>::ReadCurveXform(constant, values, first);
}

Xform ReadDeltaStartXform(const ClipMuscleConstant& constant, uint32_t first)
{
    return RootMotionIn<ScalarXformMath>::ReadDeltaStartXform(constant, first);
}

Xform ReadDeltaStopXform(const ClipMuscleConstant& constant, uint32_t first)
{
    return RootMotionIn<ScalarXformMath>::ReadDeltaStopXform(constant, first);
}

BlobFloat4 ProjectToYaw(const BlobFloat4& q)
{
    return RootMotionIn<ScalarXformMath>::ProjectToYaw(q);
}

BlobFloat4 ClipOrientationOffset(float degrees)
{
    return RootMotionIn<ScalarXformMath>::ClipOrientationOffset(degrees);
}

Xform AccumulateLoops(const Xform& x, const Xform& start, const Xform& stop, float n, float speed)
{
    return RootMotionIn<ScalarXformMath>::AccumulateLoops(x, start, stop, n, speed);
}

void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* previousValues,
    const float* currentValues, RootMotionOutput& output, bool human)
{
    RootMotionIn<ScalarXformMath>::EvaluateRootMotion(constant, input, previousValues, currentValues, output, human);
}

void EvaluateRootMotion4(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* previousValues,
    const float* currentValues, RootMotionOutput& output, bool human)
{
    // The results match the scalar path bit for bit only while each LaneXformMath operation rounds
    // as its ScalarXformMath counterpart does.
    RootMotionIn<LaneXformMath>::EvaluateRootMotion(constant, input, previousValues, currentValues, output, human);
}
