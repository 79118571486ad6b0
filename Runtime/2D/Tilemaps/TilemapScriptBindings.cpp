// The internal calls of the managed Tilemap and TilemapRenderer: the wrapper first, a cell by
// address, struct results through an out pointer. A null wrapper, or one whose component is gone,
// raises the managed null-reference exception and changes nothing. Tiles travel as their instance
// IDs (a null or destroyed tile is 0); objects come back as the wrappers of the IDs the tilemap
// holds, null where the object cannot be found or loaded.
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The one place where a managed wrapper becomes a native component. The `Component` argument is
// taken on trust, because the native object's type is not checked here. Each binding must
// therefore go through the helper that matches the managed class it is registered for.
template <class Component>
Component& ComponentOrRaise(ScriptingObjectPtr self)
{
    // One pointer test covers both the missing wrapper and the wrapper whose component is gone, so
    // the bindings need no checks of their own.
    void* native = GetWrapperNativePointer(self);
    // The raise has to leave this function for good, because the dereference below follows with no
    // other guard.
    if (native == nullptr)
        RaiseNullReferenceException();
    // The untyped pointer is read as an `Object*` first and only then cast down. Casting straight
    // from `void*` to the component would skip any base-class offset adjustment the compiler has
    // to make.
    return *static_cast<Component*>(static_cast<Object*>(native));
}

Tilemap& TilemapOrRaise(ScriptingObjectPtr self)
{
    return ComponentOrRaise<Tilemap>(self);
}

TilemapRenderer& RendererOrRaise(ScriptingObjectPtr self)
{
    return ComponentOrRaise<TilemapRenderer>(self);
}

// Tells a live reference from a stale one: a non-zero ID alone is not enough, since the ID can
// outlast its object. The zero test comes first, so an empty cell never costs a lookup.
bool ObjectResolves(int32_t instanceID)
{
    return instanceID != 0 && ResolveInstanceID(instanceID) != nullptr;
}

/// The tile asset IDs of a managed array of tiles, in order.
dynamic_array<int32_t> TileIDsOf(ScriptingArrayPtr tiles)
{
    // A null array counts as an empty one, so callers get an empty list and no exception.
    const int count = tiles != nullptr ? GetScriptingArrayLength(tiles) : 0;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // The slots can start uninitialised because the loop writes each of them, storing whatever ID
    // the wrapper yields. Positions are kept: a null tile in slot 1 of 3 still occupies slot 1 as
    // ID 0, which keeps the list aligned with a parallel array of cells.
    ids.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        ids[size_t(i)] = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(tiles, i));
    return ids;
}

/// Walks the shared tile-asset array in index order, handing `use` every entry still in use whose
/// object can be found or loaded; stops when `use` answers false.
template <class Use>
void ForEachUsedTile(const Tilemap& tilemap, Use&& use)
{
    // The order of the tests matters. Free entries are dropped by their count before a lookup is
    // spent on them, and `use` sees only IDs that resolve. With entries 7 (count 2), a free one, 9
    // (count 1, destroyed) and 12 (count 1), `use` receives 7 and then 12. A skipped entry does
    // not end the walk; only a false from `use` does.
    for (const auto& entry : tilemap.GetTileAssetArray().GetEntries())
        if (entry.m_RefCount != 0 && ObjectResolves(entry.m_Data) && !use(entry.m_Data))
            return;
}

// The tilemap answers with an instance ID, not a pointer, so the wrapper is looked up here on each
// call.
ScriptingObjectPtr Tilemap_get_layoutGrid(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(TilemapOrRaise(self).GetLayoutGrid());
}

// The out value is stored only once the wrapper has resolved, so a raise leaves the caller's
// struct untouched. The other struct getters work the same way.
void Tilemap_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* value)
{
    *value = TilemapOrRaise(self).GetLocalBounds();
}

float Tilemap_get_animationFrameRate(ScriptingObjectPtr self)
{
    return TilemapOrRaise(self).GetAnimationFrameRate();
}

// The value is handed on exactly as the script gave it; nothing is clamped or rejected at this
// level. The same holds for the other plain setters.
void Tilemap_set_animationFrameRate(ScriptingObjectPtr self, float value)
{
    TilemapOrRaise(self).SetAnimationFrameRate(value);
}

void Tilemap_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = TilemapOrRaise(self).GetColor();
}

void Tilemap_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    TilemapOrRaise(self).SetColor(*value);
}

