/*
 * Accelerates particles by a force given as three curves, one per axis, in local or world space.
 * GetModuleToSimulationMatrix supplies the columns that turn the module's components into
 * simulation space, for Update as well as IntegrateOverAge. Update adds force × step to the
 * velocities: optimized curves go through RunForceCurvesPass8 and a matching four-lane loop,
 * everything else through a general loop. IntegrateOverAge instead adds the whole effect up to a
 * particle's present age in one go, and GetExtent bounds how far the force can carry a particle.
 * Random values come from the particle's seed or, with randomizePerFrame, from the module's own
 * generator, whose order of draws has to be the same on each path.
 */
#include "Runtime/Particles/Modules/ForceModule.h"

#include <cmath>
#include <immintrin.h>  // the lanes of the pass (four, or eight where the processor has AVX)

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurveLanes.h"
#include "Runtime/Particles/Modules/ParticleCurveComponents.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Modules/ParticleModuleExtents.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// agePercent runs to 100 while curves are evaluated over 0 to 1: an age of 25 becomes the curve
// time 0.25.
constexpr float kAgeToTime = 0.01f;

// The start lifetimes of four particles from their reciprocals, through the particle code's one
// reciprocal (the same bits on every processor).
void StartLifetimes4(const float* inverse, float out[4])
{
    // A stored reciprocal of 0.2 gives a lifetime of about 5.
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = ParticleReciprocal(inverse[lane]);
}

// One axis of the optimized curve modes: the max curve, and for two curves the lerp from the min
// curve by the axis's random value, as EvaluateCurveAxis4 takes them.
struct BroadcastAxisCurves
{
    BroadcastPolyCurve high;
    // Set only when `two` is true, and not to be evaluated otherwise.
    BroadcastPolyCurve low;
    bool two = false;

    __m128 Evaluate(__m128 time, const float r[4]) const
    {
        const __m128 h = high.Evaluate(time);
        // Leaving before r is loaded matters: Update does not fill the random values when no axis
        // has two curves and nothing is drawn per frame.
        if (!two)
            return h;
        const __m128 l = low.Evaluate(time);
        // r = 0 gives the min curve and r = 1 the max curve: with 2 and 6 at this time, r = 0.25
        // gives 2 + 4 × 0.25 = 3.
        return _mm_add_ps(l, _mm_mul_ps(_mm_sub_ps(h, l), _mm_loadu_ps(r)));
    }
};

// The optimized-curve pass over two blocks at a time in eight lanes: each lane takes the operations
// of the four-lane pass in the same order (no fused multiply-add), so the bits are the same; the
// per-frame generator is still stepped block by block. Where the processor lacks AVX the four-lane
// pass runs instead.
struct ForceCurvesPass
{
    // These point into the module's curves, so the curves must not change while the pass runs.
    const OptimizedPolyCurve* high[3];
    const OptimizedPolyCurve* low[3];  // null: one curve
    bool perFrame;
    // True when at least one axis has two curves; otherwise the seeds need not be read at all.
    bool particleRandom;
    float columns[3][3];
    float deltaTimes[4];
};

