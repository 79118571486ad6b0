/*
 * Puts the TerrainCollider behind the terrain physics service, so callers can add, refresh and
 * rebuild colliders through plain Component references. A static object hooks the registration
 * function into its module slot before main runs; that function then hands the create and destroy
 * functions to the module callbacks. Creation allocates and publishes the one service object, and
 * destruction withdraws it before freeing it. Both test the same static pointer, so repeated calls
 * do nothing.
 */
#include "Runtime/Physics/Terrain/TerrainPhysicsModule.h"

#include <new>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Physics/Bindings/TerrainColliderBindings.h"
#include "Runtime/Physics/Terrain/TerrainCollider.h"

namespace
{
// The type record is checked before the cast, because static_cast on a component of another class
// would give a wrong pointer. A component of another class yields null, which the service methods
// below treat as nothing to do.
TerrainCollider* AsTerrainCollider(Component& component)
{
    return component.GetTypeRecord()->IsDerivedFrom(*TerrainCollider::GetClassTypeRecord()) ? static_cast<TerrainCollider*>(&component)
                                                                                             : nullptr;
}

class TerrainPhysicsModuleService final : public TerrainPhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    Component* CreateTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        Component* component = gameObject.AddComponentByName("TerrainCollider", nullptr);
        TerrainCollider* collider = component != nullptr ? AsTerrainCollider(*component) : nullptr;
        // Without terrain data the collider is still added and returned; it just has no data ID to
        // build a shape from.
        if (collider != nullptr && terrainData != nullptr)
            collider->SetTerrainData(terrainData->GetInstanceID());
        return collider;
    }
    void RefreshHeightFieldGeometry(Component& collider) override
    {
        if (TerrainCollider* terrain = AsTerrainCollider(collider))
            terrain->RefreshHeightFieldGeometry();
    }
    void RecreateTerrainColliderShape(Component& collider) override
    {
        if (TerrainCollider* terrain = AsTerrainCollider(collider))
            terrain->CreateIfActive();
    }
};

TerrainPhysicsModuleService* s_TerrainPhysicsModule = nullptr;

// One module per engine start: the module registration calls the slot once.
struct TerrainPhysicsModuleInstallation
{
    TerrainPhysicsModuleInstallation() { SetModuleRegistrationHook(kModuleSlotTerrainPhysics, &RegisterTerrainPhysicsModule); }
};
TerrainPhysicsModuleInstallation s_TerrainPhysicsModuleInstallation;
} // namespace

void RegisterTerrainPhysicsModule()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The script bindings are registered only if the list lacks them, so running this function
    // again does not add them twice.
    if (!callbacks.registerScriptBindings.Contains(&RegisterTerrainPhysicsBindings))
        callbacks.registerScriptBindings.Register(&RegisterTerrainPhysicsBindings);
    callbacks.initialize.Register(&CreateTerrainPhysicsModuleInterface);
    callbacks.cleanup.Register(&DestroyTerrainPhysicsModuleInterface);
}

void CreateTerrainPhysicsModuleInterface()
{
    if (s_TerrainPhysicsModule != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(TerrainPhysicsModuleService), alignof(TerrainPhysicsModuleService), kMemTerrainPhysics,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    // The object is built in memory from AllocateMemory, so it must be ended by an explicit
    // destructor call and FreeMemory with the same label, never by delete.
    s_TerrainPhysicsModule = new (memory) TerrainPhysicsModuleService;
    SetTerrainPhysicsModuleInterface(s_TerrainPhysicsModule);
}

void DestroyTerrainPhysicsModuleInterface()
{
    if (s_TerrainPhysicsModule == nullptr)
        return;
    // Withdrawn first, so that the published pointer never refers to a destroyed service.
    SetTerrainPhysicsModuleInterface(nullptr);
    s_TerrainPhysicsModule->~TerrainPhysicsModuleService();
    FreeMemory(s_TerrainPhysicsModule, kMemTerrainPhysics);
    s_TerrainPhysicsModule = nullptr;
}
