/*
 * Slows particles in two steps: first speeds above a limit are pulled toward it, then drag takes
 * off speed. Both work on the total of a particle's own and animated velocity, but only the own
 * part is written back. Update settles the modes once per call, sends constant set-ups through an
 * eight-lane AVX pass where the processor has it, and leaves the remaining blocks to a four-lane
 * loop. Both passes must keep the same arithmetic, or a particle's result would depend on which
 * pass took its block. The rest of the module resets, clamps, animates and serializes the settings
 * that Update reads.
 */
#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include <cmath>
#include <limits>
#include <immintrin.h>  // four particles a step (eight where the processor has AVX), and the reciprocal square root estimate of the magnitude limit

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurveLanes.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"

ClampVelocityModule::ClampVelocityModule() : ParticleSystemModule(kParticleModuleClampVelocity)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    // The four limits keep what they hold: the block builds them at the constant 1.
    SetEnabled(false);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    // With no dampening and no drag, Update returns before touching a particle, so a freshly reset
    // module has no effect even once enabled.
    dampen = 0.0f;
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void ClampVelocityModule::CheckConsistency()
{
    // Update raises 1 - dampen to a fractional power, which gives NaN for a negative base; a
    // dampen of at most 1 keeps the base at zero or above.
    dampen = ClampToRange(dampen, 0.0f, 1.0f);
    // The limits are compared with speeds and absolute components, which are not negative, so a
    // limit below zero would have no meaning there.
    RaiseCurveScalar(x, 0.0f);
    RaiseCurveScalar(y, 0.0f);
    RaiseCurveScalar(z, 0.0f);
    RaiseCurveScalar(magnitude, 0.0f);
    ClampCurveScalar(drag, 0.0f, 100000.0f);
}


namespace
{
// Turns an age in percent into the 0 to 1 time at which curves are evaluated: 50 becomes 0.5.
constexpr float kAgeToTime = 0.01f;
constexpr float kParticlePi = 3.14159265358979f;

// The position in this table is the property index that GetAnimatedProperty and
// SetAnimatedProperty decode: 0 is the enabled flag, 1 to 8 are scalar and minimum pairs of the
// four limits, 9 is dampen, 10 and 11 are the drag pair. A change of order here needs the same
// change in both.
const char* const kClampPropertyNames[ClampVelocityModule::kAnimatedPropertyCount] = {"ClampVelocityModule.enabled",
    "ClampVelocityModule.x.scalar", "ClampVelocityModule.x.minScalar", "ClampVelocityModule.y.scalar",
    "ClampVelocityModule.y.minScalar", "ClampVelocityModule.z.scalar", "ClampVelocityModule.z.minScalar",
    "ClampVelocityModule.magnitude.scalar", "ClampVelocityModule.magnitude.minScalar", "ClampVelocityModule.dampen",
    "ClampVelocityModule.drag.scalar", "ClampVelocityModule.drag.minScalar"};
// Only the first entry is given; the others are zero-initialised to false, so the enabled flag is
// the one boolean.
const bool kClampPropertyIsBoolean[ClampVelocityModule::kAnimatedPropertyCount] = {true};

// The reciprocal length of four squared speeds: the particle code's one estimate (the same bits
// on every processor), scaled so it never overshoots, capped at the largest float (a zero speed)
// and refined once.
__m128 ReciprocalLengths4(__m128 s2)
{
    __m128 e = _mm_mul_ps(ParticleReciprocalSqrtEstimate4(s2), _mm_set1_ps(0.99999982f));
    e = _mm_min_ps(e, _mm_set1_ps(std::numeric_limits<float>::max()));
    // One Newton step for 1 / sqrt(s2). For s2 = 4 and an estimate of 0.49 it gives 0.245 * (3 -
    // 0.9604), about 0.4997. For s2 = 0 the capped estimate squared overflows to infinity, and
    // zero times infinity is NaN, so callers must mask out totals at rest.
    return _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(s2, _mm_mul_ps(e, e))));
}

// Four particles' velocities and animated velocities, held in registers from the limit to the
// drag so that each block is read and written once. Each step works on the total (own plus
// animated) and writes back total × scale − animated, the same operations as a step through memory.
struct Velocities4
{
    __m128 x, y, z;
    __m128 animatedX, animatedY, animatedZ;

