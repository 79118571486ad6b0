#pragma once
// The in-memory navigation mesh: tile blobs in a pool of slots, grouped into surfaces (placed
// instances of baked data with their settings and pose), found by grid position, their polygons
// named by NavRefs and joined by the link pool. Every block lives under "AI". No locks: queries
// only read it, and adding or removing surfaces, tiles or connections must not overlap queries on
// other threads. Pools grow by reallocation, so pointers to slots and links are valid only until
// the next addition; callers outside the navigation runtime keep NavRefs.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

struct TileLookupEntry
{
    int32_t tileX;
    int32_t tileY;
    int32_t tileIndex;
};

struct NavSurface
{
    int32_t surfaceId = 0;
    NavMeshBuildSettings settings;
    Vector3f worldBoundsMin;
    Vector3f worldBoundsMax;
    Quaternionf rotation;
    Vector3f position;
    /// Sorted ascending by (tileX, tileY).
    dynamic_array<TileLookupEntry> tileLookup{kMemAI};
};

template<>
struct IsByteRelocatable<NavSurface> : std::true_type
{
};

struct TileSlot
{
    int32_t surfaceId;
    uint32_t generation;
    const TileHeader* tileHeader; // null while the slot is free
    int32_t* polyLinkHeads;
    const TilePolygon* polygons;
    const float* vertices;
    const TileDetailRecord* detailRecords;
    const float* detailVertices;
    const TileDetailTriangle* detailTriangles;
    const TileTreeNode* treeNodes;
    uint8_t* blob;
    int32_t blobSize;
    int32_t blobFlags; // bit 0: the store frees the blob
    int32_t nextFreeSlot;
    Quaternionf rotation;
    Vector3f position;
    int32_t hasTransform;
};

/// One link of a polygon's (or connection's) list: 16 bytes, threaded by index.
struct PolyLink
{
    NavRef target;
    int32_t nextLink;
    uint8_t edgeIndex;
    uint8_t borderSide; // 0xFF inside a tile and for connections
    uint8_t spanStart;
    uint8_t spanEnd;
};
static_assert(sizeof(PolyLink) == 16, "links are 16-byte records");

constexpr int32_t kNavTileOwnsBlob = 1;

/// What CreateNavLink is given. flags = 1 << area for connections of this system.
struct NavLinkParams
{
    Vector3f start;
    Vector3f end;
    Vector3f up;
    float width = 0.0f;         // 0 or less: a point connection
    float costOverride = -1.0f; // below 0: the area's cost
    uint8_t linkDirection = 0;  // bit 0: traversable both ways
    uint32_t flags = 0;
    uint8_t area = 0;
    uint16_t linkType = 0;
    int32_t owner = 0;
    int32_t agentTypeID = 0;
};

struct NavLinkEnd
{
    Vector3f position;
    Vector3f segmentA;
    Vector3f segmentB;
    NavRef attachedRef; // 0: not attached
};

/// One off-mesh connection of the pool: free (on the free list) or active.
struct NavLinkRecord
{
    int32_t agentTypeID;
    Vector3f boundsMin;
    Vector3f boundsMax;
    NavLinkEnd ends[2];
    Vector3f sideAxis;
    Vector3f upAxis;
    Vector3f forwardAxis;
    float width;
    float costOverride;
    uint8_t linkDirection;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    int32_t owner;
    int32_t linkHead;
    uint32_t generation;
    int32_t nextRecord;
};

class PolyBatchVisitor;

class NavMeshTileStore
{
public:
    NavMeshTileStore();
    ~NavMeshTileStore();
    NavMeshTileStore(const NavMeshTileStore&) = delete;
    NavMeshTileStore& operator=(const NavMeshTileStore&) = delete;

    // Surfaces.
    /// A new surface with a process-wide unique id (never 0), empty bounds and the given pose.
    int32_t CreateSurface(int tileCountHint, const NavMeshBuildSettings& settings, const Vector3f& position,
        const Quaternionf& rotation);
    void UpdateSurfaceSettings(int32_t surfaceId, const NavMeshBuildSettings& settings);
    /// Erases the record and its lookup; tiles, links and connections are left alone.
    void DeleteSurface(int32_t surfaceId);
    NavStatus SurfacePlacement(int32_t surfaceId, Vector3f& outPosition, Quaternionf& outRotation) const;
    /// The surface with the id, or null.
    const NavSurface* FindSurface(int32_t surfaceId) const;
    int SurfaceCount() const { return int(m_Surfaces.size()); }
    const NavSurface& SurfaceAt(int index) const { return m_Surfaces[size_t(index)]; }

    // Tiles.
    /// Checks the blob (see ValidateTileBlob), takes a slot, enters it in its surface's lookup and
    /// links it inside and to its four grid neighbours. A refused tile leaves the store unchanged.
    /// Without kNavTileOwnsBlob the caller keeps the blob alive until the tile is detached.
    NavStatus AttachTile(uint8_t* blob, int32_t blobSize, int32_t flags, int32_t surfaceId, NavRef* outTileRef);
    /// Unlinks and frees the slot; a blob the store does not own comes back through the outputs.
    NavStatus DetachTile(NavRef tileRef, int32_t surfaceId, uint8_t** outBlob, int32_t* outBlobSize);