void Tilemap_INTERNAL_get_origin(ScriptingObjectPtr self, Vector3Int* value)
{
    *value = TilemapOrRaise(self).GetOrigin();
}

void Tilemap_INTERNAL_set_origin(ScriptingObjectPtr self, const Vector3Int* value)
{
    TilemapOrRaise(self).SetOrigin(*value);
}

void Tilemap_INTERNAL_get_size(ScriptingObjectPtr self, Vector3Int* value)
{
    *value = TilemapOrRaise(self).GetSize();
}

void Tilemap_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3Int* value)
{
    TilemapOrRaise(self).SetSize(*value);
}

void Tilemap_INTERNAL_get_tileAnchor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TilemapOrRaise(self).GetTileAnchor();
}

void Tilemap_INTERNAL_set_tileAnchor(ScriptingObjectPtr self, const Vector3f* value)
{
    TilemapOrRaise(self).SetTileAnchor(*value);
}

int32_t Tilemap_get_orientation(ScriptingObjectPtr self)
{
    return TilemapOrRaise(self).GetOrientation();
}

// The orientation crosses as a bare integer, and a number outside the managed enumeration is not
// filtered out here.
void Tilemap_set_orientation(ScriptingObjectPtr self, int32_t value)
{
    TilemapOrRaise(self).SetOrientation(value);
}

void Tilemap_INTERNAL_get_orientationMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = TilemapOrRaise(self).GetOrientationMatrix();
}

void Tilemap_INTERNAL_set_orientationMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    TilemapOrRaise(self).SetOrientationMatrix(*value);
}

ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetTileAsset(ScriptingObjectPtr self, const Vector3Int* position)
{
    return GetManagedWrapperForInstanceID(TilemapOrRaise(self).GetTileAsset(*position));
}

void Tilemap_INTERNAL_CALL_SetTileAsset(ScriptingObjectPtr self, const Vector3Int* position, ScriptingObjectPtr tile)
{
    TilemapOrRaise(self).SetTileAsset(*position, GetInstanceIDOfWrapper(tile));
}

// Places many tiles in one call, pairing `positions[i]` with `tiles[i]`. Both managed arrays are
// first copied into temporary native arrays, so the tilemap receives plain cells and instance IDs
// and never touches managed memory for them.
void Tilemap_SetTileAssets(ScriptingObjectPtr self, ScriptingArrayPtr positions, ScriptingArrayPtr tiles)
{
    const int positionCount = positions != nullptr ? GetScriptingArrayLength(positions) : 0;
    const int tileCount = tiles != nullptr ? GetScriptingArrayLength(tiles) : 0;
    // Null arrays count as length 0: two nulls match and go on as an empty request, while null
    // positions with 3 tiles give 0 against 3 and are refused. The lengths are compared before
    // `self` is resolved, so a mismatch is reported whatever state the wrapper is in.
    if (positionCount != tileCount)
    {
        ReportError("Number of positions and number of tiles do not match.");
        return;
    }
    // Resolved before the temporary arrays are built, so a raise happens while neither of them
    // exists yet.
    Tilemap& tilemap = TilemapOrRaise(self);
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    cells.resize_uninitialized(size_t(positionCount));
    // The elements are read in place as structs, with `sizeof(Vector3Int)` as the stride. The
    // native struct must therefore keep the same size and field order as the managed one, or each
    // cell after the first would be read from the wrong offset.
    for (int i = 0; i < positionCount; ++i)
        cells[size_t(i)] = *static_cast<const Vector3Int*>(GetScriptingArrayElementPtr(positions, i, sizeof(Vector3Int)));
    const dynamic_array<int32_t> ids = TileIDsOf(tiles);
    tilemap.SetTileAssets(cells.data(), cells.size(), ids.data(), ids.size());
}

// The block's size and the number of tiles are not compared here. Both are passed on, so
// `SetTileAssetsBlock` can tell how many IDs it really has; a null array arrives there as a count
// of 0.
void Tilemap_INTERNAL_CALL_SetTileAssetsBlock(
    ScriptingObjectPtr self, const Vector3Int* position, const Vector3Int* size, ScriptingArrayPtr tiles)
{
    Tilemap& tilemap = TilemapOrRaise(self);
    const dynamic_array<int32_t> ids = TileIDsOf(tiles);
    tilemap.SetTileAssetsBlock(*position, *size, ids.data(), ids.size());
}

