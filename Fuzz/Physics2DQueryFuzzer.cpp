// The 2D queries with arguments from untrusted bytes (script values reach them unchecked) against
// a fixed world of 64 colliders: boxes, circles (some of them triggers), open edge chains,
// capsules and two-box colliders, at several depths and on several layers, on the static ground
// and on kinematic and dynamic rigid bodies. Checked on every input:
// - nothing crashes and nothing is read or written out of range (the sanitizers), and every
//   record a query writes lies inside its buffer: a query never returns more than the capacity it
//   was given, and the guard records after the buffer are untouched;
// - every collider a query returns is one of the world's;
// - every fraction lies in [0, 1], or in [0, 100000] for an infinite cast distance;
// - no body of the world is moved: the solver poses and the Transforms are bit for bit what they
//   were before the input;
// - the temporary allocator holds what it held before the input.
//
// Input: byte 0 holds the settings (bit 0 "queries hit triggers", bit 1 "queries start in
// colliders", bit 2 a playing world); then query records of 64 bytes: the kind, the capacity (its
// value mod 9), a flags byte (bit 0 ignore siblings or the start test, bits 1-2 a capsule
// direction or the single form), a collider byte (the query collider, mod 64), the 28-byte filter
// as scripts pass it, and eight floats: origin x, y; direction x, y; size x, y (a 3D ray's origin
// z and direction z; a particle's radius and step length); angle; distance. Particle queries make
// 1 to 8 lanes (the capacity byte, mod 8 plus 1) spread from the origin along the size.
//
// Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write one seed of each query kind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/Particles/Physics2DParticleQueries.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueries.h"
#include "Runtime/2D/Physics/Queries/Tests/TestMultiBoxCollider2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Sizes the 8 by 8 grid and is the modulus that turns a record byte into a collider index, so
// changing it changes which collider existing inputs pick.
constexpr int32_t kFuzzColliderCount = 64;
// The largest capacity a query is given. Capacities are taken mod 9, so 0 is tried as well and
// must yield no records.
constexpr int32_t kFuzzMaxCapacity = 8;
constexpr int32_t kFuzzGuardRecords = 2;
constexpr size_t kFuzzQueryRecordSize = 64;
// One input runs at most 32 queries, so bytes past 1 + 32 * 64 = 2049 have no effect.
constexpr size_t kFuzzMaxQueries = 32;

// The order is part of the input format: a record's kind byte mod 16 selects the enumerator, and
// the names below are indexed by it. Inserting or moving an entry changes what stored inputs mean.
enum FuzzQueryKind : uint8_t
{
    kFuzzOverlapPoint,
    kFuzzOverlapCircle,
    kFuzzOverlapBox,
    kFuzzOverlapCapsule,
    kFuzzOverlapCollider,
    kFuzzRaycast,
    kFuzzLinecast,
    kFuzzCircleCast,
    kFuzzBoxCast,
    kFuzzCapsuleCast,
    kFuzzColliderCast,
    kFuzzRayIntersection,
    kFuzzDistance,
    kFuzzParticleCollisions,
    kFuzzParticleTriggers,
    kFuzzCameraRay,
    // Not a query: it is the modulus for the kind byte and the size of the name table, so it has
    // to stay last.
    kFuzzQueryKindCount,
};

// The seed files' names, by kind.
const char* const kFuzzQueryKindNames[kFuzzQueryKindCount] = {"overlap-point", "overlap-circle", "overlap-box",
    "overlap-capsule", "overlap-collider", "raycast-infinite", "linecast", "circle-cast", "box-cast-negative-distance",
    "capsule-cast", "collider-cast", "ray-intersection", "distance", "particle-collisions", "particle-triggers",
    "camera-ray"};

// Filled by memcpy straight from the input, so the layout is the format: 4 single bytes, 28 filter
// bytes and 8 floats make 4 + 28 + 32 = 64 with no padding.
struct FuzzQueryRecord
{
    uint8_t kind;
    uint8_t capacity;
    uint8_t flags;
    uint8_t collider;
    uint8_t filter[28];
    // The same eight slots serve all kinds, and their meaning depends on the kind. They are raw
    // input bits, so NaN, infinities and negative sizes reach the queries.
    float values[8];
};
// Both the step through the input and the memcpy rely on this size; a padded or grown struct would
// shift the fields of stored inputs.
static_assert(sizeof(FuzzQueryRecord) == kFuzzQueryRecordSize, "a query record is 64 bytes");