    // References.
    NavStatus ResolveRef(NavRef ref, const TileSlot** outTile, const TilePolygon** outPolygon) const;
    void ResolveRefUnchecked(NavRef ref, const TileSlot** outTile, const TilePolygon** outPolygon) const;
    const TileSlot* TileOfRef(NavRef ref) const;
    NavRef RefOfTile(const TileSlot* tile) const;
    bool IsLiveRef(NavRef ref) const;
    uint32_t FlagsOfRef(NavRef ref) const;
    uint8_t AreaOfRef(NavRef ref) const;
    void FlagsAndAreaOfRef(NavRef ref, uint32_t* outFlags, uint8_t* outArea) const;
    /// The polygon's vertex count (0 for a bad reference); its tile-local vertices and, per edge,
    /// up to slotsPerEdge link targets in list order.
    int PolyOutline(NavRef ref, Vector3f* outVertices, NavRef* outNeighbours, int slotsPerEdge) const;
    /// The first link of a polygon's list, or null.
    const PolyLink* LinkHeadOf(NavRef ref) const;
    const PolyLink* LinkAt(int32_t index) const { return index >= 0 && uint32_t(index) < m_LinkCapacity ? &m_Links[index] : nullptr; }

    uint32_t TileCapacity() const { return m_TileCapacity; }
    const TileSlot* TileAt(uint32_t slot) const { return slot < m_TileCapacity ? &m_Tiles[slot] : nullptr; }
    /// The live tile at (x, y) of the surface, or null.
    const TileSlot* TileAtGrid(int32_t surfaceId, int32_t tileX, int32_t tileY) const;
    uint32_t ChangeStamp() const { return m_ChangeStamp; }

    // Off-mesh connections (NavLinks.cpp).
    /// A connection attached to the polygons nearest its ends (point) or crossed by its end
    /// segments (wide); 0 when the pool cannot grow or the area is outside 0..31.
    NavRef CreateNavLink(const NavLinkParams& params, float radius, float verticalRange);
    NavStatus DeleteNavLink(NavRef ref);
    const NavLinkRecord* NavLinkRecordOf(NavRef ref) const;
    /// Stores cost when it is 0 or more, else -1; advances the change stamp.
    NavStatus SetNavLinkCostOverride(NavRef ref, float cost);
    NavStatus SetNavLinkFlags(NavRef ref, uint32_t flags);
    NavStatus NavLinkOwnerOf(NavRef ref, int32_t& outOwner) const;
    NavStatus SetNavLinkOwner(NavRef ref, int32_t owner);
    /// The entry and exit points of a point connection entered from prevRef.
    NavStatus NavLinkCrossingPoints(NavRef prevRef, NavRef ref, Vector3f& outStart, Vector3f& outEnd) const;
    /// The same for wide connections: entered near `position`, left at the matching place of the exit.
    NavStatus NavLinkCrossingPointsAt(NavRef prevRef, NavRef ref, NavRef nextRef, const Vector3f& position,
        Vector3f& outStart, Vector3f& outEnd) const;
    /// The most recently added active connection and its index, then the next; null and -1 at the end.
    const NavLinkRecord* FirstActiveNavLink(int32_t& outIndex) const;
    const NavLinkRecord* NextActiveNavLink(const NavLinkRecord* record, int32_t& outIndex) const;
    uint32_t ConnectionCapacity() const { return m_ConnectionCapacity; }

    // Box searches (Query/PolyBoxSearch.cpp).
    /// Hands every ground polygon whose box overlaps the world box to the visitor, surface by
    /// surface in id order, tile by tile in grid order; agentTypeID -1 searches every surface.
    void CollectPolysInBox(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
        PolyBatchVisitor& visitor) const;
    /// The polygon whose detail surface is nearest the centre in 3D, no flags tested; 0 for none.
    NavRef NearestPolyForAgentType(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
        Vector3f* outNearestPoint) const;

    // Links (PolyLinks.cpp).
    /// The detail-subdivided polyline of one polygon edge (at most 16 points).
    NavStatus EdgeDetailPolyline(const TileSlot& tile, int polygon, int edge, Vector3f* outPoints, int& outCount) const;

private:
    NavSurface& FindOrCreateSurface(int32_t surfaceId);
    NavSurface* FindSurfaceMutable(int32_t surfaceId);
    bool GrowTilePool();
    void AdvanceChangeStamp();

    int32_t TakeLink();
    void ReturnLink(int32_t index);
    void LinkTileInterior(TileSlot& tile);
    void StitchTileBorder(TileSlot& tile, const TileSlot* neighbour, int side, float cellSize);
    void UnlinkTarget(NavRef ref, NavRef targetRef);
    void UnlinkTile(TileSlot& tile);

    NavLinkRecord* ConnectionOfRef(NavRef ref) const;
    NavRef RefOfConnection(int32_t index) const;
    void AddLink(int32_t* head, NavRef target, uint8_t edgeIndex, uint8_t spanStart, uint8_t spanEnd);
    void UnlinkConnection(int32_t index);
    void AttachNavLink(int32_t index, float radius, float verticalRange);
    void AttachNavLinksNearTile(const TileSlot& tile);
    void DetachNavLinksFromTile(NavRef tileRef);

    dynamic_array<NavSurface> m_Surfaces{kMemAI};
    int32_t m_TileFreeHead = -1;
    uint32_t m_TileCapacity = 0;
    TileSlot* m_Tiles = nullptr;
    int32_t m_LinkFreeHead = -1;
    uint32_t m_LinkCapacity = 0;
    PolyLink* m_Links = nullptr;
    int32_t m_ConnectionFreeHead = -1;
    uint32_t m_ConnectionCapacity = 0;
    NavLinkRecord* m_Connections = nullptr;
    int32_t m_ActiveConnectionHead = -1;
    uint32_t m_ChangeStamp = 1;
};
