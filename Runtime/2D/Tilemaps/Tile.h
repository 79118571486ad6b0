#pragma once
// What a tilemap stores per cell: the tile record, which indexes the tilemap's shared arrays, and
// the animation record of an animated cell. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/2D/Tilemaps/TilemapRefCountedArray.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Bits of Tile::m_TileFlags.
enum TileFlags : int32_t
{
    /// SetTileColor refuses the tile; every refresh takes the colour from the tile data.
    kTileFlagLockColor = 1,
    /// SetTransformMatrix refuses the tile; every refresh takes the matrix from the tile data.
    kTileFlagLockTransform = 2,
    /// Run-time only: the tile shows a frame of its animation (the animated sprite index).
    kTileFlagShowsAnimationFrame = 8,
};

struct Tile
{
    /// The asset's entry in the asset array.
    uint32_t m_TileIndex = kNoTilemapEntry;
    /// Entries of the sprite, matrix and colour arrays; kNoTilemapEntry for none.
    uint32_t m_TileSpriteIndex = kNoTilemapEntry;
    uint32_t m_TileMatrixIndex = kNoTilemapEntry;
    uint32_t m_TileColorIndex = kNoTilemapEntry;
    /// The game object to instantiate for the tile (instance ID), from the tile data.
    int32_t m_ObjectToInstantiate = 0;
    int32_t m_TileFlags = 0;
    /// 0 none, 1 sprite, 2 grid; the tilemap collider interprets it.
    int32_t m_ColliderType = 0;
    /// The animated sprite array's entry of the frame shown; meaningful while flag 8 is set.
    uint32_t m_AnimatedSpriteIndex = 0;
    /// The game object instantiated for the tile (instance ID); 0 for none.
    int32_t m_InstantiatedObject = 0;

    static const char* GetTypeString() { return "Tile"; }
    /// The four indices, the object to instantiate, the flags and the collider type: 36 bytes.
    static constexpr size_t kTransferMinimumBytes = 36;
    /// The stored fields; afterwards bit 8 is cleared in memory, whatever the kind
    /// (TilemapTransfer.cpp).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// Sprite, matrix and colour are all set.
    bool IsInitialised() const
    {
        return m_TileSpriteIndex != kNoTilemapEntry && m_TileMatrixIndex != kNoTilemapEntry &&
            m_TileColorIndex != kNoTilemapEntry;
    }
};

struct TileAnimationData
{
    TileAnimationData() : m_AnimatedSprites(kMemDynamicArray) {}

    static const char* GetTypeString() { return "TileAnimationData"; }
    /// The sprite count, the speed, the offset and the looping flag, aligned: 16 bytes.
    static constexpr size_t kTransferMinimumBytes = 16;
    /// The stored fields; the run-time state is not stored (TilemapTransfer.cpp).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// The frames' sprites by instance ID.
    dynamic_array<int32_t> m_AnimatedSprites;
    float m_AnimationSpeed = 1.0f;
    /// Seconds of animation time at which the animation starts.
    float m_AnimationTimeOffset = 0.0f;
    bool m_IsLooping = true;

    // Run-time state of the animation tick.

    /// The game time of the last tick that advanced the animation.
    double m_LastUpdateTime = 0.0;
    /// Animation time in seconds.
    float m_RunningTime = 0.0f;
    /// The frame shown; -1 for none.
    int32_t m_CurrentFrame = -1;
};
