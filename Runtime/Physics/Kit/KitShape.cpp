/*
 * Builds the Bullet collision shape that stands behind a kit shape and keeps the two in step while
 * the shape lives. A geometry is validated first, then its mesh or field is referenced, then
 * Bullet's object and the offset between the two frames are made from it; teardown runs the other
 * way round. Setters that alter what Bullet sees store the new value under the kit lock and then
 * have the owning actor, if there is one, rebuild its collision shape or have its scene look at
 * the pairs again. The bounds and ray queries place Bullet's shape in the world by multiplying the
 * actor's pose with the shape's Bullet pose.
 */
#include "Runtime/Physics/Kit/KitShape.h"

#include <algorithm>
#include <new>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitHeightField.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"

namespace
{
// Gatekeeper for NewBulletShape, which dereferences the mesh and field pointers without checking
// them and treats an unrecognised kind as a box. A kind added there needs a branch here too.
bool IsValidKitGeometry(const KitGeometry& geometry)
{
    if (geometry.type == kKitGeometrySphere)
        return std::isfinite(geometry.radius) && geometry.radius > 0.0f;
    // A half height of 0 passes, leaving a capsule whose two end caps share a centre.
    if (geometry.type == kKitGeometryCapsule)
        return std::isfinite(geometry.radius) && geometry.radius > 0.0f && std::isfinite(geometry.halfHeight) &&
               geometry.halfHeight >= 0.0f;
    if (geometry.type == kKitGeometryConvexMesh || geometry.type == kKitGeometryTriangleMesh)
    {
        const bool present = geometry.type == kKitGeometryConvexMesh ? geometry.convexMesh != nullptr : geometry.triangleMesh != nullptr;
        const Vector3f& s = geometry.meshScale;
        // Negative scale components pass, so a mesh may be mirrored; a zero would flatten it and
        // is refused.
        return present && IsFiniteVector(s) && s.x != 0.0f && s.y != 0.0f && s.z != 0.0f;
    }
    if (geometry.type == kKitGeometryHeightField)
        return geometry.heightField != nullptr && std::isfinite(geometry.heightScale) && geometry.heightScale > 0.0f &&
               std::isfinite(geometry.rowScale) && geometry.rowScale > 0.0f && std::isfinite(geometry.columnScale) &&
               geometry.columnScale > 0.0f;
    if (geometry.type == kKitGeometryBox)
        return IsFiniteVector(geometry.halfExtents) && geometry.halfExtents.x > 0.0f && geometry.halfExtents.y > 0.0f &&
               geometry.halfExtents.z > 0.0f;
    // Planes and unknown type values end here and are refused.
    return false;
}

// Height fields up to 513 × 513 samples (half a million triangles) carry the inner-edge table.
constexpr uint64_t kKitHeightFieldEdgeInfoLimit = 513u * 513u;

// Bullet's terrain shape points to its edge table without owning it, so the table has to be
// fetched and deleted while the shape still exists. A field built without a table has a null
// pointer there, which delete ignores.
void DeleteBulletShape(btCollisionShape* shape)
{
    if (shape != nullptr && shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        delete static_cast<btHeightfieldTerrainShape*>(shape)->getTriangleInfoMap();
    delete shape;
}

// Expects a geometry that passed IsValidKitGeometry. The caller owns the result and frees it with
// DeleteBulletShape.
btCollisionShape* NewBulletShape(const KitGeometry& geometry)
{
    if (geometry.type == kKitGeometrySphere)
        return new btSphereShape(geometry.radius);
    // Bullet takes the distance between the cap centres, not the total length: radius 0.25 with
    // half height 0.5 gives a height of 1.0 and a capsule 1.5 long.
    if (geometry.type == kKitGeometryCapsule)
        return new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight);
    if (geometry.type == kKitGeometryConvexMesh)
    {
        const KitConvexMesh& mesh = *geometry.convexMesh;
        btConvexHullShape* hull = new btConvexHullShape(&mesh.GetVertices()[0].x, static_cast<int>(mesh.GetNbVertices()), sizeof(Vector3f));
        hull->setLocalScaling(ToBullet(geometry.meshScale));
        // The hull is exact unless it was cooked inflated: Bullet's margin is that inflation.
        hull->setMargin(mesh.GetInflation());
        return hull;
    }
    // This is a thin scaled wrapper around the mesh's own Bullet shape, so shapes with different
    // scales share one cooked mesh. It has to be deleted before the mesh reference goes.
    if (geometry.type == kKitGeometryTriangleMesh)
        return new btScaledBvhTriangleMeshShape(geometry.triangleMesh->GetBulletShape(), ToBullet(geometry.meshScale));
    if (geometry.type == kKitGeometryHeightField)
    {
        // Bullet reads the heights in place instead of copying them, which is why the shape must
        // hold a reference to the field for as long as the terrain exists.
        const KitHeightField& field = *geometry.heightField;
        // Each cell is split along the diagonal from its first sample to the opposite one (the
        // tessellation flag the terrain sets on every sample). Bullet's flipped split faces its
        // triangles down for rays, so the field is handed over turned (KitHeightField's order) and
        // Bullet's plain split lands on that diagonal.
        btHeightfieldTerrainShape* terrain = new btHeightfieldTerrainShape(static_cast<int>(field.GetNbColumns()),
            static_cast<int>(field.GetNbRows()), field.GetBulletHeights(), geometry.heightScale,
            field.GetMinHeight() * geometry.heightScale, field.GetMaxHeight() * geometry.heightScale, 1, false);
        // Bullet's x runs along the columns and its z along the rows. The y scale stays 1 because
        // the height scale already went into the constructor; setting it here as well would apply
        // it twice.
        terrain->setLocalScaling(btVector3(geometry.columnScale, 1.0f, geometry.rowScale));
        // Without the edge table a body sliding or landing on a cell's inner edge takes that
        // edge's normal and is kicked sideways; the table grows with the cells, so the largest
        // fields go without it.
        if (uint64_t(field.GetNbRows()) * field.GetNbColumns() <= kKitHeightFieldEdgeInfoLimit)
            btGenerateInternalEdgeInfo(terrain, new btTriangleInfoMap());
        return terrain;
    }
    // Box is the one valid kind left at this point.
    const Vector3f& h = geometry.halfExtents;
    btBoxShape* box = new btBoxShape(btVector3(h.x, h.y, h.z));
    // Bullet keeps the margin inside the box; a box thinner than its default margin would turn
    // inside out, so thin boxes get a margin that fits them.
    const float smallest = std::min(h.x, std::min(h.y, h.z));
    if (smallest * 0.2f < box->getMargin())
        box->setMargin(smallest * 0.2f);
    // The margin is lowered, never raised: half extents of 1, 1 and 0.05 cap it at 0.01, and a
    // margin already at or below that stays as it is.
    return box;
}
} // namespace

