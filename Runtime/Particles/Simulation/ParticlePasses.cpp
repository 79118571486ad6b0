/*
 * Shapes the velocity of freshly added particles, runs the enabled modules over a range, and
 * removes particles whose age has run out. Everything works in place on the per-particle arrays of
 * one ParticleSystemParticles, addressed by index. The two public module entry points differ only
 * in their step lengths and a flag, and both go through RunParticleModulePasses, so the module
 * order is kept in one place. Removal reorders particles, so an index held across
 * KillDeadParticles may name a different particle afterwards.
 */
#include "Runtime/Particles/Simulation/ParticlePasses.h"

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// Width of the removal scan. It also affects the order of the survivors, because each group is
// walked from its top index down.
constexpr size_t kGroup = 4;

bool IsDead(const ParticleSystemParticles& p, size_t i, bool keepTrails)
{
    // An age of exactly 100 is still alive. A NaN fails this comparison and falls through to the
    // dead path.
    if (p.agePercent[i] <= 100.0f)
        return false;
    // The capacity test has to precede GetCount, so that the count is asked only for indices the
    // trail storage covers.
    return !(keepTrails && p.UsesTrailRings() && i < p.trailPositions.GetRingCapacity() && p.trailPositions.GetCount(i) != 0);
}
} // namespace

void ApplyParticleStartVelocity(ParticleSystemParticles& p, const ParticleSystemModules& modules, size_t first,
    const Vector3f& emitterVelocity, float normalizedTime, bool startSpeed, bool inherit)
{
    const size_t count = p.GetParticleCount();
    if (startSpeed)
    {
        const MinMaxCurve& speed = modules.initial.startSpeed;
        for (size_t i = first; i < count; ++i)
        {
            // Multiplying in place relies on the velocity still being a bare direction: (0, 1, 0)
            // with a speed of 5 becomes (0, 5, 0). This must come before the inheritance below, or
            // the emitter's share would be scaled as well.
            const float value = speed.Evaluate(normalizedTime, GetParticleRandomValue(p.randomSeed[i], kParticleRandomStartSpeed));
            p.velocity.x[i] *= value;
            p.velocity.y[i] *= value;
            p.velocity.z[i] *= value;
        }
    }
    const InheritVelocityModule& inheritModule = modules.inheritVelocity;
    if (!inherit || !inheritModule.GetEnabled() || inheritModule.mode != InheritVelocityModule::kModeInitial)
        return;
    const MinMaxCurve& multiplier = inheritModule.curve;
    if (multiplier.GetMode() == kMinMaxCurveScalar || multiplier.GetMode() == kMinMaxCurveTwoScalars)
    {
        for (size_t i = first; i < count; ++i)
        {
            // Neither constant mode depends on time, so 0 serves as the curve position; with two
            // scalars the particle's own random value picks the multiplier.
            const float scale = multiplier.Evaluate(0.0f, GetParticleRandomValue(p.randomSeed[i], kParticleRandomInheritVelocity));
            p.velocity.x[i] += emitterVelocity.x * scale;
            p.velocity.y[i] += emitterVelocity.y * scale;
            p.velocity.z[i] += emitterVelocity.z * scale;
        }
        return;
    }
    // A multiplier over the lifetime scales the stored velocity as the particle ages.
    if (!p.UsesInheritedVelocity())
        p.EnableInheritedVelocity();
    for (size_t i = first; i < count; ++i)
    {
        p.inheritedVelocity.x[i] = emitterVelocity.x;
        p.inheritedVelocity.y[i] = emitterVelocity.y;
        p.inheritedVelocity.z[i] = emitterVelocity.z;
    }
}

