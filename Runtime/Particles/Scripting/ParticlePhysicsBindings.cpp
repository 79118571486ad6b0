// Scripts read the lists of the last update, usually inside "OnParticleCollision" or
// "OnParticleTrigger". Waiting for the system's update job is safe there: the delivering step has
// already taken the job, so the wait finds nothing pending and delivers nothing again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Events/ParticleEventDelivery.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
// A script's event record: the stored event without the body it was sorted by.
constexpr int kScriptCollisionEventSize = 40;
// The copy to scripts takes the first 40 bytes of the native event, so this holds only while
// bodyInstanceID comes straight after the fields scripts see. A field added before it stops the
// build here instead of shifting the records.
static_assert(offsetof(ParticleCollisionEvent, bodyInstanceID) == kScriptCollisionEventSize);

// Each binding that takes a system comes through here before it touches the event or trigger
// lists, so the update job is no longer filling them when they are counted, copied or written.
ParticleSystem& SystemAfterUpdate(ScriptingObjectPtr ps)
{
    ParticleSystem& system = NativeOrRaise<ParticleSystem>(ps);
    system.SyncJobs(false);
    return system;
}

// Scripts pass the kind as an int: one outside the four lists is refused before any is indexed.
void CheckTriggerKind(int32_t type)
{
    // Callers use the type straight after this check, relying on the raise not to return. With
    // four kinds, -1 and 4 are refused while 0 to 3 pass.
    if (type < 0 || type >= kParticleTriggerEventKindCount)
        RaiseArgumentException("Trigger event type %d is not one of Inside (0), Outside (1), Enter (2) or Exit (3)", type);
}

int32_t GameObjectInstanceIDOrRaise(ScriptingObjectPtr go)
{
    return NativeOrRaise<GameObject>(go).GetInstanceID();
}

// The events of `gameObject`'s first hit collider, at most `capacity`, as script records.
int32_t CopyScriptCollisionEvents(const ParticleSystem& system, int32_t gameObject, void* out, int32_t capacity)
{
    // This must come before the cast to size_t below: a capacity of -1 would turn into a huge
    // bound and no longer limit the copy.
    if (capacity <= 0)
        return 0;
    const dynamic_array<ParticleCollisionEventRecord>& events = system.GetParticles().collisionEvents;
    dynamic_array<ParticleCollisionEvent> copied(kMemTempAlloc);
    // The lookup writes whole native events, which are larger than a script record, so they can't
    // go straight into `out`. The buffer holds the smaller of the two sizes: 10 events with room
    // for 4 give 4. It starts uninitialized, and only the first `count` entries are read.
    copied.resize_uninitialized(std::min<size_t>(events.size(), size_t(capacity)));
    const int32_t count = GetCollisionEventsForGameObject(events, gameObject, copied.data(), int32_t(copied.size()));
    // Records are packed at the script's stride, not the native one, so the third (i = 2) starts
    // at byte 80.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(static_cast<char*>(out) + ptrdiff_t(i) * kScriptCollisionEventSize, &copied[size_t(i)], kScriptCollisionEventSize);
    return count;
}

// Counts the events of the whole system, whichever object was hit, so it is an upper bound for
// what one object can receive.
int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(ScriptingObjectPtr ps)
{
    return int32_t(SystemAfterUpdate(ps).GetParticles().collisionEvents.size());
}

int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(ScriptingObjectPtr ps, ScriptingObjectPtr go, ScriptingObjectPtr collisionEvents)
{
    ParticleSystem& system = SystemAfterUpdate(ps);
    RaiseNullReferenceIfNull(collisionEvents);
    const uint32_t total = uint32_t(system.GetParticles().collisionEvents.size());
    ScriptingClassPtr element = GetParticleSystemScriptingClasses().particleCollisionEvent;
    ManagedListFill fill(collisionEvents, element, kScriptCollisionEventSize, total);
    // A list of another element type is left as it was.
    if (element == nullptr || !fill.IsValid())
        return 0;
    // The list is sized to all events of the system before the matching ones are copied. The
    // return value, not the list's size, tells how many entries were written: with 10 events of
    // which 3 match, the list has 10 entries and the result is 3.
    fill.Finish(total);
    const int32_t gameObject = GameObjectInstanceIDOrRaise(go);
    return total != 0 ? CopyScriptCollisionEvents(system, gameObject, fill.ElementPtr(0), int32_t(total)) : 0;
}

int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(ScriptingObjectPtr ps, ScriptingObjectPtr go, ScriptingArrayPtr collisionEvents)
{
    ParticleSystem& system = SystemAfterUpdate(ps);
    const int32_t gameObject = GameObjectInstanceIDOrRaise(go);
    // Unlike the list version, a null array gives 0 instead of raising, and the array's length is
    // the capacity because it is never resized.
    const int32_t length = collisionEvents != nullptr ? GetScriptingArrayLength(collisionEvents) : 0;
    if (length <= 0)
        return 0;
    return CopyScriptCollisionEvents(system, gameObject, GetScriptingArrayElementPtr(collisionEvents, 0, kScriptCollisionEventSize), length);
}

int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(ScriptingObjectPtr ps, int32_t type)
{
    ParticleSystem& system = SystemAfterUpdate(ps);
    CheckTriggerKind(type);
    return system.GetTriggerParticleCount(type);
}

int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(ScriptingObjectPtr ps, int32_t type, ScriptingObjectPtr particles)
{
    ParticleSystem& system = SystemAfterUpdate(ps);
    CheckTriggerKind(type);
    RaiseNullReferenceIfNull(particles);
    const uint32_t count = uint32_t(system.GetTriggerParticleCount(type));
    ScriptingClassPtr element = GetParticleSystemScriptingClasses().particle;
    ManagedListFill fill(particles, element, int(sizeof(ParticleRecord)), count);
    if (element == nullptr || !fill.IsValid())
        return 0;
    // Entries that no longer name a live particle are left out, so the list can come out shorter.
    const int32_t copied = count != 0 ? system.GetTriggerParticles(type, static_cast<ParticleRecord*>(fill.ElementPtr(0)), int32_t(count)) : 0;
    // Finishing waits until the copy has reported its count: 5 stored entries with 2 dead
    // particles leave a list of 3, and 3 is returned.
    fill.Finish(uint32_t(copied));
    return copied;
}

void ParticleSystemExtensionsImpl_SetTriggerParticles(ScriptingObjectPtr ps, int32_t type, ScriptingObjectPtr particles, int32_t offset, int32_t count)
{
    ParticleSystem& system = SystemAfterUpdate(ps);
    CheckTriggerKind(type);
    RaiseNullReferenceIfNull(particles);
    const int32_t size = GetScriptingListSize(particles);
    // The bound is the list's size, as its backing array can be longer and hold stale entries past
    // the end. A count of 10 on a list of 6 becomes 6, and a negative count stays negative and
    // returns below.
    const int32_t n = count < size ? count : size;
    ScriptingArrayPtr items = ExtractArrayFromList(particles);
    if (n <= 0 || items == nullptr)
        return;
    system.SetTriggerParticles(type, static_cast<const ParticleRecord*>(GetScriptingArrayElementPtr(items, 0, sizeof(ParticleRecord))), offset, n);
}

ScriptingObjectPtr ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceID)
{
    // An ID of 0 means no collider and skips the lookup. An ID that no longer resolves to a
    // component also gives null, so scripts must expect null from an older event.
    Object* object = instanceID != 0 ? ResolveReferenceOfClass(instanceID, Component::GetClassTypeRecord()) : nullptr;
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}
} // namespace

#include "ParticlePhysicsBindings.gen.h"
