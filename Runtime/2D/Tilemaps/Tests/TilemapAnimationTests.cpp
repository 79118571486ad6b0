/*
 * Checks how a tilemap advances animated tiles, driving it through a fake frame time instead of a
 * running player loop. A test stores a tile with a list of frames, sets the clock, queues one or
 * more visible regions and calls Update; the result is read back from the tile record, the
 * animation entry and the recorded messages. Clock and regions must be set before Update, which
 * uses up the queued regions.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/Tests/TilemapTestSupport.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
class TilemapAnimationTest : public TilemapTest
{
protected:
    /// An animated tile at the cell, stored while the world plays (last update time 0).
    void PlaceAnimatedTile(const Vector3Int& cell, int frames, bool looping = true)
    {
        TestTileBehaviour behaviour;
        behaviour.data.sprite = MakeSprite();
        behaviour.animated = true;
        for (int i = 0; i < frames; ++i)
        {
            m_Frames.push_back(MakeSprite());
            behaviour.animationSprites.push_back(m_Frames.back());
        }
        m_Tilemap->SetTileAsset(cell, MakeTile(behaviour));
        // The entry exists only once the tile is stored, so this has to follow SetTileAsset; at()
        // throws for a cell without one. The map is exposed read-only, hence the cast.
        if (!looping)
            const_cast<TileAnimationData&>(m_Tilemap->GetAnimatedTiles().at(cell)).m_IsLooping = false;
    }
    void QueueRegion(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
    {
        m_Tilemap->QueueVisibleRegion(TilemapVisibleRegion{{xMin, yMin, xMin, yMin}, {xMax, yMax, xMax, yMax}});
    }
    /// Advances the game clock to `time` and runs one update with one region over everything.
    void TickAt(double time)
    {
        m_Time->SetFrameTime(time);
        QueueRegion(-100, -100, 100, 100);
        m_Tilemap->Update();
    }
    // Returns 0 when the cell has no tile or its flag for showing a frame is clear, -1 when the
    // flag is set but the index is not valid, and otherwise the id of the shown sprite.
    int32_t ShownSprite(const Vector3Int& cell) const
    {
        const Tile* tile = m_Tilemap->GetTileRecord(cell);
        if (tile == nullptr || (tile->m_TileFlags & kTileFlagShowsAnimationFrame) == 0)
            return 0;
        const auto& sprites = m_Tilemap->GetAnimatedSpriteArray();
        return sprites.IsValidIndex(tile->m_AnimatedSpriteIndex) ? sprites[tile->m_AnimatedSpriteIndex].m_Data : -1;
    }

    // Frame ids in the order they were made. A second placed tile appends its own, so an index
    // equals a frame number only for the first tile.
    std::vector<int32_t> m_Frames;
};
} // namespace

TEST_F(TilemapAnimationTest, TheFirstTickRunsInPhaseWithTheGameClock)
{
    const Vector3Int cell(1, 2, 0);
    PlaceAnimatedTile(cell, 4);
    TickAt(10.5);
    // 10.5 s at speed 1 and 1 frame per second: frame 10, wrapped to 2, 2.5 s into the loop.
    EXPECT_EQ(ShownSprite(cell), m_Frames[2]);
    const TileAnimationData& animation = m_Tilemap->GetAnimatedTiles().at(cell);
    EXPECT_FLOAT_EQ(animation.m_RunningTime, 2.5f);
    EXPECT_EQ(animation.m_CurrentFrame, 2);
    EXPECT_TRUE(m_Tilemap->GetVisibleRegions().empty());
    // 1.1 s more takes the running time from 2.5 to 3.6, which is frame 3.
    TickAt(11.6);
    EXPECT_EQ(ShownSprite(cell), m_Frames[3]);
}

TEST_F(TilemapAnimationTest, ACellInTwoRegionsAdvancesOncePerFrame)
{
    const Vector3Int cell(0, 0, 0);
    PlaceAnimatedTile(cell, 4);
    m_Time->SetFrameTime(1.5);
    QueueRegion(-1, -1, 1, 1);
    QueueRegion(0, 0, 0, 0);
    // Drops the messages from placing the tile, so the count below covers the update alone.
    ClearHeard();
    m_Tilemap->Update();
    // Adding the 1.5 s once per region would give 3.0 here.
    EXPECT_FLOAT_EQ(m_Tilemap->GetAnimatedTiles().at(cell).m_RunningTime, 1.5f);
    EXPECT_EQ(TilemapMessageRecorder::Heard(kHeardTileChanged).size(), 1u);
}

TEST_F(TilemapAnimationTest, OnlyCellsInsideTheRegionsAdvance)
{
    PlaceAnimatedTile(Vector3Int(0, 0, 0), 2);
    PlaceAnimatedTile(Vector3Int(5, 0, 0), 2);
    PlaceAnimatedTile(Vector3Int(0, 50, 0), 2);
    m_Time->SetFrameTime(1.5);
    // The cell at x = 5 lies past xMax = 1, while the one at y = 50 is within yMax = 60.
    QueueRegion(0, 0, 1, 60);
    m_Tilemap->Update();
    EXPECT_NE(ShownSprite(Vector3Int(0, 0, 0)), 0);
    EXPECT_EQ(ShownSprite(Vector3Int(5, 0, 0)), 0);
    EXPECT_NE(ShownSprite(Vector3Int(0, 50, 0)), 0);
}

TEST_F(TilemapAnimationTest, NoFrameChangesWithoutARateOrWithoutTime)
{
    const Vector3Int cell(0, 0, 0);
    PlaceAnimatedTile(cell, 4);
    m_Tilemap->SetAnimationFrameRate(0.0f);
    TickAt(2.5);
    EXPECT_EQ(ShownSprite(cell), 0);
    // A negative rate must hold the animation just as zero does, not play it backwards.
    m_Tilemap->SetAnimationFrameRate(-1.0f);
    TickAt(3.5);
    EXPECT_EQ(ShownSprite(cell), 0);

    // Time scale 0: the game clock stands still, and so does the animation.
    m_Tilemap->SetAnimationFrameRate(1.0f);
    TickAt(4.5);
    const int32_t shown = ShownSprite(cell);
    // The full 4.5 s wraps to 0.5 s in the four-frame loop, giving frame 0. Counting only the 1 s
    // since the previous tick would give frame 1.
    EXPECT_EQ(shown, m_Frames[0]);
    m_Time->SetTimeScale(0.0f);
    ClearHeard();
    TickAt(4.5);
    EXPECT_EQ(ShownSprite(cell), shown);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
}

TEST_F(TilemapAnimationTest, AFinishedAnimationThatDoesNotLoopKeepsItsLastFrame)
{
    const Vector3Int cell(0, 0, 0);
    PlaceAnimatedTile(cell, 3, false);
    TickAt(2.5);
    EXPECT_EQ(ShownSprite(cell), m_Frames[2]);
    ClearHeard();
    // Both times are past the three-second length. A looping tile would show frame 0 at 3.5 s and
    // frame 1 at 7.5 s, and would send messages.
    TickAt(3.5);
    TickAt(7.5);
    EXPECT_EQ(ShownSprite(cell), m_Frames[2]);
    EXPECT_TRUE(TilemapMessageRecorder::Journal().empty());
}

TEST_F(TilemapAnimationTest, AnEmptySpriteListRemovesTheEntryWithOnlyThePreChange)
{
    const Vector3Int cell(2, 2, 0);
    PlaceAnimatedTile(cell, 2);
    ClearHeard();
    TileAnimationDataRecord none;
    m_Tilemap->SetTileAnimationData(cell, none);
    EXPECT_EQ(m_Tilemap->GetAnimatedTiles().count(cell), 0u);
    EXPECT_EQ(TilemapMessageRecorder::Journal(),
        (std::vector<HeardMessage>{{"tilemap", kHeardTilePreChange, kTileChangeAnimation, cell}}));
    ClearHeard();
    // A cell that never had an entry still gets one message.
    m_Tilemap->SetTileAnimationData(Vector3Int(9, 9, 0), none);
    EXPECT_EQ(TilemapMessageRecorder::Journal().size(), 1u);
}

TEST_F(TilemapAnimationTest, ANullFrameShowsNoSpriteAndARefreshDropsTheFrameBit)
{
    const Vector3Int cell(0, 0, 0);
    PlaceAnimatedTile(cell, 2);
    // Sprite 0 sets the flag but stores no sprite index, so the cell counts as showing a frame
    // that is empty.
    m_Tilemap->SetAnimatedSprite(cell, 0);
    EXPECT_EQ(m_Tilemap->GetTileFlags(cell), kTileFlagShowsAnimationFrame);
    EXPECT_EQ(m_Tilemap->GetTileRecord(cell)->m_AnimatedSpriteIndex, kNoTilemapEntry);
    m_Tilemap->RefreshTile(cell);
    EXPECT_EQ(m_Tilemap->GetTileFlags(cell) & kTileFlagShowsAnimationFrame, 0);
}

TEST_F(TilemapAnimationTest, AnAppliedLoadRestartsAnimationsAtTheirStartTime)
{
    const Vector3Int cell(0, 0, 0);
    PlaceAnimatedTile(cell, 4);
    m_Time->SetFrameTime(20.0);
    m_Tilemap->ApplyLoadedState(0x1);
    const TileAnimationData& animation = m_Tilemap->GetAnimatedTiles().at(cell);
    EXPECT_DOUBLE_EQ(animation.m_LastUpdateTime, m_Time->GetCurTime());
    // -1 means no frame has been chosen yet, so the next tick sets one afresh.
    EXPECT_EQ(animation.m_CurrentFrame, -1);
    // 1.5 s after the load time of 20 s, which is frame 1.
    TickAt(21.5);
    EXPECT_EQ(ShownSprite(cell), m_Frames[1]);
}