void KillDeadParticles(ParticleSystemParticles& p, size_t first, bool keepTrails, uint64_t* killed)
{
    size_t count = p.GetParticleCount();
    size_t group = first;
    while (group < count)
    {
        bool any = false;
        const size_t end = group + kGroup < count ? group + kGroup : count;
        // With six particles of which 1 and 5 are dead, index 1 first receives 5, and the second
        // look at the group finds that one dead too and replaces it with 4. Four particles remain.
        for (size_t i = end; i-- > group;)
        {
            if (i >= count || !IsDead(p, i, keepTrails))
                continue;
            --count;
            if (i != count)
                p.CopyParticle(i, count);
            any = true;
            if (killed != nullptr && *killed != 0)
                --*killed;
        }
        // The particles moved in from the end are looked at before the group is left.
        if (!any)
            group += kGroup;
    }
    // The store keeps its old size during the scan, so the tail entries stay readable as copy
    // sources; it shrinks once, at the end.
    if (count != p.GetParticleCount())
        p.Resize(count);
}

namespace
{
void RunParticleModulePasses(ParticleSystemModules& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& p, size_t begin, size_t end, const float steps[4], bool systemStep)
{
    if (begin >= end)
        return;
    // The modules' fixed order: rotation, velocity over lifetime, noise, inherited velocity, force,
    // external forces, the velocity limit, rotation by speed, custom data.
    const float flip = modules.initial.randomizeRotationDirection;
    if (modules.rotation.GetEnabled())
        modules.rotation.Update(p, flip, begin, end);
    // The four-lane blocks read and write the padding: it holds copies of the last particle, so
    // every byte the passes touch is defined and the same on every run.
    const auto fillPadding = [&p] {
        p.ReserveForCount(p.GetParticleCount());
        p.FillTail();
    };
    if (modules.velocity.GetEnabled())
    {
        fillPadding();
        modules.velocity.Update(settings, state, p, begin, end);
    }
    if (modules.noise.GetEnabled())
    {
        // One call covers the whole range here because all four entries of steps are equal.
        if (systemStep)
            modules.noise.Update(settings.lengthInSec, settings.randomSeed, p, begin, end, steps[0], state.time, true);
        else
        {
            // Each particle needs its own step, so they go one at a time: with begin 8, particle
            // 10 uses steps[2].
            for (size_t i = begin; i < end; ++i)
                modules.noise.Update(settings.lengthInSec, settings.randomSeed, p, i, i + 1, steps[(i - begin) & 3], state.time, false);
        }
    }
    // The external forces dereference the update context, so without one they are skipped while
    // the other modules still run.
    const bool winds = modules.externalForces.GetEnabled() && state.updateContext != nullptr;
    const bool velocities = modules.inheritVelocity.GetEnabled() || modules.force.GetEnabled() || winds ||
        modules.clampVelocity.GetEnabled();
    if (velocities || modules.customData.GetEnabled())
        fillPadding();
    if (modules.inheritVelocity.GetEnabled())
        modules.inheritVelocity.Update(settings, state, p, begin, end);
    if (modules.force.GetEnabled())
        modules.force.Update(settings, state, p, begin, end, steps);
    if (winds)
        modules.externalForces.Update(*state.updateContext, settings, state, p, begin, end, steps);
    // Placed after the forces, so that the limit applies to the velocity they leave behind.
    if (modules.clampVelocity.GetEnabled())
        modules.clampVelocity.Update(settings, state, p, begin, end, steps);
    if (modules.rotationBySpeed.GetEnabled())
        modules.rotationBySpeed.Update(p, flip, begin, end);
    if (modules.customData.GetEnabled())
        modules.customData.Update(p, begin, end);
}
}

void UpdateParticleModulePasses(ParticleSystemModules& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& p, size_t begin, size_t end, float step)
{
    // The shared routine takes one step per lane; a system step gives every lane the same value.
    const float steps[4] = {step, step, step, step};
    RunParticleModulePasses(modules, settings, state, p, begin, end, steps, true);
}

void UpdateNewParticleModulePasses(ParticleSystemModules& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& p, size_t begin, size_t end, const float steps[4])
{
    RunParticleModulePasses(modules, settings, state, p, begin, end, steps, false);
}
