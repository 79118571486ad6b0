/*
 * Keeps one table of managed class and method handles behind a file-level pointer. The getter
 * makes and fills it on first use, then hands the fill and release functions to the scripting
 * cleanup list so the table can be dropped and looked up again. Nothing here takes a lock, so all
 * calls must stay on one thread.
 */
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kPhysicsNamespace = "QueltEngine";

PhysicsScriptingClasses* s_PhysicsScriptingClasses = nullptr;

ScriptingClassPtr ClassOrError(const char* name)
{
    return FindScriptingClassOrError(kPhysicsModuleAssembly, kPhysicsNamespace, name);
}
} // namespace

void FillPhysicsScriptingClasses()
{
    PhysicsScriptingClasses* table = s_PhysicsScriptingClasses;
    // An existing block is reused, so a refill keeps references handed out earlier pointing at the
    // table; a release makes them dangle.
    if (table == nullptr)
        table = static_cast<PhysicsScriptingClasses*>(AllocateMemory(sizeof(PhysicsScriptingClasses), 16, kMemScriptManager));
    // Clears the handles of an earlier fill as well, so no entry keeps an old value while the
    // lookups run.
    std::memset(table, 0, sizeof(*table));
    s_PhysicsScriptingClasses = table;
    table->boxCollider = ClassOrError("BoxCollider");
    table->capsuleCollider = ClassOrError("CapsuleCollider");
    table->collider = ClassOrError("Collider");
    table->collision = ClassOrError("Collision");
    table->contactPoint = FindScriptingClass(kPhysicsModuleAssembly, kPhysicsNamespace, "ContactPoint");
    table->controllerColliderHit = ClassOrError("ControllerColliderHit");
    table->meshCollider = ClassOrError("MeshCollider");
    table->raycast = FindScriptingMethodOrError(kPhysicsModuleAssembly, kPhysicsNamespace, "Physics", "Raycast");
    table->raycastAll = FindScriptingMethodOrError(kPhysicsModuleAssembly, kPhysicsNamespace, "Physics", "RaycastAll");
    table->raycastHit = FindScriptingClass(kPhysicsModuleAssembly, kPhysicsNamespace, "RaycastHit");
    table->sphereCollider = ClassOrError("SphereCollider");
}

void ReleasePhysicsScriptingClasses()
{
    FreeMemory(s_PhysicsScriptingClasses, kMemScriptManager);
    s_PhysicsScriptingClasses = nullptr;
}

bool HasPhysicsScriptingClasses()
{
    return s_PhysicsScriptingClasses != nullptr;
}

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    if (s_PhysicsScriptingClasses == nullptr)
    {
        FillPhysicsScriptingClasses();
        RegisterScriptingClassesCleanup(&FillPhysicsScriptingClasses, &ReleasePhysicsScriptingClasses);
    }
    return *s_PhysicsScriptingClasses;
}