// What is remembered of one collider's node, taken before and after the queries of an input: the
// solver body's pose and the Transform's position and rotation.
struct FuzzBodyPose
{
    solver2d::b2Pose pose;
    Vector3f position;
    Quaternionf rotation;
};

// The world, made on the first input and kept: queries never change it, which the checks verify.
struct Physics2DQueryFuzzState
{
    // Builds the world from the index i alone, with no randomness, so an input meets the same
    // colliders in each run and a failure can be replayed.
    Physics2DQueryFuzzState() : scope([](MessageHandlerTable& table) { RegisterCollider2DTestHandlers(table); })
    {
        for (int32_t i = 0; i < kFuzzColliderCount; ++i)
        {
            GameObject& node = *scope.MakeNode("Collider");
            // Columns come from i % 8 and rows from i / 8, spaced 2.5 apart: i = 0 lies at (-10,
            // -10), i = 10 at (-5, -7.5) and i = 63 at (7.5, 7.5).
            const float x = float(i % 8) * 2.5f - 10.0f, y = float(i / 8) * 2.5f - 10.0f;
            // Depth cycles through -2 to 2, which gives the depth range of a filter and the 3D
            // rays something to tell apart.
            node.GetTransform()->SetPosition(Vector3f(x, y, float(i % 5) - 2.0f));
            // Layers 0 to 3 are used, so a layer mask can accept some colliders and reject others.
            node.SetLayer(uint32_t(i % 4));
            // Nodes 4, 13, 22 and so on get a kinematic body, nodes 7, 16, 25 and so on a dynamic
            // one without gravity, and the others none. As 9 and 5 share no factor, both body
            // types meet all five shapes.
            if (i % 9 == 4)
                scope.Add<Rigidbody2D>(node)->SetBodyType(Rigidbody2D::kKinematic, false);
            else if (i % 9 == 7)
                scope.Add<Rigidbody2D>(node)->SetGravityScale(0.0f);
            Collider2D* collider = nullptr;
            switch (i % 5)
            {
            case 0:
                collider = scope.Add<BoxCollider2D>(node);
                break;
            case 1:
            {
                auto* circle = scope.Add<CircleCollider2D>(node);
                circle->SetRadius(0.8f);
                // Circles sit at i = 1, 6, 11 and so on, so odd and even alternate and about half
                // of them are triggers.
                circle->SetIsTrigger(i % 2 == 1);
                collider = circle;
                break;
            }
            case 2:
            {
                auto* edge = scope.Add<EdgeCollider2D>(node);
                // Three points give two segments that peak in the middle; the ends are not joined,
                // so the shape has no inside.
                const Vector2f points[] = {{-1.0f, 0.0f}, {0.0f, 0.5f}, {1.0f, 0.0f}};
                edge->SetPoints(points, 3);
                collider = edge;
                break;
            }
            case 3:
            {
                auto* capsule = scope.Add<CapsuleCollider2D>(node);
                capsule->SetSize(Vector2f(0.8f, 1.6f));
                // Capsules sit at i = 3, 8, 13 and so on, so the two directions 1 and 0 alternate.
                capsule->SetDirection(i % 2);
                collider = capsule;
                break;
            }
            default:
            {
                auto* pair = scope.Add<TestMultiBoxCollider2D>(node);
                // Two boxes on one collider let a query meet the same collider through more than
                // one shape.
                pair->SetBoxes({{{-0.5f, 0.0f}, {0.3f, 0.3f}}, {{0.5f, 0.0f}, {0.3f, 0.3f}}});
                collider = pair;
                break;
            }
            }
            // colliders and nodes grow together, so index i names the same object in both; Poses()
            // relies on that.
            colliders.push_back(collider);
            known.insert(collider);
            nodes.push_back(&node);
        }
        // Has to run before automatic synchronisation is switched off below, as nothing later in
        // this file brings the positions set above into the solver.
        scope.Manager().SyncTransforms();
        // A world that does not move between inputs: the automatic synchronisation has nothing
        // to do, and the dynamic bodies are never stepped.
        scope.Settings().SetAutoSyncTransforms(false);
        // Taken last, so that temporary memory still held after building the world counts as the
        // baseline and not as a leak of the first input.
        tempBytes = Physics2DTempAllocatedBytes();
    }

