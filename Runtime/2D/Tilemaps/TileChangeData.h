#pragma once
// The payload of "kOnTilemapTilePreChange" and "kOnTilemapTileChanged": the cell and what about it
// changes. Sent by address (it does not fit a message value). Main thread.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"

/// Bits of TileChangeData::mask.
enum TileChangeMask : uint32_t
{
    /// The tile's data was refreshed or cleared.
    kTileChangeData = 0x10000,
    /// The tile's animation data or the frame it shows.
    kTileChangeAnimation = 0x40000,
    kTileChangeTransform = 0x80000,
    kTileChangeColor = 0x100000,
    kTileChangeFlags = 0x200000,
    kTileChangeColliderType = 0x800000,
};

struct TileChangeData
{
    Vector3Int position;
    uint32_t mask = 0;
};

/// Values of "OnTilemapChanged".
enum TilemapChange : int32_t
{
    /// m_Origin or m_Size changed.
    kTilemapChangeBounds = 1,
    /// m_Color changed, or the tilemap was loaded or created.
    kTilemapChangeColor = 2,
    /// The parent grid was looked up again.
    kTilemapChangeGrid = 4,
    /// The tile anchor, the orientation or the custom orientation matrix changed.
    kTilemapChangeOrientation = 6,
    /// Every tile was cleared.
    kTilemapChangeCleared = 0x10000,
};
