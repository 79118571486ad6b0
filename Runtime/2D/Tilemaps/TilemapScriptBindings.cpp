// The internal calls of the managed Tilemap: the wrapper first, a cell by address. A null wrapper,
// or one whose tilemap is gone, raises the managed null-reference exception and changes nothing.
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
Tilemap& TilemapOrRaise(ScriptingObjectPtr self)
{
    void* native = GetWrapperNativePointer(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<Tilemap*>(static_cast<Object*>(native));
}

void Tilemap_INTERNAL_CALL_RefreshTile(ScriptingObjectPtr self, const Vector3Int* position)
{
    TilemapOrRaise(self).RefreshTile(*position);
}
} // namespace

void RegisterTilemapScriptBindings()
{
    RegisterInternalCall("QueltEngine.Tilemaps.Tilemap::INTERNAL_CALL_RefreshTile",
        reinterpret_cast<const void*>(&Tilemap_INTERNAL_CALL_RefreshTile));
}
