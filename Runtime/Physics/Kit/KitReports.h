#pragma once
// What a step reports: trigger pairs, contact pairs with their points, and the callback that
// receives them. The records are built by the stepping job and handed to the callback on the
// thread that fetches the results; they live until the next step starts.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class KitActor;
class KitJoint;
class KitShape;

/// Touch events of a pair.
enum KitPairEvents : uint16_t
{
    kKitEventTouchFound = 0x4,
    kKitEventTouchPersists = 0x8,
    kKitEventTouchLost = 0x10,
};

/// Flags of a trigger pair.
enum KitTriggerPairFlags : uint8_t
{
    kKitTriggerShapeRemoved = 1,
    kKitTriggerOtherShapeRemoved = 2,
};

/// A trigger shape and another shape that began or stopped overlapping. A removed shape's pointer
/// is only a key: it names memory that was freed.
struct KitTriggerPair
{
    KitShape* triggerShape = nullptr;
    KitActor* triggerActor = nullptr;
    KitShape* otherShape = nullptr;
    KitActor* otherActor = nullptr;
    uint32_t status = 0;
    uint8_t flags = 0;
};

/// Flags of a contact pair header and of a contact pair.
enum KitContactFlags : uint16_t
{
    kKitContactRemovedActor0 = 1,
    kKitContactRemovedActor1 = 2,
    kKitContactRemovedShape0 = 1,
    kKitContactRemovedShape1 = 2,
    kKitContactHasImpulses = 0x20,
};

/// One contact point, the normal pointing from the second shape to the first.
struct KitContactPoint
{
    Vector3f position;
    float separation = 0.0f;
    Vector3f normal;
    uint32_t faceIndex0 = 0xFFFFFFFFu;
    Vector3f impulse;
    uint32_t faceIndex1 = 0xFFFFFFFFu;
};

/// The two actors of a group of contact pairs.
struct KitContactPairHeader
{
    KitActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

/// Two shapes in contact; the points are read with ExtractContacts.
struct KitContactPair
{
    KitShape* shapes[2] = {nullptr, nullptr};
    const KitContactPoint* points = nullptr;
    uint16_t contactCount = 0;
    uint16_t flags = 0;
    uint16_t events = 0;

    /// Copies up to `capacity` points; returns how many were copied.
    uint32_t ExtractContacts(KitContactPoint* out, uint32_t capacity) const;
};

/// A joint the step broke (its force or torque went past the joint's limits); it stays disabled.
struct KitConstraintBreak
{
    KitJoint* joint = nullptr;
    uint32_t type = 0;
};

/// Receives a step's reports inside KitScene::FetchResults (the fetching thread).
class KitSimulationEventCallback
{
public:
    virtual void OnContact(const KitContactPairHeader& header, const KitContactPair* pairs, uint32_t count) = 0;
    virtual void OnTrigger(const KitTriggerPair* pairs, uint32_t count) = 0;
    virtual void OnConstraintBreak(const KitConstraintBreak* breaks, uint32_t count) { (void)breaks; (void)count; }
    virtual void OnWake(KitActor* const* actors, uint32_t count) { (void)actors; (void)count; }
    virtual void OnSleep(KitActor* const* actors, uint32_t count) { (void)actors; (void)count; }

protected:
    ~KitSimulationEventCallback() = default;
};