// Puts `low` into lanes 0 to 3 and `high` into lanes 4 to 7, that is, the first block of particles
// below the second.
__attribute__((always_inline, target("avx"))) inline __m256 Join8(const float low[4], const float high[4])
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// Returns the first particle it has not handled. The generator comes in by reference, so the
// four-lane loop carries on from the state this pass leaves behind.
__attribute__((target("avx"))) size_t RunForceCurvesPass8(const ForceCurvesPass& pass, Rand4& random, ParticleSystemParticles& p,
    size_t begin, size_t end)
{
    __m256 columns[3][3];
    for (int c = 0; c < 3; ++c)
        for (int axis = 0; axis < 3; ++axis)
            columns[c][axis] = _mm256_set1_ps(pass.columns[c][axis]);
    const __m256 steps = Join8(pass.deltaTimes, pass.deltaTimes);
    const __m256 ageToTime = _mm256_set1_ps(kAgeToTime);
    size_t first = begin;
    // Runs while the second block has a particle in it: a range of 0 to 20 is taken as 0 to 7 and
    // 8 to 15, and 16 is returned for the caller's last block.
    for (; first + 4 < end; first += 8)
    {
        // Left unfilled when neither branch below draws; it is read only for an axis with a min
        // curve, and in that case one of them has drawn.
        float r[2][3][4];
        if (pass.perFrame)
        {
            uint32_t words[4];
            // All three axes of the first block are drawn before those of the second, as two turns
            // of the four-lane loop would do. Swapping the loops would give particles other values
            // than a processor without AVX gives them.
            for (int block = 0; block < 2; ++block)
                for (int c = 0; c < 3; ++c)
                    DrawParticleRandom4(random, words, r[block][c]);
        }
        else if (pass.particleRandom)
        {
            // These values follow from each particle's seed and leave the module's generator
            // alone, so a particle with the same seed gets the same values in each step.
            DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomForce, r[0]);
            DrawParticleAxisRandoms4(&p.randomSeed[first + 4], kParticleRandomForce, r[1]);
        }
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(&p.agePercent[first]), ageToTime);
        __m256 f[3];
        for (int c = 0; c < 3; ++c)
        {
            f[c] = EvaluatePolyCurve8(*pass.high[c], t);
            if (pass.low[c] != nullptr)
            {
                const __m256 l = EvaluatePolyCurve8(*pass.low[c], t);
                f[c] = _mm256_add_ps(l, _mm256_mul_ps(_mm256_sub_ps(f[c], l), Join8(r[0][c], r[1][c])));
            }
        }
        float* velocities[3] = {&p.velocity.x[first], &p.velocity.y[first], &p.velocity.z[first]};
        for (int axis = 0; axis < 3; ++axis)
        {
            // The three products are added in the same order as in Update's `add`; floating-point
            // sums depend on it, so regrouping them would part the two passes.
            const __m256 w = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(columns[0][axis], f[0]), _mm256_mul_ps(columns[1][axis], f[1])),
                _mm256_mul_ps(columns[2][axis], f[2]));
            _mm256_storeu_ps(velocities[axis], _mm256_add_ps(_mm256_loadu_ps(velocities[axis]), _mm256_mul_ps(w, steps)));
        }
    }
    return first;
}

// SetAnimatedProperty and GetAnimatedProperty compute the axis from the index, so the scalar and
// minScalar entries must stay in pairs at 1 to 6 in x, y, z order, with the two flags at either
// end.
const char* const kForcePropertyNames[ForceModule::kAnimatedPropertyCount] = {"ForceModule.enabled", "ForceModule.x.scalar",
    "ForceModule.x.minScalar", "ForceModule.y.scalar", "ForceModule.y.minScalar", "ForceModule.z.scalar",
    "ForceModule.z.minScalar", "ForceModule.randomizePerFrame"};
const bool kForcePropertyIsBoolean[ForceModule::kAnimatedPropertyCount] = {true, false, false, false, false, false, false, true};
} // namespace

// Builds the three columns that multiply the module's x, y and z. Module and simulation both
// local: the identity. Both in world space: the emitter scale on the diagonal, so a scale of (2,
// 1, 1) turns a force of (3, 0, 0) into (6, 0, 0). Local module in a world simulation: the columns
// of localToWorld. World module in a local simulation: the columns of worldToLocal, each times the
// emitter scale of its axis. Translation is left out, since a force is a direction and not a
// place.
ParticleModuleSpace GetModuleToSimulationMatrix(bool worldSimulation, bool moduleInWorld, const Matrix4x4f& localToWorld,
    const Matrix4x4f& worldToLocal, const Vector3f& emitterScale)
{
    ParticleModuleSpace m;
    const float scale[3] = {emitterScale.x, emitterScale.y, emitterScale.z};
    for (int c = 0; c < 3; ++c)
    {
        Vector3f column(0.0f, 0.0f, 0.0f);
        if (worldSimulation == moduleInWorld)
        {
            const float diagonal = worldSimulation ? scale[c] : 1.0f;
            column = Vector3f(c == 0 ? diagonal : 0.0f, c == 1 ? diagonal : 0.0f, c == 2 ? diagonal : 0.0f);
        }
        else if (worldSimulation)
            column = Vector3f(localToWorld.Get(0, c), localToWorld.Get(1, c), localToWorld.Get(2, c));
        else
            column = Vector3f(worldToLocal.Get(0, c), worldToLocal.Get(1, c), worldToLocal.Get(2, c)) * scale[c];
        m.column[c] = column;
    }
    return m;
}

