/*
 * Runs the parts of a particle step that work straight on the storage arrays. The storage groups
 * are settled first, from the enabled modules and the renderer, and the later functions read the
 * resulting flags: the size chain does nothing without current sizes, and turning is skipped
 * without angular velocity. Sizes are refreshed inside a step or left until after it, depending on
 * whether a module reads them there. The step itself ages, moves, fires deaths, removes and turns
 * in that order, and each stage relies on the one before.
 */
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
// The first float above 100 (about 100.0000076 once rounded), so an age held at this cap still
// fails the "<= 100" test and counts as dead.
constexpr float kMostAgePercent = 100.00001f;
} // namespace

// The 3D wishes are gathered from the modules first and applied at the end, so one module that
// needs 3D outweighs others that do not. Groups are enabled behind a check of their flag, which
// lets this run again on a store already set up.
void EnsureRequiredParticleArrays(ParticleSystemParticles& p, const ParticleSystemModules& m, const ParticleSystemState& state,
    const ParticleRendererNeeds& renderer)
{
    bool wants3DRotation = false;
    bool wants3DSize = false;
    // Shared by the two rotation modules: whichever asks first switches the group on, and the
    // second finds it in use.
    const auto angularVelocity = [&p] {
        if (!p.UsesAngularVelocity())
            p.EnableAngularVelocity();
    };
    const auto currentSize = [&p] {
        if (!p.UsesCurrentSize())
            p.EnableCurrentSize();
    };
    if (renderer.meshes && !p.UsesRotationAxis())
        p.EnableRotationAxis();
    wants3DRotation = m.initial.rotation3D;
    wants3DSize = m.initial.size3D;
    // Facing along a direction takes all three angles, even where the initial module asks for z
    // alone.
    if (m.shape.GetEnabled() && m.shape.alignToDirection)
        wants3DRotation = true;
    if (m.rotation.GetEnabled())
    {
        wants3DRotation = wants3DRotation || m.rotation.separateAxes;
        angularVelocity();
    }
    if (m.rotationBySpeed.GetEnabled())
    {
        wants3DRotation = wants3DRotation || m.rotationBySpeed.separateAxes;
        angularVelocity();
    }
    if (m.size.GetEnabled())
    {
        wants3DSize = wants3DSize || m.size.separateAxes;
        currentSize();
    }
    if (m.sizeBySpeed.GetEnabled())
    {
        wants3DSize = wants3DSize || m.sizeBySpeed.separateAxes;
        currentSize();
    }
    // Only a curve needs the emitter's velocity kept, because its multiplier changes over the
    // particle's life. A constant multiplier is added to the velocity once at birth and needs no
    // storage.
    if (m.inheritVelocity.GetEnabled() && m.inheritVelocity.mode == InheritVelocityModule::kModeInitial
        && (m.inheritVelocity.curve.GetMode() == kMinMaxCurveCurve || m.inheritVelocity.curve.GetMode() == kMinMaxCurveTwoCurves)
        && !p.UsesInheritedVelocity())
        p.EnableInheritedVelocity();
    if (m.noise.GetEnabled())
    {
        if (renderer.noiseSum && !p.UsesNoiseSum())
            p.EnableNoiseSum();
        // Sizing noise needs both the noise value and the current sizes, while a renderer that
        // only reads the value needs no current sizes.
        const bool sized = m.noise.sizeAmount.GetScalar() > 0.0f;
        if ((renderer.noiseValue || sized) && !p.UsesNoiseValue())
            p.EnableNoiseValue();
        if (sized)
            currentSize();
    }
    if (m.trail.GetEnabled())
    {
        if (!p.UsesTrailRings())
            p.EnableTrailRings();
    }
    else if (p.UsesTrailRings())
    {
        // Nothing records while the module is off: emptied once, the rings stay empty.
        p.trailPositions.ClearSlots(0, p.trailPositions.GetRingCapacity());
        p.DisableTrailRings();
    }
    if (m.lights.GetEnabled() && !p.UsesLightFlags())
        p.EnableLightFlags();
    if (m.customData.GetEnabled())
    {
        for (int32_t stream = 0; stream < 2; ++stream)
        {
            if (m.customData.mode[stream] != 0 && !p.UsesCustomData(stream))
                p.EnableCustomData(stream);
        }
    }
    if (wants3DRotation && !p.UsesRotation3D())
        p.EnableRotation3D();
    if (wants3DSize && !p.UsesSize3D())
        p.EnableSize3D();
    // Reached with the wish false, so it cannot undo the enable above. The state's flag keeps the
    // per-axis data of particles a script emitted, although no module asks for it.
    if (!wants3DSize && !state.scriptedNonUniformSize)
        p.DisableSize3D();
    if (!wants3DRotation && !state.scripted3DRotation)
        p.DisableRotation3D();
}