    // Takes one entry per collider in index order, so two snapshots can be compared entry by
    // entry. A collider without a body gets a default pose, which leaves only its Transform to
    // compare.
    std::vector<FuzzBodyPose> Poses() const
    {
        std::vector<FuzzBodyPose> poses;
        for (size_t i = 0; i < colliders.size(); ++i)
        {
            const solver2d::b2Body* body = colliders[i]->GetBody();
            const Transform& transform = *nodes[i]->GetTransform();
            poses.push_back({body != nullptr ? body->m_Pose : solver2d::b2Pose{}, transform.GetPosition(),
                transform.GetRotation()});
        }
        return poses;
    }

    // Declared first because members are built in declaration order and the constructor body makes
    // its nodes through it. The containers below hold plain pointers to objects made through this
    // scope and do not own them.
    Physics2DTestScope scope;
    std::vector<Collider2D*> colliders;
    std::vector<GameObject*> nodes;
    // The same pointers as in colliders, kept as a set so that checking a returned pointer is one
    // lookup. The pointer is looked up before it is dereferenced.
    std::unordered_set<const Collider2D*> known;
    size_t tempBytes = 0;
};

// Builds the world on the first call and returns the same one afterwards. It is allocated and
// never deleted, so no destructor runs for it at process exit.
Physics2DQueryFuzzState& FuzzState()
{
    static Physics2DQueryFuzzState* state = new Physics2DQueryFuzzState;
    return *state;
}

// The single forms answer null for nothing found.
void CheckColliders(const Physics2DQueryFuzzState& state, const dynamic_array<Collider2D*>& found)
{
    for (const Collider2D* collider : found)
        QUELT_FUZZ_CHECK(collider == nullptr || state.known.count(collider) == 1,
            "an overlap returned a collider that is not the world's");
}

// Checks only the first count records, since the rest of the buffer holds the fill pattern.
// distance must be the one the query was given, because it decides the allowed range of the
// fractions.
void CheckHits(const Physics2DQueryFuzzState& state, const RaycastHit2D* hits, int32_t count, float distance)
{
    // Only positive infinity exceeds the largest finite float, so 30 gives a limit of 1 and
    // infinity gives 100000. A NaN distance compares false and also gets 1.
    const float highest = distance > 3.4028235e38f ? 100000.0f : 1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        QUELT_FUZZ_CHECK(state.known.count(hits[i].collider) == 1, "a hit names a collider that is not the world's");
        const float fraction = hits[i].fraction;
        // The factor leaves room for rounding: 1.00005 passes, 1.001 fails. A NaN fraction fails
        // both comparisons and is reported.
        QUELT_FUZZ_CHECK(fraction >= 0.0f && fraction <= highest * 1.0001f, "a hit's fraction is out of range");
    }
}

// A query into a buffer of `capacity` records followed by guard records it must leave alone.
template<class Query>
void RunBounded(const Physics2DQueryFuzzState& state, int32_t capacity, float distance, const Query& query)
{
    // Always ten records, whatever the capacity, so a small overrun lands in memory that can be
    // compared here.
    RaycastHit2D buffer[kFuzzMaxCapacity + kFuzzGuardRecords];
    // The fill gives unwritten records a known byte pattern; guard gets the same one and serves as
    // the reference for the comparison below.
    std::memset(static_cast<void*>(buffer), 0xA5, sizeof(buffer));
    RaycastHit2D guard;
    std::memset(static_cast<void*>(&guard), 0xA5, sizeof(guard));
    const int32_t count = query(buffer, capacity);
    QUELT_FUZZ_CHECK(count >= 0 && count <= capacity, "a query returned more records than its capacity");
    // Starts at capacity and not at count: with capacity 3, records 3 to 9 must still hold the
    // pattern, even if the query reported fewer hits.
    for (int32_t i = capacity; i < kFuzzMaxCapacity + kFuzzGuardRecords; ++i)
        QUELT_FUZZ_CHECK(std::memcmp(&buffer[i], &guard, sizeof(guard)) == 0, "a query wrote past its capacity");
    CheckHits(state, buffer, count, distance);
}