ForceModule::ForceModule() : ParticleSystemModule(kParticleModuleForce)
{
    // Reset does not touch the generator, so the constructor has to give it its first state.
    SeedRandom4(random, 0);
    Reset();
}

void ForceModule::Reset()
{
    // The generator keeps its state: only a play or a load reseeds it.
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
    NotifyReset();
}

// Not const, because randomizePerFrame moves the module's generator on. Particles are handled in
// blocks of four from `begin`, so storage must reach to the end of the last block.
void ForceModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& p,
    size_t begin, size_t end, const float deltaTimes[4])
{
    const ParticleModuleSpace space = GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld,
        inWorldSpace, state.localToWorld, state.worldToLocal, state.emitterScale);
    // x's mode decides for all three axes whether curves, two scalars or one scalar are used. When
    // x is in a scalar mode, the modes of y and z are not looked at.
    const int16_t mode = x.GetMode();
    const bool curves = IsCurveMode(mode);
    const bool allOptimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    // In the curve modes a component without the record x's mode asks for follows its own mode,
    // which may pick at random.
    const bool particleRandom =
        !randomizePerFrame && (IsRandomCurveMode(mode) || (curves && (IsRandomCurveMode(y.GetMode()) || IsRandomCurveMode(z.GetMode()))));
    const MinMaxCurve* components[3] = {&x, &y, &z};
    const float scalars[3] = {x.GetScalar(), y.GetScalar(), z.GetScalar()};
    const float minScalars[3] = {x.GetMinScalar(), y.GetMinScalar(), z.GetMinScalar()};
    __m128 columns[3][3];
    for (int c = 0; c < 3; ++c)
    {
        columns[c][0] = _mm_set1_ps(space.column[c].x);
        columns[c][1] = _mm_set1_ps(space.column[c].y);
        columns[c][2] = _mm_set1_ps(space.column[c].z);
    }
    // Each lane keeps its own step, and the four steps repeat for every block.
    const __m128 steps = _mm_loadu_ps(deltaTimes);
    // v += (c0·fx + c1·fy + c2·fz) × dt per axis, four lanes at once, in the scalar form's order.
    const auto add = [&](size_t first, __m128 fx, __m128 fy, __m128 fz) {
        float* velocities[3] = {&p.velocity.x[first], &p.velocity.y[first], &p.velocity.z[first]};
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 w = _mm_add_ps(_mm_add_ps(_mm_mul_ps(columns[0][axis], fx), _mm_mul_ps(columns[1][axis], fy)),
                _mm_mul_ps(columns[2][axis], fz));
            _mm_storeu_ps(velocities[axis], _mm_add_ps(_mm_loadu_ps(velocities[axis]), _mm_mul_ps(w, steps)));
        }
    };

    // The optimized curves with every axis's record present (the common case over many particles):
    // the forms broadcast once, no call or mode test per block.
    if (curves && allOptimized && x.GetMaxCurve() != nullptr && y.GetMaxCurve() != nullptr && z.GetMaxCurve() != nullptr)
    {
        BroadcastAxisCurves axes[3];
        bool anyTwo = false;
        for (int c = 0; c < 3; ++c)
        {
            axes[c].high.Set(components[c]->GetMaxCurve()->optimized);
            // Whether an axis has two curves is decided by its own mode, not by x's. If the min
            // curve is missing, the axis follows its max curve alone.
            const MinMaxCurveObject* low = components[c]->GetMode() == kMinMaxCurveTwoCurves ? components[c]->GetMinCurve() : nullptr;
            axes[c].two = low != nullptr;
            if (axes[c].two)
                axes[c].low.Set(low->optimized);
            anyTwo = anyTwo || axes[c].two;
        }
        // Stays at `begin` without AVX, so the four-lane loop below then does the whole range.
        size_t from = begin;
        if (ParticleProcessorHasAvx())
        {
            ForceCurvesPass pass;
            for (int c = 0; c < 3; ++c)
            {
                pass.high[c] = &components[c]->GetMaxCurve()->optimized;
                pass.low[c] = axes[c].two ? &components[c]->GetMinCurve()->optimized : nullptr;
                pass.columns[c][0] = space.column[c].x;
                pass.columns[c][1] = space.column[c].y;
                pass.columns[c][2] = space.column[c].z;
            }
            pass.perFrame = randomizePerFrame;
            // `anyTwo` and not `particleRandom`: on this path random values matter only to an axis
            // that really has a min curve.
            pass.particleRandom = anyTwo;
            for (int lane = 0; lane < 4; ++lane)
                pass.deltaTimes[lane] = deltaTimes[lane];
            from = RunForceCurvesPass8(pass, random, p, begin, end);
        }
        const __m128 ageToTime = _mm_set1_ps(kAgeToTime);
        for (size_t first = from; first < end; first += 4)
        {
            float r[3][4];
            if (randomizePerFrame)
            {
                // Drawn whether or not an axis reads them: the generator's state after a pass is
                // part of the module's behaviour.
                uint32_t words[4];
                DrawParticleRandom4(random, words, r[0]);
                DrawParticleRandom4(random, words, r[1]);
                DrawParticleRandom4(random, words, r[2]);
            }
            else if (anyTwo)
                DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomForce, r);
            const __m128 t = _mm_mul_ps(_mm_loadu_ps(&p.agePercent[first]), ageToTime);
            add(first, axes[0].Evaluate(t, r[0]), axes[1].Evaluate(t, r[1]), axes[2].Evaluate(t, r[2]));
        }
        return;
    }

    for (size_t first = begin; first < end; first += 4)
    {
        // Zeroed because EvaluateCurveAxis4 is handed these values whether or not anything was
        // drawn.
        float r[3][4] = {};
        if (randomizePerFrame)
        {
            uint32_t words[4];
            // Three draws per block in every mode, even for a plain scalar that ignores them. How
            // far the generator moves therefore depends on the number of blocks and not on the
            // kind of curve, and the order x, y, z matches the optimized path.
            DrawParticleRandom4(random, words, r[0]);
            DrawParticleRandom4(random, words, r[1]);
            DrawParticleRandom4(random, words, r[2]);
        }
        else if (particleRandom)
            DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomForce, r);

        float f[3][4];
        if (curves)
        {
            float t[4];
            _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(&p.agePercent[first]), _mm_set1_ps(kAgeToTime)));
            // Takes each component on its own, so an axis lacking the curve record x's mode calls
            // for can still be evaluated in its own mode.
            for (int c = 0; c < 3; ++c)
                EvaluateCurveAxis4(*components[c], allOptimized, MissingCurveAxis::kOwnMode, t, r[c], f[c]);
        }
        else if (mode == kMinMaxCurveTwoScalars)
        {
            // A min scalar of 1 and a scalar of 5 with r = 0.25 give 1 + 4 × 0.25 = 2.
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    f[c][lane] = minScalars[c] + (scalars[c] - minScalars[c]) * r[c][lane];
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    f[c][lane] = scalars[c];
        }
        add(first, _mm_loadu_ps(f[0]), _mm_loadu_ps(f[1]), _mm_loadu_ps(f[2]));
    }
}

