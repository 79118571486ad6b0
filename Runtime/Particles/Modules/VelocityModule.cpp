/*
 * Adds a per-axis velocity to particles in two ways: Update adds it to the module velocity of a
 * range of particles each step, and IntegrateOverAge moves particles placed part-way through their
 * life by the integral up to that age. Both convert from the module's space through
 * GetVelocitySpace and draw random picks from the particle seeds under the same constant.
 * GetExtent bounds the resulting displacement from the same three curves. The animated property
 * functions share one index order, and the setter waits for the system's jobs before it changes
 * curves that the passes read.
 */
#include "Runtime/Particles/Modules/VelocityModule.h"

#include <xmmintrin.h>  // the four lanes of the step pass

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/ParticleCurveComponents.h"
#include "Runtime/Particles/Modules/ParticleModuleExtents.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// agePercent counts to 100 while the curves take a normalised time: an age of 25 becomes 0.25.
constexpr float kAgeToTime = 0.01f;

// The position in this table is the index that GetAnimatedProperty and SetAnimatedProperty decode:
// 0 is the switch, then each axis has its scalar on an odd index and its minScalar on the
// following even one. A reordering here has to be matched in both functions and in the boolean
// table.
const char* const kVelocityPropertyNames[VelocityModule::kAnimatedPropertyCount] = {"VelocityModule.enabled",
    "VelocityModule.x.scalar", "VelocityModule.x.minScalar", "VelocityModule.y.scalar", "VelocityModule.y.minScalar",
    "VelocityModule.z.scalar", "VelocityModule.z.minScalar"};
const bool kVelocityPropertyIsBoolean[VelocityModule::kAnimatedPropertyCount] = {true, false, false, false, false, false, false};

// Shared by Update and IntegrateOverAge, so a stepped particle and one placed at its age have
// their velocity turned the same way.
ParticleModuleSpace GetVelocitySpace(const VelocityModule& m, const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state)
{
    return GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld, m.inWorldSpace, state.localToWorld,
        state.worldToLocal, state.emitterScale);
}
} // namespace

VelocityModule::VelocityModule() : ParticleSystemModule(kParticleModuleVelocity)
{
    Reset();
}