ScriptingArrayPtr Tilemap_INTERNAL_CALL_GetTileAssetsBlock(ScriptingObjectPtr self, const Vector3Int* position, const Vector3Int* size)
{
    const dynamic_array<int32_t> ids = TilemapOrRaise(self).GetTileAssetsBlock(*position, *size);
    // The elements are object references, hence the pointer-sized element size. The array is made
    // after the IDs are fetched, because its length is theirs.
    ScriptingArrayPtr array =
        NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowObject), sizeof(ScriptingObjectPtr), uint32_t(ids.size()));
    // A tile that cannot be found leaves a null in its own slot and is not skipped, so the index
    // still identifies the cell. IDs 5, 0 and 8 give three slots with the middle one null.
    for (size_t i = 0; i < ids.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), GetManagedWrapperForInstanceID(ids[i]));
    return array;
}

// Asks whether the cell's tile can actually be found or loaded, not merely whether an ID is
// stored. A cell whose asset was destroyed still holds a non-zero ID but answers false here.
bool Tilemap_INTERNAL_CALL_HasTile(ScriptingObjectPtr self, const Vector3Int* position)
{
    return ObjectResolves(TilemapOrRaise(self).GetTileAsset(*position));
}

void Tilemap_INTERNAL_CALL_RefreshTile(ScriptingObjectPtr self, const Vector3Int* position)
{
    TilemapOrRaise(self).RefreshTile(*position);
}

void Tilemap_RefreshAllTiles(ScriptingObjectPtr self)
{
    TilemapOrRaise(self).RefreshAllTiles();
}

// Once converted, both tiles are plain integers, so exchanging the two arguments would compile
// without complaint. The tile to be replaced comes first and its replacement second.
void Tilemap_INTERNAL_CALL_SwapTileAsset(ScriptingObjectPtr self, ScriptingObjectPtr changeTile, ScriptingObjectPtr newTile)
{
    TilemapOrRaise(self).SwapTileAsset(GetInstanceIDOfWrapper(changeTile), GetInstanceIDOfWrapper(newTile));
}

// Compares by instance ID, with no test that the tile's object still resolves, unlike the check
// for a single cell above.
bool Tilemap_INTERNAL_CALL_ContainsTileAsset(ScriptingObjectPtr self, ScriptingObjectPtr tile)
{
    return TilemapOrRaise(self).ContainsTileAsset(GetInstanceIDOfWrapper(tile));
}

// Counts shared entries, not cells: a tile used by 50 cells through one entry adds 1. The walk and
// its filter are the same as in `Tilemap_GetUsedTilesNonAlloc`, so an array of this length has
// room for its result as long as the tilemap and its assets do not change between the two calls.
int32_t Tilemap_GetUsedTilesCount(ScriptingObjectPtr self)
{
    int32_t count = 0;
    ForEachUsedTile(TilemapOrRaise(self), [&count](int32_t) {
        // The callback has to answer true each time, or the walk would end early and the count
        // come out short.
        ++count;
        return true;
    });
    return count;
}

