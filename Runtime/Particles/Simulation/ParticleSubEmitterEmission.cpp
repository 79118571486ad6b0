#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

void GetParticleWorldPositionAndVelocity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ParticleSystemParticles& p, size_t i, Vector3f& position, Vector3f& velocity)
{
    position = Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]);
    velocity = Vector3f(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
        p.velocity.z[i] + p.moduleVelocity.z[i]);
    if (settings.moveWithTransform == kParticleSimulationWorld)
        return;
    position = state.localToWorld.MultiplyPoint3(position);
    velocity = state.localToWorld.MultiplyVector3(velocity);
}

void FillSubEmitterOverrides(uint32_t properties, const ParticleSystemParticles& p, size_t i, SubEmitterEmitParams& params)
{
    params.colorScale = (properties & kSubEmitterInheritColor) != 0 ? p.color[i] : ColorRGBA32(255, 255, 255, 255);
    if ((properties & kSubEmitterInheritSize) != 0)
    {
        // The current size where the storage keeps one, else the start size.
        const ParticleFloat3Arrays& size = p.UsesCurrentSize() ? p.currentSize : p.size;
        const float x = size.x[i];
        params.sizeScale = p.UsesSize3D() ? Vector3f(x, size.y[i], size.z[i]) : Vector3f(x, x, x);
    }
    else
        params.sizeScale = Vector3f(1.0f, 1.0f, 1.0f);
    params.rotationOffset = Vector3f();
    params.axisOfRotation = Vector3f();
    if ((properties & kSubEmitterInheritRotation) != 0)
    {
        const float z = p.rotation.z[i];
        params.rotationOffset = p.UsesRotation3D() ? Vector3f(p.rotation.x[i], p.rotation.y[i], z) : Vector3f(z, z, z);
        if (p.UsesRotationAxis())
            params.axisOfRotation = Vector3f(p.rotationAxis.x[i], p.rotationAxis.y[i], p.rotationAxis.z[i]);
    }
    params.lifetimeScale =
        (properties & kSubEmitterInheritLifetime) != 0 ? (1.0f - 0.01f * p.agePercent[i]) / p.inverseStartLifetime[i] : 1.0f;
}

namespace
{
size_t KindOffset(const ParticleSystemUpdateContext& context, int32_t kind)
{
    return kind == kSubEmitterBirth ? 0 : (kind == kSubEmitterCollision ? context.birthCount : context.birthCount + context.collisionCount);
}

SubEmitterEmitParams ParentParams(const ParticleSystemUpdateContext& context, const ParticleSystemParticles& particles, size_t entry,
    size_t particle)
{
    const ParticleSystem& parent = *context.system;
    SubEmitterEmitParams params;
    GetParticleWorldPositionAndVelocity(parent.GetReadOnlyState(), parent.GetState(), particles, particle, params.position, params.velocity);
    FillSubEmitterOverrides(uint32_t(context.targets[entry].properties), particles, particle, params);
    params.subEmitterIndex = int32_t(entry);
    // The step being taken still counts in the accumulated time; the children are born at its end.
    const ParticleSystemState& parentState = parent.GetState();
    params.parentTimeToSimulate = std::fmax(0.0f, parentState.accumulatedTime - parentState.currentStep);
    return params;
}

// The first burst of the child, once; nothing when it has none (whether emission is on is not asked).
void FireFirstBurst(ParticleSystem& child, SubEmitterEmitParams& params, float normalizedTime)
{
    const EmissionModule& emission = child.GetModules().emission;
    if (emission.burstCount <= 0)
        return;
    const int32_t count = EmissionModule::EvaluateBurstCount(params.emissionState->random, emission.bursts[0].countCurve, normalizedTime);
    params.emitCount = count > 0 ? uint64_t(count) : 0;
    params.rateCount = 0;
    EmitSubEmitterParticles(child, params);
}

void RecordHandedOverParticles(ParticleSystemState& state, size_t first, size_t end, float timeLeft)
{
    // The earlier hand-overs of this frame end where this one begins; anything else means the
    // store changed in between, and what was recorded no longer names these particles.
    if (state.handedOverFrom == SIZE_MAX || state.handedOverFrom + state.handedOverTimeLeft.size() != first)
    {
        state.handedOverFrom = first;
        state.handedOverTimeLeft.clear();
    }
    for (size_t i = first; i < end; ++i)
        state.handedOverTimeLeft.push_back(timeLeft);
}
} // namespace

