/*
 * Adds a share of the emitter's velocity to the particles' module velocity and opens the settings
 * behind it to animation and serialization. Update takes either the emitter velocity in the system
 * state or the one InitialModule::InitializeEmittedParticles stored at birth, scales it by the
 * curve and adds it to moduleVelocity. InitialModule::Update sets that array to zero, so within a
 * pass it has to run before this Update or the share is lost. The animation accessors address the
 * settings by their index in the name table.
 */
#include "Runtime/Particles/Modules/InheritVelocityModule.h"

#include <xmmintrin.h>  // four particles a step

#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"

InheritVelocityModule::InheritVelocityModule() : ParticleSystemModule(kParticleModuleInheritVelocity)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    SetEnabled(false);
    mode = 0;
    curve.Reset(kMinMaxCurveScalar, 0.0f);
    NotifyReset();
}

void InheritVelocityModule::CheckConsistency()
{
    ClampCurveScalar(curve, -100000.0f, 100000.0f);
}

namespace
{
const char* const kInheritPropertyNames[InheritVelocityModule::kAnimatedPropertyCount] = {"InheritVelocityModule.enabled",
    "InheritVelocityModule.m_Curve.scalar", "InheritVelocityModule.m_Curve.minScalar"};
// Index 0 is the switch. The entries left out of the initialiser are false, so both multipliers
// animate as plain numbers.
const bool kInheritPropertyIsBoolean[InheritVelocityModule::kAnimatedPropertyCount] = {true};
} // namespace

void InheritVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& p, size_t begin, size_t end) const
{
    if (settings.moveWithTransform != kParticleSimulationWorld)
        return;
    const int16_t curveMode = curve.GetMode();
    const bool atBirth = mode == kModeInitial;
    if (atBirth && (curveMode == kMinMaxCurveScalar || curveMode == kMinMaxCurveTwoScalars))
        return;
    // The birth velocities live in the storage only once the module asked for them.
    if (atBirth && !p.UsesInheritedVelocity())
        return;
    const Vector3f current = state.emitterVelocity;
    const bool picks = curveMode == kMinMaxCurveTwoScalars || curveMode == kMinMaxCurveTwoCurves;
    const __m128 currents[3] = {_mm_set1_ps(current.x), _mm_set1_ps(current.y), _mm_set1_ps(current.z)};
    // Taken in both modes but read only in the birth mode, where the test above has made sure the
    // arrays are in use.
    const float* births[3] = {p.inheritedVelocity.x.data(), p.inheritedVelocity.y.data(), p.inheritedVelocity.z.data()};
    const bool constant = curveMode == kMinMaxCurveScalar;
    for (size_t first = begin; first < end; first += 4)
    {
        // A plain constant serves every block as it is; the other modes replace it with four
        // evaluated values.
        __m128 scale = _mm_set1_ps(curve.GetScalar());
        if (!constant)
        {
            float t[4];
            float r[4] = {};
            for (int lane = 0; lane < 4; ++lane)
            {
                // Ages are stored in percent while the curve takes 0 to 1: an age of 25 reads it
                // at 0.25.
                t[lane] = p.agePercent[first + lane] * 0.01f;
                // The pick comes from the particle's own seed, so it is the same in every pass and
                // the multiplier does not flicker. Modes without a pick keep 0.
                if (picks)
                    r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], kParticleRandomInheritVelocity);
            }
            float k[4];
            curve.Evaluate4(t, r, k);
            scale = _mm_loadu_ps(k);
        }
        float* targets[3] = {&p.moduleVelocity.x[first], &p.moduleVelocity.y[first], &p.moduleVelocity.z[first]};
        for (int axis = 0; axis < 3; ++axis)
        {
            const __m128 e = atBirth ? _mm_loadu_ps(births[axis] + first) : currents[axis];
            // Loads and stores four lanes even when fewer are left: with begin 0 and end 6 the
            // second block also touches 6 and 7, so the arrays need padding up to a whole block.
            _mm_storeu_ps(targets[axis], _mm_add_ps(_mm_loadu_ps(targets[axis]), _mm_mul_ps(e, scale)));
        }
    }
}

void InheritVelocityModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kInheritPropertyNames, int32_t(kAnimatedPropertyCount), kInheritPropertyIsBoolean);
}

float InheritVelocityModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const InheritVelocityModule& m = system.GetModules().inheritVelocity;
    switch (index)
    {
    case 0:
        return m.GetEnabled() ? 1.0f : 0.0f;
    case 1:
        return m.curve.GetScalar();
    case 2:
        return m.curve.GetMinScalar();
    default:
        return 0.0f;
    }
}

void InheritVelocityModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Turns unknown indices away before waiting for jobs, and leaves 2 as the one index that can
    // reach the last branch.
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    InheritVelocityModule& m = system.GetModules().inheritVelocity;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else if (index == 1)
    {
        m.curve.SetScalar(value);
        m.curve.RefreshOptimizedFlag();
    }
    else
        m.curve.SetMinScalar(value);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "m_Mode");
    transfer.Transfer(curve, "m_Curve");
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(InheritVelocityModule)
