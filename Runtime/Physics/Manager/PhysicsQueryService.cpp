/*
 * Turns plain float arrays and instance IDs into 3D ray casts and back, so callers need no
 * collider or scene types. CreatePhysicsQueryService wraps a real object already sitting in the
 * slot; the 2D methods pass to that wrapped object, and answer false or do nothing without one.
 * The 3D ray casts and sync calls fetch the query or the manager afresh each time, so they fail
 * quietly while physics is not up. DestroyPhysicsQueryService has to run while the wrapped object
 * still lives, because it puts that pointer back in the slot.
 */
#include "Runtime/Physics/Manager/PhysicsQueryService.h"

#include <cmath>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Physics/Queries/PhysicsParticleQueries.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"

namespace
{
// The ray of an origin and a direction of any length above 1e-5, made unit.
bool MakeRay(const float origin[3], const float direction[3], PhysicsRay& ray)
{
    ray.origin = Vector3f(origin[0], origin[1], origin[2]);
    ray.direction = Vector3f(direction[0], direction[1], direction[2]);
    const float magnitude = Magnitude(ray.direction);
    // Written as a negated "greater than" so that a NaN length is refused along with a tiny one;
    // the second test refuses an infinite length, which would divide the direction down to zeros
    // or NaN.
    if (!(magnitude > 0.00001f) || !std::isfinite(magnitude))
        return false;
    // A direction of (0, 0, 5) becomes (0, 0, 1), so the cast length is a distance in world units
    // and does not grow with the caller's vector.
    ray.direction = ray.direction / magnitude;
    return true;
}

// The hit carries instance IDs instead of pointers, so it can outlive the collider it names. A hit
// without a collider gets 0 for both IDs.
PhysicsRayHit ToRayHit(const RaycastHit& found)
{
    PhysicsRayHit hit;
    for (int axis = 0; axis < 3; ++axis)
    {
        hit.point[axis] = found.point[axis];
        hit.normal[axis] = found.normal[axis];
    }
    hit.distance = found.distance;
    hit.colliderInstanceID = found.collider != nullptr ? found.collider->GetInstanceID() : 0;
    hit.gameObjectInstanceID = found.collider != nullptr ? found.collider->GetGameObjectInstanceID() : 0;
    return hit;
}

class PhysicsQueryService final : public PhysicsQueryInterface
{
public:
    // The 2D object is borrowed: it is neither created nor freed here.
    explicit PhysicsQueryService(PhysicsQueryInterface* physics2D) : m_Physics2D(physics2D) {}
    PhysicsQueryInterface* GetPhysics2D() const { return m_Physics2D; }

    bool IsModulePresent() const override { return true; }
    // Follows the scene, not this object: the module can be present while there is no scene to
    // query.
    bool HasPhysics3D() const override { return GetPhysicsScene() != nullptr; }
    bool HasPhysics2D() const override { return m_Physics2D != nullptr && m_Physics2D->HasPhysics2D(); }

    // The closest hit is optional: pass null to learn just whether something was struck. On a
    // miss, an unusable direction or no query, the caller's hit keeps its old content.
    bool Raycast(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        PhysicsRayHit* hit, float length) override
    {
        PhysicsQuery* query = GetPhysicsQuery();
        PhysicsRay ray;
        if (query == nullptr || !MakeRay(origin, direction, ray))
            return false;
        RaycastHit found;
        if (!query->Raycast(ray, found, length, layerMask, triggerMode))
            return false;
        if (hit != nullptr)
            *hit = ToRayHit(found);
        return true;
    }

    // Appends to the caller's list without clearing it, and adds nothing when the ray is unusable.
    void RaycastAll(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        dynamic_array<PhysicsRayHit>& hits, float length) override
    {
        PhysicsQuery* query = GetPhysicsQuery();
        PhysicsRay ray;
        if (query == nullptr || !MakeRay(origin, direction, ray))
            return;
        const dynamic_array<RaycastHit>& found = query->RaycastAll(ray, length, layerMask, triggerMode);
        // Grows at most once for the whole batch: 3 hits already there and 5 found reserve 8
        // before the loop.
        if (hits.capacity() < hits.size() + found.size())
            hits.reserve(hits.size() + found.size());
        for (const RaycastHit& hit : found)
            hits.push_back(ToRayHit(hit));
    }

