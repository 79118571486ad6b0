// The script-facing settings and particle access of the particle system component.
#include <cstdint>
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Events/ParticleEventDelivery.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// The one action for which GetTriggerParticleCount reports particles; under other actions the
// count is 0 whatever the lists hold.
constexpr int32_t kTriggerActionCallback = 2;
constexpr int32_t kCollisionWorld = 1;

// The lookup goes by the ParticleSystem type record, which is what makes the static_cast valid.
// Null when the Transform has no GameObject or the GameObject has no system.
ParticleSystem* SystemOf(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()));
}

// Writes the flag depth first and stops at the first Transform without a system. With A above B
// above C, where B has no system, a call on A leaves C as it was.
void SetPlayOnAwakeDown(Transform& transform, bool playOnAwake)
{
    ParticleSystem* system = SystemOf(transform);
    if (system == nullptr)
        return;
    system->GetReadOnlyState().playOnAwake = playOnAwake;
    for (Transform* child : transform.GetChildrenInternal())
        SetPlayOnAwakeDown(*child, playOnAwake);
}

int32_t TriggerAction(const TriggerModule& trigger, int32_t kind)
{
    switch (kind)
    {
        case kParticleTriggerInside: return trigger.inside;
        case kParticleTriggerOutside: return trigger.outside;
        case kParticleTriggerEnter: return trigger.enter;
        case kParticleTriggerExit: return trigger.exit;
        default: return 0;
    }
}

// The kind indexes triggerParticleIndices, so this test has to pass before the array is touched.
bool IsTriggerKind(int32_t kind)
{
    return kind >= 0 && kind < kParticleTriggerEventKindCount;
}

void ReportIndexOutOfBounds(int32_t index, int32_t last, int32_t instanceID)
{
    // Two numbers of eleven characters each make a text of 52 characters, so the buffer holds any
    // pair of int32_t values.
    char text[96];
    std::snprintf(text, sizeof(text), "index (%d) is out of bounds (0-%d)", index, last);
    ReportLogEntry(text, 0, "", 0, kLogModeError, instanceID);
}
} // namespace

// A seed given here is a fixed one, even when it is 0, so the automatic choice is switched off
// along with it.
void ParticleSystem::SetRandomSeed(uint32_t seed)
{
    GetReadOnlyState().randomSeed = seed;
    GetReadOnlyState().autoRandomSeed = false;
}

void ParticleSystem::SetTime(float time)
{
    GetState().time = time;
}

// Keeps the flag equal across a connected group of systems. The call climbs to the topmost
// ancestor reached without a gap and writes downwards from there: with A above B and D, and B
// above C, all of them systems, a call on C also changes A, B and D.
void ParticleSystem::SetPlayOnAwake(bool playOnAwake)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        // Without a Transform there is no group to keep equal, so only this system changes.
        GetReadOnlyState().playOnAwake = playOnAwake;
        return;
    }
    Transform* root = transform;
    for (Transform* parent = root->GetParent(); parent != nullptr && SystemOf(*parent) != nullptr; parent = parent->GetParent())
        root = parent;
    SetPlayOnAwakeDown(*root, playOnAwake);
}

// Unlike SetPlayOnAwake this does not climb: the system's own flag is the source, and it
// overwrites what the systems below hold.
void ParticleSystem::HandPlayOnAwakeToChildren()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    for (Transform* child : transform->GetChildrenInternal())
        SetPlayOnAwakeDown(*child, GetReadOnlyState().playOnAwake);
}

void ParticleSystem::SetStartSpeed(float value)
{
    GetModules().initial.startSpeed.SetScalar(value);
    // The flag has to follow the new scalar, so it is refreshed after SetScalar and not before;
    // the other start value setters keep the same order.
    GetModules().initial.startSpeed.RefreshOptimizedFlag();
    // Speed, lifetime and gravity raise scriptModified, while the setters for start size and start
    // rotation leave it unchanged.
    GetState().scriptModified = true;
}

void ParticleSystem::SetStartLifetime(float value)
{
    GetModules().initial.startLifetime.SetScalar(value);
    GetModules().initial.startLifetime.RefreshOptimizedFlag();
    GetState().scriptModified = true;
}

void ParticleSystem::SetGravityModifier(float value)
{
    GetModules().initial.gravityModifier.SetScalar(value);
    GetModules().initial.gravityModifier.RefreshOptimizedFlag();
    GetState().scriptModified = true;
}

void ParticleSystem::SetStartSize(float value)
{
    GetModules().initial.startSize.SetScalar(value);
    GetModules().initial.startSize.RefreshOptimizedFlag();
}

void ParticleSystem::SetStartRotation(float value)
{
    GetModules().initial.startRotation.SetScalar(value);
    GetModules().initial.startRotation.RefreshOptimizedFlag();
}