// Adds the force's whole effect from birth to the present age, without stepping. It adds to what
// is there, so velocities and positions must already hold the motion without this force, and
// calling it twice counts the force twice. It is const: random values come from the seeds and the
// generator does not move.
void ForceModule::IntegrateOverAge(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p) const
{
    const size_t count = p.GetParticleCount();
    if (count == 0)
        return;
    const ParticleModuleSpace space = GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld,
        inWorldSpace, state.localToWorld, state.worldToLocal, state.emitterScale);
    const int16_t mode = x.GetMode();
    const bool allOptimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    // Built once per call: a few kilobytes of polynomials on the stack, none per particle.
    ParticleAxisIntegral integrals[3];
    integrals[0].Build(x, mode, allOptimized, true, MissingCurveAxis::kOwnMode);
    integrals[1].Build(y, mode, allOptimized, true, MissingCurveAxis::kOwnMode);
    integrals[2].Build(z, mode, allOptimized, true, MissingCurveAxis::kOwnMode);
    // The integrals themselves know whether they need a random value, so the seeds are read only
    // if one of them does.
    const bool anyRandom = integrals[0].random || integrals[1].random || integrals[2].random;
    for (size_t first = 0; first < count; first += 4)
    {
        float r[3][4] = {};
        if (anyRandom)
            DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomForce, r);
        float lifetimes[4];
        StartLifetimes4(&p.inverseStartLifetime[first], lifetimes);
        // All four lanes are written even when the last block is only partly used, so the arrays
        // need room up to a multiple of four.
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = first + lane;
            const float t = p.agePercent[i] * kAgeToTime;
            const float l = lifetimes[lane];
            float single[3];
            float twice[3];
            for (int c = 0; c < 3; ++c)
                integrals[c].Evaluate(t, r[c][lane], single[c], twice[c]);
            // The integrals run over normalised age, so going back to time takes one factor of
            // lifetime for velocity and two for position. A constant force of 2, a lifetime of 5
            // and t = 0.4 (2 seconds old) give 0.8 × 5 = 4 for velocity, which is 2 × 2, and 0.16
            // × 25 = 4 for position, which is ½ × 2 × 2².
            const float squared = l * l;
            const Vector3f dv = space.Apply(single[0] * l, single[1] * l, single[2] * l);
            const Vector3f dp = space.Apply(twice[0] * squared, twice[1] * squared, twice[2] * squared);
            p.velocity.x[i] += dv.x;
            p.velocity.y[i] += dv.y;
            p.velocity.z[i] += dv.z;
            p.position.x[i] += dp.x;
            p.position.y[i] += dp.y;
            p.position.z[i] += dp.z;
        }
    }
}