// Builds the lanes for both particle queries from one record, then runs the one that triggers
// selects. Both block types get the same geometry, so the two kinds read a record alike.
void RunParticleQuery(Physics2DQueryFuzzState& state, const FuzzQueryRecord& record, bool triggers)
{
    // Gives 1 to 8 lanes: a capacity byte of 4 makes 5 lanes, 7 makes 8 and 8 makes 1 again.
    const int32_t lanes = record.capacity % 8 + 1;
    const Vector2f origin(record.values[0], record.values[1]);
    const Vector2f motion(record.values[2], record.values[3]);
    const float radius = record.values[4];
    // The same value is the lane spacing here and the step length of the collision query further
    // down.
    const float spread = record.values[5];
    // Two blocks of four lanes hold the maximum of eight; both are zeroed first.
    PhysicsParticleBlock blocks[2] = {};
    PhysicsParticleTriggerBlock triggerBlocks[2] = {};
    // Fills all eight lanes even when fewer are in use, so the padding lanes hold real positions.
    // A query that wrongly handled one could then produce an event carrying its index.
    for (int32_t lane = 0; lane < 8; ++lane)
    {
        const float x = origin.x + spread * float(lane), y = origin.y;
        PhysicsParticleBlock& block = blocks[lane / 4];
        PhysicsParticleTriggerBlock& triggerBlock = triggerBlocks[lane / 4];
        // Lane 6, for example, goes to block 1, slot 2.
        const int32_t l = lane % 4;
        block.index[l] = triggerBlock.callerData[l] = lane;
        block.startX[l] = triggerBlock.startX[l] = x;
        block.startY[l] = triggerBlock.startY[l] = y;
        block.endX[l] = triggerBlock.endX[l] = x + motion.x;
        block.endY[l] = triggerBlock.endY[l] = y + motion.y;
        block.radius[l] = triggerBlock.radius[l] = radius;
        triggerBlock.result[l] = 0;
    }
    // Rounds up to whole blocks: 4 lanes need one block, 5 need two.
    const uint32_t blockCount = uint32_t((lanes + 3) / 4);
    if (triggers)
    {
        // The collider byte sets both how many colliders are passed and where the picking starts:
        // 5 gives 1 + 5 = 6 colliders, namely 5, 12, 19, 26, 33 and 40. Steps of 7 do not repeat
        // within eight picks out of 64.
        const int32_t count = 1 + record.collider % 8;
        Component* picked[8];
        for (int32_t i = 0; i < count; ++i)
            picked[i] = state.colliders[size_t((record.collider + i * 7) % kFuzzColliderCount)];
        Physics2DQueries::QueryParticleTriggers(triggerBlocks, blockCount, picked, count);
        // Looks at both blocks even if only one was passed; the results of the other stay at the 0
        // set above.
        for (int32_t lane = 0; lane < 8; ++lane)
            QUELT_FUZZ_CHECK(triggerBlocks[lane / 4].result[lane % 4] == 0 || triggerBlocks[lane / 4].result[lane % 4] == 1,
                "a trigger result is neither 0 nor 1");
        return;
    }
    PhysicsParticleCollisionParameters parameters;
    // Of the filter only the layer mask is used for particle collisions.
    parameters.collidesWith = uint32_t(QueryFilter2D::FromScriptRecord(record.filter).layerMask);
    // Any script value: the distance's bits as an integer, huge and negative ones included.
    std::memcpy(&parameters.maxCollisionShapes, &record.values[7], sizeof(parameters.maxCollisionShapes));
    parameters.colliderForce = record.values[6];
    // Here the low four bits of the flags byte are four separate switches, unlike in RunQuery,
    // where bits 1 and 2 form one number.
    parameters.collidesWithDynamic = record.flags & 1u;
    parameters.multiplyColliderForceByCollisionAngle = (record.flags >> 1) & 1u;
    parameters.multiplyColliderForceByParticleSpeed = (record.flags >> 2) & 1u;
    parameters.multiplyColliderForceByParticleSize = (record.flags >> 3) & 1u;
    const float steps[4] = {record.values[5], 0.0f, 0.0f, 0.0f};
    // Both arrays draw on the temporary allocator and free their memory on return, before the
    // entry point compares the allocated bytes.
    dynamic_array<PhysicsParticleCollisionEvent> events(kMemTempAlloc);
    dynamic_array<PhysicsParticleForce> forces(kMemTempAlloc);
    Physics2DQueries::QueryParticleCollisions(steps, blocks, blockCount, lanes, parameters, events, forces);
    // A particle reports at most one event, so the number of lanes bounds the events.
    QUELT_FUZZ_CHECK(events.size() <= size_t(lanes), "more particle events than particles");
    for (const PhysicsParticleCollisionEvent& event : events)
        QUELT_FUZZ_CHECK(event.particleIndex >= 0 && event.particleIndex < lanes, "an event of a padding lane");
    // Must hold for extreme input too, as radius, motion and collider force come unfiltered from
    // the record.
    for (const PhysicsParticleForce& force : forces)
        QUELT_FUZZ_CHECK(std::isfinite(force.force[0]) && std::isfinite(force.force[1]), "a particle force is not finite");
}