// The material reference is taken before the geometry is checked, so the destructor can drop it
// whether or not the geometry was accepted. A refused geometry leaves m_BulletShape null.
KitShape::KitShape(KitPhysics& physics, const KitGeometry& geometry, KitMaterial& material, uint8_t flags)
    : m_Physics(physics), m_Geometry(geometry), m_Material(&material), m_Flags(flags)
{
    material.AddShapeReference();
    if (!IsValidKitGeometry(geometry))
    {
        physics.ReportError(kKitErrorInvalidParameter, "KitPhysics::CreateShape: the geometry is not valid", __FILE__, __LINE__);
        // The refused geometry may carry a mesh pointer that was never referenced. Falling back to
        // the default sphere keeps the destructor from releasing it.
        m_Geometry = KitGeometry();
        return;
    }
    ReferenceMeshes(m_Geometry);
    m_BulletShape = NewBulletShape(geometry);
    m_BulletOffset = BulletOffsetOf(geometry);
    // Set once here: SetGeometry refuses a change of type, so the answer holds for the shape's
    // whole life.
    m_HasBulletOffset = geometry.type == kKitGeometryHeightField;
}

// The Bullet shape goes first because it may still point into the mesh or field released after it.
KitShape::~KitShape()
{
    DeleteBulletShape(m_BulletShape);
    ReleaseMeshes(m_Geometry);
    m_Material->RemoveShapeReference();
}

