#include "Runtime/Physics/Manager/PhysicsModuleService.h"

#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Physics/Cooking/MeshCooking.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Queries/PhysicsQuery.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Physics/Colliders/CapsulePrimitiveServices.h"

namespace
{
class PhysicsModuleService final : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }

    void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
        int32_t queryTriggerInteraction, PhysicsColliderVisitor& visitor) override
    {
        if (PhysicsQuery* query = GetPhysicsQuery())
            query->OverlapBoxWithCallback(centre, halfExtents, rotation, static_cast<uint32_t>(layerMask), queryTriggerInteraction, visitor);
    }

    PhysicsCollisionMesh* CreateMeshCollision(Object& mesh, bool convex) override
    {
        if (!mesh.GetTypeRecord()->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
            return nullptr;
        return CollisionMeshFromKitMesh(CreatePhysicsMeshFromMesh(static_cast<Mesh&>(mesh), convex, false, Matrix4x4f::identity, 0, 0.0f));
    }
    void ReleaseTriangleMesh(PhysicsCollisionMesh* mesh) override
    {
        if (mesh != nullptr)
            KitMeshFromCollisionMesh(mesh)->Release();
    }
    void ReleaseConvexMesh(PhysicsCollisionMesh* mesh) override
    {
        if (mesh != nullptr)
            KitMeshFromCollisionMesh(mesh)->Release();
    }
};

PhysicsModuleService* s_PhysicsModuleService = nullptr;
} // namespace

void CreatePhysicsModuleService()
{
    if (s_PhysicsModuleService != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(PhysicsModuleService), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    s_PhysicsModuleService = new (memory) PhysicsModuleService;
    SetPhysicsModuleInterface(s_PhysicsModuleService);
    InstallCapsulePrimitiveServices();
}

void DestroyPhysicsModuleService()
{
    if (s_PhysicsModuleService == nullptr)
        return;
    SetPhysicsModuleInterface(nullptr);
    RemoveCapsulePrimitiveServices();
    s_PhysicsModuleService->~PhysicsModuleService();
    FreeMemory(s_PhysicsModuleService, kMemPhysics);
    s_PhysicsModuleService = nullptr;
}
