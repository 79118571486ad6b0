#pragma once
// How navigation data is voxelised and built for one agent type. Every surface of the tile store
// copies one by value; a navigation data asset stores the record it was built with.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

struct AABB;

struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags = 0;

    static const char* GetTypeString() { return "NavMeshBuildDebugSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flags, "m_Flags");
    }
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

    /// "NavMeshBuildSettings" version 2: the thirteen 4-byte fields, "debug", then alignment.
    static const char* GetTypeString() { return "NavMeshBuildSettings"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 53;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
        transfer.Transfer(agentHeight, "agentHeight");
        transfer.Transfer(agentSlope, "agentSlope");
        transfer.Transfer(agentClimb, "agentClimb");
        transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
        transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
        transfer.Transfer(minRegionArea, "minRegionArea");
        transfer.Transfer(manualCellSize, "manualCellSize");
        transfer.Transfer(cellSize, "cellSize");
        transfer.Transfer(manualTileSize, "manualTileSize");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(accuratePlacement, "accuratePlacement");
        transfer.Transfer(debug, "debug");
        transfer.Align();
    }
};

static_assert(sizeof(NavMeshBuildSettings) == 56, "thirteen 4-byte fields, the debug byte and its padding");

/// Copies `input` into `output` and clamps what a build cannot use, appending a warning per problem
/// to `messages` when given (the clamps happen either way). Floats that are NaN or infinite become
/// the field's default, with the message of the check they failed. Only the vertical extent of the
/// build bounds is read. Any thread.
void ValidateNavMeshBuildSettings(NavMeshBuildSettings& output, dynamic_array<core::string>* messages,
    const NavMeshBuildSettings& input, const AABB& buildBounds);
