#include "Runtime/Physics/Manager/PhysicsQueryService.h"

#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

namespace
{
struct RayFilter
{
    uint32_t layerMask;
    bool hitTriggers;
};

bool AcceptRayShape(const KitShape& shape, void* userData)
{
    const RayFilter& filter = *static_cast<const RayFilter*>(userData);
    const uint32_t layer = shape.GetQueryFilterData().word0 & 0xFF;
    if (layer < 32 && (filter.layerMask & (1u << layer)) == 0)
        return false;
    if ((shape.GetFlags() & kKitShapeTrigger) != 0 && !filter.hitTriggers)
        return false;
    return shape.userData != nullptr;
}

class PhysicsQueryService final : public PhysicsQueryInterface
{
public:
    explicit PhysicsQueryService(PhysicsQueryInterface* physics2D) : m_Physics2D(physics2D) {}
    PhysicsQueryInterface* GetPhysics2D() const { return m_Physics2D; }

    bool IsModulePresent() const override { return true; }
    bool HasPhysics3D() const override { return GetPhysicsScene() != nullptr; }
    bool HasPhysics2D() const override { return m_Physics2D != nullptr && m_Physics2D->HasPhysics2D(); }

    bool Raycast(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        PhysicsRayHit* hit, float length) override
    {
        KitScene* scene = GetPhysicsScene();
        PhysicsManager* manager = GetPhysicsManagerIfExists();
        if (scene == nullptr)
            return false;
        const Vector3f from(origin[0], origin[1], origin[2]);
        Vector3f along(direction[0], direction[1], direction[2]);
        const float magnitude = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        if (!(magnitude > 0.00001f) || !std::isfinite(magnitude))
            return false;
        along = Vector3f(along.x / magnitude, along.y / magnitude, along.z / magnitude);
        if (manager != nullptr)
            manager->AutoSyncTransforms();
        RayFilter filter{layerMask, triggerMode == 2 || (triggerMode == 0 && (manager == nullptr || manager->GetQueriesHitTriggers()))};
        KitScene::RaycastHit found;
        const float reach = std::isnan(length) ? 0.0f : std::fmin(length, std::numeric_limits<float>::max());
        if (!scene->Raycast(from, along, reach, found, &AcceptRayShape, &filter))
            return false;
        if (hit != nullptr)
        {
            const Collider* collider = static_cast<const Collider*>(found.shape->userData);
            for (int axis = 0; axis < 3; ++axis)
            {
                hit->point[axis] = found.position[axis];
                hit->normal[axis] = found.normal[axis];
            }
            hit->distance = found.distance;
            hit->colliderInstanceID = collider->GetInstanceID();
            hit->gameObjectInstanceID = collider->GetGameObjectInstanceID();
        }
        return true;
    }

    bool GetRayIntersection2D(const float origin[3], const float direction[3], uint32_t layerMask, PhysicsRayHit* hit,
        float length) override
    {
        return m_Physics2D != nullptr && m_Physics2D->GetRayIntersection2D(origin, direction, layerMask, hit, length);
    }

    void AutoSyncTransforms() override
    {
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
    SetPhysicsQueryInterface(s_PhysicsQueryService->GetPhysics2D());
    s_PhysicsQueryService->~PhysicsQueryService();
    FreeMemory(s_PhysicsQueryService, kMemPhysics);
    s_PhysicsQueryService = nullptr;
}
