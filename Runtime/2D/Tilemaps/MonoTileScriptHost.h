#pragma once
// The tile script host over the managed runtime: a tile asset is a script asset whose class
// derives from TileBase, and the four calls run its methods found by name. Every call hands the
// script the one shared ITilemap, pointed at the calling tilemap first. A managed exception is
// logged with the call's text in front and the tile asset as context, and nothing it left in the
// records is used. Main thread (attached to the runtime).
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ManagedMethodCall;

class MonoTileScriptHost final : public TileScriptHost
{
public:
    bool RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap) override;
    bool GetTileData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileDataRecord& data) override;
    bool StartUp(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, int32_t instantiatedObject) override;
    bool GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileAnimationDataRecord& data) override;
    /// Drops the shared ITilemap: the next call makes a new one. Also run when the scripting
    /// domain's class tables are cleared.
    void ForgetCachedState() override;

private:
    /// Where a call's method is looked for: the tile's classes below TileBase, or up to TileBase
    /// itself (RefreshTile, whose default refreshes the tile's own cell).
    enum TileMethodSearch
    {
        kBelowTileBase,
        kUpToTileBaseItself,
    };
    /// Prepares the call of the tile's method `name` with the cell (which must outlive the call)
    /// and the shared ITilemap; false when the asset has no script or no such method.
    bool BeginTileCall(int32_t asset, const char* name, TileMethodSearch search, Vector3Int& position, Tilemap& tilemap,
        ManagedMethodCall& call);
    /// The shared ITilemap speaking for `tilemap`; null when it cannot be made.
    ScriptingObjectPtr SharedTilemap(Tilemap& tilemap);

    ScriptingGCHandleRecord m_SharedTilemap;
};

/// The process's host, which the tilemap module installs at start-up.
MonoTileScriptHost& GetMonoTileScriptHost();
