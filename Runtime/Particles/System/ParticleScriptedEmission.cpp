// Particles that scripts add to a particle system: emission on request, single particles and a
// whole replaced set. The callers have synced the system's update job, so the main thread owns
// the state and the store here.
#include <algorithm>
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleCapacity.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
bool IsZero(const float (&v)[3])
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

// A script's 3D values switch on the groups that keep them; the flags keep the groups on until
// the next restart even when no module asks for them.
void SwitchOnScripted3DGroups(const ParticleRecord& record, ParticleSystemParticles& particles, ParticleSystemState& state)
{
    if (!IsZero(record.angularVelocity) && !particles.UsesAngularVelocity())
        particles.EnableAngularVelocity();
    // Rotation and angular velocity about the third axis alone do not count as 3D: a record with
    // rotation (0, 0, 1) leaves the 3D rotation group as it is, while (0.1, 0, 0) switches it on.
    const bool turns3D = record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || record.angularVelocity[0] != 0.0f
        || record.angularVelocity[1] != 0.0f;
    if (turns3D)
    {
        if (!particles.UsesRotation3D())
            particles.EnableRotation3D();
        state.scripted3DRotation = true;
    }
    if (record.size[0] != record.size[1] || record.size[1] != record.size[2])
    {
        if (!particles.UsesSize3D())
            particles.EnableSize3D();
        state.scriptedNonUniformSize = true;
    }
    if (!IsZero(record.rotationAxis) && !particles.UsesRotationAxis())
        particles.EnableRotationAxis();
}

// A remaining lifetime never exceeds the start lifetime (a NaN stays, for the kill pass to take),
// and the largest start size widens the bounds margin.
void ClampScriptedRecord(ParticleRecord& record, ParticleSystemState& state)
{
    if (record.startLifetime < record.remainingLifetime)
        record.remainingLifetime = record.startLifetime;
    // The maximum only grows here; ApplyLoadedState sets it back to 0. A NaN component fails the
    // comparison and leaves it alone.
    for (float component : record.size)
        state.maxSize = component > state.maxSize ? component : state.maxSize;
}
} // namespace

// Makes a system ready to hold requested particles without starting its own emission: one that was
// not playing is set to playing with stopEmitting on, one already playing keeps emitting as it
// did. On an inactive GameObject nothing changes, so callers below cannot count on the system
// being in the live list afterwards.
void ParticleSystem::WakeForEmission()
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ParticleSystemState& state = *m_State;
    if (state.playState != kParticlePlaying)
    {
        state.playState = kParticlePlaying;
        state.stopEmitting = true;
    }
    AddToLiveList();
}

void ParticleSystem::Emit(int32_t count)
{
    if (count < 1)
        return;
    WakeForEmission();
    ParticleSystemState& state = *m_State;
    // The needed arrays are ensured only while the store is empty, before a particle is written
    // into it.
    if (m_Particles->GetParticleCount() == 0)
        EnsureRequiredParticleArrays(*m_Particles, *m_Modules, state, ParticleRendererNeeds());

    // The particles are born at the emitter's pose of this moment, but the next update measures
    // the emitter's velocity from the snapshot it took last, so that snapshot comes back after.
    const Matrix4x4f localToWorld = state.localToWorld;
    const Matrix4x4f worldToLocal = state.worldToLocal;
    const Matrix3x3f rotation = state.rotation;
    const Vector3f emitterScale = state.emitterScale;
    const Vector3f simulationScale = state.simulationScale;
    UpdateParticleTransforms(*this);
    // The count before the batch marks where the new particles begin, so the size pass at the end
    // touches just those.
    const size_t before = m_Particles->GetParticleCount();
    AcquireShapeMesh();
    EmitParticleBatch(*this, 0, uint64_t(count), state.time, 0.0f, 0.0f);
    m_Modules->shape.meshSource.Release();
    UpdateParticleCurrentSizes(*m_Particles, *m_Modules, before, m_Particles->GetParticleCount());
    state.localToWorld = localToWorld;
    state.worldToLocal = worldToLocal;
    state.rotation = rotation;
    state.emitterScale = emitterScale;
    state.simulationScale = simulationScale;
}

void ParticleSystem::EmitParticle(const ParticleRecord& given)
{
    ParticleSystemState& state = *m_State;
    // Set even when the record turns out dead and is dropped below. It makes CanCull false until a
    // restart in Play or a load resets it, because the particles no longer follow from time alone.
    state.scriptModified = true;
    ParticleRecord record = given;
    ClampScriptedRecord(record, state);
    if (record.remainingLifetime <= 0.0f)
        return;
    WakeForEmission();
    ParticleSystemParticles& particles = *m_Particles;
    SwitchOnScripted3DGroups(record, particles, state);

    const size_t live = particles.GetParticleCount();
    size_t granted = 0;
    const size_t first = ReserveNewParticles(particles, m_Modules->initial.maxNumParticles, 1, granted);
    // Only a world-space particle carries the emitter's velocity; in the other spaces the record
    // gets zero, whatever the script had put in that field.
    const Vector3f inherited = m_ReadOnlyState->moveWithTransform == kParticleSimulationWorld ? state.emitterVelocity : Vector3f();
    record.inheritedVelocity[0] = inherited.x;
    record.inheritedVelocity[1] = inherited.y;
    record.inheritedVelocity[2] = inherited.z;
    if (granted != 0)
        particles.CopyFromRecords(&record, 1, first);
    // New particles are written at `first`, which need not follow the live ones directly;
    // compacting brings them to the range that starts at `live`. It runs with granted 0 as well.
    CompactNewParticles(particles, first, live, granted);
    // The four-wide passes read up to the next multiple of four.
    particles.FillTail();

    // A system that is not playing, or is culled past its life, may get no update soon to refresh
    // its bounds, so they are computed at once.
    if (state.playState != kParticlePlaying || (state.culled && IsExpiredWhileCulled()))
        RecomputeBounds();
}

