#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/2D/Tilemaps/CellTransfer.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// The behaviour's part: m_GameObject (file ID, path ID), m_Enabled, aligned to 4.
constexpr size_t kTilemapBehaviourBytes = 16;

class TilemapTransferTest : public TilemapTest
{
protected:
    Tilemap* MakeLooseTilemap() { return static_cast<Tilemap*>(MakeObject(Tilemap::GetClassTypeRecord())); }

    /// One tile at (1, 2, 0) showing a sprite, with a two-frame animation showing its first frame.
    void FillOneAnimatedTile()
    {
        m_Sprite = MakeSprite();
        TestTileBehaviour behaviour;
        behaviour.data.sprite = m_Sprite;
        behaviour.data.colliderType = 2;
        behaviour.data.flags = 0x30;
        behaviour.animated = true;
        m_FrameA = MakeSprite();
        m_FrameB = MakeSprite();
        behaviour.animationSprites = {m_FrameA, m_FrameB};
        behaviour.animationSpeed = 2.0f;
        behaviour.animationStartTime = 0.5f;
        m_Asset = MakeTile(behaviour);
        m_Tilemap->SetTileAsset(Vector3Int(1, 2, 0), m_Asset);
        m_Tilemap->SetAnimatedSprite(Vector3Int(1, 2, 0), m_FrameA);
    }

    int32_t m_Sprite = 0;
    int32_t m_FrameA = 0;
    int32_t m_FrameB = 0;
    int32_t m_Asset = 0;
};

struct OldSpriteReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Sprite>";
};

/// An animation as data from before m_IsLooping was stored.
struct OldTileAnimationData
{
    dynamic_array<StoredReference<OldSpriteReferenceNames>> m_AnimatedSprites{kMemTempAlloc};
    float m_AnimationSpeed = 3.0f;
    float m_AnimationTimeOffset = 0.25f;
    static const char* GetTypeString() { return "TileAnimationData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AnimatedSprites, "m_AnimatedSprites");
        transfer.Transfer(m_AnimationSpeed, "m_AnimationSpeed");
        transfer.Transfer(m_AnimationTimeOffset, "m_AnimationTimeOffset");
    }
};

/// A tilemap of that time holding animations only; every other field keeps its default.
struct OldAnimatedTilemap
{
    StoredReference<GameObjectReferenceNames> m_GameObject;
    uint8_t m_Enabled = 1;
    std::map<Vector3Int, OldTileAnimationData, CellOrder> m_AnimatedTiles;
    static const char* GetTypeString() { return "Tilemap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_AnimatedTiles, "m_AnimatedTiles");
    }
};

// Mirrors the stored layout of Tilemap, field by field.
StoredBytes& Reference(StoredBytes& bytes, int32_t instanceID)
{
    return bytes.I32(instanceID).Value(int64_t(0));
}
} // namespace

TEST_F(TilemapTransferTest, OneTileAndOneAnimationMatchTheStoredLayout)
{
    FillOneAnimatedTile();
    ASSERT_EQ(m_Tilemap->GetTileFlags(Vector3Int(1, 2, 0)), 0x30 | kTileFlagShowsAnimationFrame);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Tilemap);
    // Writing drops the frame bit from the tilemap in memory.
    EXPECT_EQ(m_Tilemap->GetTileFlags(Vector3Int(1, 2, 0)), 0x30);

    std::vector<uint8_t> bytes(written.begin(), written.begin() + kTilemapBehaviourBytes);
    StoredBytes tail(false);
    // m_Tiles, 4 + 48 bytes: the count, then one tile whose flags still carry bit 8.
    tail.I32(1).I32(1).I32(2).I32(0);
    tail.Value(uint32_t(0)).Value(uint32_t(0)).Value(uint32_t(0)).Value(uint32_t(0));
    Reference(tail, 0).I32(0x30 | kTileFlagShowsAnimationFrame).I32(2);
    // m_AnimatedTiles, 4 + 12 + 4 + 24 + 8 + 4 bytes: the count, the cell, two sprites, speed, offset, looping and its padding.
    tail.I32(1).I32(1).I32(2).I32(0).I32(2);
    Reference(tail, m_FrameA);
    Reference(tail, m_FrameB);
    tail.Value(2.0f).Value(0.5f).U8(1).Pad();
    // The four shared arrays, one used entry each.
    Reference(tail.I32(1).Value(uint32_t(1)), m_Asset);
    Reference(tail.I32(1).Value(uint32_t(1)), m_Sprite);
    tail.I32(1).Value(uint32_t(1));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            tail.Value(row == column ? 1.0f : 0.0f);
    tail.I32(1).Value(uint32_t(1)).Value(1.0f).Value(1.0f).Value(1.0f).Value(1.0f);
    // Frame rate, colour, origin, size, anchor, orientation, then the orientation matrix.
    tail.Value(1.0f).Value(1.0f).Value(1.0f).Value(1.0f).Value(1.0f);
    tail.I32(0).I32(0).I32(0).I32(2).I32(3).I32(1);
    tail.Value(0.5f).Value(0.5f).Value(0.0f).I32(0);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            tail.Value(row == column ? 1.0f : 0.0f);
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    ASSERT_EQ(written.size(), bytes.size());
    EXPECT_EQ(written, bytes);
}