// Decodes one record and runs the query its kind selects. Overlaps collect into found, which is
// checked at the end; casts go through RunBounded, which checks their buffer; the remaining kinds
// check their own results.
void RunQuery(Physics2DQueryFuzzState& state, const FuzzQueryRecord& record)
{
    const QueryFilter2D filter = QueryFilter2D::FromScriptRecord(record.filter);
    const float* v = record.values;
    const Vector2f origin(v[0], v[1]), direction(v[2], v[3]), size(v[4], v[5]);
    const float angle = v[6], distance = v[7];
    // A capacity byte of 8 stays 8, while 9 becomes 0, a query with no room for a result.
    const int32_t capacity = record.capacity % (kFuzzMaxCapacity + 1);
    const bool flag = (record.flags & 1u) != 0;
    // Ranges over 0 to 3, so capsule queries also get values other than the 0 and 1 the world's
    // own capsules use.
    const int32_t shapeDirection = (record.flags >> 1) & 3;
    // Serves as the query shape in some kinds and as the collider passed along with the query in
    // others; the remainder keeps the index inside the world.
    Collider2D& collider = *state.colliders[size_t(record.collider % kFuzzColliderCount)];
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    // The remainder makes all 256 kind bytes valid: 17, for example, runs the same query as 1, a
    // circle overlap.
    switch (FuzzQueryKind(record.kind % kFuzzQueryKindCount))
    {
    case kFuzzOverlapPoint:
        // A point has no direction, so these bits choose the form instead: 0 collects all
        // colliders, while 1 to 3 ask for a single one, whose null answer CheckColliders accepts.
        if (shapeDirection == 0)
            Physics2DQueries::OverlapPointAll(origin, filter, nullptr, found);
        else
            found.push_back(Physics2DQueries::OverlapPoint(origin, filter, flag ? &collider : nullptr));
        break;
    case kFuzzOverlapCircle:
        Physics2DQueries::OverlapCircleAll(origin, v[4], filter, flag ? &collider : nullptr, found);
        break;
    case kFuzzOverlapBox:
        Physics2DQueries::OverlapBoxAll(origin, size, angle, filter, nullptr, found);
        break;
    case kFuzzOverlapCapsule:
        Physics2DQueries::OverlapCapsuleAll(origin, size, shapeDirection, angle, filter, nullptr, found);
        break;
    case kFuzzOverlapCollider:
        Physics2DQueries::OverlapCollider(collider, flag ? collider.GetAttachedRigidbody(false) : nullptr, filter, found);
        // Has to hold with and without the attached body passed above.
        QUELT_FUZZ_CHECK(std::find(found.begin(), found.end(), &collider) == found.end(), "a collider overlaps itself");
        break;
    case kFuzzRaycast:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::Raycast(origin, direction, filter, flag ? &collider : nullptr, flag, out, distance, max);
        });
        break;
    case kFuzzLinecast:
        // A linecast has no distance: direction is passed as its second point, and the 0 given to
        // RunBounded only sets the fraction limit to 1.
        RunBounded(state, capacity, 0.0f, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::Linecast(origin, direction, filter, nullptr, flag, out, max);
        });
        break;
    case kFuzzCircleCast:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::CircleCast(origin, v[4], direction, distance, filter, &collider, flag, out, max);
        });
        break;
    case kFuzzBoxCast:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::BoxCast(origin, size, angle, direction, distance, filter, nullptr, flag, out, max);
        });
        break;
    case kFuzzCapsuleCast:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::CapsuleCast(origin, size, shapeDirection, angle, direction, distance, filter,
                &collider, flag, out, max);
        });
        break;
    case kFuzzColliderCast:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            return Physics2DQueries::ColliderCast(collider, direction, filter, flag, out, max, distance);
        });
        break;
    case kFuzzRayIntersection:
        RunBounded(state, capacity, distance, [&](RaycastHit2D* out, int32_t max) {
            // The slots that hold a size in the 2D casts supply the z of the origin and of the
            // direction here.
            return Physics2DQueries::GetRayIntersection(Vector3f(v[0], v[1], v[4]), Vector3f(v[2], v[3], v[5]),
                filter.layerMask, nullptr, out, max, distance);
        });
        break;
    case kFuzzDistance:
    {
        ColliderSeparation2D result;
        // The capacity byte picks the second collider, so equal bytes, such as 5 and 5, measure a
        // collider against itself.
        Physics2DQueries::Distance(result, collider, *state.colliders[size_t((record.capacity) % kFuzzColliderCount)]);
        QUELT_FUZZ_CHECK(result.valid == 0 || result.valid == 1, "a distance's validity is neither 0 nor 1");
        break;
    }
    case kFuzzParticleCollisions:
        RunParticleQuery(state, record, false);
        break;
    case kFuzzParticleTriggers:
        RunParticleQuery(state, record, true);
        break;
    case kFuzzCameraRay:
    {
        const float rayOrigin[3] = {v[0], v[1], v[4]};
        const float rayDirection[3] = {v[2], v[3], v[5]};
        PhysicsRayHit hit{};
        // Takes the same slots as the ray intersection above, but goes through the module
        // interface. The hit is looked at only when the call reports one.
        if (GetPhysicsQueryInterface().GetRayIntersection2D(rayOrigin, rayDirection, uint32_t(filter.layerMask), &hit, distance))
            QUELT_FUZZ_CHECK(hit.colliderInstanceID != 0, "a camera ray hit names no collider");
        break;
    }
    // The remainder above cannot give this value; the case is there so that the switch names all
    // enumerators.
    case kFuzzQueryKindCount:
        break;
    }
    // The casts leave found empty, so for them this passes without checking anything.
    CheckColliders(state, found);
}

