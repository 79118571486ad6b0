#pragma once
// How navigation data is voxelised and built for one agent type. Every surface of the tile store
// copies one by value; a navigation data asset stores the record it was built with.
#include <cstdint>

struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags = 0;
};

struct NavMeshBuildSettings
{
    int32_t agentTypeID = 0;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentSlope = 45.0f;
    float agentClimb = 0.4f;
    float ledgeDropHeight = 0.0f;
    float maxJumpAcrossDistance = 0.0f;
    float minRegionArea = 2.0f;
    int32_t manualCellSize = 0;
    float cellSize = 1.0f / 6.0f;
    int32_t manualTileSize = 0;
    int32_t tileSize = 256;
    int32_t accuratePlacement = 0;
    NavMeshBuildDebugSettings debug;
};

static_assert(sizeof(NavMeshBuildSettings) == 56, "thirteen 4-byte fields, the debug byte and its padding");
