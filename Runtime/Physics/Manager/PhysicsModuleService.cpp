#include "Runtime/Physics/Manager/PhysicsModuleService.h"

#include <new>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Colliders/CapsulePrimitiveServices.h"

namespace
{
class PhysicsModuleService final : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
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
