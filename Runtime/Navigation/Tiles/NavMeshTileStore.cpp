/*
 * Keeps the tiles of navigation surfaces in a slot pool and hands out references that go dead when
 * their tile is detached. Each surface holds a sorted lookup from grid coordinates to slot index,
 * and the slot points into the tile's blob, so the blob has to outlive the attachment. AttachTile
 * validates the blob, takes a slot from the free list, enters it in the lookup and links it with
 * its neighbours; DetachTile takes it out again and moves the slot's generation on. ResolveRef
 * compares that generation before a polygon is read through a reference.
 */
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Every store of the process draws surface ids from one counter, so an id names one surface even
// across a recreated store.
std::atomic<int32_t> s_NextSurfaceId{1};

constexpr size_t kNavAlignment = 16;

// The empty box is inverted, from plus to minus infinity, so the first min and max in AttachTile
// simply yield that tile's own box.
Vector3f EmptyBoundsMin()
{
    const float inf = std::numeric_limits<float>::infinity();
    return Vector3f(inf, inf, inf);
}

Vector3f EmptyBoundsMax()
{
    const float inf = std::numeric_limits<float>::infinity();
    return Vector3f(-inf, -inf, -inf);
}

bool LookupKeyLess(const TileLookupEntry& entry, int32_t tileX, int32_t tileY)
{
    return entry.tileX < tileX || (entry.tileX == tileX && entry.tileY < tileY);
}

// Finds the first entry not below the key, ordered by tileX and then tileY, which is also the
// place to insert a missing key. In (1,5), (2,0), (2,3) a search for (2,1) gives 2, and LookupHit
// then reports it absent. The 0 handed to lower_bound is a dummy, as the lambda captures the real
// key.
size_t LookupLowerBound(const dynamic_array<TileLookupEntry>& lookup, int32_t tileX, int32_t tileY)
{
    const TileLookupEntry* found = std::lower_bound(lookup.begin(), lookup.end(), 0,
        [tileX, tileY](const TileLookupEntry& entry, int) { return LookupKeyLess(entry, tileX, tileY); });
    return size_t(found - lookup.begin());
}

bool LookupHit(const dynamic_array<TileLookupEntry>& lookup, size_t at, int32_t tileX, int32_t tileY)
{
    return at < lookup.size() && lookup[at].tileX == tileX && lookup[at].tileY == tileY;
}

bool IsIdentityPlacement(const Vector3f& position, const Quaternionf& rotation)
{
    constexpr float kEpsilon = 0.00001f;
    constexpr float kEpsilonSqr = kEpsilon * kEpsilon;
    if (SqrMagnitude(position) > kEpsilonSqr)
        return false;
    // A quaternion and its negation are the same rotation, so the squared distance is taken to
    // both w = 1 and w = -1.
    const float plus = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                       (rotation.w - 1.0f) * (rotation.w - 1.0f);
    const float minus = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                        (rotation.w + 1.0f) * (rotation.w + 1.0f);
    return plus <= kEpsilonSqr || minus <= kEpsilonSqr;
}
} // namespace

NavMeshTileStore::NavMeshTileStore() = default;

// Slots without a header are free and hold nothing to release. A blob is freed only if its flags
// gave it to the store; otherwise it stays with the caller.
NavMeshTileStore::~NavMeshTileStore()
{
    for (uint32_t i = 0; i < m_TileCapacity; ++i)
    {
        TileSlot& tile = m_Tiles[i];
        if (tile.tileHeader == nullptr)
            continue;
        if ((tile.blobFlags & kNavTileOwnsBlob) != 0)
            FreeMemory(tile.blob, kMemAI);
        FreeMemory(tile.polyLinkHeads, kMemAI);
    }
    FreeMemory(m_Connections, kMemAI);
    FreeMemory(m_Links, kMemAI);
    FreeMemory(m_Tiles, kMemAI);
}

void NavMeshTileStore::AdvanceChangeStamp()
{
    ++m_ChangeStamp;
    if (m_ChangeStamp == 0)
        m_ChangeStamp = 1;
}