    Velocities4(const ParticleSystemParticles& p, size_t first)
    {
        Load(p, first);
        animatedX = _mm_loadu_ps(&p.moduleVelocity.x[first]);
        animatedY = _mm_loadu_ps(&p.moduleVelocity.y[first]);
        animatedZ = _mm_loadu_ps(&p.moduleVelocity.z[first]);
    }
    // Separate from the constructor because the per-axis limit writes its result to memory and
    // then needs the own velocity read again. The animated part has not changed by then and stays
    // in its registers.
    void Load(const ParticleSystemParticles& p, size_t first)
    {
        x = _mm_loadu_ps(&p.velocity.x[first]);
        y = _mm_loadu_ps(&p.velocity.y[first]);
        z = _mm_loadu_ps(&p.velocity.z[first]);
    }
    void Store(ParticleSystemParticles& p, size_t first) const
    {
        _mm_storeu_ps(&p.velocity.x[first], x);
        _mm_storeu_ps(&p.velocity.y[first], y);
        _mm_storeu_ps(&p.velocity.z[first], z);
    }
};

// A snapshot of the total velocity and its squared length. It does not follow later changes of the
// velocities it was built from, so the drag builds a new one after the limit.
struct TotalVelocity4
{
    __m128 x;
    __m128 y;
    __m128 z;
    // Members are initialised in the order they are declared, so this one, computed from x, y and
    // z, must stay behind them.
    __m128 squared;

    explicit TotalVelocity4(const Velocities4& v)
        : x(_mm_add_ps(v.x, v.animatedX))
        , y(_mm_add_ps(v.y, v.animatedY))
        , z(_mm_add_ps(v.z, v.animatedZ))
        , squared(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)))
    {
    }
    // With own 3, animated 1 and a scale of 0.5, the total 4 becomes 2 and the own velocity 1. A
    // scale of zero leaves the own velocity at minus the animated one, which brings the total to
    // rest.
    void Scale(Velocities4& v, __m128 scale) const
    {
        v.x = _mm_sub_ps(_mm_mul_ps(x, scale), v.animatedX);
        v.y = _mm_sub_ps(_mm_mul_ps(y, scale), v.animatedY);
        v.z = _mm_sub_ps(_mm_mul_ps(z, scale), v.animatedZ);
    }
};

// The limit moves a value above it toward it by the fraction d; a value at or below it stays.
float Dampened(float value, float limit, float d)
{
    // A value of 10 with limit 4 and d = 0.25 gives 10 - 6 * 0.25 = 8.5. A NaN limit fails the
    // comparison and leaves the value alone.
    return limit < value ? value + (limit - value) * d : value;
}

// The usual set-up (a constant magnitude or none, a constant drag or none) two blocks at a time:
// the pass waits on its square roots and divisions, and eight lanes halve their count. Each lane
// takes the four-lane pass's operations in their order (no fused multiply-add), so the bits are
// the same; the blocks' steps repeat in both halves.
struct ConstantLimitAndDrag
{
    bool limit;
    bool dragging;
    bool bySize;
    bool sizes3D;
    bool bySpeed;
    // Four values, one for each position in a block, and not one value for all particles.
    __m128 dampening;
    __m128 steps;
    float magnitude;
    float drag;
    // Borrowed from the particle storage: either the current or the start sizes, as Update chose.
    const ParticleFloat3Arrays* size;
};

struct Velocities8
{
    __m256 x, y, z;
    __m256 animatedX, animatedY, animatedZ;
};

// The avx target lets this function and the next use 256-bit instructions even if the rest of the
// file is built without them. They may therefore run only after the processor check in Update.
__attribute__((always_inline, target("avx"))) inline void ScaleTotal8(Velocities8& v, __m256 tx, __m256 ty, __m256 tz, __m256 scale)
{
    v.x = _mm256_sub_ps(_mm256_mul_ps(tx, scale), v.animatedX);
    v.y = _mm256_sub_ps(_mm256_mul_ps(ty, scale), v.animatedY);
    v.z = _mm256_sub_ps(_mm256_mul_ps(tz, scale), v.animatedZ);
}

