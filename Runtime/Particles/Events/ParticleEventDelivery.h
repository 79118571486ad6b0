#pragma once
// The main-thread delivery after a particle system's update: "OnParticleCollision" to both sides
// of each body the particles hit (once a body an update), "OnParticleTrigger" to the system's own
// GameObject, and the copies the scripts take of a body's events or of a trigger list. Scripts
// run inside the messages and may destroy the system or its GameObject: the walk goes over a copy
// of the events and looks the system up again after every message.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleRecord;

/// "OnParticleCollision" for the sorted `events` of the system `systemInstanceID`: for each body
/// (a live component on a GameObject) first to the system's GameObject with the body's
/// GameObject as the argument, then the other way round. Bodies not live are skipped; delivery
/// ends when the system or its GameObject is gone.
void SendParticleCollisionMessages(const dynamic_array<ParticleCollisionEventRecord>& events, int32_t systemInstanceID);

/// "OnParticleTrigger" to the system's GameObject, then, if the system outlived it, every live
/// particle's age capped just past its end (a NaN age too).
void SendParticleTriggerMessage(int32_t systemInstanceID);

/// The events of the first body whose GameObject is `gameObjectInstanceID`, at most `capacity`,
/// copied into `out`; the count copied.
int32_t GetCollisionEventsForGameObject(const dynamic_array<ParticleCollisionEventRecord>& events, int32_t gameObjectInstanceID,
    ParticleCollisionEvent* out, int32_t capacity);

/// The particles the trigger list `kind` names, at most `capacity`, into `out`; entries that no
/// longer name a live particle are skipped. The count copied.
int32_t CopyTriggerParticles(const ParticleSystemParticles& particles, int32_t kind, ParticleRecord* out, int32_t capacity);