// ---- Surfaces ----------------------------------------------------------------------------------

NavSurface* NavMeshTileStore::FindSurfaceMutable(int32_t surfaceId)
{
    // Binary search, which works only while m_Surfaces stays sorted by id. The returned pointer
    // must not be kept once a surface is added or removed.
    NavSurface* found = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceId,
        [](const NavSurface& surface, int32_t id) { return surface.surfaceId < id; });
    return found != m_Surfaces.end() && found->surfaceId == surfaceId ? found : nullptr;
}

const NavSurface* NavMeshTileStore::FindSurface(int32_t surfaceId) const
{
    return const_cast<NavMeshTileStore*>(this)->FindSurfaceMutable(surfaceId);
}

NavSurface& NavMeshTileStore::FindOrCreateSurface(int32_t surfaceId)
{
    const size_t at = size_t(std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceId,
                                 [](const NavSurface& surface, int32_t id) { return surface.surfaceId < id; }) -
                             m_Surfaces.begin());
    if (at < m_Surfaces.size() && m_Surfaces[at].surfaceId == surfaceId)
        return m_Surfaces[at];
    NavSurface* added = m_Surfaces.emplace_back();
    added->surfaceId = surfaceId;
    added->worldBoundsMin = EmptyBoundsMin();
    added->worldBoundsMax = EmptyBoundsMax();
    added->rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    added->position = Vector3f(0.0f, 0.0f, 0.0f);
    // The new entry was built at the end; the rotation moves it to `at` and shifts the later ones
    // up by one, which keeps the ids sorted.
    std::rotate(m_Surfaces.begin() + at, m_Surfaces.end() - 1, m_Surfaces.end());
    return m_Surfaces[at];
}

int32_t NavMeshTileStore::CreateSurface(int tileCountHint, const NavMeshBuildSettings& settings,
    const Vector3f& position, const Quaternionf& rotation)
{
    int32_t id;
    do
    {
        // The counter starts at 1 and can wrap after the whole int32 range, so 0 is skipped. An id
        // may also be taken already, since UpdateSurfaceSettings and AttachTile create surfaces
        // under ids chosen by the caller. Relaxed order is enough because only the uniqueness of
        // each value matters.
        id = s_NextSurfaceId.fetch_add(1, std::memory_order_relaxed);
    } while (id == 0 || FindSurface(id) != nullptr);
    NavSurface& surface = FindOrCreateSurface(id);
    surface.settings = settings;
    surface.position = position;
    surface.rotation = rotation;
    if (tileCountHint > 0)
        surface.tileLookup.reserve(size_t(tileCountHint));
    return id;
}

void NavMeshTileStore::UpdateSurfaceSettings(int32_t surfaceId, const NavMeshBuildSettings& settings)
{
    FindOrCreateSurface(surfaceId).settings = settings;
}

// Removes only the surface entry with its lookup. Tile slots are not touched: TileAtGrid no longer
// finds them, but their references keep resolving until DetachTile.
void NavMeshTileStore::DeleteSurface(int32_t surfaceId)
{
    NavSurface* surface = FindSurfaceMutable(surfaceId);
    if (surface == nullptr)
        return;
    const size_t at = size_t(surface - m_Surfaces.begin());
    std::rotate(m_Surfaces.begin() + at, m_Surfaces.begin() + at + 1, m_Surfaces.end());
    m_Surfaces.pop_back();
}

NavStatus NavMeshTileStore::SurfacePlacement(int32_t surfaceId, Vector3f& outPosition, Quaternionf& outRotation) const
{
    const NavSurface* surface = FindSurface(surfaceId);
    if (surface == nullptr)
        return kNavFailed;
    outPosition = surface->position;
    outRotation = surface->rotation;
    return kNavSucceeded;
}

// ---- Tiles -------------------------------------------------------------------------------------