void VelocityModule::Reset()
{
    SetEnabled(false);
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    // Runs last, when every setting already holds its default.
    NotifyReset();
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& p,
    size_t begin, size_t end) const
{
    // Blocks start at `begin` and always write four lanes: a range of 0 to 6 also writes lanes 6
    // and 7. So `end` must be the end of the live particles or lie a multiple of four past
    // `begin`, or the particles after it would gain the velocity twice.
    const ParticleModuleSpace space = GetVelocitySpace(*this, settings, state);
    const int16_t mode = x.GetMode();
    const bool curves = IsCurveMode(mode);
    const bool allOptimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // The picks are drawn only where a path reads them: the two constants of every axis, or an
    // axis of its own between two curves.
    bool picks = mode == kMinMaxCurveTwoScalars;
    for (const MinMaxCurve* axis : axes)
        picks = picks || (curves && axis->GetMode() == kMinMaxCurveTwoCurves);
    // columns[c][axis] repeats one matrix element over four lanes, so the matrix is spread once
    // per call and not once per block.
    __m128 columns[3][3];
    for (int c = 0; c < 3; ++c)
    {
        columns[c][0] = _mm_set1_ps(space.column[c].x);
        columns[c][1] = _mm_set1_ps(space.column[c].y);
        columns[c][2] = _mm_set1_ps(space.column[c].z);
    }
    float* targets[3] = {p.moduleVelocity.x.data(), p.moduleVelocity.y.data(), p.moduleVelocity.z.data()};
    // One output component for four particles: the matching row of the matrix times (vx, vy, vz).
    // Every output axis mixes all three inputs, so the three velocities must be complete before
    // the first call.
    const auto rotate = [&](int axis, __m128 vx, __m128 vy, __m128 vz) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(columns[0][axis], vx), _mm_mul_ps(columns[1][axis], vy)), _mm_mul_ps(columns[2][axis], vz));
    };
    // Only x's mode is tested: with x constant and y on a curve, y still contributes its GetScalar
    // value here.
    if (!curves && mode != kMinMaxCurveTwoScalars)
    {
        // Constants: every particle gains the same rotated velocity, computed once.
        const __m128 vx = _mm_set1_ps(x.GetScalar());
        const __m128 vy = _mm_set1_ps(y.GetScalar());
        const __m128 vz = _mm_set1_ps(z.GetScalar());
        const __m128 w[3] = {rotate(0, vx, vy, vz), rotate(1, vx, vy, vz), rotate(2, vx, vy, vz)};
        for (int axis = 0; axis < 3; ++axis)
        {
            float* target = targets[axis];
            for (size_t first = begin; first < end; first += 4)
                _mm_storeu_ps(target + first, _mm_add_ps(_mm_loadu_ps(target + first), w[axis]));
        }
        return;
    }
    for (size_t first = begin; first < end; first += 4)
    {
        // Stays zero when nothing is drawn, so the curve evaluation below is handed defined values
        // either way.
        float r[3][4] = {};
        if (picks)
            DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomVelocity, r);
        __m128 v[3];
        if (curves)
        {
            float t[4];
            _mm_storeu_ps(t, _mm_mul_ps(_mm_loadu_ps(&p.agePercent[first]), _mm_set1_ps(kAgeToTime)));
            for (int c = 0; c < 3; ++c)
            {
                float lanes[4];
                EvaluateCurveAxis4(*axes[c], allOptimized, MissingCurveAxis::kScalar, t, r[c], lanes);
                v[c] = _mm_loadu_ps(lanes);
            }
        }
        else
        {
            // Built as vectors: lane-by-lane stores read back as one vector would stall.
            for (int c = 0; c < 3; ++c)
            {
                // Interpolates from the low constant to the high one: with 1 and 5, a pick of 0.25
                // gives 2. The two constants are read from every axis, whatever modes y and z have
                // themselves.
                const __m128 high = _mm_set1_ps(axes[c]->GetScalar());
                const __m128 low = _mm_set1_ps(axes[c]->GetMinScalar());
                v[c] = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), _mm_loadu_ps(r[c])));
            }
        }
        for (int axis = 0; axis < 3; ++axis)
            _mm_storeu_ps(&targets[axis][first], _mm_add_ps(_mm_loadu_ps(&targets[axis][first]), rotate(axis, v[0], v[1], v[2])));
    }
}

void VelocityModule::IntegrateOverAge(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p) const
{
    // Covers every particle in the container and adds to what is already stored, so a second call
    // on the same particles would displace them again.
    const size_t count = p.GetParticleCount();
    if (count == 0)
        return;
    const ParticleModuleSpace space = GetVelocitySpace(*this, settings, state);
    const int16_t mode = x.GetMode();
    const bool allOptimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // Built once per call, on the stack: none per particle.
    ParticleAxisIntegral integrals[3];
    // Wider than the test in Update: the integral follows x's mode while the velocity follows each
    // axis's own, so a pick needed by either one causes the draw.
    bool picks = false;
    for (int c = 0; c < 3; ++c)
    {
        integrals[c].Build(*axes[c], mode, allOptimized, false, MissingCurveAxis::kScalar);
        picks = picks || integrals[c].random || IsRandomCurveMode(axes[c]->GetMode());
    }
    for (size_t first = 0; first < count; first += 4)
    {
        // The integral and the velocity below read the same picks, so a particle's displacement
        // and its speed come from the same choice between the curves or constants.
        float r[3][4] = {};
        if (picks)
            DrawParticleAxisRandoms4(&p.randomSeed[first], kParticleRandomVelocity, r);
        // The last block may be partial: with 6 particles the second block has 2 lanes. Unlike
        // Update, the stores here stop at the last live particle, and the unused times stay 0.
        const size_t lanes = count - first < 4 ? count - first : 4;
        float t[4] = {};
        for (size_t lane = 0; lane < lanes; ++lane)
            t[lane] = p.agePercent[first + lane] * kAgeToTime;
        // The velocity at the age follows each axis's own mode, whatever path x's mode chose.
        float v[3][4];
        for (int c = 0; c < 3; ++c)
            axes[c]->Evaluate4(t, r[c], v[c]);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = first + lane;
            // A true division: the closed form must not depend on a processor's estimate.
            const float lifetime = 1.0f / p.inverseStartLifetime[i];
            float d[3];
            for (int c = 0; c < 3; ++c)
            {
                float twice;
                // The integral is taken over normalised age, so the lifetime turns it into a
                // distance: a constant velocity of 2 at age 0.5 integrates to 1, and a life of 4
                // seconds makes that 4 units, the same as 2 units a second for 2 seconds. The
                // second output is not used here.
                integrals[c].Evaluate(t[lane], r[c][lane], d[c], twice);
                d[c] *= lifetime;
            }
            const Vector3f dp = space.Apply(d[0], d[1], d[2]);
            const Vector3f dv = space.Apply(v[0][lane], v[1][lane], v[2][lane]);
            p.position.x[i] += dp.x;
            p.position.y[i] += dp.y;
            p.position.z[i] += dp.z;
            p.moduleVelocity.x[i] += dv.x;
            p.moduleVelocity.y[i] += dv.y;
            p.moduleVelocity.z[i] += dv.z;
        }
    }
}

