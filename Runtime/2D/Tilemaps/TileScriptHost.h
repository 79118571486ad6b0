#pragma once
// The calls a tilemap makes into the script of a tile asset, behind one interface: the managed
// runtime's host implements it over the tile classes derived from TileBase, tests implement it
// with native tiles. Until a host is installed every call answers false (no tile script runs).
// Each call names the tile asset by instance ID; each returns false when the asset has no script
// to run or the script failed (a host reports the failure itself). Main thread.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Tilemap;

/// What a tile script says a cell shows.
struct TileDataRecord
{
    /// The sprite's instance ID, 0 for none.
    int32_t sprite = 0;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4x4f transform = Matrix4x4f::identity;
    /// The game object to instantiate (instance ID), 0 for none.
    int32_t gameObject = 0;
    int32_t flags = 0;
    int32_t colliderType = 0;
};

/// A tile script's animation of a cell; the caller owns the sprite list.
struct TileAnimationDataRecord
{
    TileAnimationDataRecord() : sprites(kMemDynamicArray) {}

    /// One instance ID per frame, 0 for a null frame.
    dynamic_array<int32_t> sprites;
    float speed = 1.0f;
    float startTime = 0.0f;
};

class TileScriptHost
{
public:
    virtual ~TileScriptHost() = default;
    /// The tile's RefreshTile: it refreshes the cells that depend on it, its own included.
    virtual bool RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap) = 0;
    /// The tile's GetTileData into `data` (filled with the defaults by the caller); nothing is
    /// written when the script fails.
    virtual bool GetTileData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, TileDataRecord& data) = 0;
    /// The tile's StartUp, with the game object instantiated for the cell (0 for none).
    virtual bool StartUp(int32_t asset, const Vector3Int& cell, Tilemap& tilemap, int32_t instantiatedObject) = 0;
    /// The tile's GetTileAnimationData: its own answer, false after a failure.
    virtual bool GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap& tilemap,
        TileAnimationDataRecord& data) = 0;
    /// Forgets what the host keeps between calls (the managed tilemap handle): the scripting
    /// domain it belongs to is going away.
    virtual void ForgetCachedState() {}
};

/// The installed host, or the one that answers false to everything.
TileScriptHost& GetTileScriptHost();
/// Installs a host (null: the one that answers false). Main thread.
void SetTileScriptHost(TileScriptHost* host);