bool NavMeshTileStore::GrowTilePool()
{
    // Doubling from 4 ends at 2^27 slots, as 2^28 is one more than 0x0FFFFFFF.
    const uint32_t capacity = m_TileCapacity == 0 ? 4u : m_TileCapacity * 2u;
    // Slot indices are 28 bits of a reference.
    if (capacity <= m_TileCapacity || capacity > 0x0FFFFFFFu)
        return false;
    // The block may move, so pointers and references to slots taken before a growth must not be
    // used afterwards.
    void* grown = ReallocateMemory(m_Tiles, sizeof(TileSlot) * capacity, kNavAlignment, kMemAI,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (grown == nullptr)
        return false;
    m_Tiles = static_cast<TileSlot*>(grown);
    for (uint32_t i = m_TileCapacity; i < capacity; ++i)
    {
        new (&m_Tiles[i]) TileSlot{};
        m_Tiles[i].generation = 1;
        // Chains the new slots: growing from 4 to 8 links 4, 5, 6, 7 and ends with -1.
        m_Tiles[i].nextFreeSlot = i + 1 < capacity ? int32_t(i + 1) : -1;
    }
    // Overwriting the head loses no free slot because AttachTile grows the pool only when the list
    // is empty.
    m_TileFreeHead = int32_t(m_TileCapacity);
    m_TileCapacity = capacity;
    return true;
}

// Every step that can return a failure runs before a slot leaves the free list. No failing path
// frees `blob`, which then still belongs to the caller even when the ownership flag was passed.
NavStatus NavMeshTileStore::AttachTile(uint8_t* blob, int32_t blobSize, int32_t flags, int32_t surfaceId,
    NavRef* outTileRef)
{
    if (blobSize < 0)
        return kNavFailed | kNavBadArgument;
    TileArrays arrays;
    const NavStatus checked = ValidateTileBlob(blob, size_t(blobSize), &arrays);
    if (NavFailed(checked))
        return checked;
    const auto* header = reinterpret_cast<const TileHeader*>(blob);

    if (m_TileFreeHead < 0 && !GrowTilePool())
        return kNavFailed | kNavNoMemory;
    int32_t* linkHeads = nullptr;
    if (header->polygonCount > 0)
    {
        linkHeads = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * size_t(header->polygonCount), kNavAlignment,
            kMemAI, kAllocateOptionReturnNullIfOutOfMemory));
        if (linkHeads == nullptr)
            return kNavFailed | kNavNoMemory;
    }
    NavSurface& surface = FindOrCreateSurface(surfaceId);
    size_t at = LookupLowerBound(surface.tileLookup, header->tileX, header->tileY);
    const bool occupied = LookupHit(surface.tileLookup, at, header->tileX, header->tileY);
    // Room for the new entry is secured here, so push_back below needs no allocation that could
    // fail.
    if (!occupied && !surface.tileLookup.reserve_for_append(surface.tileLookup.size() + 1,
                         kAllocateOptionReturnNullIfOutOfMemory))
    {
        FreeMemory(linkHeads, kMemAI);
        return kNavFailed | kNavNoMemory;
    }

    const int32_t slotIndex = m_TileFreeHead;
    TileSlot& tile = m_Tiles[slotIndex];
    m_TileFreeHead = tile.nextFreeSlot;
    tile.nextFreeSlot = -1;

    if (occupied)
    {
        // The place now leads to the new slot. The earlier tile keeps its own slot and stays
        // reachable by reference until it is detached.
        surface.tileLookup[at].tileIndex = slotIndex;
    }
    else
    {
        surface.tileLookup.push_back(TileLookupEntry{header->tileX, header->tileY, slotIndex});
        std::rotate(surface.tileLookup.begin() + at, surface.tileLookup.end() - 1, surface.tileLookup.end());
    }

    const Vector3f boundsMin(header->boundsMin[0], header->boundsMin[1], header->boundsMin[2]);
    const Vector3f boundsMax(header->boundsMax[0], header->boundsMax[1], header->boundsMax[2]);
    AABB world;
    TransformAABBByQuaternion(AABB((boundsMin + boundsMax) * 0.5f, (boundsMax - boundsMin) * 0.5f), surface.position,
        surface.rotation, world);
    const Vector3f worldMin = world.GetMin();
    const Vector3f worldMax = world.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        surface.worldBoundsMin[axis] = std::min(surface.worldBoundsMin[axis], worldMin[axis]);
        surface.worldBoundsMax[axis] = std::max(surface.worldBoundsMax[axis], worldMax[axis]);
    }

    tile.surfaceId = surfaceId;
    tile.tileHeader = header;
    tile.vertices = arrays.vertices;
    tile.polygons = arrays.polygons;
    tile.detailRecords = arrays.detailRecords;
    tile.detailVertices = arrays.detailVertices;
    tile.detailTriangles = arrays.detailTriangles;
    tile.treeNodes = arrays.treeNodes;
    tile.polyLinkHeads = linkHeads;
    tile.blob = blob;
    tile.blobSize = blobSize;
    tile.blobFlags = flags;
    // The placement is copied into the slot here; one within the tolerance is stored as the exact
    // identity with hasTransform 0.
    if (IsIdentityPlacement(surface.position, surface.rotation))
    {
        tile.rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        tile.position = Vector3f(0.0f, 0.0f, 0.0f);
        tile.hasTransform = 0;
    }
    else
    {
        tile.rotation = surface.rotation;
        tile.position = surface.position;
        tile.hasTransform = 1;
    }

    LinkTileInterior(tile);
    const float cellSize = surface.settings.cellSize;
    static constexpr int kNeighbourDx[4] = {1, 0, -1, 0};
    static constexpr int kNeighbourDy[4] = {0, 1, 0, -1};
    for (int i = 0; i < 4; ++i)
    {
        // Sides run 0, 2, 4, 6 for +x, +y, -x, -y, and the opposite side is four further on: 0
        // pairs with 4, and 6 gives 10 % 8 = 2. Each shared border is stitched once from either
        // tile.
        const int side = i * 2;
        // Tiles at the ends of the int32 grid have no neighbour past it.
        const int64_t nx = int64_t(header->tileX) + kNeighbourDx[i];
        const int64_t ny = int64_t(header->tileY) + kNeighbourDy[i];
        if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
            continue;
        TileSlot* neighbour = const_cast<TileSlot*>(TileAtGrid(surfaceId, int32_t(nx), int32_t(ny)));
        if (neighbour == nullptr || neighbour == &tile)
            continue;
        StitchTileBorder(tile, neighbour, side, cellSize);
        StitchTileBorder(*neighbour, &tile, (side + 4) % 8, cellSize);
    }
    AttachNavLinksNearTile(tile);
    if (outTileRef != nullptr)
        *outTileRef = RefOfTile(&tile);
    return kNavSucceeded;
}

