/*
 * Advances one particle system by a frame: the elapsed time goes into a backlog, the backlog is
 * spent in steps, and each step moves the existing particles before it emits new ones. The
 * matrices and rigidbody data that the emission and velocity code reads come from two separate
 * refresh functions, so these have to run before the update that relies on them. New particles go
 * through one sequence: reserve room, set start values, place, give velocity, age by their share
 * of the step, drop the dead, close the gap. A fast-forward skips the stepping; its steps only
 * record emissions as events and age them, and a replay then rebuilds the particles from those
 * events with closed formulas. The functions share the system's state, above all accumulatedTime,
 * currentStep, emissionState and the handed-over record, which is used up within a single update.
 */
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"
#include "Runtime/Particles/Random/ParticleStepTime.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// A step below this ends the update before any time is added to the backlog.
constexpr float kSmallestStep = 0.00001f;

// Falls back to 0 where no time manager exists, so callers need no check of their own.
double CurrentTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Larger steps for a large backlog, never past the duration.
float AdaptStep(float step, float accumulated, float duration)
{
    // With a step of 0.02 and a duration of 5, a backlog of 12 gives steps of 1, one of 7 gives
    // 0.2, and one of 4 keeps 0.02. A step already above the enlarged size is returned as it is.
    // The enlarged sizes stay well below the backlog that selects them, so taking one cannot drive
    // the backlog negative.
    if (accumulated > 10.0f)
        return step > 1.0f ? step : std::fmin(duration, 1.0f);
    if (accumulated > 5.0f)
        return step > 0.2f ? step : std::fmin(duration, 0.2f);
    return step;
}

// Both indices must lie below the particle count. The count is back at its old value on return,
// but the reservation for one extra slot may have grown the arrays, so pointers into them should
// not be kept across a call.
void SwapParticles(ParticleSystemParticles& p, size_t a, size_t b)
{
    // The slot past the last particle holds one of them on the way.
    const size_t count = p.GetParticleCount();
    p.ReserveForCount(count + 1);
    p.Resize(count + 1);
    p.CopyParticle(count, a);
    p.CopyParticle(a, b);
    p.CopyParticle(b, count);
    p.Resize(count);
}

// Brings the particles handed over since the last update to the front of the store, their times
// left with them, and returns how many there are; none where the record no longer fits the store.
size_t GatherHandedOverParticles(ParticleSystemParticles& p, ParticleSystemState& state)
{
    // The handed particles occupy `handed` consecutive slots starting at `from`, and entry i of
    // the time list belongs to slot from + i. The record is taken out of the state at once, so a
    // second call in the same update finds nothing.
    const size_t from = state.handedOverFrom;
    dynamic_array<float>& timeLeft = state.handedOverTimeLeft;
    const size_t count = p.GetParticleCount();
    const size_t handed = timeLeft.size();
    state.handedOverFrom = SIZE_MAX;
    // The order of the tests matters: `count - from` is unsigned and is only meaningful once `from
    // > count` has been ruled out.
    if (from == SIZE_MAX || handed == 0 || from > count || handed > count - from)
    {
        timeLeft.clear();
        return 0;
    }
    // The older particles in front trade places with as many of the handed ones.
    const size_t moved = from < handed ? from : handed;
    // With 5 older and 3 handed particles, slots 0 to 2 trade with 5 to 7 and the times still
    // match. With 2 older and 5 handed, only slots 0 and 1 trade, with 5 and 6.
    const size_t partner = from > handed ? from : handed;
    for (size_t i = 0; i < moved; ++i)
        SwapParticles(p, i, partner + i);
    // In the case of 2 older and 5 handed, the front now holds the handed particles 3, 4, 0, 1, 2.
    // Rotating the times left by 5 - 2 = 3 puts them in that same order, which the release step
    // depends on.
    if (from < handed)
        std::rotate(timeLeft.begin(), timeLeft.begin() + (handed - from), timeLeft.end());
    return handed;
}

// Those of the front `waiting` particles born before the middle of the step about to be taken
// take it whole; the rest stay in front, still waiting.
size_t ReleaseHandedOverParticles(ParticleSystemParticles& p, dynamic_array<float>& timeLeft, size_t waiting, float midStepTimeLeft)
{
    // Partitions the front in place: a particle due for the step is swapped to the end of the
    // waiting range, which then shrinks by one. The index stays put after a swap because the
    // particle that came in has not been tested yet.
    for (size_t i = 0; i < waiting;)
    {
        // The values are times left until the end of the update, so a smaller one means a later
        // birth. With 0.06 of backlog and a step of 0.02 the limit is 0.05: a particle with 0.055
        // left takes the step, one with 0.045 waits.
        if (timeLeft[i] < midStepTimeLeft)
        {
            ++i;
            continue;
        }
        --waiting;
        if (i != waiting)
        {
            SwapParticles(p, i, waiting);
            std::swap(timeLeft[i], timeLeft[waiting]);
        }
    }
    return waiting;
}