int32_t ParticleSystem::GetParticles(ParticleRecord* records, int32_t count)
{
    ParticleSystemParticles& particles = GetParticles();
    // Called before the copy, as SetTriggerParticles also does before it writes records back.
    particles.EnableRecordGroups();
    const int64_t available = int64_t(particles.GetParticleCount());
    // With 10 particles a count of 25 copies 10 and a count of -3 copies none. The caller learns
    // the number of filled records from the result.
    const int64_t copied = count < 0 ? 0 : (count < available ? count : available);
    particles.CopyToRecords(records, copied, 0);
    return int32_t(copied);
}

void ParticleSystem::SetCustomParticleData(int32_t stream, const Vector4f* values, int32_t count)
{
    if (stream < 0 || stream > 1 || count <= 0)
        return;
    ParticleSystemParticles& particles = GetParticles();
    // The stream is switched on by the first write to it, so systems that never use custom data do
    // not carry it.
    if (!particles.UsesCustomData(stream))
        particles.EnableCustomData(stream);
    particles.SetCustomData(stream, values, size_t(count));
}

void ParticleSystem::GetCustomParticleData(int32_t stream, Vector4f* values, int32_t count)
{
    if (stream < 0 || stream > 1 || count <= 0)
        return;
    const ParticleSystemParticles& particles = GetParticles();
    // Reading does not switch the stream on. An unused stream reads as zeros, one for each
    // particle: with 4 particles and a count of 10, values[0] to values[3] are cleared and the
    // rest keep what the caller had there.
    if (particles.UsesCustomData(stream))
    {
        particles.GetCustomData(stream, values, size_t(count));
        return;
    }
    const size_t written = size_t(count) < particles.GetParticleCount() ? size_t(count) : particles.GetParticleCount();
    for (size_t i = 0; i < written; ++i)
        values[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

int32_t ParticleSystem::GetTriggerParticleCount(int32_t kind) const
{
    // The kind is tested first, so an invalid one yields 0 and never reaches the array index
    // below.
    if (!IsTriggerKind(kind) || TriggerAction(GetModules().trigger, kind) != kTriggerActionCallback)
        return 0;
    return int32_t(GetParticles().triggerParticleIndices[kind].size());
}

int32_t ParticleSystem::GetTriggerParticles(int32_t kind, ParticleRecord* records, int32_t capacity) const
{
    // Goes through the count so that the same conditions apply: an invalid kind, another action or
    // an empty list copies nothing.
    if (GetTriggerParticleCount(kind) == 0)
        return 0;
    return CopyTriggerParticles(GetParticles(), kind, records, capacity);
}

// The offset counts entries of the kind's trigger list, not particles, while records is read from
// its start. Offset 2 and count 3 put records[0] to records[2] into the particles named by list
// entries 2 to 4.
bool ParticleSystem::SetTriggerParticles(int32_t kind, const ParticleRecord* records, int32_t offset, int32_t count)
{
    ParticleSystemParticles& particles = GetParticles();
    if (!IsTriggerKind(kind))
    {
        ReportIndexOutOfBounds(kind, kParticleTriggerEventKindCount - 1, GetInstanceID());
        return false;
    }
    dynamic_array<uint32_t>& indices = particles.triggerParticleIndices[kind];
    // Unsigned, so that a negative offset is out of bounds rather than before the list.
    if (uint32_t(offset) >= indices.size())
    {
        ReportIndexOutOfBounds(offset, int32_t(indices.size()) - 1, GetInstanceID());
        return false;
    }
    // Copying records leaves the particles' trigger-inside bits as they are.
    particles.EnableRecordGroups();
    // Computed in 64 bits, since offset plus count can exceed the int32_t range.
    for (int64_t i = offset; i < int64_t(offset) + count; ++i)
    {
        // Running past the list is reported once and ends the loop; records copied before that
        // stay in place and the result is still true.
        if (uint64_t(i) >= indices.size())
        {
            ReportLogEntry("Assigning trigger particles to the wrong event type!", 0, "", 0, kLogModeError, GetInstanceID());
            break;
        }
        const uint32_t particle = indices[size_t(i)];
        if (particle < particles.GetParticleCount())
            particles.CopyFromRecords(&records[i - offset], 1, particle);
    }
    return true;
}

void ParticleSystem::GetTextureSheetTiles(int32_t& tilesX, int32_t& tilesY) const
{
    const UVModule& uv = GetModules().uv;
    // With the module off the sheet counts as a single tile, so callers can divide by either value
    // without asking whether it is enabled.
    tilesX = uv.GetEnabled() ? uv.tilesX : 1;
    tilesY = uv.GetEnabled() ? uv.tilesY : 1;
}

// Only reads raycastCountdown and does not advance it, so asking repeatedly in between gives the
// same answer.
bool ParticleSystem::QueriesWorldCollisionsNow() const
{
    const CollisionModule& collision = GetModules().collision;
    const GameObject* gameObject = GetGameObjectPtr();
    return collision.GetEnabled() && collision.type == kCollisionWorld && raycastCountdown == 0 && gameObject != nullptr
        && gameObject->IsActiveInHierarchy();
}