// A lookup entry alone is not enough: the slot must be in range, hold a header and belong to this
// surface. Null covers an unknown surface, an empty place and a mismatch alike.
const TileSlot* NavMeshTileStore::TileAtGrid(int32_t surfaceId, int32_t tileX, int32_t tileY) const
{
    const NavSurface* surface = FindSurface(surfaceId);
    if (surface == nullptr)
        return nullptr;
    const size_t at = LookupLowerBound(surface->tileLookup, tileX, tileY);
    if (!LookupHit(surface->tileLookup, at, tileX, tileY))
        return nullptr;
    const int32_t index = surface->tileLookup[at].tileIndex;
    if (index < 0 || uint32_t(index) >= m_TileCapacity)
        return nullptr;
    const TileSlot& tile = m_Tiles[index];
    return tile.tileHeader != nullptr && tile.surfaceId == surfaceId ? &tile : nullptr;
}

// Accepts a reference whose slot and generation match without asking for a valid polygon, so a
// tile with no polygons can be detached by the reference AttachTile returned.
NavStatus NavMeshTileStore::DetachTile(NavRef tileRef, int32_t surfaceId, uint8_t** outBlob, int32_t* outBlobSize)
{
    const uint32_t slotIndex = NavRefSlot(tileRef);
    if (tileRef == 0 || slotIndex >= m_TileCapacity)
        return kNavFailed | kNavBadArgument;
    TileSlot& tile = m_Tiles[slotIndex];
    // A never-used or already freed slot has no header, whatever its generation says.
    if (tile.generation != NavRefGeneration(tileRef) || tile.tileHeader == nullptr)
        return kNavFailed | kNavBadArgument;

    NavSurface& surface = FindOrCreateSurface(surfaceId);
    // The coordinates are read from the header inside the blob, so this has to happen before the
    // blob is freed.
    const size_t at = LookupLowerBound(surface.tileLookup, tile.tileHeader->tileX, tile.tileHeader->tileY);
    // A newer tile attached at the same place keeps its entry.
    if (LookupHit(surface.tileLookup, at, tile.tileHeader->tileX, tile.tileHeader->tileY) &&
        surface.tileLookup[at].tileIndex == int32_t(slotIndex))
    {
        std::rotate(surface.tileLookup.begin() + at, surface.tileLookup.begin() + at + 1, surface.tileLookup.end());
        surface.tileLookup.pop_back();
    }

    UnlinkTile(tile);
    DetachNavLinksFromTile(tileRef);

    // An owned blob is freed here and the outputs get null and 0; any other blob goes back through
    // them to the caller.
    if ((tile.blobFlags & kNavTileOwnsBlob) != 0)
    {
        FreeMemory(tile.blob, kMemAI);
        if (outBlob != nullptr)
            *outBlob = nullptr;
        if (outBlobSize != nullptr)
            *outBlobSize = 0;
    }
    else
    {
        if (outBlob != nullptr)
            *outBlob = tile.blob;
        if (outBlobSize != nullptr)
            *outBlobSize = tile.blobSize;
    }
    FreeMemory(tile.polyLinkHeads, kMemAI);
    const int32_t keptSurface = tile.surfaceId;
    // Moving the generation on makes old references to this slot fail. It is kept in 16 bits and
    // skips 0: 0xFFFF is followed by 1.
    const uint32_t generation = (tile.generation + 1) & 0xFFFFu;
    tile = TileSlot{};
    tile.surfaceId = keptSurface;
    tile.generation = generation == 0 ? 1 : generation;
    tile.nextFreeSlot = m_TileFreeHead;
    m_TileFreeHead = int32_t(slotIndex);
    return kNavSucceeded;
}