// Resets index and times together; a leftover of either would describe slots that later steps have
// refilled or moved.
void ForgetHandedOverParticles(ParticleSystemState& state)
{
    state.handedOverFrom = SIZE_MAX;
    state.handedOverTimeLeft.clear();
}
} // namespace

// Derives the matrices and scales in the state from the transform. Without a game object or
// transform it returns early and the state keeps its previous values.
void UpdateParticleTransforms(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    Transform* source = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (source == nullptr)
        return;
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const ShapeModule& shape = system.GetModules().shape;
    int32_t scaling = settings.scalingMode;
    // A shape that emits from a renderer takes the renderer's transform as its source and uses
    // hierarchy scaling whatever the setting says. If the renderer cannot be resolved, the
    // system's own transform is used, still with hierarchy scaling.
    if (shape.GetEnabled() && (shape.type == ShapeModule::kShapeMeshRenderer || shape.type == ShapeModule::kShapeSkinnedMeshRenderer))
    {
        scaling = kParticleScalingHierarchy;
        const int32_t rendererID = shape.type == ShapeModule::kShapeMeshRenderer ? shape.meshRenderer : shape.skinnedMeshRenderer;
        if (auto* renderer = static_cast<Component*>(ResolveReferenceOfClass(rendererID, Component::GetClassTypeRecord())))
        {
            if (GameObject* owner = renderer->GetGameObjectPtr(); owner != nullptr && owner->GetTransform() != nullptr)
                source = owner->GetTransform();
        }
    }
    Matrix4x4f placed;
    placed.SetTR(source->GetPosition(), source->GetRotation());
    // The modes differ in where the scale ends up. For a local scale of 3 under a parent scaled by
    // 2, hierarchy mode gives a simulation scale of 6, local mode gives 3, and the default mode
    // leaves the simulation at 1 and passes the 6 on as the emitter's scale.
    switch (scaling)
    {
        case kParticleScalingHierarchy:
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.localToWorld = source->GetLocalToWorldMatrix();
            state.simulationScale = source->GetLossyScale();
            break;
        case kParticleScalingLocal:
            state.simulationScale = source->GetLocalScale();
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.localToWorld = placed;
            state.localToWorld.Scale(state.simulationScale);
            break;
        default:
            state.simulationScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.localToWorld = placed;
            state.emitterScale = source->GetLossyScale();
            break;
    }
    // Has to be copied before the custom branch, which replaces localToWorld with the matrix of
    // the custom space.
    state.emitterToSimulation = state.localToWorld;
    if (settings.moveWithTransform == kParticleSimulationCustom)
    {
        Matrix4x4f custom;
        custom.SetIdentity();
        // A custom space that cannot be resolved leaves the identity, so the particles are then
        // simulated in world coordinates.
        if (auto* space = static_cast<Transform*>(ResolveReferenceOfClass(settings.moveWithCustomTransform, Transform::GetClassTypeRecord())))
            custom = space->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        if (!custom.InvertAffine(inverse))
            inverse.SetIdentity();
        // Goes from the emitter to world space and from there into the custom space. An inverse
        // that does not exist, for instance with a zero scale, was replaced by the identity above.
        state.emitterToSimulation = inverse * state.localToWorld;
        state.localToWorld = custom;
    }
    state.rotation = QuaternionToMatrix(source->GetLocalRotation());
    // Computed last so that it inverts the final localToWorld, which in custom mode is the custom
    // space and not the emitter.
    if (!state.localToWorld.InvertAffine(state.worldToLocal))
        state.worldToLocal.SetIdentity();
}