// The order matters, because each stage is told whether an earlier one has already written current
// sizes in this call. With size over lifetime off and size by speed on, the latter gets false and
// the noise gets true.
void UpdateParticleCurrentSizes(ParticleSystemParticles& p, const ParticleSystemModules& modules, size_t first, size_t last)
{
    if (!p.UsesCurrentSize())
        return;
    const bool sized = modules.size.GetEnabled();
    if (sized)
        modules.size.UpdateCurrentSizes(p, first, last);
    const bool bySpeed = modules.sizeBySpeed.GetEnabled();
    if (bySpeed)
        modules.sizeBySpeed.UpdateCurrentSizes(p, first, last, sized);
    if (modules.noise.GetEnabled())
        modules.noise.UpdateSize(p, sized || bySpeed, first, last);
}

// Pairs a module's enabled flag with the setting that makes it read sizes, so that an enabled
// module that ignores them does not cost a size pass in each step. Collision and triggers count as
// soon as they are enabled.
bool ParticleSizesNeededEachStep(const ParticleSystemModules& m)
{
    // A drag of 0 stays 0 whatever it is multiplied by, so the size option alone asks for nothing.
    if (m.clampVelocity.GetEnabled() && m.clampVelocity.drag.GetScalar() != 0.0f && m.clampVelocity.multiplyDragByParticleSize)
        return true;
    if (m.collision.GetEnabled() || m.trigger.GetEnabled())
        return true;
    if (m.lights.GetEnabled() && m.lights.sizeAffectsRange)
        return true;
    if (m.trail.GetEnabled() && m.trail.sizeAffectsLifetime)
        return true;
    return m.sub.GetEnabled() && m.sub.InheritsSize();
}

// Particles before `first` are left alone throughout. The count is taken once for ageing and
// moving, which remove nothing, and read again for turning, after the removals.
void AgeAndIntegrateParticles(ParticleSystemParticles& p, const ParticleSystemModules& m, size_t first, float step, uint64_t* killed,
    const ParticleSystemUpdateContext* deaths)
{
    const size_t count = p.GetParticleCount();
    // Plain pointers over arrays that never overlap, so that the compiler takes the loops four
    // and more lanes at a time.
    {
        float* __restrict ages = p.agePercent.data();
        const float* __restrict inverseLifetimes = p.inverseStartLifetime.data();
        for (size_t i = first; i < count; ++i)
        {
            // Ages are percentages of the lifetime: a particle living 2 s has an inverse of 0.5,
            // so a 0.02 s step adds 0.5 x 0.02 x 100 = 1.
            const float age = ages[i] + inverseLifetimes[i] * step * 100.0f;
            // A NaN age fails the comparison and takes the cap, so it is removed as dead instead
            // of staying forever.
            ages[i] = age < kMostAgePercent ? age : kMostAgePercent;
        }
    }
    const bool trailsKeepDead = m.trail.GetEnabled() && !m.trail.dieWithParticles;
    // Must come before the moves below, or a particle that died in this step would still drift
    // while its trail runs out.
    if (trailsKeepDead)
    {
        for (size_t i = first; i < count; ++i)
        {
            if (p.agePercent[i] <= 100.0f)
                continue;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
        }
    }
    // The module velocity is added for the move only and not folded into the particle's own
    // velocity: 1 and 0.5 over 0.02 s move it by 0.03.
    const auto integrate = [first, count, step](dynamic_array<float>& position, const dynamic_array<float>& velocity,
                               const dynamic_array<float>& moduleVelocity) {
        float* __restrict to = position.data();
        const float* __restrict v = velocity.data();
        const float* __restrict mv = moduleVelocity.data();
        for (size_t i = first; i < count; ++i)
            to[i] += (v[i] + mv[i]) * step;
    };
    integrate(p.position.x, p.velocity.x, p.moduleVelocity.x);
    integrate(p.position.y, p.velocity.y, p.moduleVelocity.y);
    integrate(p.position.z, p.velocity.z, p.moduleVelocity.z);
    if (deaths != nullptr && deaths->deathCount != 0 && !trailsKeepDead)
    {
        // From the end, so that each particle moved into a dead one's place has been looked at.
        size_t live = count;
        // The test reads the index before lowering it, so it works for unsigned values and for a
        // `first` of 0. With 5 particles and `first` 2 it visits 4, 3 and 2.
        for (size_t i = live; i-- > first;)
        {
            if (!(p.agePercent[i] <= 100.0f))
            {
                TriggerDeathSubEmitters(*deaths, p, i, live);
                // Stops at 0, since the unsigned counter would otherwise wrap to a huge value:
                // with 1 left, two deaths leave 0.
                if (killed != nullptr && *killed != 0)
                    --*killed;
            }
        }
        if (live != count)
            p.Resize(live);
    }
    // Does the removal where the loop above was skipped. Particles that loop removed lie past the
    // new count and are not counted off twice.
    KillDeadParticles(p, first, trailsKeepDead, killed);
    if (!p.UsesAngularVelocity())
        return;
    // Runs after the removal, so the bound is the new count and only remaining particles turn. The
    // x and y angles are touched only while the 3D flag is on.
    for (size_t i = first; i < p.GetParticleCount(); ++i)
    {
        p.rotation.z[i] += p.angularVelocity.z[i] * step;
        if (p.UsesRotation3D())
        {
            p.rotation.x[i] += p.angularVelocity.x[i] * step;
            p.rotation.y[i] += p.angularVelocity.y[i] * step;
        }
    }
}