void TriggerSubEmitter(ParticleEmissionState& emission, const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles,
    int32_t kind, size_t indexInKind, float elapsed, float position, float step, float duration, size_t particle)
{
    const size_t entry = KindOffset(context, kind) + indexInKind;
    if (entry >= context.targetCount)
        return;
    ParticleSystem& child = *context.targets[entry].system;
    SubEmitterEmitParams params = ParentParams(context, particles, entry, particle);
    params.emissionState = &emission;
    params.stepLength = step;
    params.stepPosition = position;
    if (kind != kSubEmitterBirth)
    {
        FireFirstBurst(child, params, position);
        return;
    }
    const EmissionModule& data = child.GetModules().emission;
    const float t0 = elapsed - step > 0.0f ? elapsed - step : 0.0f;
    params.emitCount = params.rateCount = data.EmitOverDistance(emission, params.velocity, elapsed, step, duration);
    EmitSubEmitterParticles(child, params);
    params.emitCount = data.EmitOverTime(emission, params.rateCount, t0, elapsed, duration);
    EmitSubEmitterParticles(child, params);
}

void EmitBirthSubEmitters(const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles, size_t from, size_t to,
    const float stepTime[4])
{
    if (from >= to || context.birthCount == 0)
        return;
    const uint32_t parentWord = context.system->GetState().emissionState.random.GetState().x;
    for (size_t k = 0; k < context.birthCount && k < context.targetCount; ++k)
    {
        const ParticleSystem& child = *context.targets[k].system;
        const ParticleSystemReadOnlyState& childSettings = child.GetReadOnlyState();
        const float limit = childSettings.looping ? 3.4028235e38f : childSettings.lengthInSec;
        const bool stored = k < 2 && int32_t(k) < particles.GetEmissionAccumulatorCount();
        const EmissionModule& emission = child.GetModules().emission;
        const float rate = emission.rateOverTime.GetScalar() + emission.rateOverDistance.GetScalar();
        for (size_t group = from; group < to; group += 4)
        {
            // The four lanes' ages and carried fractions together; lanes past `to` read the
            // storage's padding and take no part.
            float ageFraction[4];
            float ageSeconds[4];
            float carried[4];
            int alive = 0;
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + lane < to ? group + lane : to - 1;
                ageFraction[lane] = 0.01f * particles.agePercent[i];
                ageSeconds[lane] = ageFraction[lane] / particles.inverseStartLifetime[i];
                const float x = rate * ageSeconds[lane];
                carried[lane] = x - std::floor(x);
                const bool live = ageFraction[lane] >= 0.0f && ageFraction[lane] < 1.0f && group + lane < to;
                alive |= int(live) << lane;
            }
            if (alive == 0)
                continue;
            for (size_t lane = 0; lane < 4; ++lane)
            {
                if ((alive & (1 << lane)) == 0)
                    continue;
                const size_t i = group + lane;
                ParticleEmissionState state;
                state.particleSpacing = 0.0f;
                state.random.InitState(particles.randomSeed[i] + parentWord);
                state.accumulator = stored ? particles.emissionAccumulator[k][i] : carried[lane];
                if (!(state.accumulator >= 0.0f && state.accumulator < 1.0f))
                    state.accumulator = 0.0f;
                TriggerSubEmitter(state, context, particles, kSubEmitterBirth, k, ageSeconds[lane], ageFraction[lane], stepTime[lane], limit, i);
                if (stored)
                    particles.emissionAccumulator[k][i] = state.accumulator;
            }
        }
    }
}

void TriggerDeathSubEmitters(const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles, size_t index, size_t& count)
{
    const size_t first = KindOffset(context, kSubEmitterDeath);
    const uint32_t parentWord = context.system->GetState().emissionState.random.GetState().x;
    for (size_t d = 0; d < context.deathCount && first + d < context.targetCount; ++d)
    {
        const size_t entry = first + d;
        ParticleEmissionState emission;
        emission.random.InitState(particles.randomSeed[index] + parentWord);
        SubEmitterEmitParams params = ParentParams(context, particles, entry, index);
        params.emissionState = &emission;
        params.stepLength = 1e-4f;
        params.stepPosition = 1.0f;
        FireFirstBurst(*context.targets[entry].system, params, 1.0f);
    }
    // Removing the last particle copies it onto itself.
    particles.CopyParticle(index, count - 1);
    --count;
}