// Tells where emission places particles in simulation space. World and custom simulation need the
// emitter's matrix; in the remaining mode the particles live in the emitter's own space, so the
// identity is right and the transform must not be applied a second time.
Matrix4x4f GetParticleEmitterMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state)
{
    if (settings.moveWithTransform == kParticleSimulationWorld || settings.moveWithTransform == kParticleSimulationCustom)
        return state.emitterToSimulation;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Samples the body the emitter hangs on. The tracked flag is cleared first and set again only once
// a moving body with a transform has been read, so every other outcome makes the update fall back
// to the emitter's own movement.
void UpdateParticleRigidbodyVelocity(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    const bool wasTracked = state.rigidbodyTracked;
    state.rigidbodyTracked = false;
    GameObject* gameObject = system.GetGameObjectPtr();
    if (gameObject != nullptr && IsWorldPlaying() && system.GetReadOnlyState().useRigidbodyForVelocity)
    {
        Component* body = nullptr;
        bool dynamic = false;
        Vector3f velocity;
        // The 2D lookup happens only if no 3D body was found. A kinematic 3D body therefore ends
        // the search and leaves the system untracked.
        if (const TypeRecord* type = FindTypeByName("Rigidbody"))
            body = FindComponentInParents(*gameObject, *type);
        if (body != nullptr)
        {
            PhysicsModuleInterface& physics = GetPhysicsModuleInterface();
            dynamic = !physics.IsKinematic(*body) && physics.GetRigidbodyVelocity(*body, velocity);
        }
        else if (const TypeRecord* type2D = FindTypeByName("Rigidbody2D"))
        {
            body = FindComponentInParents(*gameObject, *type2D);
            Physics2DModuleInterface& physics = GetPhysics2DModuleInterface();
            float planar[2] = {0.0f, 0.0f};
            dynamic = body != nullptr && !physics.IsRigidbodyKinematic(*body) && physics.GetRigidbodyVelocity(*body, planar);
            velocity = Vector3f(planar[0], planar[1], 0.0f);
        }
        const Transform* bodyTransform = dynamic && body->GetGameObjectPtr() != nullptr ? body->GetGameObjectPtr()->GetTransform() : nullptr;
        if (bodyTransform != nullptr)
        {
            const Vector3f position = bodyTransform->GetPosition();
            // On the first update, or after a gap in tracking, previous and current position are
            // made equal. Otherwise the distance covered during the gap would be counted as
            // movement of a single frame.
            state.rigidbodyPreviousPosition = state.firstUpdate || !wasTracked ? position : state.rigidbodyPosition;
            state.rigidbodyPosition = position;
            state.rigidbodyVelocity = velocity;
            state.rigidbodyTracked = true;
        }
    }
    const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
    // The array has to exist before new particles are given their start velocity, which is when
    // the initial mode applies.
    if (inherit.GetEnabled() && inherit.mode == InheritVelocityModule::kModeInitial && !system.GetParticles().UsesInheritedVelocity())
        system.GetParticles().EnableInheritedVelocity();
}

// Lets particles from `first` on live the part of the step since their birth. `interval` is a
// fraction of the step, not seconds, and `remainingSteps` counts the steps of this update that
// still follow.
void AgeNewParticles(ParticleSystem& system, size_t first, uint64_t spreadCount, float accumulator, float interval, float span,
    float remainingSteps, const Vector3f& emitterVelocity)
{
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    // A rate particle born part of the step ago has lived that part through the modules too:
    // gravity, the velocity modules and the forces act over its age before it moves, as the
    // older particles' step did for them. Bursts are born at the step's end and age nothing.
    const bool angularModules = modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled();
    // What reads sizes inside the step (collisions, lights, trails, the children that inherit
    // them) sees the new particles at their ages, not at their start sizes.
    const bool sizesEachStep = ParticleSizesNeededEachStep(modules);
    const size_t born = p.GetParticleCount();
    for (size_t block = first; block < born; block += 4)
    {
        const size_t blockEnd = block + 4 < born ? block + 4 : born;
        float fractions[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float ages[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t i = block; i < blockEnd; ++i)
        {
            const uint64_t k = uint64_t(i - first);
            // With an accumulator of 0.5, an interval of 0.25 and a span of 0.02, particle 0 gets
            // the fraction 0.125 and an age of 0.0025, particle 3 gets 0.875 and 0.0175. Indices
            // from spreadCount on are bursts and get 0. The clamp keeps an age within the step.
            const float fraction = k < spreadCount ? std::clamp((float(k) + accumulator) * interval, 0.0f, 1.0f) : 0.0f;
            fractions[i - block] = fraction;
            ages[i - block] = span * fraction;
        }
        modules.initial.Update(settings, state, p, block, blockEnd, ages, angularModules);
        UpdateNewParticleModulePasses(modules, settings, state, p, block, blockEnd, ages);
        for (size_t i = block; i < blockEnd; ++i)
        {
            const float fraction = fractions[i - block];
            const float age = ages[i - block];
            // Ages are kept in percent of the lifetime: 0.5 seconds of a 2 second life add 100 *
            // 0.5 * 0.5 = 25.
            p.agePercent[i] += 100.0f * age * p.inverseStartLifetime[i];
            // The emitter matrix is the one at the end of the whole update, so a birth is moved
            // back along the emitter's path by the time since it. At a velocity of 10, a fraction
            // of 0.5, 2 remaining steps and a span of 0.02, that is 0.05 seconds or 0.5 units.
            // Bursts have a fraction of 0 but still go back by the remaining steps.
            const float back = (fraction + remainingSteps) * span;
            p.position.x[i] += -emitterVelocity.x * back + (p.velocity.x[i] + p.moduleVelocity.x[i]) * age;
            p.position.y[i] += -emitterVelocity.y * back + (p.velocity.y[i] + p.moduleVelocity.y[i]) * age;
            p.position.z[i] += -emitterVelocity.z * back + (p.velocity.z[i] + p.moduleVelocity.z[i]) * age;
            if (p.UsesAngularVelocity())
            {
                p.rotation.z[i] += p.angularVelocity.z[i] * age;
                if (p.UsesRotation3D())
                {
                    p.rotation.x[i] += p.angularVelocity.x[i] * age;
                    p.rotation.y[i] += p.angularVelocity.y[i] * age;
                }
            }
        }
        if (sizesEachStep)
            UpdateParticleCurrentSizes(p, modules, block, blockEnd);
    }
}

// Needs the new particles aged already, since their step lengths are read back from their ages,
// and rid of the dead, so that none of those acts as a parent.
void EmitNewParticlesBirthSubEmitters(ParticleSystem& system, size_t first)
{
    ParticleSystemParticles& p = system.GetParticles();
    const ParticleSystemUpdateContext* context = system.GetState().updateContext;
    if (!system.GetModules().sub.GetEnabled() || context == nullptr || context->birthCount == 0)
        return;
    // The new parents' first step: each its own share of it, a group of four at a time.
    const int32_t kept = context->birthCount < 2 ? int32_t(context->birthCount) : 2;
    // At most two fractional accumulators are kept per parent, whatever the number of birth
    // sub-emitters. The count is only raised here, so existing ones are not dropped.
    if (p.GetEmissionAccumulatorCount() < kept)
        p.SetEmissionAccumulatorCount(kept);
    const size_t end = p.GetParticleCount();
    for (size_t group = first; group < end; group += 4)
    {
        // A new particle's age is all of the step it has lived.
        float steps[4] = {};
        for (size_t lane = 0; lane < 4 && group + lane < end; ++lane)
            steps[lane] = p.agePercent[group + lane] * 0.01f / p.inverseStartLifetime[group + lane];
        EmitBirthSubEmitters(*context, p, group, group + 4 < end ? group + 4 : end, steps);
    }
}

// Takes one step for the particles from `first` to the end and leaves those in front untouched.
// The order carries data: the modules set the velocities, integration moves the particles, and
// sub-emitters, surfaces and trails then work from the result.
void StepParticlesFrom(ParticleSystem& system, size_t first, float step, uint64_t* killed, bool sizesEachStep)
{
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const ParticleSystemUpdateContext* context = state.updateContext;
    const bool angularModules = modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled();
    modules.initial.Update(settings, state, p, first, p.GetParticleCount(), step, angularModules);
    UpdateParticleModulePasses(modules, settings, state, p, first, p.GetParticleCount(), step);
    AgeAndIntegrateParticles(p, modules, first, step, killed, context);
    // The children that inherit sizes, the surfaces, lights and trails below read this
    // step's sizes, not those the last update left.
    if (sizesEachStep)
        UpdateParticleCurrentSizes(p, modules, first, p.GetParticleCount());
    if (modules.sub.GetEnabled() && context != nullptr && context->birthCount != 0 && p.GetParticleCount() > first)
    {
        const int32_t kept = context->birthCount < 2 ? int32_t(context->birthCount) : 2;
        if (p.GetEmissionAccumulatorCount() < kept)
            p.SetEmissionAccumulatorCount(kept);
        const float steps[4] = {step, step, step, step};
        EmitBirthSubEmitters(*context, p, first, p.GetParticleCount(), steps);
    }
    // The surfaces see where this step moved the particles; those killed here leave at
    // the next step's removal, drawn once more where they bounced.
    if (modules.collision.GetEnabled())
        modules.collision.Update(context, settings, state, p, first, step);
    if (modules.trigger.GetEnabled())
        modules.trigger.Update(context, settings, state, p, first, step);
    // Last: a point records where the particle ends the step, after every module moved it.
    if (modules.trail.GetEnabled())
        modules.trail.Update(settings, state, p, first, step);
}

// Steps particles from `first` on through `time`, which is used up here and not added to the
// system's backlog.
void CatchUpNewParticles(ParticleSystem& system, size_t first, float time)
{
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    // The step is chosen once from the full time and kept throughout. For a time of 0.05 and a
    // step of 0.02 the loop runs twice, and the last 0.01 is dropped.
    float step = AdaptStep(GetParticleStepTime(true, settings.useUnscaledTime, 1.0f), time, settings.lengthInSec);
    // Written as a negated comparison so that NaN returns too. A step of 0 would keep the loop
    // below from ending.
    if (!(step > 0.0001f))
        return;
    ParticleSystemParticles& p = system.GetParticles();
    const bool sizesEachStep = ParticleSizesNeededEachStep(system.GetModules());
    uint64_t left = p.GetParticleCount() > first ? uint64_t(p.GetParticleCount() - first) : 0;
    // While it catches up the system stands in its own loop: what it emits further is caught up
    // with what is left of this time.
    ParticleSystemState& state = system.GetState();
    // Both values belong to an update loop that may be in progress on this system, so they are put
    // back after the catch-up.
    const float accumulated = state.accumulatedTime;
    const float current = state.currentStep;
    float remaining = time;
    // Whole steps only: less than one left over is not simulated, as the parent's own loop
    // leaves it for its next update.
    while (step <= remaining && p.GetParticleCount() > first)
    {
        // Set before the subtraction, as in the regular loop: during a step the backlog still
        // includes that step.
        state.accumulatedTime = remaining;
        state.currentStep = step;
        remaining -= step;
        StepParticlesFrom(system, first, step, &left, sizesEachStep);
    }
    state.accumulatedTime = accumulated;
    state.currentStep = current;
    if (!sizesEachStep)
        UpdateParticleCurrentSizes(p, system.GetModules(), first, p.GetParticleCount());
}

// Makes up to `count` particles at once, the first `spreadCount` of them spread over `span`
// seconds and the others born at its end. The spacing and accumulator are read from the emission
// state, so the call has to follow the emission calculation that produced the counts, with nothing
// else drawing on that state in between.
void EmitParticleBatch(ParticleSystem& system, uint64_t spreadCount, uint64_t count, float t1, float span, float remainingSteps)
{
    if (count == 0)
        return;
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const size_t live = p.GetParticleCount();
    size_t granted = 0;
    // `live` was taken before this call because the compaction needs the old count. From here on
    // each path ends in that compaction, including the one where the limit grants nothing.
    const size_t first = ReserveNewParticles(p, modules.initial.maxNumParticles, size_t(count), granted);
    if (granted == 0)
    {
        CompactNewParticles(p, first, live, 0);
        return;
    }

    const Matrix4x4f emitter = GetParticleEmitterMatrix(settings, state);
    const bool inherit = settings.moveWithTransform == kParticleSimulationWorld;
    // Outside world simulation the emitter's velocity is zero here, which also turns off the shift
    // along the emitter's path when the particles are aged.
    const Vector3f emitterVelocity = inherit ? state.emitterVelocity : Vector3f();
    const float normalizedTime = t1 / settings.lengthInSec;

    // The start values age nothing: each new particle lives its share of the step below.
    ParticleEmissionBatch batch;
    batch.emitTime = t1;
    batch.particleCount = int32_t(granted);
    size_t next = first;
    modules.initial.InitializeEmittedParticles(settings, p, emitter, emitterVelocity, batch, next);
    // Initialisation advances `next` past the particles it filled; only now does the store's count
    // include them.
    p.Resize(next);
    if (modules.shape.GetEnabled() && next > first)
    {
        // The rate particles are spread back over the step as their ages are below; bursts are the newest.
        ShapeEmissionTiming timing;
        if (spreadCount != 0)
        {
            // These are the same two values the aging below receives, so a particle's place on a
            // moving shape and its age refer to the same moment of birth.
            timing.step = state.emissionState.particleSpacing;
            timing.offset = state.emissionState.accumulator;
        }
        modules.shape.PlaceNewParticles(p, state.emitterScale, timing, emitter, first, p.UsesRotationAxis(), int32_t(granted));
    }
    if (modules.lights.GetEnabled())
        modules.lights.SelectNewParticles(p, first, next - first);
    // Has to come before the aging, which moves each particle by its velocity times its age.
    ApplyParticleStartVelocity(p, modules, first, emitterVelocity, normalizedTime, true, inherit);

    AgeNewParticles(system, first, spreadCount, state.emissionState.accumulator, state.emissionState.particleSpacing, span,
        remainingSteps, emitterVelocity);
    // A particle whose lifetime is shorter than its share of the step is already dead at this
    // point. It goes before it can trigger birth sub-emitters.
    KillDeadParticles(p, first);
    EmitNewParticlesBirthSubEmitters(system, first);
    CompactNewParticles(p, first, live, p.GetParticleCount() - first);
    if (modules.customData.GetEnabled() && p.GetParticleCount() > live)
    {
        // The new particles' streams from their first step on; the block that holds the first of
        // them starts on a multiple of 4, and its older particles get the same values again.
        p.ReserveForCount(p.GetParticleCount());
        p.FillTail();
        // With 10 older particles the mask gives 8, so particles 8 and 9 are evaluated again along
        // with the new ones.
        modules.customData.Update(p, live & ~size_t(3), p.GetParticleCount());
    }
}

// Stores an emission for the replay instead of making particles. A new event is queued after the
// existing ones were aged for the step, so its age counts from the end of its own step.
void QueueParticleEmission(ParticleSystem& system, uint64_t spreadCount, uint64_t count, float t1, float span)
{
    ParticleSystemState& state = system.GetState();
    uint64_t queued = 0;
    for (const ParticleEmissionEvent& event : state.emissionEvents)
        queued += uint64_t(event.count);
    const int32_t limit = system.GetModules().initial.maxNumParticles;
    const uint64_t ceiling = limit < 0 ? 0 : uint64_t(limit);
    // The limit applies to the queue as a whole: with a limit of 100 and 90 queued, a request for
    // 30 is cut to 10. A negative limit counts as 0, and the comparison before the subtraction
    // prevents unsigned wraparound.
    const uint64_t room = ceiling > queued ? ceiling - queued : 0;
    const uint64_t n = count < room ? count : room;
    if (n == 0)
        return;
    ParticleEmissionEvent event;
    event.endTime = t1;
    event.accumulator = state.emissionState.accumulator;
    // Here the interval is in seconds, unlike the fraction of a step that the stepped emission
    // passes on.
    event.interval = span * state.emissionState.particleSpacing;
    event.count = int32_t(n);
    // May exceed the shortened count. The replay compares it with indices below the number of
    // particles made, so the surplus has no effect.
    event.spreadCount = spreadCount;
    state.emissionEvents.push_back(event);
}

// Rebuilds the particles from all queued events, placing each one directly at its present age. The
// events stay queued, so the next fast-forward can age them further and rebuild again.
void ReplayParticleEmissionQueue(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    dynamic_array<ParticleEmissionEvent>& events = state.emissionEvents;
    if (events.empty())
        return;
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    // Gravity is brought into simulation space, because the positions and velocities it is added
    // to below are in that space.
    Vector3f gravity = modules.initial.GetGravity() * modules.initial.gravityModifier.GetScalar();
    if (!world)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    Matrix4x4f emitter;
    emitter.SetIdentity();
    Vector3f emitterVelocity;
    if (world)
    {
        emitter = state.emitterToSimulation;
        emitterVelocity = state.emitterVelocity;
    }

    // Rebuilt from the queue: what the store held is overwritten.
    p.Resize(0);
    for (size_t e = 0; e < events.size();)
    {
        const ParticleEmissionEvent& event = events[e];
        const size_t live = p.GetParticleCount();
        size_t granted = 0;
        const size_t first = ReserveNewParticles(p, modules.initial.maxNumParticles, size_t(event.count < 0 ? 0 : event.count), granted);
        ParticleEmissionBatch batch;
        batch.emitTime = event.endTime;
        batch.particleCount = int32_t(granted);
        size_t next = first;
        if (granted != 0)
            modules.initial.InitializeEmittedParticles(settings, p, emitter, emitterVelocity, batch, next);
        p.Resize(next);
        if (modules.shape.GetEnabled() && next > first)
            modules.shape.PlaceNewParticles(p, state.emitterScale, ShapeEmissionTiming(), emitter, first, p.UsesRotationAxis(), int32_t(granted));
        if (modules.lights.GetEnabled())
            modules.lights.SelectNewParticles(p, first, next - first);
        const float normalizedTime = event.endTime / settings.lengthInSec;
        ApplyParticleStartVelocity(p, modules, first, emitterVelocity, normalizedTime, true, world);
        for (size_t i = first; i < p.GetParticleCount(); ++i)
        {
            // The rate particles' births spread over the window as the stepped emission spreads them.
            const uint64_t k = uint64_t(i - first);
            const float spread = k < event.spreadCount ? std::fmax(0.0f, (float(k) + event.accumulator) * event.interval) : 0.0f;
            // For an event of age 1, an accumulator of 0.5 and an interval of 0.01, particle 2 is
            // 1 + 2.5 * 0.01 = 1.025 seconds old. Bursts have exactly the event's age.
            const float t = event.age + spread;
            p.agePercent[i] += 100.0f * t * p.inverseStartLifetime[i];
            const float vx = p.velocity.x[i];
            const float vy = p.velocity.y[i];
            const float vz = p.velocity.z[i];
            // Motion under constant acceleration in one evaluation. With a velocity of 3, gravity
            // of -10 and t = 0.5 the position changes by 1.5 - 1.25 = 0.25 and the velocity
            // becomes -2. The start velocity was read beforehand because both formulas need it
            // unchanged.
            p.position.x[i] += vx * t + 0.5f * gravity.x * t * t;
            p.position.y[i] += vy * t + 0.5f * gravity.y * t * t;
            p.position.z[i] += vz * t + 0.5f * gravity.z * t * t;
            p.velocity.x[i] = vx + gravity.x * t;
            p.velocity.y[i] = vy + gravity.y * t;
            p.velocity.z[i] = vz + gravity.z * t;
            if (p.UsesAngularVelocity())
                p.rotation.z[i] += p.angularVelocity.z[i] * t;
        }
        const size_t made = p.GetParticleCount() - first;
        CompactNewParticles(p, first, live, made);
        if (made == 0)
        {
            // An event that produced no particles is dropped by moving the last event into its
            // place. `e` does not advance, so the moved event is handled next; the order of the
            // events may change.
            events[e] = events.back();
            events.pop_back();
            continue;
        }
        ++e;
    }
    // Runs before the integrals below, so that they are evaluated only for particles still alive
    // at their rebuilt age.
    KillDeadParticles(p, 0);
    // The rates follow from the age alone: their integral turns every rebuilt particle at once.
    if (modules.rotation.GetEnabled() && p.UsesAngularVelocity())
        modules.rotation.UpdateAnalytic(p, modules.initial.randomizeRotationDirection);
    if ((modules.velocity.GetEnabled() || modules.force.GetEnabled()) && p.GetParticleCount() != 0)
    {
        p.ReserveForCount(p.GetParticleCount());
        p.FillTail();
        if (modules.velocity.GetEnabled())
            modules.velocity.IntegrateOverAge(settings, state, p);
        if (modules.force.GetEnabled())
            modules.force.IntegrateOverAge(settings, state, p);
    }
}

// Spends the backlog in whole steps. What is left, less than one step, stays in accumulatedTime
// for the next update.
void UpdateParticleSteps(ParticleSystem& system, float step, bool fastForward)
{
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    const float duration = settings.lengthInSec;
    const bool startedAtZero = state.time == 0.0f;
    const bool sizesEachStep = ParticleSizesNeededEachStep(modules);
    // What a parent handed over is aged to the end of the parent's step it was born in already:
    // it sits out the steps of this frame that lay before that.
    size_t waiting = fastForward ? 0 : GatherHandedOverParticles(p, state);
    while (state.accumulatedTime >= step)
    {
        // Chosen anew for each step, so step sizes shrink as the backlog does. From 12 seconds,
        // with a long enough duration, steps of 1 lead down to 10, steps of 0.2 to 5, and the
        // normal step does the rest.
        const float taken = AdaptStep(step, state.accumulatedTime, duration);
        state.currentStep = taken;
        const float previousTime = state.time;
        // The system's time stands still while a start delay is left.
        if (state.startDelay == 0.0f)
            state.AdvanceTime(settings.looping, duration, taken);
        // The number of steps still to come after this one, used to place births along the
        // emitter's path: a backlog of 0.06 with a step of 0.02 gives 2.
        const float remainingSteps = std::fmax(0.0f, state.accumulatedTime / taken - 1.0f);
        if (!settings.looping && !state.stopEmitting && state.time >= duration)
        {
            state.needRestart = true;
            state.stopEmitting = true;
            state.stopTime = CurrentTime();
            // The queue is checked as well because a fast-forward makes its particles only after
            // this loop; until then an empty store does not mean that nothing was emitted.
            if (p.GetParticleCount() == 0 && state.emissionEvents.empty())
                system.Clear();
        }

        if (fastForward)
        {
            for (ParticleEmissionEvent& event : state.emissionEvents)
                event.age += taken;
        }
        else
        {
            // Passes the time that will be left at the middle of this step, measured like the
            // stored times, which is why the backlog must not be reduced before this point.
            if (waiting != 0)
                waiting = ReleaseHandedOverParticles(p, state.handedOverTimeLeft, waiting, state.accumulatedTime - 0.5f * taken);
            StepParticlesFrom(system, waiting, taken, nullptr, sizesEachStep);
        }

        if (modules.shape.GetEnabled())
            modules.shape.UpdateSpeedPositions(state.time / duration, taken);
        if (!state.stopEmitting)
        {
            float emitTime = taken;
            if (startedAtZero && state.startDelay > 0.0f)
            {
                const float delay = state.startDelay;
                // A delay of 0.03 with steps of 0.02 leaves 0.01 after the first step, which has
                // no time to emit. The second step uses up the rest and emits over its remaining
                // 0.01.
                state.startDelay = std::fmax(0.0f, delay - taken);
                emitTime = std::fmax(0.0f, taken - delay);
            }
            if (emitTime > 0.0f && modules.emission.GetEnabled())
            {
                uint64_t rateCount = 0;
                const uint64_t total = modules.emission.EmitOverTime(state.emissionState, rateCount, previousTime, state.time, duration);
                if (fastForward)
                    QueueParticleEmission(system, rateCount, total, state.time, emitTime);
                else
                    EmitParticleBatch(system, rateCount, total, state.time, emitTime, remainingSteps);
            }
        }
        // Reduced only at the end, since the release of handed-over particles and remainingSteps
        // both count the current step as part of the backlog.
        state.accumulatedTime -= taken;
        state.currentStep = 0.0f;
    }
    ForgetHandedOverParticles(state);
}

// Runs the frame in a fixed order: emitter velocity, required arrays, distance emission, steps,
// replay, then sizes, bounds and lights, which depend on the final particles. A system that is not
// playing skips emission and stepping but still gets the last three.
void UpdateParticleSystem(ParticleSystem& system, bool fixedSteps, int32_t raycastBudget, float deltaTime, bool fastForward)
{
    ParticleSystemParticles& p = system.GetParticles();
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemState& state = system.GetState();
    // Rounds the budget up to a multiple of 4, so 5 becomes 8, while 0 and negative values give 0.
    // The 64-bit sum keeps the addition from overflowing near the largest int.
    state.raycastQuota = uint64_t(raycastBudget < 0 ? 0 : (int64_t(raycastBudget) + 3) / 4 * 4);

    const Vector3f position = state.localToWorld.GetPosition();
    if (state.firstUpdate)
    {
        // Makes the first movement zero instead of a jump from whatever position was stored
        // before.
        state.previousPosition = position;
        if (state.time == 0.0f && state.cullTime == 0.0)
        {
            // The generator is seeded with the system's seed, so the same seed and settings draw
            // the same delay.
            ParticleRandom delay(settings.randomSeed);
            state.startDelay = settings.startDelay.Evaluate(0.0f, delay.GetFloat());
        }
        state.firstUpdate = false;
    }
    const bool playing = state.playState == kParticlePlaying;
    // Very short frames keep the previous emitter velocity, because dividing by a delta near 0
    // would give huge values.
    if (playing && deltaTime > 0.0001f)
    {
        Vector3f moved = position - state.previousPosition;
        // Takes only the movement relative to the body from the positions and adds the body's own
        // velocity. If the emitter moved 0.3 and the body 0.2 in 0.02 seconds, a body velocity of
        // 10 gives 5 + 10 = 15.
        if (state.rigidbodyTracked)
            state.emitterVelocity = (moved - (state.rigidbodyPosition - state.rigidbodyPreviousPosition)) / deltaTime + state.rigidbodyVelocity;
        else
            state.emitterVelocity = moved / deltaTime;
    }
    p.collisionEvents.clear();
    EnsureRequiredParticleArrays(p, modules, state, ParticleRendererNeeds());
    if (modules.collision.GetEnabled() && state.updateContext != nullptr)
        modules.collision.TransformPlanesToLocal(*state.updateContext, settings, state);

    const float scaledDelta = std::fmax(0.0f, settings.simulationSpeed) * deltaTime;
    const float step = GetParticleStepTime(fixedSteps, settings.useUnscaledTime, scaledDelta);
    // The negated comparison also catches NaN. A step of 0 must not reach the step loop, which
    // would not finish. The handed-over record is dropped on this path as well, so it cannot
    // outlive the update.
    if (!(step >= kSmallestStep))
    {
        ForgetHandedOverParticles(state);
        return;
    }
    if (playing)
    {
        state.accumulatedTime += scaledDelta;
        if (!state.stopEmitting && modules.emission.GetEnabled() && modules.emission.rateOverDistance.GetScalar() > 0.0f)
        {
            // The system time at the end of this update. For a length of 5, a time of 4.9 and a
            // backlog of 0.3, a looping system wraps to 0.2 and one that does not loop stops at 5.
            const float endTime = settings.looping ? std::fmod(state.time + state.accumulatedTime, settings.lengthInSec)
                                                   : std::fmin(state.time + state.accumulatedTime, settings.lengthInSec);
            const uint64_t count =
                modules.emission.EmitOverDistance(state.emissionState, state.emitterVelocity, endTime, scaledDelta, settings.lengthInSec);
            // Passing the count twice marks all of these particles as spread over the frame;
            // distance emission has no bursts.
            EmitParticleBatch(system, count, count, endTime, scaledDelta, 0.0f);
        }
        // A normal update ends any fast-forward. Events kept past this point would be rebuilt by a
        // later replay over particles that have since been stepped.
        if (!fastForward)
            state.emissionEvents.clear();
        UpdateParticleSteps(system, step, fastForward);
        // Has to follow the steps, which queue the events and bring their ages up to date.
        if (fastForward)
            ReplayParticleEmissionQueue(system);
    }
    // Sizes follow from the age alone, so one evaluation after the steps gives what every step
    // would have left; where a module read them inside the steps, the last step's are current
    // (a fast-forward's replay stepped nothing and is evaluated here).
    if (!(playing && !fastForward && ParticleSizesNeededEachStep(modules)))
        UpdateParticleCurrentSizes(p, modules, 0, p.GetParticleCount());
    ForgetHandedOverParticles(state);
    // Set after the last change to the particle count, since the ring vertex count is computed
    // from it.
    if (modules.trail.GetEnabled())
        p.totalTrailVertexCount = p.UsesTrailRings() ? p.trailPositions.GetVertexCount(p.GetParticleCount()) : 0;
    UpdateParticleBounds(p, state, settings, modules, nullptr, modules.initial.GetGravity());
    // The lights follow the particles where the step left them.
    if (modules.lights.GetEnabled())
        modules.lights.Update(system);
}
