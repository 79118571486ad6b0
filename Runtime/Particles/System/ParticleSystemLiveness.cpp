/*
 * Judges a system from its settings and clocks alone, reading no particle, and resets the modules
 * for a new play. ComputeSupportsProcedural is a chain of early exits in which a rule can only
 * refuse the closed form, and what passes them all is accepted. A new setting that makes motion
 * depend on more than a particle's age therefore needs a rule of its own there.
 */
#include "Runtime/Particles/System/ParticleSystemLiveness.h"

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

bool IsExpiredWhileCulled(const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemModules& modules, double now)
{
    if (!state.culled)
        return false;
    const float lifetime = modules.initial.startLifetime.GetScalar();
    // The sum is a float, as the stored settings are; the clocks are compared in double.
    const float end = settings.lengthInSec + lifetime;
    // Strictly greater: with a length of 5, a lifetime of 2 and a system culled at clock 100 with
    // time 3, the left side passes 7 only once now is beyond 104.
    if (!settings.looping && now - state.cullTime + static_cast<double>(state.time) > static_cast<double>(end))
        return true;
    // Looping systems get here too, and for them a stopped emission is the only way to expire.
    return state.stopEmitting && now - state.stopTime > static_cast<double>(lifetime);
}

bool ComputeSupportsProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules)
{
    if (settings.moveWithTransform != kParticleSimulationLocal)
        return false;
    const MinMaxCurve& distanceRate = modules.emission.rateOverDistance;
    // Curve modes are scaled by the scalar, so a scalar of 0 is no rate in every mode but the
    // two constants, where the lower one counts too.
    const bool distanceRateIsZero = distanceRate.GetScalar() == 0.0f
        && (distanceRate.GetMode() != kMinMaxCurveTwoScalars || distanceRate.GetMinScalar() == 0.0f);
    // Two constants with a scalar of 0 and a lower one of -1 end here with false; the same numbers
    // in a curve mode count as no rate and go on.
    if (!distanceRateIsZero)
        return false;
    if (modules.externalForces.GetEnabled() || modules.clampVelocity.GetEnabled() || modules.rotationBySpeed.GetEnabled()
        || modules.collision.GetEnabled() || modules.trigger.GetEnabled() || modules.sub.GetEnabled()
        || modules.noise.GetEnabled() || modules.trail.GetEnabled())
        return false;
    if (modules.initial.GetEnabled() && modules.initial.gravityModifier.GetMode() != kMinMaxCurveScalar)
        return false;
    if (modules.shape.GetEnabled() && (modules.shape.radius.mode != 0 || modules.shape.arc.mode != 0))
        return false;
    const RotationModule& rotation = modules.rotation;
    // The x and y curves matter only with separateAxes, while the one in curve is tested whenever
    // the module is on.
    if (rotation.GetEnabled()
        && (!rotation.curve.SupportsPolyCurves()
            || (rotation.separateAxes && (!rotation.x.SupportsPolyCurves() || !rotation.y.SupportsPolyCurves()))))
        return false;
    const VelocityModule& velocity = modules.velocity;
    if (velocity.GetEnabled()
        && (!velocity.x.SupportsPolyCurves() || !velocity.y.SupportsPolyCurves() || !velocity.z.SupportsPolyCurves()))
        return false;
    const ForceModule& force = modules.force;
    if (force.GetEnabled()
        && (force.randomizePerFrame || !force.x.SupportsPolyCurves() || !force.y.SupportsPolyCurves()
            || !force.z.SupportsPolyCurves()))
        return false;
    return true;
}

void PrepareModulesForPlay(ParticleSystemModules& modules, uint32_t seed)
{
    modules.initial.OnPlay(seed);
    modules.shape.OnPlay(seed);
    modules.collision.OnPlay(seed);
    modules.lights.OnPlay(seed);
    modules.force.OnPlay(seed);
    modules.noise.OnPlay();
}