// Fills a caller-supplied array from index 0 and returns how many slots were written. Slots past
// that number keep their old contents, so the caller must go by the return value and not by the
// array's length.
int32_t Tilemap_GetUsedTilesNonAlloc(ScriptingObjectPtr self, ScriptingArrayPtr usedTiles)
{
    // Comes before the array check, so with both a dead wrapper and a null array the script sees
    // the null-reference exception.
    Tilemap& tilemap = TilemapOrRaise(self);
    // Unlike the arrays of the setters, a null here is an error and not an empty array. The raise
    // must not return, since the array's length is read next.
    if (usedTiles == nullptr)
        RaiseArgumentNullException("usedTiles");
    const int capacity = GetScriptingArrayLength(usedTiles);
    // The stores below bypass the runtime's store check, yet an array of a class below TileBase
    // passes as a TileBase array and the tile-asset array may name any object: a wrapper the
    // array's class does not take is refused as the runtime's own store would refuse it.
    ScriptingClassPtr elementClass = GetScriptingArrayElementClass(usedTiles);
    int written = 0;
    bool mismatch = false;
    ForEachUsedTile(tilemap, [&](int32_t id) {
        // A full array ends the walk quietly. With 5 used tiles and a length of 3, the first 3 are
        // stored and 3 is returned; a length of 0 stops at the first tile. Testing this before
        // asking for the wrapper also avoids a type error over a tile that would not have been
        // stored.
        if (written == capacity)
            return false;
        ScriptingObjectPtr tile = GetManagedWrapperForInstanceID(id);
        // Null is let through because any reference array can hold it, and testing it first keeps
        // the class query away from a null object.
        if (tile != nullptr && !IsScriptingSubclassOf(GetManagedObjectClass(tile), elementClass))
        {
            // Only noted here, and raised after the walk, so that the exception does not start
            // from inside the callback. Returning false makes sure nothing more is stored in the
            // meantime.
            mismatch = true;
            return false;
        }
        // The index is advanced in the same step as the store, so `written` stays equal to both
        // the number of filled slots and the next free one.
        SetScriptingArrayElementObject(usedTiles, written++, tile);
        return true;
    });
    // Tiles stored before the mismatch stay in the array; only the count is lost to the caller,
    // because the exception replaces the return value.
    if (mismatch)
        RaiseSystemException("ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
    return written;
}

ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetSprite(ScriptingObjectPtr self, const Vector3Int* position)
{
    return GetManagedWrapperForInstanceID(TilemapOrRaise(self).GetSprite(*position));
}

void Tilemap_INTERNAL_CALL_GetTransformMatrix(ScriptingObjectPtr self, const Vector3Int* position, Matrix4x4f* value)
{
    *value = TilemapOrRaise(self).GetTransformMatrix(*position);
}

void Tilemap_INTERNAL_CALL_SetTransformMatrix(ScriptingObjectPtr self, const Vector3Int* position, const Matrix4x4f* matrix)
{
    TilemapOrRaise(self).SetTransformMatrix(*position, *matrix);
}

void Tilemap_INTERNAL_CALL_GetTileColor(ScriptingObjectPtr self, const Vector3Int* position, ColorRGBAf* value)
{
    *value = TilemapOrRaise(self).GetTileColor(*position);
}

void Tilemap_INTERNAL_CALL_SetTileColor(ScriptingObjectPtr self, const Vector3Int* position, const ColorRGBAf* color)
{
    TilemapOrRaise(self).SetTileColor(*position, *color);
}

int32_t Tilemap_INTERNAL_CALL_GetTileFlags(ScriptingObjectPtr self, const Vector3Int* position)
{
    return TilemapOrRaise(self).GetTileFlags(*position);
}

// Flags travel as a raw 32-bit pattern, and unknown bits are not masked off in any of the flag
// bindings here.
void Tilemap_INTERNAL_CALL_SetTileFlags(ScriptingObjectPtr self, const Vector3Int* position, int32_t flags)
{
    TilemapOrRaise(self).SetTileFlags(*position, flags);
}

void Tilemap_INTERNAL_CALL_AddTileFlags(ScriptingObjectPtr self, const Vector3Int* position, int32_t flags)
{
    TilemapOrRaise(self).AddTileFlags(*position, flags);
}

void Tilemap_INTERNAL_CALL_RemoveTileFlags(ScriptingObjectPtr self, const Vector3Int* position, int32_t flags)
{
    TilemapOrRaise(self).RemoveTileFlags(*position, flags);
}

ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetInstantiatedObject(ScriptingObjectPtr self, const Vector3Int* position)
{
    return GetManagedWrapperForInstanceID(TilemapOrRaise(self).GetInstantiatedObject(*position));
}

void Tilemap_INTERNAL_CALL_SetColliderType(ScriptingObjectPtr self, const Vector3Int* position, int32_t type)
{
    TilemapOrRaise(self).SetColliderType(*position, type);
}

int32_t Tilemap_INTERNAL_CALL_GetColliderType(ScriptingObjectPtr self, const Vector3Int* position)
{
    return TilemapOrRaise(self).GetColliderType(*position);
}

void Tilemap_INTERNAL_CALL_FloodFill(ScriptingObjectPtr self, const Vector3Int* position, ScriptingObjectPtr tile)
{
    TilemapOrRaise(self).FloodFill(*position, GetInstanceIDOfWrapper(tile));
}

// The corners are passed on in the order startX, startY, endX, endY. They are neither sorted nor
// clipped here, and all four being plain integers, a mix-up in the order would not be caught by
// the compiler.
void Tilemap_INTERNAL_CALL_BoxFill(ScriptingObjectPtr self, const Vector3Int* position, ScriptingObjectPtr tile, int32_t startX,
    int32_t startY, int32_t endX, int32_t endY)
{
    TilemapOrRaise(self).BoxFill(*position, GetInstanceIDOfWrapper(tile), startX, startY, endX, endY);
}

// Takes no struct argument, yet its registered name carries the INTERNAL_CALL prefix, while
// `RefreshAllTiles` goes without it. The prefix cannot be derived from the signature, so take the
// names from the table.
void Tilemap_INTERNAL_CALL_ClearAllTiles(ScriptingObjectPtr self)
{
    TilemapOrRaise(self).ClearAllTiles();
}

void Tilemap_INTERNAL_CALL_ResizeBounds(ScriptingObjectPtr self)
{
    TilemapOrRaise(self).ResizeBounds();
}

void Tilemap_INTERNAL_CALL_CompressBounds(ScriptingObjectPtr self)
{
    TilemapOrRaise(self).CompressBounds();
}

void TilemapRenderer_INTERNAL_get_chunkSize(ScriptingObjectPtr self, Vector3Int* value)
{
    *value = RendererOrRaise(self).GetChunkSize();
}

void TilemapRenderer_INTERNAL_set_chunkSize(ScriptingObjectPtr self, const Vector3Int* value)
{
    RendererOrRaise(self).SetChunkSize(*value);
}

// The counts are unsigned in the renderer; scripts see them as int, bit for bit.
int32_t TilemapRenderer_get_maxChunkCount(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetMaxChunkCount());
}

