/*
 * Keeps one table of looked-up script classes behind a single static pointer. The getter fills it
 * on demand and registers fill and release as a pair of callbacks. A fill begins with a release,
 * so an existing table is replaced and not leaked.
 */
#include "Runtime/Physics/Bindings/ClothManagedClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
ClothManagedClasses* s_ClothManagedClasses = nullptr;
} // namespace

void FillClothManagedClasses()
{
    ReleaseClothManagedClasses();
    void* block = AllocateMemory(sizeof(ClothManagedClasses), 16, kMemScriptManager);
    ClothManagedClasses* table = new (block) ClothManagedClasses{};
    table->clothSkinningCoefficient = FindScriptingClass(kClothModuleAssemblyName, "QueltEngine", "ClothSkinningCoefficient");
    table->clothSphereColliderPair = FindScriptingClass(kClothModuleAssemblyName, "QueltEngine", "ClothSphereColliderPair");
    s_ClothManagedClasses = table;
}

void ReleaseClothManagedClasses()
{
    FreeMemory(s_ClothManagedClasses, kMemScriptManager);
    // Cleared so that the getter sees no table and fills again instead of returning freed memory.
    s_ClothManagedClasses = nullptr;
}

const ClothManagedClasses& GetClothManagedClasses()
{
    if (s_ClothManagedClasses == nullptr)
    {
        FillClothManagedClasses();
        RegisterScriptingClassesCleanup(&FillClothManagedClasses, &ReleaseClothManagedClasses);
    }
    return *s_ClothManagedClasses;
}
