#pragma once
// What 2D physics remembers of one pair of touching colliders between the solver's events and the
// messages that tell scripts about them: the pair's reporting state and, for every touching solver
// contact of the pair, its points as the last solve left them. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"

class Collider2D;
class Rigidbody2D;
namespace solver2d
{
class b2Fixture;
}

/// The reporting state of a pair: what the next processing sends.
enum Contact2DState : int32_t
{
    kContact2DNone = 0,
    /// Began touching, not yet reported.
    kContact2DEnter = 1,
    /// Stopped touching after its Enter was reported.
    kContact2DExit = 2,
    /// Began and stopped touching before anything was reported.
    kContact2DEnterExit = 3,
    /// Reported and still touching.
    kContact2DStay = 4,
};

/// One touching solver contact of a pair. Fixture A belongs to the record's collider A.
struct Contact2DPointSet
{
    /// Stopped touching while the pair's Enter was unreported: kept for that Enter, then dropped.
    bool endedUnreported;
    bool enabled;
    solver2d::b2Fixture* fixtureA;
    solver2d::b2Fixture* fixtureB;
    int32_t childA;
    int32_t childB;
    int32_t pointCount;
    /// Unit normal from collider B towards collider A.
    Vector2f normal;
    Vector2f point[2];
    /// Collider B's body velocity minus collider A's at each point.
    Vector2f relativeVelocity[2];
    float separation[2];
    float normalImpulse[2];
    float tangentImpulse[2];
};

struct Contact2DRecord
{
    static constexpr size_t kInitialPointSets = 4;

    Contact2DRecord() : points(kMemPhysics2D) {}

    dynamic_array<Contact2DPointSet> points;
    Contact2DState state = kContact2DNone;
    /// The pair's solver contacts that touch now.
    int32_t touchCount = 0;
    /// The colliders' rigid bodies when the pair began touching (null for none); not refreshed.
    Rigidbody2D* bodyA = nullptr;
    Rigidbody2D* bodyB = nullptr;
    /// Collider A has the smaller instance ID.
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    bool enabled = false;
    /// One of the pair's fixtures is a sensor: no points are kept.
    bool isTrigger = false;
    /// A collider of the pair is rebuilding its shapes: touch events leave the state alone until
    /// the next processing.
    bool recreating = false;
    /// The collider whose GameObject a collision message is addressed to (set before each send).
    Collider2D* receiver = nullptr;

    /// The point set of a solver contact given in the record's fixture order; null for none.
    Contact2DPointSet* FindPointSet(
        const solver2d::b2Fixture* fixtureA, int32_t childA, const solver2d::b2Fixture* fixtureB, int32_t childB);
    /// Removes set i; the last set takes its place.
    void RemovePointSet(size_t index);
};

/// A record holds no pointer into itself: batches of records grow by byte copies.
template<>
struct IsByteRelocatable<Contact2DRecord> : std::true_type
{
};