// A negative number is not rejected: -1 from a script reaches the renderer as 4294967295, and the
// getter's cast would show that value as -1 again.
void TilemapRenderer_set_maxChunkCount(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetMaxChunkCount(uint32_t(value));
}

int32_t TilemapRenderer_get_maxFrameAge(ScriptingObjectPtr self)
{
    return int32_t(RendererOrRaise(self).GetMaxFrameAge());
}

// The same bit-for-bit conversion as for the chunk count, so a negative age becomes a very large
// one.
void TilemapRenderer_set_maxFrameAge(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetMaxFrameAge(uint32_t(value));
}

int32_t TilemapRenderer_get_sortOrder(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetSortOrder();
}

void TilemapRenderer_set_sortOrder(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetSortOrder(value);
}

int32_t TilemapRenderer_get_maskInteraction(ScriptingObjectPtr self)
{
    return RendererOrRaise(self).GetMaskInteraction();
}

void TilemapRenderer_set_maskInteraction(ScriptingObjectPtr self, int32_t value)
{
    RendererOrRaise(self).SetMaskInteraction(value);
}

// One row of the binding table. The function's type is erased, which lets functions of different
// signatures share one array but also means that nothing compares a signature with its managed
// declaration. Changing a parameter on one side requires the same change on the other.
struct TilemapCall
{
    // Points at a string literal, which lives as long as the program, so the pointer stays valid
    // after registration.
    const char* name;
    const void* function;
};

// Builds the full name by joining adjacent literals, so `managedName` must itself be a literal.
// "Tilemap::get_layoutGrid" becomes "QueltEngine.Tilemaps.Tilemap::get_layoutGrid".
#define QUELT_TILEMAP_CALL(managedName, function) {"QueltEngine.Tilemaps." managedName, reinterpret_cast<const void*>(&function)}