void ParticleSystem::EmitWithParameters(const ParticleEmitParameters& given, int32_t count)
{
    if (count < 1)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    ParticleSystemParticles& particles = *m_Particles;
    state.scriptModified = true;
    WakeForEmission();
    SwitchOnScripted3DGroups(given.particle, particles, state);

    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    const Vector3f inherited = world ? state.emitterVelocity : Vector3f();
    const size_t n = size_t(count);
    dynamic_array<ParticleRecord> records(kMemTempAlloc);
    // Rounded up to whole groups of four: 5 particles give (5 + 3) / 4 * 4 = 8 records, all
    // starting as the given one. Clamping and copying stop at n, so the padding does not reach the
    // store.
    records.resize_initialized((n + 3) / 4 * 4, given.particle);
    for (ParticleRecord& record : records)
    {
        record.inheritedVelocity[0] = inherited.x;
        record.inheritedVelocity[1] = inherited.y;
        record.inheritedVelocity[2] = inherited.z;
    }
    const float normalizedTime = state.time / settings.lengthInSec;
    m_Modules->initial.StartFromScript(given, particles, GetParticleEmitterMatrix(settings, state), records.data(), n);
    // Clamped only after StartFromScript, which gets the records to write, so that lifetimes and
    // sizes it puts in are held to the same rule.
    for (size_t i = 0; i < n; ++i)
        ClampScriptedRecord(records[i], state);

    const size_t live = particles.GetParticleCount();
    size_t granted = 0;
    const size_t first = ReserveNewParticles(particles, m_Modules->initial.maxNumParticles, n, granted);
    if (granted != 0)
        particles.CopyFromRecords(records.data(), int64_t(granted), first);
    // The shape places the particles unless the script gave a position and did not ask for the
    // shape to be applied to it.
    const bool placed = m_Modules->shape.GetEnabled() && (!given.positionSet || given.applyShapeToPosition);
    if (granted != 0 && placed)
    {
        // The shape writes its unit direction as the velocity: a velocity the script gave is kept.
        dynamic_array<float> kept(kMemTempAlloc);
        if (given.velocitySet)
        {
            kept.resize_uninitialized(granted * 3);
            // The three components lie one after another in a single buffer: with 3 particles x
            // takes 0 to 2, y 3 to 5 and z 6 to 8.
            std::copy_n(&particles.velocity.x[first], granted, kept.data());
            std::copy_n(&particles.velocity.y[first], granted, kept.data() + granted);
            std::copy_n(&particles.velocity.z[first], granted, kept.data() + 2 * granted);
        }
        const bool setAxis = !given.axisOfRotationSet && particles.UsesRotationAxis();
        AcquireShapeMesh();
        m_Modules->shape.PlaceNewParticles(particles, state.emitterScale, ShapeEmissionTiming(), GetParticleEmitterMatrix(settings, state),
            first, setAxis, int32_t(granted));
        m_Modules->shape.meshSource.Release();
        if (given.velocitySet)
        {
            std::copy_n(kept.data(), granted, &particles.velocity.x[first]);
            std::copy_n(kept.data() + granted, granted, &particles.velocity.y[first]);
            std::copy_n(kept.data() + 2 * granted, granted, &particles.velocity.z[first]);
        }
    }
    // Placement and light selection address the particles by `first`, so both must come before the
    // compaction moves them.
    if (granted != 0 && m_Modules->lights.GetEnabled())
        m_Modules->lights.SelectNewParticles(particles, first, granted);
    CompactNewParticles(particles, first, live, granted);
    const size_t end = live + granted;
    // Writing the records starts every new particle with an empty trail, zero custom data and
    // outside every trigger.
    ApplyParticleStartVelocity(particles, *m_Modules, live, state.emitterVelocity, normalizedTime, !given.velocitySet, world);
    UpdateParticleCurrentSizes(particles, *m_Modules, live, end);
    particles.FillTail();

    if (state.playState != kParticlePlaying || (state.culled && IsExpiredWhileCulled()))
        RecomputeBounds();
}

// Replaces the whole set in two passes over the records. The first only switches on the groups the
// values need, so the arrays exist before the store is sized; the second clamps again and writes.
// Both work on copies and leave the caller's array unchanged.
void ParticleSystem::SetParticles(const ParticleRecord* records, int32_t count)
{
    ParticleSystemState& state = *m_State;
    ParticleSystemParticles& particles = *m_Particles;
    state.scriptModified = true;
    // Null records or a negative count mean an empty set, which clears the store through the same
    // path.
    const size_t n = records == nullptr || count < 0 ? 0 : size_t(count);
    particles.EnableRecordGroups();
    for (size_t i = 0; i < n; ++i)
    {
        ParticleRecord record = records[i];
        ClampScriptedRecord(record, state);
        if (!state.scripted3DRotation || !state.scriptedNonUniformSize)
            SwitchOnScripted3DGroups(record, particles, state);
    }
    particles.ReserveForCount(n);
    particles.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        ParticleRecord record = records[i];
        ClampScriptedRecord(record, state);
        particles.CopyFromRecords(&record, 1, i);
    }
    // Records with no lifetime left were written like the others, so the live count may end below
    // n; the bounds are taken after that.
    KillDeadParticles(particles, 0);
    RecomputeBounds();
    if (GameObject* gameObject = GetGameObjectPtr();
        gameObject != nullptr && FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()) != nullptr)
        UpdateParticleTransforms(*this);
}
