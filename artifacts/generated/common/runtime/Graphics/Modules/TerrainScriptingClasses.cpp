/*
 * Keeps a single heap-allocated table of managed classes and methods behind a static pointer,
 * where null means that the next request has to build it. GetTerrainScriptingClasses fills it on
 * demand and registers the fill and clear functions for later cleanups of the scripting classes.
 */
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
TerrainScriptingClasses* s_TerrainScriptingClasses = nullptr;

ScriptingClassPtr TerrainClass(const char* name)
{
    return FindScriptingClass(kTerrainModuleAssembly, kTerrainModuleNamespace, name);
}
} // namespace

void FillTerrainScriptingClasses()
{
    // Releases a table that is still current, so calling the fill twice in a row does not leak the
    // first one.
    ClearTerrainScriptingClasses();
    void* block = AllocateMemory(sizeof(TerrainScriptingClasses), 16, kMemScriptManager);
    // The braces zero every entry before the lookups assign them.
    TerrainScriptingClasses* table = new (block) TerrainScriptingClasses{};
    s_TerrainScriptingClasses = table;
    table->detailPrototype = TerrainClass("DetailPrototype");
    table->splatPrototype = TerrainClass("SplatPrototype");
    table->terrain = TerrainClass("Terrain");
    // The player never calls it: a missing one is no fault.
    table->createTerrainGameObject =
        FindScriptingClassMethod(kTerrainModuleAssembly, kTerrainModuleNamespace, "Terrain", "CreateTerrainGameObject");
    table->getTerrainDataInternal =
        FindScriptingMethodOrError(kTerrainModuleAssembly, kTerrainModuleNamespace, "Terrain", "GetTerrainDataInternal");
    table->getAlphamapResolutionInternal = FindScriptingMethodOrError(kTerrainModuleAssembly, kTerrainModuleNamespace,
        "TerrainData", "GetAlphamapResolutionInternal");
    table->treeInstance = TerrainClass("TreeInstance");
    table->treePrototype = TerrainClass("TreePrototype");
}

void ClearTerrainScriptingClasses()
{
    // The very first fill arrives here with a null pointer, so FreeMemory has to accept null. The
    // memory label must match the one used for the allocation.
    FreeMemory(s_TerrainScriptingClasses, kMemScriptManager);
    s_TerrainScriptingClasses = nullptr;
}

// The reference is valid only until the next fill or clear, both of which free the table. Fetch it
// again for each use instead of storing it.
const TerrainScriptingClasses& GetTerrainScriptingClasses()
{
    if (s_TerrainScriptingClasses == nullptr)
    {
        FillTerrainScriptingClasses();
        RegisterScriptingClassesCleanup(&FillTerrainScriptingClasses, &ClearTerrainScriptingClasses);
    }
    return *s_TerrainScriptingClasses;
}
