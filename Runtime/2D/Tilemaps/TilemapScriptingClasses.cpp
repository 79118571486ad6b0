/*
 * Looks up the tilemap module's managed classes together and keeps them in one record, held by a
 * file-level pointer that is null while no record exists. The getter first hands the create and
 * release functions to the scripting class tables, then builds the record, and later requests
 * return the same one until it is released.
 */
#include "Runtime/2D/Tilemaps/TilemapScriptingClasses.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
TilemapScriptingClasses* s_TilemapScriptingClasses = nullptr;

void CreateTilemapScriptingClasses()
{
    // The class tables can call this too, so a record may already exist; building another would
    // leak it.
    if (s_TilemapScriptingClasses != nullptr)
        return;
    // The memory comes raw, with no constructor run: a field added to the record must also be
    // assigned below, or it holds garbage.
    auto* classes = static_cast<TilemapScriptingClasses*>(
        AllocateMemory(sizeof(TilemapScriptingClasses), alignof(TilemapScriptingClasses), kMemScriptManager));
    constexpr const char* kNamespace = "QueltEngine.Tilemaps";
    classes->iTilemap = FindScriptingClassOrError(kTilemapModuleAssemblyName, kNamespace, "ITilemap");
    classes->tile = FindScriptingClassOrError(kTilemapModuleAssemblyName, kNamespace, "Tile");
    classes->tileAnimationData = FindScriptingClassOrError(kTilemapModuleAssemblyName, kNamespace, "TileAnimationData");
    classes->tileBase = FindScriptingClassOrError(kTilemapModuleAssemblyName, kNamespace, "TileBase");
    classes->tileData = FindScriptingClassOrError(kTilemapModuleAssemblyName, kNamespace, "TileData");
    s_TilemapScriptingClasses = classes;
}
} // namespace

const TilemapScriptingClasses& GetTilemapScriptingClasses()
{
    if (s_TilemapScriptingClasses == nullptr)
    {
        // Registered once: a second registration of the same pair is refused by the list.
        RegisterScriptingClassesCleanup(&CreateTilemapScriptingClasses, &ReleaseTilemapScriptingClasses);
        CreateTilemapScriptingClasses();
    }
    return *s_TilemapScriptingClasses;
}

void ReleaseTilemapScriptingClasses()
{
    if (s_TilemapScriptingClasses != nullptr)
        FreeMemory(s_TilemapScriptingClasses, kMemScriptManager);
    // Null again, or the getter would hand out freed memory.
    s_TilemapScriptingClasses = nullptr;
}