TEST_F(TilemapTransferTest, AWrittenTilemapReadsBackWithoutTheFrameBit)
{
    FillOneAnimatedTile();
    const int32_t other = MakeTile();
    m_Tilemap->SetTileAsset(Vector3Int(-4, 0, 3), other);
    m_Tilemap->SetTileAsset(Vector3Int(5, 5, 0), MakeTile());
    m_Tilemap->SetTileAsset(Vector3Int(5, 5, 0), 0);  // leaves a free entry
    m_Tilemap->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    m_Tilemap->SetOrientation(6);
    m_Tilemap->SetAnimationFrameRate(12.0f);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Tilemap);

    Tilemap* read = MakeLooseTilemap();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Tilemap));
    ASSERT_EQ(read->GetTiles().size(), 2u);
    EXPECT_EQ(read->GetTileFlags(Vector3Int(1, 2, 0)), 0x30);
    EXPECT_EQ(read->GetTileAsset(Vector3Int(-4, 0, 3)), other);
    EXPECT_EQ(read->GetTileAssetArray().size(), 3u);
    EXPECT_EQ(read->GetTileAssetArray()[2].m_RefCount, 0u);
    EXPECT_EQ(read->GetColor(), ColorRGBAf(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(read->GetOrientation(), 6);
    EXPECT_EQ(read->GetAnimationFrameRate(), 12.0f);
    const TileAnimationData& animation = read->GetAnimatedTiles().at(Vector3Int(1, 2, 0));
    EXPECT_EQ(animation.m_AnimatedSprites.size(), 2u);
    EXPECT_TRUE(animation.m_IsLooping);
    EXPECT_EQ(animation.m_CurrentFrame, -1);
    // The side index was rebuilt: the asset is found where it was.
    EXPECT_TRUE(read->ContainsTileAsset(other));
}

TEST_F(TilemapTransferTest, StoredIndicesOutsideTheirArraysAreRepairedAndCountsFollowTheTiles)
{
    FillOneAnimatedTile();
    m_Tilemap->SetTileAsset(Vector3Int(3, 2, 0), m_Asset);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Tilemap);
    // The first tile record follows the behaviour part and the map's count; its fields follow the cell.
    const size_t firstTile = kTilemapBehaviourBytes + 4 + 12;
    const uint32_t beyond = 7;
    std::memcpy(stored.data() + firstTile, &beyond, 4);          // asset index: the tile is dropped
    std::memcpy(stored.data() + firstTile + 48 + 4, &beyond, 4);  // second tile's sprite index: none
    const uint32_t wrongCount = 40;
    // The asset array's count of its one entry: recomputed from the one tile left.
    const size_t animations = kTilemapBehaviourBytes + 4 + 2 * 48;
    const size_t assetArray = animations + 4 + 12 + 4 + 24 + 8 + 4;
    std::memcpy(stored.data() + assetArray + 4, &wrongCount, 4);

    Tilemap* read = MakeLooseTilemap();
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    ASSERT_EQ(read->GetTiles().size(), 1u);
    EXPECT_EQ(read->GetTileRecord(Vector3Int(1, 2, 0)), nullptr);
    EXPECT_EQ(read->GetAnimatedTiles().count(Vector3Int(1, 2, 0)), 0u);
    const Tile* kept = read->GetTileRecord(Vector3Int(3, 2, 0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_TileSpriteIndex, kNoTilemapEntry);
    EXPECT_EQ(read->GetTileAssetArray()[0].m_RefCount, 1u);
    // The sprite entry nothing uses any more is free and null.
    EXPECT_EQ(read->GetTileSpriteArray()[0].m_RefCount, 0u);
    EXPECT_EQ(read->GetTileSpriteArray()[0].m_Data, 0);
    // Operations over the repaired tilemap stay inside the arrays.
    read->CompressBounds();
    EXPECT_EQ(read->GetTileSpriteArray().size(), 0u);
    EXPECT_EQ(read->GetSprite(Vector3Int(3, 2, 0)), 0);
}

TEST_F(TilemapTransferTest, AnimationsStoredWithoutTheLoopingFlagLoop)
{
    OldAnimatedTilemap old;
    OldTileAnimationData& animation = old.m_AnimatedTiles[Vector3Int(4, 1, 0)];
    animation.m_AnimatedSprites.resize_initialized(2);
    animation.m_AnimatedSprites[0].m_InstanceID = MakeSprite();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &old, int32_t(sizeof(old)));
    build.TransferRoot(old, "Base");
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(old);

    Tilemap* read = MakeLooseTilemap();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(*read, "Base");
    reader.End();

    ASSERT_EQ(read->GetAnimatedTiles().size(), 1u);
    const TileAnimationData& loaded = read->GetAnimatedTiles().at(Vector3Int(4, 1, 0));
    EXPECT_TRUE(loaded.m_IsLooping);
    EXPECT_EQ(loaded.m_AnimationSpeed, 3.0f);
    EXPECT_EQ(loaded.m_AnimationTimeOffset, 0.25f);
    ASSERT_EQ(loaded.m_AnimatedSprites.size(), 2u);
    EXPECT_EQ(loaded.m_AnimatedSprites[0], animation.m_AnimatedSprites[0].m_InstanceID);
    EXPECT_EQ(loaded.m_AnimatedSprites[1], 0);
    EXPECT_EQ(read->GetOrientation(), 0);
    EXPECT_EQ(read->GetColor(), ColorRGBAf(1, 1, 1, 1));
}
