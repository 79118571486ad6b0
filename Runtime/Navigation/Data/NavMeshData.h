#pragma once
// The navigation data of one agent type (class 238): tile blobs with their hashes, the build
// settings they were made with, ground-height data, generated off-mesh links, the bounds of the
// build's sources and the pose the data is placed at by default. Loading leaves it inert: the
// navigation manager turns it into a surface of the tile store (LoadNavMeshDataIntoStore).
// Main thread.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshDataRecords.h"
#include "Runtime/Navigation/Data/NavMeshTileData.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/Types/TypeRecord.h"

/// The catalogue's record of the class.
inline constexpr PersistentTypeID kNavMeshDataClassID = 238;

class NavMeshData final : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject)

public:
    /// Default build settings, no tiles or height data, zero bounds, identity rotation at the origin.
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshData() override;

    /// Tells the navigation manager (through the destroy hook) to drop every surface, scene entry
    /// and pending build made from this data.
    void ReleaseBeforeDestroy() override;

    /// Version 2: "m_Name", "m_NavMeshTiles", "m_NavMeshBuildSettings", "m_Heightmaps",
    /// "m_HeightMeshes", "m_OffMeshLinks", "m_SourceBounds", "m_Rotation", "m_Position",
    /// "m_AgentTypeID". Version-1 data carries its agent size and cell size in "m_NavMeshParams".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The runtime builder's tile update (UpdateNavMeshTiles): `added` is emptied, `outIndices`
    /// receives the position of each added tile.
    void UpdateTiles(const dynamic_array<int32_t>& removals, dynamic_array<NavMeshTileData>& added,
        dynamic_array<int32_t>& outIndices);

    dynamic_array<NavMeshTileData>& GetTiles() { return m_NavMeshTiles; }
    const dynamic_array<NavMeshTileData>& GetTiles() const { return m_NavMeshTiles; }
    NavMeshBuildSettings& GetBuildSettings() { return m_NavMeshBuildSettings; }
    const NavMeshBuildSettings& GetBuildSettings() const { return m_NavMeshBuildSettings; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    dynamic_array<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const dynamic_array<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }
    const dynamic_array<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }

    const AABB& GetSourceBounds() const { return m_SourceBounds; }
    void SetSourceBounds(const AABB& bounds) { m_SourceBounds = bounds; }
    const Quaternionf& GetRotation() const { return m_Rotation; }
    void SetRotation(const Quaternionf& rotation) { m_Rotation = rotation; }
    const Vector3f& GetPosition() const { return m_Position; }
    void SetPosition(const Vector3f& position) { m_Position = position; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t agentTypeID) { m_AgentTypeID = agentTypeID; }

private:
    NavMeshBuildSettings m_NavMeshBuildSettings;
    dynamic_array<NavMeshTileData> m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    dynamic_array<HeightMeshData> m_HeightMeshes;
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks;
    AABB m_SourceBounds;
    Quaternionf m_Rotation;
    Vector3f m_Position;
    int32_t m_AgentTypeID = 0;
};

/// What the navigation manager installs to hear of a NavMeshData about to be destroyed
/// (Runtime/Core/Services/README.md); none installed: nothing refers to the data.
using NavMeshDataDestroyHook = void (*)(NavMeshData& data);
void SetNavMeshDataDestroyHook(NavMeshDataDestroyHook hook);
NavMeshDataDestroyHook GetNavMeshDataDestroyHook();