// The type is tested along with the pointer because a geometry can carry a pointer its type does
// not use. ReleaseMeshes has to apply the same conditions, or the counts drift apart.
void KitShape::ReferenceMeshes(const KitGeometry& geometry)
{
    if (geometry.convexMesh != nullptr && geometry.type == kKitGeometryConvexMesh)
        geometry.convexMesh->AddReference();
    if (geometry.triangleMesh != nullptr && geometry.type == kKitGeometryTriangleMesh)
        geometry.triangleMesh->AddReference();
    if (geometry.heightField != nullptr && geometry.type == kKitGeometryHeightField)
        geometry.heightField->AddReference();
}

void KitShape::ReleaseMeshes(const KitGeometry& geometry)
{
    if (geometry.convexMesh != nullptr && geometry.type == kKitGeometryConvexMesh)
        geometry.convexMesh->Release();
    if (geometry.triangleMesh != nullptr && geometry.type == kKitGeometryTriangleMesh)
        geometry.triangleMesh->Release();
    if (geometry.heightField != nullptr && geometry.type == kKitGeometryHeightField)
        geometry.heightField->Release();
}

// With 3 rows at scale 2, 5 columns at scale 1 and heights from -10 to 30 at scale 0.1, the offset
// is (2, 1, 2), the middle of the field's bounds in the kit's frame.
KitTransform KitShape::BulletOffsetOf(const KitGeometry& geometry)
{
    KitTransform offset;
    if (geometry.type != kKitGeometryHeightField)
        return offset;
    // Bullet centres a height field on the middle of its bounds; the kit's starts at its first
    // sample at height 0. A quarter turn about y (−90°) takes Bullet's x onto the kit's z.
    const KitHeightField& field = *geometry.heightField;
    // The same turn takes Bullet's z onto the kit's negative x, so Bullet's last row lands on the
    // kit's row 0.
    offset.q = Quaternionf(0.0f, -0.70710677f, 0.0f, 0.70710677f);
    offset.p = Vector3f(0.5f * float(field.GetNbRows() - 1) * geometry.rowScale,
        0.5f * (float(field.GetMinHeight()) + float(field.GetMaxHeight())) * geometry.heightScale,
        0.5f * float(field.GetNbColumns() - 1) * geometry.columnScale);
    return offset;
}

bool KitShape::IsAtActorOrigin() const
{
    return !m_HasBulletOffset && IsIdentityPose(m_LocalPose);
}

// The offset applies first and the local pose second; swapping the factors would misplace a height
// field with a rotated local pose. Other geometries get the stored pose back without a round trip
// through Bullet's matrices.
KitTransform KitShape::GetBulletLocalPose() const
{
    if (!m_HasBulletOffset)
        return m_LocalPose;
    return FromBullet(ToBullet(m_LocalPose) * ToBullet(m_BulletOffset));
}

// The new reference is added before the old one is dropped, so setting the material the shape
// already has never takes its count to zero in between.
void KitShape::SetMaterial(KitMaterial& material)
{
    MutexAutoLock lock(KitLock());
    material.AddShapeReference();
    KitMaterial* old = m_Material;
    m_Material = &material;
    old->RemoveShapeReference();
    m_Physics.NoteMaterialChange();
}

// Ends the shape's life without checking for an actor; Release makes that check. Nothing may touch
// the object afterwards.
void KitShape::Destroy()
{
    // A shape whose geometry was refused at construction has no Bullet shape and leaves the count
    // alone. This must run before the destructor, while the members can still be read.
    if (m_BulletShape != nullptr)
        --m_Physics.m_ShapeCount;
    this->~KitShape();
    FreeMemory(this, kMemPhysics);
}