// ---- References --------------------------------------------------------------------------------

NavStatus NavMeshTileStore::ResolveRef(NavRef ref, const TileSlot** outTile, const TilePolygon** outPolygon) const
{
    if (ref == 0)
        return kNavFailed;
    const uint32_t slotIndex = NavRefSlot(ref);
    if (slotIndex >= m_TileCapacity)
        return kNavFailed | kNavBadArgument;
    const TileSlot& tile = m_Tiles[slotIndex];
    // The header is tested before its polygon count is read. The kind of the reference is not
    // examined here, so callers that may hold a connection reference sort those out first.
    if (tile.generation != NavRefGeneration(ref) || tile.tileHeader == nullptr ||
        int32_t(NavRefIndex(ref)) >= tile.tileHeader->polygonCount)
        return kNavFailed | kNavBadArgument;
    if (outTile != nullptr)
        *outTile = &tile;
    if (outPolygon != nullptr)
        *outPolygon = &tile.polygons[NavRefIndex(ref)];
    return kNavSucceeded;
}

// For references already known to be live: slot, generation and index are used unchecked, and both
// output pointers must be non-null.
void NavMeshTileStore::ResolveRefUnchecked(NavRef ref, const TileSlot** outTile, const TilePolygon** outPolygon) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        *outTile = nullptr;
        *outPolygon = nullptr;
        return;
    }
    const TileSlot& tile = m_Tiles[NavRefSlot(ref)];
    *outTile = &tile;
    *outPolygon = &tile.polygons[NavRefIndex(ref)];
}

const TileSlot* NavMeshTileStore::TileOfRef(NavRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t slotIndex = NavRefSlot(ref);
    if (slotIndex >= m_TileCapacity || m_Tiles[slotIndex].generation != NavRefGeneration(ref))
        return nullptr;
    return &m_Tiles[slotIndex];
}

NavRef NavMeshTileStore::RefOfTile(const TileSlot* tile) const
{
    if (tile == nullptr)
        return 0;
    return MakeNavRef(tile->generation, uint32_t(tile - m_Tiles), kNavRefKindPolygon, 0);
}

