// Tile animation: the animation records of animated cells, the frame a tile shows, the tilemap's
// per-frame update and the tick that advances the animations inside the regions the renderer saw.
#include <cmath>

#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Time/TimeManager.h"

void Tilemap::SetTileAnimationData(const Vector3Int& cell, TileAnimationDataRecord& data)
{
    SendTileChange(g_OnTilemapTilePreChangeMessage, cell, kTileChangeAnimation);
    if (data.sprites.empty())
    {
        m_AnimatedTiles.erase(cell);
        return;
    }
    // A new entry loops: only stored data can say otherwise.
    TileAnimationData& animation = m_AnimatedTiles[cell];
    animation.m_AnimatedSprites.swap(data.sprites);
    animation.m_AnimationSpeed = data.speed;
    animation.m_AnimationTimeOffset = data.startTime;
    animation.m_LastUpdateTime = 0.0;
    animation.m_CurrentFrame = -1;
    animation.m_RunningTime = data.startTime;
    SendTileChange(g_OnTilemapTileChangedMessage, cell, kTileChangeAnimation);
}

void Tilemap::SetAnimatedSprite(const Vector3Int& cell, int32_t sprite)
{
    if (FindTile(cell) == nullptr)
        return;
    SendTileChange(g_OnTilemapTilePreChangeMessage, cell, kTileChangeAnimation);
    if (Tile* tile = FindTile(cell))
    {
        if ((tile->m_TileFlags & kTileFlagShowsAnimationFrame) != 0)
            m_AnimatedSpriteArray.Release(tile->m_AnimatedSpriteIndex);
        tile->m_TileFlags |= kTileFlagShowsAnimationFrame;
        const bool resolves = sprite != 0 && DereferencePPtr(sprite) != nullptr;
        tile->m_AnimatedSpriteIndex = resolves ? m_AnimatedSpriteArray.Add(sprite) : kNoTilemapEntry;
    }
    SendTileChange(g_OnTilemapTileChangedMessage, cell, kTileChangeAnimation);
}

void Tilemap::QueueVisibleRegion(const TilemapVisibleRegion& region)
{
    if (IsWorldPlaying())
        m_VisibleRegions.push_back(region);
}

void Tilemap::Update()
{
    if (m_InstantiatePending)
    {
        InstantiateAllTileObjects();
        m_InstantiatePending = false;
    }
    if (!m_VisibleRegions.empty())
        UpdateTileAnimations();
    // Emptied but kept: the renderer queues its regions again every frame.
    m_VisibleRegions.clear();
}

void Tilemap::UpdateTileAnimations()
{
    if (!IsWorldPlaying())
        return;
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    // A frame without time passes nothing, unless the time scale stopped the clock while real time
    // went on (the animation is then asked again at the same game time, which changes nothing).
    if (time->GetDeltaTime() <= 0.0f && !(std::fabs(time->GetTimeScale()) <= 1e-6f && time->GetUnscaledDeltaTime() > 0.0f))
        return;
    if (m_AnimationFrameRate <= 0.0f)
        return;
    const double now = time->GetCurTime();

    for (size_t r = 0; r < m_VisibleRegions.size(); ++r)
    {
        const TilemapVisibleRegion region = m_VisibleRegions[r];
        const int32_t xMin = region.min[0];
        const int32_t xMax = region.max[0];
        int64_t y = region.min[1];
        while (y <= region.max[1])
        {
            auto entry = m_AnimatedTiles.lower_bound(Vector3Int(xMin, int32_t(y), INT32_MIN));
            if (entry == m_AnimatedTiles.end())
                break;
            // Rows without animated cells are skipped by going on with the next entry's row.
            if (entry->first.y != y)
            {
                y = entry->first.y;
                continue;
            }
            while (entry != m_AnimatedTiles.end() && entry->first.y == y && entry->first.x <= xMax)
            {
                const Vector3Int cell = entry->first;
                AdvanceAnimation(cell, entry->second, now);
                // Showing a frame sends messages whose receivers may edit the map: go on by key.
                entry = m_AnimatedTiles.upper_bound(cell);
            }
            ++y;
        }
    }
}

void Tilemap::AdvanceAnimation(const Vector3Int& cell, TileAnimationData& animation, double now)
{
    const size_t frameCount = animation.m_AnimatedSprites.size();
    if (frameCount == 0 || !(animation.m_AnimationSpeed > 0.0f))
        return;
    if (!animation.m_IsLooping && animation.m_CurrentFrame == int64_t(frameCount) - 1)
        return;
    // Compared as floats: an entry reached again through an overlapping region this frame stays.
    if (std::fabs(float(now) - float(animation.m_LastUpdateTime)) <= 1e-6f)
        return;
    animation.m_RunningTime =
        float(double(animation.m_RunningTime) + double(animation.m_AnimationSpeed) * (now - animation.m_LastUpdateTime));
    animation.m_LastUpdateTime = now;
    // Truncated to a frame number; a negative or unbounded time saturates instead of overflowing.
    const double framePosition = double(animation.m_RunningTime * m_AnimationFrameRate);
    uint64_t frame = 0;
    if (framePosition >= 18446744073709549568.0)
        frame = UINT64_MAX;
    else if (framePosition > 0.0)
        frame = uint64_t(framePosition);
    if (frame < frameCount && int64_t(frame) == animation.m_CurrentFrame)
        return;
    if (frame >= frameCount)
    {
        const double period = double(frameCount) / double(m_AnimationFrameRate);
        const double running = double(animation.m_RunningTime);
        animation.m_RunningTime = float(running - std::floor(running / period) * period);
        frame %= frameCount;
    }
    animation.m_CurrentFrame = int32_t(frame);
    const int32_t sprite = animation.m_AnimatedSprites[frame];
    SetAnimatedSprite(cell, sprite);
}