// Returns the first block it left to the four-lane pass (a last lone block, or none).
__attribute__((target("avx"))) size_t LimitAndDrag8(const ConstantLimitAndDrag& c, ParticleSystemParticles& p, size_t begin, size_t end)
{
    // Both halves get the same four values, so particle first + 4 uses the time step of lane 0,
    // just as it would as the start of its own four-lane block.
    const __m256 dampening = _mm256_set_m128(c.dampening, c.dampening);
    const __m256 steps = _mm256_set_m128(c.steps, c.steps);
    const __m256 limitValue = _mm256_set1_ps(c.magnitude);
    const __m256 dragValue = _mm256_set1_ps(c.drag);
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 pi = _mm256_set1_ps(kParticlePi);
    const float* sizeX = c.size->x.data();
    const float* sizeY = c.size->y.data();
    const float* sizeZ = c.size->z.data();
    size_t first = begin;
    // Goes on while more than one four-lane block is left, so no more memory is touched than the
    // four-lane loop would touch. From 0 to 12 it takes 0 to 7 and returns 8; from 0 to 13 it also
    // takes 8 to 15 and returns 16, which ends the caller's loop too.
    for (; first + 4 < end; first += 8)
    {
        Velocities8 v;
        v.x = _mm256_loadu_ps(&p.velocity.x[first]);
        v.y = _mm256_loadu_ps(&p.velocity.y[first]);
        v.z = _mm256_loadu_ps(&p.velocity.z[first]);
        v.animatedX = _mm256_loadu_ps(&p.moduleVelocity.x[first]);
        v.animatedY = _mm256_loadu_ps(&p.moduleVelocity.y[first]);
        v.animatedZ = _mm256_loadu_ps(&p.moduleVelocity.z[first]);
        if (c.limit)
        {
            const __m256 tx = _mm256_add_ps(v.x, v.animatedX);
            const __m256 ty = _mm256_add_ps(v.y, v.animatedY);
            const __m256 tz = _mm256_add_ps(v.z, v.animatedZ);
            const __m256 squared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tx, tx), _mm256_mul_ps(ty, ty)), _mm256_mul_ps(tz, tz));
            // From here to the inverse, the steps mirror ReciprocalLengths4 with the estimate
            // written out as a division. A change to the constants or the order on one side has to
            // be made on the other.
            __m256 e = _mm256_min_ps(_mm256_div_ps(one, _mm256_sqrt_ps(squared)), largest);
            e = _mm256_mul_ps(e, _mm256_set1_ps(0.99999982f));
            e = _mm256_min_ps(e, largest);
            const __m256 inverse =
                _mm256_mul_ps(_mm256_mul_ps(e, half), _mm256_sub_ps(_mm256_set1_ps(3.0000002f), _mm256_mul_ps(squared, _mm256_mul_ps(e, e))));
            const __m256 speed = _mm256_mul_ps(squared, inverse);
            const __m256 above = _mm256_cmp_ps(limitValue, speed, _CMP_LT_OS);
            const __m256 moved = _mm256_add_ps(speed, _mm256_mul_ps(_mm256_sub_ps(limitValue, speed), dampening));
            const __m256 target = _mm256_or_ps(_mm256_and_ps(above, moved), _mm256_andnot_ps(above, speed));
            const __m256 moving = _mm256_cmp_ps(squared, _mm256_set1_ps(1e-30f), _CMP_GT_OS);
            // The new length over the old: speed 5, limit 3 and dampening 0.5 give a target of 4
            // and a scale of 0.8. The mask also clears the NaN that the inverse takes for a zero
            // total.
            ScaleTotal8(v, tx, ty, tz, _mm256_and_ps(moving, _mm256_mul_ps(inverse, target)));
        }
        if (c.dragging)
        {
            // Summed again, because the limit may just have changed the own velocity.
            const __m256 tx = _mm256_add_ps(v.x, v.animatedX);
            const __m256 ty = _mm256_add_ps(v.y, v.animatedY);
            const __m256 tz = _mm256_add_ps(v.z, v.animatedZ);
            const __m256 squared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(tx, tx), _mm256_mul_ps(ty, ty)), _mm256_mul_ps(tz, tz));
            const __m256 speed = _mm256_sqrt_ps(squared);
            __m256 k = dragValue;
            if (c.bySize)
            {
                __m256 s = _mm256_loadu_ps(&sizeX[first]);
                if (c.sizes3D)
                    s = _mm256_max_ps(s, _mm256_max_ps(_mm256_loadu_ps(&sizeY[first]), _mm256_loadu_ps(&sizeZ[first])));
                const __m256 h = _mm256_mul_ps(s, half);
                // The area of a disc whose diameter is the size: size 2 gives a factor of pi. With
                // 3D sizes the largest axis is the diameter.
                k = _mm256_mul_ps(k, _mm256_mul_ps(_mm256_mul_ps(pi, h), h));
            }
            if (c.bySpeed)
                k = _mm256_mul_ps(k, squared);
            k = _mm256_mul_ps(k, steps);
            const __m256 slowed = _mm256_max_ps(_mm256_setzero_ps(), _mm256_sub_ps(speed, k));
            const __m256 moving = _mm256_cmp_ps(speed, _mm256_set1_ps(1e-15f), _CMP_GT_OS);
            // Speed 5 with a loss of 2 gives a scale of 0.6. For a total at rest the division is 0
            // / 0, and the mask turns that NaN into zero.
            ScaleTotal8(v, tx, ty, tz, _mm256_and_ps(moving, _mm256_div_ps(slowed, speed)));
        }
        _mm256_storeu_ps(&p.velocity.x[first], v.x);
        _mm256_storeu_ps(&p.velocity.y[first], v.y);
        _mm256_storeu_ps(&p.velocity.z[first], v.z);
    }
    return first;
}