bool KitShape::SetGeometry(const KitGeometry& geometry)
{
    MutexAutoLock lock(KitLock());
    if (geometry.type != m_Geometry.type || !IsValidKitGeometry(geometry))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitShape::SetGeometry: the geometry is not valid for this shape", __FILE__, __LINE__);
        return false;
    }
    // The old value is copied because its references are dropped last. Taking the new ones first
    // keeps a mesh alive when just its scale changes and both geometries name the same mesh.
    const KitGeometry oldGeometry = m_Geometry;
    ReferenceMeshes(geometry);
    m_Geometry = geometry;
    btCollisionShape* old = m_BulletShape;
    m_BulletShape = NewBulletShape(geometry);
    m_BulletOffset = BulletOffsetOf(geometry);
    if (m_Actor != nullptr)
        m_Actor->RebuildCollisionShape();
    // The old Bullet shape outlives the actor's rebuild, so that the actor is not left pointing at
    // freed memory while it switches over.
    DeleteBulletShape(old);
    ReleaseMeshes(oldGeometry);
    return true;
}

void KitShape::SetLocalPose(const KitTransform& pose)
{
    MutexAutoLock lock(KitLock());
    if (!IsFinitePose(pose))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitShape::SetLocalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    m_LocalPose = pose;
    if (m_Actor != nullptr)
        m_Actor->RebuildCollisionShape();
}

void KitShape::SetSimulationFilterData(const KitFilterData& data)
{
    MutexAutoLock lock(KitLock());
    m_SimulationFilter = data;
    if (m_Actor != nullptr && m_Actor->GetScene() != nullptr)
        m_Actor->GetScene()->ResetFiltering(*m_Actor);
}

// Writes the same record as SetSimulationFilterData but asks the scene for a flag refresh instead
// of a new filtering. Whether the new record keeps the same pairs is not checked here; a change
// that could add or remove pairs belongs in the other setter.
void KitShape::SetReportFilterData(const KitFilterData& data)
{
    MutexAutoLock lock(KitLock());
    m_SimulationFilter = data;
    if (m_Actor != nullptr && m_Actor->GetScene() != nullptr)
        m_Actor->GetScene()->RefreshPairFlags(*m_Actor);
}

void KitShape::SetFlags(uint8_t flags)
{
    MutexAutoLock lock(KitLock());
    // Compared before the store, so writing the same flags again costs no rebuild.
    const bool changed = flags != m_Flags;
    m_Flags = flags;
    // Trigger and simulation flags decide the object's contact response and its pairs.
    if (changed && m_Actor != nullptr)
        m_Actor->RebuildCollisionShape();
}

// The rest offset must stay strictly below the contact offset after each call, so the order
// matters when both move. Going from rest 0 and contact 0.02 to 0.05 and 0.1, the contact offset
// has to be set first, since a rest offset of 0.05 would be refused against 0.02.
void KitShape::SetContactOffset(float offset)
{
    if (!std::isfinite(offset) || !(offset > m_RestOffset))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitShape::SetContactOffset: the offset must be finite and above the rest offset", __FILE__, __LINE__);
        return;
    }
    m_ContactOffset = offset;
}

// To lower both offsets, set this one first: with rest 0.05 and contact 0.1, a contact offset of
// 0.02 is refused until the rest offset has come down.
void KitShape::SetRestOffset(float offset)
{
    if (!std::isfinite(offset) || !(offset < m_ContactOffset))
    {
        m_Physics.ReportError(kKitErrorInvalidParameter, "KitShape::SetRestOffset: the offset must be finite and below the contact offset", __FILE__, __LINE__);
        return;
    }
    m_RestOffset = offset;
}