bool NavMeshTileStore::IsLiveRef(NavRef ref) const
{
    if (ref == 0)
        return false;
    if (NavRefKind(ref) == kNavRefKindConnection)
        return ConnectionOfRef(ref) != nullptr;
    return !NavFailed(ResolveRef(ref, nullptr, nullptr));
}

uint32_t NavMeshTileStore::FlagsOfRef(NavRef ref) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = ConnectionOfRef(ref);
        return record != nullptr ? record->flags : 0u;
    }
    const TilePolygon* polygon = nullptr;
    if (NavFailed(ResolveRef(ref, nullptr, &polygon)))
        return 0;
    return polygon->flags;
}

uint8_t NavMeshTileStore::AreaOfRef(NavRef ref) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = ConnectionOfRef(ref);
        return record != nullptr ? record->area : uint8_t(0);
    }
    const TilePolygon* polygon = nullptr;
    if (NavFailed(ResolveRef(ref, nullptr, &polygon)))
        return 0;
    return polygon->area;
}

void NavMeshTileStore::FlagsAndAreaOfRef(NavRef ref, uint32_t* outFlags, uint8_t* outArea) const
{
    if (outFlags != nullptr)
        *outFlags = FlagsOfRef(ref);
    if (outArea != nullptr)
        *outArea = AreaOfRef(ref);
}

// Returns the vertex count, at most 6, or 0 for a connection or a dead reference. `outVertices`
// needs room for that many and `outNeighbours` for that count times slotsPerEdge; either may be
// null. Vertices are copied as stored, without the tile's placement applied.
int NavMeshTileStore::PolyOutline(NavRef ref, Vector3f* outVertices, NavRef* outNeighbours, int slotsPerEdge) const
{
    const TileSlot* tile = nullptr;
    const TilePolygon* polygon = nullptr;
    if (NavRefKind(ref) != kNavRefKindPolygon || NavFailed(ResolveRef(ref, &tile, &polygon)))
        return 0;
    const int count = polygon->vertexCount;
    if (outVertices != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const float* v = tile->vertices + size_t(polygon->vertexIndices[i]) * 3;
            outVertices[i] = Vector3f(v[0], v[1], v[2]);
        }
    }
    if (outNeighbours != nullptr && slotsPerEdge > 0)
    {
        std::fill(outNeighbours, outNeighbours + count * slotsPerEdge, NavRef(0));
        for (int32_t link = tile->polyLinkHeads[NavRefIndex(ref)]; link >= 0; link = m_Links[link].nextLink)
        {
            const PolyLink& entry = m_Links[link];
            if (NavRefKind(entry.target) == kNavRefKindConnection || entry.edgeIndex >= count)
                continue;
            // An edge owns the places from edgeIndex * slotsPerEdge onwards: with 4 per edge, edge
            // 2 fills 8 to 11. Zero marks a free place; when all are taken, further neighbours on
            // that edge are dropped.
            NavRef* group = outNeighbours + entry.edgeIndex * slotsPerEdge;
            for (int k = 0; k < slotsPerEdge; ++k)
            {
                if (group[k] == 0)
                {
                    group[k] = entry.target;
                    break;
                }
            }
        }
    }
    return count;
}

// Null means a dead reference as well as one with no links. The result points into m_Links, and
// its nextLink is an index into the same array, with a negative value ending the chain.
const PolyLink* NavMeshTileStore::LinkHeadOf(NavRef ref) const
{
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        const NavLinkRecord* record = ConnectionOfRef(ref);
        return record != nullptr && record->linkHead >= 0 ? &m_Links[record->linkHead] : nullptr;
    }
    const TileSlot* tile = nullptr;
    if (NavRefKind(ref) != kNavRefKindPolygon || NavFailed(ResolveRef(ref, &tile, nullptr)))
        return nullptr;
    const int32_t head = tile->polyLinkHeads[NavRefIndex(ref)];
    return head >= 0 ? &m_Links[head] : nullptr;
}