MinMaxAABB VelocityModule::GetExtent(const Matrix4x4f& worldToLocal, float lifetime) const
{
    // The ranges cover normalised age, so scaling by the lifetime gives distances: a range of -1
    // to 2 over 3 seconds becomes -3 to 6. The lifetime must not be negative, or minimum and
    // maximum would change places.
    const ParticleValueRange rx = x.GetIntegratedRange();
    const ParticleValueRange ry = y.GetIntegratedRange();
    const ParticleValueRange rz = z.GetIntegratedRange();
    MinMaxAABB box(Vector3f(rx.minimum, ry.minimum, rz.minimum) * lifetime, Vector3f(rx.maximum, ry.maximum, rz.maximum) * lifetime);
    if (!inWorldSpace)
        return box;
    return TurnIntoSimulationSpace(box, worldToLocal);
}

void VelocityModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kVelocityPropertyNames, int32_t(kAnimatedPropertyCount), kVelocityPropertyIsBoolean);
}

float VelocityModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const VelocityModule& m = system.GetModules().velocity;
    const MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    // Handled before the curve lookup because the index is unsigned: 0 - 1 would wrap to a huge
    // number and read far outside the array.
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    if (index < kAnimatedPropertyCount)
    {
        // Indices 1 and 2 select x, 3 and 4 select y, 5 and 6 select z. Index 4 gives (4 - 1) / 2
        // = 1 and is even, so it reads y's minScalar.
        const MinMaxCurve& curve = *curves[(index - 1) / 2];
        return index % 2 == 1 ? curve.GetScalar() : curve.GetMinScalar();
    }
    return 0.0f;
}

void VelocityModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // An unknown index leaves before the wait, so it costs no synchronisation and changes nothing.
    if (index >= kAnimatedPropertyCount)
        return;
    // Has to come before any write: Update reads these curves, and a job still running could see a
    // value change in the middle of its pass.
    system.SyncJobs(true);
    VelocityModule& m = system.GetModules().velocity;
    MinMaxCurve* curves[3] = {&m.x, &m.y, &m.z};
    if (index == 0)
    {
        m.SetEnabled(AnimatedPropertyFlag(value));
        return;
    }
    MinMaxCurve& curve = *curves[(index - 1) / 2];
    if (index % 2 == 1)
    {
        curve.SetScalar(value);
        // Update and IntegrateOverAge choose their curve evaluation by IsOptimized, so the flag
        // must be brought up to date with the new scalar before the next pass.
        curve.RefreshOptimizedFlag();
    }
    else
        curve.SetMinScalar(value);
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    // The base class's data goes first and the order of the calls is the order of the data, so
    // moving a line changes the layout. The closing Align follows the single bool.
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}
// The template's body is in this source file only, so its instantiations have to be made here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(VelocityModule)