// The fallback is chosen on each read and m_Material stays unchanged, so SetMaterial and the
// destructor still drop the reference on the material that was actually counted.
KitMaterial* KitShape::GetMaterial() const
{
    if (m_Material != nullptr && !m_Material->IsReleased())
        return m_Material;
    return m_Physics.GetMaterial(0);
}

void KitShape::GetWorldBounds(Vector3f& min, Vector3f& max, float inflation) const
{
    MutexAutoLock lock(KitLock());
    btTransform pose = ToBullet(GetBulletLocalPose());
    if (m_Actor != nullptr)
        pose = ToBullet(m_Actor->GetGlobalPose()) * pose;
    btVector3 low, high;
    m_BulletShape->getAabb(pose, low, high);
    const btVector3 centre = (low + high) * 0.5f;
    // The inflation is a factor, not a distance: bounds from 0 to 2 with 1.5 become -0.5 to 2.5. A
    // shape without an actor is measured at its local pose alone.
    const btVector3 half = (high - low) * 0.5f * inflation;
    min = FromBullet(centre - half);
    max = FromBullet(centre + half);
}

bool KitShape::Raycast(const Vector3f& origin, const Vector3f& unitDirection, float maxDistance, Vector3f& position,
    Vector3f& normal, float& distance) const
{
    MutexAutoLock lock(KitLock());
    // The negated comparison also turns away a NaN distance. An infinite one passes and is cut to
    // a finite reach below.
    if (!IsFiniteVector(origin) || !IsFiniteVector(unitDirection) || !(maxDistance >= 0.0f))
        return false;
    btTransform pose = ToBullet(GetBulletLocalPose());
    if (m_Actor != nullptr)
        pose = ToBullet(m_Actor->GetGlobalPose()) * pose;
    // The cast runs over a finite segment: nothing of the shape lies farther than its bounds'
    // far corner, so the ray is cut there (a ray of the largest float would lose every digit).
    btVector3 low, high;
    m_BulletShape->getAabb(pose, low, high);
    const btVector3 from = ToBullet(origin);
    // For a sphere of radius 1 centred 10 units away, the reach is 10 + 1.73 + 1 = 12.73 however
    // large the maximum distance; a maximum of 5 stays 5. The extra 1 carries the end of the
    // segment past the far corner.
    const btScalar reach = std::min<btScalar>(maxDistance, from.distance((low + high) * 0.5f) + (high - low).length() * 0.5f + 1.0f);
    const btVector3 to = from + ToBullet(unitDirection) * reach;
    // A temporary object that joins no world: Bullet's single-object test wants one to report
    // against, and this way no other shape can be hit.
    btCollisionObject probe;
    probe.setCollisionShape(m_BulletShape);
    probe.setWorldTransform(pose);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
        &probe, m_BulletShape, pose, callback);
    if (!callback.hasHit())
        return false;
    // In the example above the sphere is entered at a fraction of about 0.707, which gives a
    // distance of 9. This is a true distance only when the direction has unit length, which is not
    // checked.
    const btScalar along = callback.m_closestHitFraction * reach;
    // A ray that starts inside (or on) the surface reports no entry.
    if (!(along > 0.0f))
        return false;
    // The outputs are first written here, so a call that returns false leaves them untouched.
    position = FromBullet(from.lerp(to, callback.m_closestHitFraction));
    // A zero normal is passed on as it is, since normalising it would divide by zero.
    normal = FromBullet(callback.m_hitNormalWorld.length2() > 0.0f ? callback.m_hitNormalWorld.normalized() : callback.m_hitNormalWorld);
    distance = along;
    return true;
}

void KitShape::Release()
{
    MutexAutoLock lock(KitLock());
    if (m_Actor != nullptr)
    {
        m_Physics.ReportError(kKitErrorInvalidOperation, "KitShape::Release: the shape is attached; detach it from its actor", __FILE__, __LINE__);
        return;
    }
    // The lock guards a mutex outside the shape, so it can still be released after the shape's
    // memory is gone.
    Destroy();
}