// In registration order: the tilemap's, then its renderer's.
const TilemapCall kTilemapCalls[] = {
    QUELT_TILEMAP_CALL("Tilemap::get_layoutGrid", Tilemap_get_layoutGrid),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_localBounds", Tilemap_INTERNAL_get_localBounds),
    QUELT_TILEMAP_CALL("Tilemap::get_animationFrameRate", Tilemap_get_animationFrameRate),
    QUELT_TILEMAP_CALL("Tilemap::set_animationFrameRate", Tilemap_set_animationFrameRate),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_color", Tilemap_INTERNAL_get_color),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_set_color", Tilemap_INTERNAL_set_color),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_origin", Tilemap_INTERNAL_get_origin),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_set_origin", Tilemap_INTERNAL_set_origin),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_size", Tilemap_INTERNAL_get_size),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_set_size", Tilemap_INTERNAL_set_size),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_tileAnchor", Tilemap_INTERNAL_get_tileAnchor),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_set_tileAnchor", Tilemap_INTERNAL_set_tileAnchor),
    QUELT_TILEMAP_CALL("Tilemap::get_orientation", Tilemap_get_orientation),
    QUELT_TILEMAP_CALL("Tilemap::set_orientation", Tilemap_set_orientation),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_get_orientationMatrix", Tilemap_INTERNAL_get_orientationMatrix),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_set_orientationMatrix", Tilemap_INTERNAL_set_orientationMatrix),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetTileAsset", Tilemap_INTERNAL_CALL_GetTileAsset),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetTileAsset", Tilemap_INTERNAL_CALL_SetTileAsset),
    QUELT_TILEMAP_CALL("Tilemap::SetTileAssets", Tilemap_SetTileAssets),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetTileAssetsBlock", Tilemap_INTERNAL_CALL_SetTileAssetsBlock),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetTileAssetsBlock", Tilemap_INTERNAL_CALL_GetTileAssetsBlock),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_HasTile", Tilemap_INTERNAL_CALL_HasTile),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_RefreshTile", Tilemap_INTERNAL_CALL_RefreshTile),
    QUELT_TILEMAP_CALL("Tilemap::RefreshAllTiles", Tilemap_RefreshAllTiles),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SwapTileAsset", Tilemap_INTERNAL_CALL_SwapTileAsset),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_ContainsTileAsset", Tilemap_INTERNAL_CALL_ContainsTileAsset),
    QUELT_TILEMAP_CALL("Tilemap::GetUsedTilesCount", Tilemap_GetUsedTilesCount),
    QUELT_TILEMAP_CALL("Tilemap::GetUsedTilesNonAlloc", Tilemap_GetUsedTilesNonAlloc),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetSprite", Tilemap_INTERNAL_CALL_GetSprite),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetTransformMatrix", Tilemap_INTERNAL_CALL_GetTransformMatrix),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetTransformMatrix", Tilemap_INTERNAL_CALL_SetTransformMatrix),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetTileColor", Tilemap_INTERNAL_CALL_GetTileColor),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetTileColor", Tilemap_INTERNAL_CALL_SetTileColor),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetTileFlags", Tilemap_INTERNAL_CALL_GetTileFlags),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetTileFlags", Tilemap_INTERNAL_CALL_SetTileFlags),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_AddTileFlags", Tilemap_INTERNAL_CALL_AddTileFlags),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_RemoveTileFlags", Tilemap_INTERNAL_CALL_RemoveTileFlags),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetInstantiatedObject", Tilemap_INTERNAL_CALL_GetInstantiatedObject),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_SetColliderType", Tilemap_INTERNAL_CALL_SetColliderType),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_GetColliderType", Tilemap_INTERNAL_CALL_GetColliderType),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_FloodFill", Tilemap_INTERNAL_CALL_FloodFill),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_BoxFill", Tilemap_INTERNAL_CALL_BoxFill),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_ClearAllTiles", Tilemap_INTERNAL_CALL_ClearAllTiles),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_ResizeBounds", Tilemap_INTERNAL_CALL_ResizeBounds),
    QUELT_TILEMAP_CALL("Tilemap::INTERNAL_CALL_CompressBounds", Tilemap_INTERNAL_CALL_CompressBounds),
    QUELT_TILEMAP_CALL("TilemapRenderer::INTERNAL_get_chunkSize", TilemapRenderer_INTERNAL_get_chunkSize),
    QUELT_TILEMAP_CALL("TilemapRenderer::INTERNAL_set_chunkSize", TilemapRenderer_INTERNAL_set_chunkSize),
    QUELT_TILEMAP_CALL("TilemapRenderer::get_maxChunkCount", TilemapRenderer_get_maxChunkCount),
    QUELT_TILEMAP_CALL("TilemapRenderer::set_maxChunkCount", TilemapRenderer_set_maxChunkCount),
    QUELT_TILEMAP_CALL("TilemapRenderer::get_maxFrameAge", TilemapRenderer_get_maxFrameAge),
    QUELT_TILEMAP_CALL("TilemapRenderer::set_maxFrameAge", TilemapRenderer_set_maxFrameAge),
    QUELT_TILEMAP_CALL("TilemapRenderer::get_sortOrder", TilemapRenderer_get_sortOrder),
    QUELT_TILEMAP_CALL("TilemapRenderer::set_sortOrder", TilemapRenderer_set_sortOrder),
    QUELT_TILEMAP_CALL("TilemapRenderer::get_maskInteraction", TilemapRenderer_get_maskInteraction),
    QUELT_TILEMAP_CALL("TilemapRenderer::set_maskInteraction", TilemapRenderer_set_maskInteraction),
};
#undef QUELT_TILEMAP_CALL
} // namespace

// Hands the rows to the runtime one by one, in table order. The wrappers have internal linkage and
// are reached only through this table, so a new binding needs a row there as well as a function.
void RegisterTilemapScriptBindings()
{
    for (const TilemapCall& call : kTilemapCalls)
        RegisterInternalCall(call.name, call.function);
}
