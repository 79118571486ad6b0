/*
 * Turns a particle system's collision records and trigger lists into script messages, and gives
 * scripts bounded copies of them. Objects are carried across a message as instance IDs and
 * resolved again afterwards, since a pointer taken before it may no longer name anything. The
 * collision functions expect the records of one body to lie side by side: the sender compares each
 * record with the last body sent, and the reader copies one unbroken run.
 */
#include "Runtime/Particles/Events/ParticleEventDelivery.h"

#include <cmath>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// Floats near 100 are about 0.0000076 apart, so this literal becomes the first float above 100.
constexpr float kMostAgePercent = 100.00001f;

// A live component on a GameObject; no object is loaded for the look-up.
Component* LiveComponent(int32_t instanceID)
{
    Object* object = FindObjectByInstanceID(instanceID, false);
    if (object == nullptr || !object->IsDerivedFrom(*Component::GetClassTypeRecord()))
        return nullptr;
    auto* component = static_cast<Component*>(object);
    return component->GetGameObjectPtr() != nullptr ? component : nullptr;
}

ParticleSystem* LiveSystem(int32_t instanceID)
{
    Object* object = FindObjectByInstanceID(instanceID, false);
    if (object == nullptr || !object->IsDerivedFrom(*ParticleSystem::GetClassTypeRecord()))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}

void SendCollision(GameObject& target, GameObject& other)
{
    MessageData data = MessageData::Make(GameObject::GetClassTypeRecord(), static_cast<Object*>(&other));
    target.SendMessageToComponents(g_OnParticleCollisionMessage, data);
}
} // namespace

void SendParticleCollisionMessages(const dynamic_array<ParticleCollisionEventRecord>& events, int32_t systemInstanceID)
{
    if (events.empty())
        return;
    // A callback may emit, clear or destroy the system: its own list is not walked.
    dynamic_array<ParticleCollisionEventRecord> copy(kMemTempAlloc);
    copy.reserve(events.size());
    for (const ParticleCollisionEventRecord& record : events)
        copy.push_back(record);
    // Zero means no body sent yet, so a record whose body ID is 0 is passed over as well.
    int32_t last = 0;
    for (const ParticleCollisionEventRecord& record : copy)
    {
        const int32_t body = FromCollisionRecord(record).bodyInstanceID;
        // Only the last body sent is remembered, which is enough for sorted events: bodies 5, 5, 9
        // give one exchange for 5 and one for 9, while 5, 9, 5 would give 5 a second one.
        if (body == last)
            continue;
        Component* collider = LiveComponent(body);
        if (collider == nullptr)
            continue;
        ParticleSystem* system = LiveSystem(systemInstanceID);
        if (system == nullptr || system->GetGameObjectPtr() == nullptr)
            return;
        // Read before the first message, because the collider pointer must not be followed after
        // it.
        const int32_t colliderObject = collider->GetGameObjectPtr()->GetInstanceID();
        SendCollision(*system->GetGameObjectPtr(), *collider->GetGameObjectPtr());
        // Marked once the first message is out, so a body whose GameObject dies in that message is
        // not tried again for its remaining records.
        last = body;
        // Either side may be gone once the scripts have run.
        system = LiveSystem(systemInstanceID);
        if (system == nullptr || system->GetGameObjectPtr() == nullptr)
            return;
        auto* colliderGameObject = static_cast<GameObject*>(FindObjectByInstanceID(colliderObject, false));
        if (colliderGameObject == nullptr || !colliderGameObject->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
            continue;
        SendCollision(*colliderGameObject, *system->GetGameObjectPtr());
    }
}

void SendParticleTriggerMessage(int32_t systemInstanceID)
{
    ParticleSystem* system = LiveSystem(systemInstanceID);
    if (system == nullptr || system->GetGameObjectPtr() == nullptr)
        return;
    MessageData none;
    system->SendMessage(g_OnParticleTriggerMessage, none);
    system = LiveSystem(systemInstanceID);
    if (system == nullptr)
        return;
    ParticleSystemParticles& particles = system->GetParticles();
    // Fetched after the message: scripts may have emitted particles, and a pointer from before
    // could name storage that has since moved.
    float* ages = particles.agePercent.data();
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        // Written as a negated comparison because any comparison with NaN is false, so NaN takes
        // the branch too. An age of exactly 100 stays as it is.
        if (!(ages[i] <= kMostAgePercent))
            ages[i] = kMostAgePercent;
    }
}

int32_t GetCollisionEventsForGameObject(const dynamic_array<ParticleCollisionEventRecord>& events, int32_t gameObjectInstanceID,
    ParticleCollisionEvent* out, int32_t capacity)
{
    for (size_t i = 0; i < events.size(); ++i)
    {
        const int32_t body = FromCollisionRecord(events[i]).bodyInstanceID;
        const Component* component = LiveComponent(body);
        const int32_t owner = component != nullptr ? component->GetGameObjectPtr()->GetInstanceID() : 0;
        if (owner != gameObjectInstanceID)
            continue;
        int32_t copied = 0;
        // Starts at the matching record and stops at the first other body or a full buffer. A
        // second body on the same GameObject is not added, since the function returns after this
        // run.
        for (size_t j = i; j < events.size() && copied < capacity; ++j)
        {
            const ParticleCollisionEvent event = FromCollisionRecord(events[j]);
            if (event.bodyInstanceID != body)
                break;
            out[copied++] = event;
        }
        return copied;
    }
    return 0;
}

int32_t CopyTriggerParticles(const ParticleSystemParticles& particles, int32_t kind, ParticleRecord* out, int32_t capacity)
{
    if (kind < 0 || kind >= kParticleTriggerEventKindCount || capacity <= 0)
        return 0;
    const dynamic_array<uint32_t>& indices = particles.triggerParticleIndices[kind];
    const size_t live = particles.GetParticleCount();
    int32_t copied = 0;
    for (size_t i = 0; i < indices.size() && copied < capacity; ++i)
    {
        // The lists hold plain indices, which go stale when particles are removed. A skipped entry
        // uses up no room in the output.
        if (indices[i] >= live)
            continue;
        particles.CopyToRecords(&out[copied++], 1, indices[i]);
    }
    return copied;
}