    // Goes by the collider ID and ignores the hit's GameObject ID, since a collider on a child
    // belongs to the GameObject of its body. A collider that no longer resolves gives null.
    GameObject* GetHitGameObject(const PhysicsRayHit& hit) override
    {
        const Collider* collider = static_cast<const Collider*>(ResolveReferenceOfClass(hit.colliderInstanceID, Collider::GetClassTypeRecord()));
        if (collider == nullptr)
            return nullptr;
        // The body's GameObject wins; the collider's own is the answer when it is attached to no
        // body.
        if (const Rigidbody* body = collider->GetRigidbody())
            return body->GetGameObjectPtr();
        return collider->GetGameObjectPtr();
    }

    // The leading :: in the body picks the free function. Without it the name would find this
    // method again and recurse without end; the same goes for the two particle methods below.
    void CollideParticlesWithWorld(const float deltaTime4[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
        int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
        dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces) override
    {
        ::CollideParticlesWithWorld(deltaTime4, blocks, blockCount, particleCount, parameters, events, forces);
    }
    void ApplyParticleCollisionForces(const dynamic_array<PhysicsParticleForce>& forces) override { ::ApplyParticleCollisionForces(forces); }
    void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders,
        int32_t colliderCount) override
    {
        ::TestParticleTriggers(blocks, blockCount, colliders, colliderCount);
    }

    bool GetRayIntersection2D(const float origin[3], const float direction[3], uint32_t layerMask, PhysicsRayHit* hit,
        float length) override
    {
        return m_Physics2D != nullptr && m_Physics2D->GetRayIntersection2D(origin, direction, layerMask, hit, length);
    }

    void AutoSyncTransforms() override
    {
        // The IfExists accessor can answer null, in which case there is nothing to synchronise.
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->AutoSyncTransforms();
    }
    void AutoSyncTransforms2D() override
    {
        if (m_Physics2D != nullptr)
            m_Physics2D->AutoSyncTransforms2D();
    }
    bool GetAutoSyncTransforms() const override
    {
        const PhysicsManager* manager = GetPhysicsManagerIfExists();
        // Without a manager the setting reads as off, and the setter below drops the value.
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }
    void SetAutoSyncTransforms(bool on) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerIfExists())
            manager->SetAutoSyncTransforms(on);
    }
    bool GetAutoSyncTransforms2D() const override { return m_Physics2D != nullptr && m_Physics2D->GetAutoSyncTransforms2D(); }
    void SetAutoSyncTransforms2D(bool on) override
    {
        if (m_Physics2D != nullptr)
            m_Physics2D->SetAutoSyncTransforms2D(on);
    }

private:
    PhysicsQueryInterface* m_Physics2D;
};

PhysicsQueryService* s_PhysicsQueryService = nullptr;
} // namespace

void CreatePhysicsQueryService()
{
    // A second object would take the first one for the 2D half and lose the pointer needed to free
    // it.
    if (s_PhysicsQueryService != nullptr)
        return;
    // A 2D object already in the slot keeps its half through this one.
    PhysicsQueryInterface& current = GetPhysicsQueryInterface();
    PhysicsQueryInterface* physics2D = current.IsModulePresent() ? &current : nullptr;
    void* memory = AllocateMemory(sizeof(PhysicsQueryService), 16, kMemPhysics);
    s_PhysicsQueryService = new (memory) PhysicsQueryService(physics2D);
    SetPhysicsQueryInterface(s_PhysicsQueryService);
}

void DestroyPhysicsQueryService()
{
    if (s_PhysicsQueryService == nullptr)
        return;
    // The slot is changed before the object is destroyed, so it never points at freed memory.
    SetPhysicsQueryInterface(s_PhysicsQueryService->GetPhysics2D());
    // Built with placement new in labelled memory, so it needs the explicit destructor call and a
    // free under the same label; a plain delete would not match.
    s_PhysicsQueryService->~PhysicsQueryService();
    FreeMemory(s_PhysicsQueryService, kMemPhysics);
    s_PhysicsQueryService = nullptr;
}