// Copies the 3x3 part of the matrix and leaves index 3 unread, so no translation gets into a
// velocity.
ParticleModuleSpace Rows3(const Matrix4x4f& m)
{
    ParticleModuleSpace s;
    for (int c = 0; c < 3; ++c)
        s.column[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    return s;
}
} // namespace

// Works in blocks of four counted from begin, and deltaTimes[lane] belongs to the position within
// the block. The last block is read and written whole even when end falls inside it, so the arrays
// need room up to the next full block. The enabled flag is not looked at here.
void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p, size_t begin, size_t end, const float deltaTimes[4]) const
{
    const bool limit = dampen > 0.0f;
    // The scalar decides in the curve modes as well: at zero the drag step is skipped whatever the
    // mode.
    const float dragScalar = drag.GetScalar();
    const bool dragging = dragScalar != 0.0f;  // a NaN scalar drags too
    if (!limit && !dragging)
        return;
    // One power per lane per call: the steps are the same for every block.
    float d[4];
    for (int lane = 0; lane < 4; ++lane)
        d[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * deltaTimes[lane]);
    const __m128 dampening = _mm_loadu_ps(d);
    const __m128 steps = _mm_loadu_ps(deltaTimes);

    const bool worldSimulation = settings.moveWithTransform == kParticleSimulationWorld;
    // A magnitude needs no conversion here, as it is compared in the simulation space. Only
    // per-axis limits depend on which way the axes point.
    const bool convert = separateAxis && worldSimulation != inWorldSpace;
    // Into the space of the limits and back again: a world simulation with local limits goes
    // through worldToLocal first, a local simulation with world limits through localToWorld.
    const ParticleModuleSpace into = Rows3(worldSimulation ? state.worldToLocal : state.localToWorld);
    const ParticleModuleSpace back = Rows3(worldSimulation ? state.localToWorld : state.worldToLocal);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const bool bySize = multiplyDragByParticleSize;
    const bool bySpeed = multiplyDragByParticleVelocity;
    const bool currentSizes = p.UsesCurrentSize();
    const bool sizes3D = p.UsesSize3D();
    const ParticleFloat3Arrays& size = currentSizes ? p.currentSize : p.size;
    // The random picks cost more than the rest of a constant limit: drawn only for the modes that use them.
    const auto picks = [](const MinMaxCurve& curve) {
        return curve.GetMode() == kMinMaxCurveTwoScalars || curve.GetMode() == kMinMaxCurveTwoCurves;
    };
    const bool limitsPick = separateAxis ? (picks(x) || picks(y) || picks(z)) : picks(magnitude);
    const bool dragPicks = picks(drag);
    // Constants (the usual limit and drag) are broadcast once and read no ages.
    const bool constantMagnitude = magnitude.GetMode() == kMinMaxCurveScalar;
    const bool constantDrag = drag.GetMode() == kMinMaxCurveScalar;
    // Without a curve or random mode to evaluate, the times stay at zero and the age array is not
    // read.
    const bool needAges = (limit && (separateAxis || !constantMagnitude)) || (dragging && !constantDrag);
    const __m128 magnitudeScalar = _mm_set1_ps(magnitude.GetScalar());
    const __m128 dragBroadcast = _mm_set1_ps(dragScalar);
    const __m128 pi = _mm_set1_ps(kParticlePi);

    size_t first = begin;
    // A step that is switched off does not stand in the way: a curve in the drag is no obstacle
    // while nothing drags. Per-axis limits stay with the loop below, which also handles whatever
    // the wide pass returns as left over.
    if ((!limit || (!separateAxis && constantMagnitude)) && (!dragging || constantDrag) && ParticleProcessorHasAvx())
    {
        const ConstantLimitAndDrag constants = {limit, dragging, bySize, sizes3D, bySpeed, dampening, steps, magnitude.GetScalar(), dragScalar, &size};
        first = LimitAndDrag8(constants, p, begin, end);
    }
    for (; first < end; first += 4)
    {
        float t[4] = {};
        if (needAges)
        {
            for (int lane = 0; lane < 4; ++lane)
                t[lane] = p.agePercent[first + lane] * kAgeToTime;
        }
        Velocities4 v(p, first);
        if (limit)
        {
            // The limits' picks: the magnitude takes the stream's first value, the axes x the third,
            // y the second, z the first.
            float r[3][4] = {};
            if (limitsPick)
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    // The stream starts afresh from the particle's seed, so a particle keeps its
                    // pick between updates as long as its seed stays. The order of the three draws
                    // fixes which axis gets which value.
                    ParticleRandomStream stream(p.randomSeed[first + lane], kParticleRandomVelocityLimit);
                    r[2][lane] = stream.GetFloat();
                    r[1][lane] = stream.GetFloat();
                    r[0][lane] = stream.GetFloat();
                }
            }
            if (!separateAxis)
            {
                __m128 limitValue = magnitudeScalar;
                if (!constantMagnitude)
                {
                    float limits[4];
                    magnitude.Evaluate4(t, r[2], limits);
                    limitValue = _mm_loadu_ps(limits);
                }
                const TotalVelocity4 total(v);
                const __m128 inverse = ReciprocalLengths4(total.squared);
                const __m128 speed = _mm_mul_ps(total.squared, inverse);
                // Above the limit the speed moves toward it by the fraction d; the direction of a total
                // at rest counts as zero.
                const __m128 above = _mm_cmplt_ps(limitValue, speed);
                const __m128 moved = _mm_add_ps(speed, _mm_mul_ps(_mm_sub_ps(limitValue, speed), dampening));
                const __m128 target = _mm_or_ps(_mm_and_ps(above, moved), _mm_andnot_ps(above, speed));
                const __m128 moving = _mm_cmpgt_ps(total.squared, _mm_set1_ps(1e-30f));
                // Rescaling the whole vector keeps its direction. The mask matters for a zero
                // total, whose inverse is NaN.
                total.Scale(v, _mm_and_ps(moving, _mm_mul_ps(inverse, target)));
            }
            else
            {
                // Per-axis limits go lane by lane through memory, since each component has its own
                // limit and may need a change of space on the way.
                float limits[3][4];
                for (int a = 0; a < 3; ++a)
                    axes[a]->Evaluate4(t, r[a], limits[a]);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = first + lane;
                    Vector3f w(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
                        p.velocity.z[i] + p.moduleVelocity.z[i]);
                    if (convert)
                        w = into.Apply(w.x, w.y, w.z);
                    float c[3] = {w.x, w.y, w.z};
                    for (int a = 0; a < 3; ++a)
                    {
                        // The limit applies to the size of a component and the sign is put back
                        // afterwards: -6 with limit 2 and d = 0.5 becomes 4 and then -4. A zero
                        // component has sign 0 and stays zero.
                        const float m = std::fabs(c[a]);
                        const float sign = c[a] > 0.0f ? 1.0f : (c[a] < 0.0f ? -1.0f : 0.0f);
                        c[a] = Dampened(m, limits[a][lane], d[lane]) * sign;
                    }
                    w = Vector3f(c[0], c[1], c[2]);
                    if (convert)
                        w = back.Apply(w.x, w.y, w.z);
                    // The sum was taken with the animated velocity in the simulation space, so it
                    // is subtracted only after the way back.
                    p.velocity.x[i] = w.x - p.moduleVelocity.x[i];
                    p.velocity.y[i] = w.y - p.moduleVelocity.y[i];
                    p.velocity.z[i] = w.z - p.moduleVelocity.z[i];
                }
                // The registers still hold the velocities from before the limit. Without this
                // reload the drag would work on them, and the Store at the end of the block would
                // overwrite the limited values.
                v.Load(p, first);
            }
        }
        if (dragging)
        {
            __m128 k = dragBroadcast;
            if (!constantDrag)
            {
                float r[4] = {};
                if (dragPicks)
                {
                    // Drawn under a key of its own, separate from the stream that picks the
                    // limits.
                    for (int lane = 0; lane < 4; ++lane)
                        r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], kParticleRandomDrag);
                }
                float coefficients[4];
                drag.Evaluate4(t, r, coefficients);
                k = _mm_loadu_ps(coefficients);
            }
            // Built after the limit, so the drag acts on the speed the limit has left.
            const TotalVelocity4 total(v);
            const __m128 speed = _mm_sqrt_ps(total.squared);
            if (bySize)
            {
                __m128 s = _mm_loadu_ps(&size.x[first]);
                if (sizes3D)
                    s = _mm_max_ps(s, _mm_max_ps(_mm_loadu_ps(&size.y[first]), _mm_loadu_ps(&size.z[first])));
                const __m128 half = _mm_mul_ps(s, _mm_set1_ps(0.5f));
                k = _mm_mul_ps(k, _mm_mul_ps(_mm_mul_ps(pi, half), half));
            }
            if (bySpeed)
                k = _mm_mul_ps(k, total.squared);
            k = _mm_mul_ps(k, steps);
            // With zero as the first operand, a NaN loss comes through as NaN, because the
            // instruction returns its second operand when either one is NaN.
            const __m128 slowed = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(speed, k));
            // Drag stops a particle, never turns it round; a total at rest keeps no direction.
            const __m128 moving = _mm_cmpgt_ps(speed, _mm_set1_ps(1e-15f));
            total.Scale(v, _mm_and_ps(moving, _mm_div_ps(slowed, speed)));
        }
        v.Store(p, first);
    }
}

void ClampVelocityModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kClampPropertyNames, int32_t(kAnimatedPropertyCount), kClampPropertyIsBoolean);
}

float ClampVelocityModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ClampVelocityModule& m = system.GetModules().clampVelocity;
    const MinMaxCurve* curves[4] = {&m.x, &m.y, &m.z, &m.magnitude};
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index <= 8)
    {
        // Odd indices are scalars and even ones minimums: 5 gives curve 2 and its scalar, z.scalar
        // in the table, and 6 gives z.minScalar.
        const MinMaxCurve& curve = *curves[(index - 1) / 2];
        return index % 2 == 1 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index == 9)
        return m.dampen;
    if (index == 10)
        return m.drag.GetScalar();
    if (index == 11)
        return m.drag.GetMinScalar();
    // An index past the table reads as zero.
    return 0.0f;
}

void ClampVelocityModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Checked before anything else, because the last branch would take an index past the table for
    // the drag minimum.
    if (index >= kAnimatedPropertyCount)
        return;
    // Comes before the first write, since the fields changed below are the ones Update reads.
    system.SyncJobs(true);
    ClampVelocityModule& m = system.GetModules().clampVelocity;
    MinMaxCurve* curves[5] = {&m.x, &m.y, &m.z, &m.magnitude, &m.drag};
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index == 9)
        m.dampen = value;
    else
    {
        // The drag takes the fifth slot: once 0 and 9 are dealt with, an index above 8 can only be
        // 10 or 11.
        MinMaxCurve& curve = *curves[index <= 8 ? (index - 1) / 2 : 4];
        const bool scalar = index <= 8 ? index % 2 == 1 : index == 10;
        if (scalar)
        {
            curve.SetScalar(value);
            curve.RefreshOptimizedFlag();
        }
        else
            curve.SetMinScalar(value);
    }
}

// The base class goes first and the fields follow in a fixed order. The names passed along
// identify the fields, so renaming a member need not change its string.
template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    // The bools before this may leave the position unaligned for the float that follows.
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(drag, "drag");
}
// The body of the Transfer template is in this source file, so the instantiations other files link
// against have to be made here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ClampVelocityModule)