// Bounds the displacement over `lifetime` by taking each axis's range on its own, so the box can
// be larger than what the particles reach together. A range of 0 to 3 and a lifetime of 2 give 0
// to 12.
MinMaxAABB ForceModule::GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const
{
    const ParticleValueRange rx = x.GetDoubleIntegratedRange();
    const ParticleValueRange ry = y.GetDoubleIntegratedRange();
    const ParticleValueRange rz = z.GetDoubleIntegratedRange();
    const float squared = lifetime * lifetime;
    MinMaxAABB box(Vector3f(rx.minimum, ry.minimum, rz.minimum) * squared, Vector3f(rx.maximum, ry.maximum, rz.maximum) * squared);
    // A local force already gives the box in the local frame; a world-space one has to be turned
    // by worldToLocal first.
    if (!inWorldSpace)
        return box;
    return TurnIntoSimulationSpace(box, worldToLocal);
}

void ForceModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kForcePropertyNames, int32_t(kAnimatedPropertyCount), kForcePropertyIsBoolean);
}

float ForceModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ForceModule& m = system.GetModules().force;
    const MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index <= 6)
    {
        // Indices 1 to 6 are pairs, the odd one of each being the scalar: index 3 gives (3 − 1) /
        // 2 = 1, y's scalar, and index 4 y's minScalar.
        const MinMaxCurve& curve = *curves[(index - 1) / 2];
        return index % 2 == 1 ? curve.GetScalar() : curve.GetMinScalar();
    }
    if (index == 7)
        return m.randomizePerFrame ? 1.0f : 0.0f;
    return 0.0f;
}

void ForceModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // This also keeps the array access below in range, since index 8 would compute curve 3 of 0 to
    // 2.
    if (index >= kAnimatedPropertyCount)
        return;
    // Waits for a running job first, because its passes read these curves and flags.
    system.SyncJobs(true);
    ForceModule& m = system.GetModules().force;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index == 7)
        m.randomizePerFrame = AnimatedPropertyFlag(value);
    else
    {
        MinMaxCurve& curve = *curves[(index - 1) / 2];
        if (index % 2 == 1)
        {
            curve.SetScalar(value);
            // Comes after the new scalar is in place; the next Update asks IsOptimized when it
            // chooses its path.
            curve.RefreshOptimizedFlag();
        }
        else
            curve.SetMinScalar(value);
    }
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored order. The generator's state is not among the fields,
    // so it is not saved with the settings.
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    // The last two fields are single flags; padding after them lets whatever is stored next start
    // on an aligned position.
    transfer.Align();
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ForceModule)