// Makes a record with no flags set, capacity 3 and collider 5. The values fill the slots from the
// front and the rest stay zero; the list may hold at most eight, as the index is not checked.
FuzzQueryRecord SeedRecord(FuzzQueryKind kind, std::initializer_list<float> values)
{
    FuzzQueryRecord record = {};
    record.kind = kind;
    record.capacity = 3;
    record.collider = 5;
    // A default filter is copied byte for byte, so a seed carries the layout that FromScriptRecord
    // reads back.
    const QueryFilter2D defaults;
    std::memcpy(record.filter, &defaults, sizeof(record.filter));
    size_t i = 0;
    for (const float value : values)
        record.values[i++] = value;
    return record;
}

void WriteSeeds(const std::string& folder)
{
    const float inf = INFINITY;
    // One seed per kind, aimed at the grid: the point overlap, for instance, asks at (-10, -10),
    // where collider 0, a box, stands.
    const FuzzQueryRecord seeds[] = {
        SeedRecord(kFuzzOverlapPoint, {-10.0f, -10.0f}),
        SeedRecord(kFuzzOverlapCircle, {-5.0f, -5.0f, 0.0f, 0.0f, 2.0f}),
        SeedRecord(kFuzzOverlapBox, {0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 3.0f, 30.0f}),
        SeedRecord(kFuzzOverlapCapsule, {2.5f, 2.5f, 0.0f, 0.0f, 2.0f, 1.0f, 45.0f}),
        SeedRecord(kFuzzOverlapCollider, {}),
        SeedRecord(kFuzzRaycast, {-12.0f, -10.0f, 1.0f, 0.1f, 0.0f, 0.0f, 0.0f, inf}),
        SeedRecord(kFuzzLinecast, {-12.0f, -12.0f, 10.0f, 10.0f}),
        SeedRecord(kFuzzCircleCast, {-12.0f, -7.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 30.0f}),
        SeedRecord(kFuzzBoxCast, {-12.0f, -5.0f, 1.0f, 0.0f, 0.5f, 0.5f, 10.0f, -3.0f}),
        SeedRecord(kFuzzCapsuleCast, {-12.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 25.0f}),
        SeedRecord(kFuzzColliderCast, {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f}),
        SeedRecord(kFuzzRayIntersection, {-10.0f, -10.0f, 0.1f, 0.1f, -5.0f, 1.0f, 0.0f, 50.0f}),
        SeedRecord(kFuzzDistance, {}),
        SeedRecord(kFuzzParticleCollisions, {-12.0f, -10.0f, 3.0f, 0.0f, 0.1f, 0.02f, 1.0f, 8.0f}),
        SeedRecord(kFuzzParticleTriggers, {-12.0f, -10.0f, 3.0f, 0.0f, 0.1f, 0.5f}),
        SeedRecord(kFuzzCameraRay, {-10.0f, -10.0f, 0.0f, 0.0f, -10.0f, 1.0f, 0.0f, 100.0f}),
    };
    std::vector<uint8_t> all;
    for (const FuzzQueryRecord& seed : seeds)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&seed);
        all.insert(all.end(), bytes, bytes + sizeof(seed));
        std::vector<uint8_t> one(bytes, bytes + sizeof(seed));
        // The file name comes from the seed's own kind, so the order of the list above does not
        // matter. Settings 0x3 switch on trigger hits and starting in colliders in a world that is
        // not playing.
        WriteFuzzSeedFile(folder, kFuzzQueryKindNames[seed.kind], 0x3, one);
    }
    // Chains the 16 seeds into one input, which fits the limit of 32 queries. 0x7 adds the playing
    // bit to the settings of the single seeds.
    WriteFuzzSeedFile(folder, "every-kind-playing", 0x7, all);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        // Ends the process at once, without exit handlers or static destructors, so no fuzzing
        // follows the writing of seeds.
        std::_Exit(0);
    }
    // The settings byte is read unconditionally below, so an empty input has to leave here.
    if (size == 0)
        return 0;
    Physics2DQueryFuzzState& state = FuzzState();
    Physics2DSettings& settings = state.scope.Settings();
    // Both settings are assigned for each input, because the world is kept and would otherwise
    // carry over the choice of the input before.
    settings.SetQueriesHitTriggers((data[0] & 1u) != 0);
    settings.SetQueriesStartInColliders((data[0] & 2u) != 0);
    // The playing flag lives outside the state object, so its old value is kept and put back at
    // the end.
    const bool wasPlaying = IsWorldPlaying();
    SetWorldPlaying((data[0] & 4u) != 0);
    const std::vector<FuzzBodyPose> before = state.Poses();

    // Only whole records run: an input of 75 bytes holds the settings, one record and 10 bytes
    // that are ignored.
    for (size_t offset = 1, queries = 0; offset + kFuzzQueryRecordSize <= size && queries < kFuzzMaxQueries;
         offset += kFuzzQueryRecordSize, ++queries)
    {
        FuzzQueryRecord record;
        // Copied rather than cast, because records start at offset 1 and their floats would be
        // misaligned in place.
        std::memcpy(&record, data + offset, sizeof(record));
        RunQuery(state, record);
    }

    const std::vector<FuzzBodyPose> after = state.Poses();
    for (size_t i = 0; i < before.size(); ++i)
    {
        // Compares bytes, not numbers, so even a change from 0 to -0 is noticed and an unchanged
        // NaN does not count as a difference.
        QUELT_FUZZ_CHECK(std::memcmp(&before[i].pose, &after[i].pose, sizeof(solver2d::b2Pose)) == 0, "a query moved a body");
        QUELT_FUZZ_CHECK(before[i].position == after[i].position, "a query moved a Transform");
    }
    // By now the temporary arrays of the queries are gone, so the count must be back at the
    // baseline taken when the world was built.
    QUELT_FUZZ_CHECK(Physics2DTempAllocatedBytes() == state.tempBytes, "a query left temporary memory behind");
    SetWorldPlaying(wasPlaying);
    return 0;
}
