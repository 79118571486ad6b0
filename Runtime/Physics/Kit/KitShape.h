#pragma once
// A collision shape of the kit: one geometry with a local pose on its actor, one material, the
// shape flags, two filter records and the contact offset. Exclusive: it lives on at most one actor,
// which releases it. Main thread (the stepping job reads it under the kit lock).
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitMaterial;
class KitPhysics;
class btCollisionShape;

class KitShape
{
public:
    const KitGeometry& GetGeometry() const { return m_Geometry; }
    KitGeometryType GetGeometryType() const { return m_Geometry.type; }
    /// Refuses (reports, keeps the old one) a geometry of another kind, or one that is not finite
    /// and positive.
    bool SetGeometry(const KitGeometry& geometry);

    const KitTransform& GetLocalPose() const { return m_LocalPose; }
    /// A pose that is not finite is refused and reported.
    void SetLocalPose(const KitTransform& pose);

    const KitFilterData& GetSimulationFilterData() const { return m_SimulationFilter; }
    /// Stores the record and has the actor's pairs filtered again, even when it did not change.
    void SetSimulationFilterData(const KitFilterData& data);
    /// Stores a record that differs from the stored one only in what a kept pair asks for (the
    /// shader suppresses the same pairs): the actor's pairs take their new flags in place
    /// (KitScene::RefreshPairFlags).
    void SetReportFilterData(const KitFilterData& data);
    const KitFilterData& GetQueryFilterData() const { return m_QueryFilter; }
    void SetQueryFilterData(const KitFilterData& data) { m_QueryFilter = data; }

    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags);

    float GetContactOffset() const { return m_ContactOffset; }
    /// Refused unless finite and above the rest offset.
    void SetContactOffset(float offset);
    float GetRestOffset() const { return m_RestOffset; }
    void SetRestOffset(float offset);

    /// The shape's material; the physics object's first material when its own was released.
    KitMaterial* GetMaterial() const;
    void SetMaterial(KitMaterial& material);

    KitActor* GetActor() const { return m_Actor; }
    /// World bounds of the geometry at the actor's pose, grown by `inflation` around their centre.
    void GetWorldBounds(Vector3f& min, Vector3f& max, float inflation = 1.0f) const;
    /// The first point where a ray from `origin` along `unitDirection` (unit length) enters the
    /// geometry at its world pose, within `maxDistance`: its position, outward normal and distance.
    /// False for a miss, for input that is not finite, and for a ray that starts inside.
    bool Raycast(const Vector3f& origin, const Vector3f& unitDirection, float maxDistance, Vector3f& position,
        Vector3f& normal, float& distance) const;
    /// Frees a shape that no actor holds (an attached one is released by its actor).
    void Release();

    /// The engine's object behind the shape (a collider), or null.
    void* userData = nullptr;

    // The layer's own bookkeeping.
    btCollisionShape* GetBulletShape() const { return m_BulletShape; }
    /// Where Bullet's shape sits on the actor: the local pose, moved by the offset of a geometry
    /// that Bullet centres differently (height fields).
    KitTransform GetBulletLocalPose() const;
    /// Whether Bullet's shape frame is the actor's frame.
    bool IsAtActorOrigin() const;

private:
    friend class KitActor;
    friend class KitPhysics;
    friend class KitScene;
    KitShape(KitPhysics& physics, const KitGeometry& geometry, KitMaterial& material, uint8_t flags);
    ~KitShape();
    void Destroy();
    static void ReferenceMeshes(const KitGeometry& geometry);
    static void ReleaseMeshes(const KitGeometry& geometry);
    static KitTransform BulletOffsetOf(const KitGeometry& geometry);

    KitPhysics& m_Physics;
    KitGeometry m_Geometry;
    KitTransform m_LocalPose;
    KitFilterData m_SimulationFilter;
    KitFilterData m_QueryFilter;
    KitMaterial* m_Material;
    KitActor* m_Actor = nullptr;
    btCollisionShape* m_BulletShape = nullptr;
    /// Bullet's shape origin in the shape's frame.
    KitTransform m_BulletOffset;
    bool m_HasBulletOffset = false;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    uint8_t m_Flags;
};
