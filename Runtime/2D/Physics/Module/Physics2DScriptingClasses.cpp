/*
 * Keeps one lazily built table of managed class and method handles. The first
 * GetPhysics2DScriptingClasses call fills it and registers the fill and release functions, which
 * later free and rebuild it around a reload. A reference to the table dies with the release, so it
 * must not be kept across one.
 */
#include "Runtime/2D/Physics/Module/Physics2DScriptingClasses.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
constexpr const char* kPhysics2DNamespace = "QueltEngine";

Physics2DScriptingClasses* s_Physics2DScriptingClasses = nullptr;
} // namespace

void FillPhysics2DScriptingClasses()
{
    Physics2DScriptingClasses* table = s_Physics2DScriptingClasses;
    // An existing table is refilled in place, so references to it stay valid and no second block
    // is allocated.
    if (table == nullptr)
        table = static_cast<Physics2DScriptingClasses*>(
            AllocateMemory(sizeof(Physics2DScriptingClasses), alignof(Physics2DScriptingClasses), kMemScriptManager));
    // Clears new memory and old handles alike: an entry not yet looked up reads as null.
    std::memset(table, 0, sizeof(*table));
    s_Physics2DScriptingClasses = table;
    table->collision2D = FindScriptingClassOrError(kPhysics2DModuleAssembly, kPhysics2DNamespace, "Collision2D");
    table->contactPoint2D = FindScriptingClass(kPhysics2DModuleAssembly, kPhysics2DNamespace, "ContactPoint2D");
    table->raycast = FindScriptingMethodOrError(kPhysics2DModuleAssembly, kPhysics2DNamespace, "Physics2D", "Raycast");
    table->getRayIntersectionAll =
        FindScriptingMethodOrError(kPhysics2DModuleAssembly, kPhysics2DNamespace, "Physics2D", "GetRayIntersectionAll");
    table->raycastHit2D = FindScriptingClass(kPhysics2DModuleAssembly, kPhysics2DNamespace, "RaycastHit2D");
}

void ReleasePhysics2DScriptingClasses()
{
    FreeMemory(s_Physics2DScriptingClasses, kMemScriptManager);
    // Makes the next Get or Fill allocate a table instead of using the freed one.
    s_Physics2DScriptingClasses = nullptr;
}

bool HasPhysics2DScriptingClasses()
{
    return s_Physics2DScriptingClasses != nullptr;
}

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    if (s_Physics2DScriptingClasses == nullptr)
    {
        FillPhysics2DScriptingClasses();
        RegisterScriptingClassesCleanup(&FillPhysics2DScriptingClasses, &ReleasePhysics2DScriptingClasses);
    }
    return *s_Physics2DScriptingClasses;
}