Matrix4x4f GetSubEmitterEmissionMatrix(const ParticleSystemState& childState, const Vector3f& position, const Vector3f& velocity)
{
    // The children leave along the parent's flight: its direction is their forward, with an up
    // that turns from +Z towards +Y as the flight does, so that no direction is parallel to it.
    const float length = Magnitude(velocity);
    const Vector3f direction = length > 0.00001f ? velocity / length : Vector3f();
    const Vector3f towards(0.0f, 0.0f, 1.0f);
    const Vector3f forward(0.0f, 1.0f, 0.0f);
    const float e = std::fabs(Dot(direction, towards));
    Matrix3x3f look;
    look.SetIdentity();
    if (!LookRotationToMatrix(direction, towards * (1.0f - e) + forward * e, look))
        look.SetIdentity();
    const Matrix3x3f rotation = look * childState.rotation;
    Matrix4x4f emission;
    emission.FromMatrix3x3(rotation);
    emission.SetPosition(position);
    return emission;
}

void EmitSubEmitterParticles(ParticleSystem& target, const SubEmitterEmitParams& params)
{
    if (params.emitCount == 0)
        return;
    ParticleSystemParticles& particles = target.GetParticles();
    ParticleSystemModules& modules = target.GetModules();
    const ParticleSystemReadOnlyState& settings = target.GetReadOnlyState();
    ParticleSystemState& state = target.GetState();
    // Children that could only catch up with the parent's time dead are not made at all.
    const float catchUp = params.parentTimeToSimulate;
    if (catchUp >= modules.initial.startLifetime.GetScalar())
        return;
    const size_t live = particles.GetParticleCount();
    size_t granted = 0;
    const size_t first = ReserveNewParticles(particles, modules.initial.maxNumParticles, size_t(params.emitCount), granted);
    if (granted == 0)
    {
        particles.Resize(live);
        return;
    }
    // The parent's world place and flight, in the child's simulation space.
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    Matrix4x4f emitter = GetSubEmitterEmissionMatrix(state, params.position, params.velocity);
    if (!world)
        emitter = state.worldToLocal * emitter;
    emitter.Scale(state.simulationScale);
    const Vector3f parentVelocity = world ? params.velocity : state.worldToLocal.MultiplyVector3(params.velocity);
    InitialModule& initial = modules.initial;
    initial.SetEmitOverrides(params.colorScale, params.sizeScale, params.rotationOffset, params.axisOfRotation, params.lifetimeScale);
    // The start values are those of the parent's moment of the emission, not of the child's clock.
    const float t = params.stepPosition;
    const float times[4] = {t, t, t, t};
    particles.Resize(first + granted);
    initial.InitializeParticlesWithOverrides(particles, emitter, first, times);
    // An axis taken over from the parent stays; the shape chooses one only where none came.
    const bool shapeSetsAxis = SqrMagnitude(params.axisOfRotation) < 0.00001f;
    if (modules.shape.GetEnabled())
        modules.shape.PlaceNewParticles(particles, state.emitterScale, ShapeEmissionTiming(), emitter, first, shapeSetsAxis, int32_t(granted));
    // A child carries a light by its own module's ratio, as its own emissions do.
    if (modules.lights.GetEnabled())
        modules.lights.SelectNewParticles(particles, first, granted);
    initial.emitOverrides = InitialModuleEmitOverrides();
    ApplyParticleStartVelocity(particles, modules, first, parentVelocity, t, true, true);
    // The children of a parent's rate are spread over the parent's step as its own rate particles
    // are over a system step, live their shares through their modules and trail back along the
    // parent's path; a burst's are born where the parent is now.
    const ParticleEmissionState* emission = params.emissionState;
    const uint64_t spread = emission != nullptr ? params.rateCount : 0;
    AgeNewParticles(target, first, spread, emission != nullptr ? emission->accumulator : 0.0f,
        emission != nullptr ? emission->particleSpacing : 0.0f, params.stepLength, 0.0f, parentVelocity);
    KillDeadParticles(particles, first);
    EmitNewParticlesBirthSubEmitters(target, first);
    // Only a child that gets no update of its own after its parent's steps its new particles on
    // with the parent's time still to come; one whose job follows steps them itself, once.
    const ParticleSystemUpdateContext* own = state.updateContext;
    if (own != nullptr && own->drivenByParent && catchUp > 0.0f)
        CatchUpNewParticles(target, first, catchUp);
    CompactNewParticles(particles, first, live, particles.GetParticleCount() - first);
    particles.FillTail();
    if (own != nullptr && !own->drivenByParent)
        RecordHandedOverParticles(state, live, particles.GetParticleCount(), catchUp);
}

