#pragma once
// Scene queries of the kit: a ray against every shape of a scene that has the scene-query flag,
// each candidate shape shown to the caller's filter first, hits handed to the caller's callback in
// batches of its touch buffer with the closest blocking hit apart. Main thread, never during a step
// (refused then).
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitRigidDynamic;
class KitScene;
class KitShape;

/// What a filter makes of a shape or a hit.
enum KitQueryHitType : uint32_t
{
    kKitQueryHitNone = 0,
    kKitQueryHitTouch = 1,
    kKitQueryHitBlock = 2,
};

/// Which shapes a query sees and how.
enum KitQueryFlags : uint16_t
{
    kKitQueryStatic = 1,
    kKitQueryDynamic = 2,
    kKitQueryPrefilter = 4,
    kKitQueryPostfilter = 8,
    /// The first blocking hit ends the query (it need not be the closest).
    kKitQueryAnyHit = 16,
    /// Every hit is a touch.
    kKitQueryNoBlock = 32,
};

/// What the hits carry (position, normal and distance always; UV on meshes only).
enum KitHitFlags : uint16_t
{
    kKitHitPosition = 1,
    kKitHitNormal = 2,
    kKitHitDistance = 4,
    kKitHitUV = 8,
    /// Triangle meshes are hit from behind too.
    kKitHitMeshBothSides = 0x80,
};

struct KitQueryHit
{
    KitShape* shape = nullptr;
    KitActor* actor = nullptr;
    Vector3f position;
    Vector3f normal;
    float distance = 0.0f;
    /// The source triangle of a triangle mesh's hit triangle, else −1.
    int32_t faceIndex = -1;
    /// Barycentric coordinates on that triangle: the hit is (1 − u − v)·a + u·b + v·c.
    float u = 0.0f;
    float v = 0.0f;
};

/// The query's own filter record and flags.
struct KitQueryFilterData
{
    KitFilterData data;
    uint16_t flags = kKitQueryStatic | kKitQueryDynamic;
};

/// The caller's filter: asked before a shape is tested (with the pre-filter flag) and for each
/// hit (with the post-filter flag); kKitQueryHitNone drops it.
class KitQueryFilterCallback
{
public:
    virtual KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) = 0;
    virtual KitQueryHitType PostFilter(const KitFilterData& queryData, const KitQueryHit& hit) = 0;

protected:
    ~KitQueryFilterCallback() = default;
};

/// Receives a query's hits: touches (closer than the blocking hit, when there is one) in batches
/// of up to `maxTouches` through ProcessTouches, which answers false to end the query; the closest
/// blocking hit in `block`. Without a touch buffer touches are dropped.
class KitHitCallback
{
public:
    KitHitCallback(KitQueryHit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxTouches(touchCapacity) {}
    virtual bool ProcessTouches(const KitQueryHit* hits, uint32_t count)
    {
        (void)hits;
        (void)count;
        return false;
    }
    virtual void FinalizeQuery() {}

    KitQueryHit block;
    bool hasBlock = false;
    KitQueryHit* touches;
    uint32_t maxTouches;
    /// Touches of the last batch that stayed in the buffer (the query's end came before it filled).
    uint32_t nbTouches = 0;

protected:
    ~KitHitCallback() = default;
};

/// Casts the ray from `origin` along `unitDirection` (unit length) over `distance`. False for
/// input that is not finite, a negative distance, or a scene that is stepping; else true when the
/// query produced a block or a touch.
bool KitSceneRaycast(const KitScene& scene, const Vector3f& origin, const Vector3f& unitDirection, float distance,
    KitHitCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter);

/// Casts the ray from `origin` along `unitDirection` (unit length) over `distance` against `shape`
/// alone, where it is in its actor's scene (no filter): the closest entry, with a mesh's source
/// triangle and, with kKitHitUV, its weights on it (meshes are hit from behind with
/// kKitHitMeshBothSides). False, `hit` untouched, for a miss, input that is not finite, or a shape
/// in no scene or in a stepping one.
bool KitRaycastAgainstShape(const KitShape& shape, const Vector3f& origin, const Vector3f& unitDirection, float distance,
    uint16_t hitFlags, KitQueryHit& hit);

/// Sweeps a sphere, box or capsule `geometry` at `pose` along `unitDirection` over `distance`.
/// A shape that already overlaps the volume at the start is hit at distance 0 with the normal
/// against the direction. False for input that is not finite or another geometry, or a stepping
/// scene; else true when the query produced a block or a touch.
bool KitSceneSweep(const KitScene& scene, const KitGeometry& geometry, const KitTransform& pose, const Vector3f& unitDirection,
    float distance, KitHitCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter);

/// Sweeps each simulated sphere, box and capsule shape of a body in a scene from where it is
/// (shapes of other geometries are left out). The filter should leave the body's own shapes out.
bool KitRigidBodySweep(const KitRigidDynamic& body, const Vector3f& unitDirection, float distance, KitHitCallback& hits,
    uint16_t hitFlags, const KitQueryFilterData& filterData, KitQueryFilterCallback* filter);

/// Sweeps a sphere of `radius` from `start` along `unitDirection` over `distance` against `shape`
/// alone, where it is in its actor's scene (no filter). A sphere that already overlaps or touches
/// the shape at the start gives a hit at its negative penetration depth (0 touching) with the
/// normal the sphere leaves along; otherwise the first contact with the shape's outward normal.
/// False for a miss, input that is not finite, or a shape in no scene or in a stepping one.
bool KitSweepSphereAgainstShape(const KitShape& shape, float radius, const Vector3f& start, const Vector3f& unitDirection,
    float distance, KitQueryHit& hit);

/// The shapes that overlap or touch a sphere, box or capsule `geometry` at `pose`, as hits at
/// distance 0 without a position. False as for KitSceneSweep.
bool KitSceneOverlap(const KitScene& scene, const KitGeometry& geometry, const KitTransform& pose, KitHitCallback& hits,
    const KitQueryFilterData& filterData, KitQueryFilterCallback* filter);
