// Off-mesh connections: jumps, drops, doors and ladders that join places no polygon edge joins.
// Each has two ends; a point end attaches to the nearest polygon within the agent's radius and
// climb, a wide end to every polygon its segment crosses. They are re-attached as tiles come and
// go. The connection's own list holds links to the ground (edgeIndex = the end); the ground holds
// the reverse link for end 0, and for end 1 only when the connection runs both ways.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavGeometry.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
constexpr float kDirectionEpsilon = 0.00001f;
// Limit per end of a wide connection; further polygons are ignored.
constexpr int kMaxSegmentPolygons = 32;
// Connection indices are the 16 low bits of a reference.
constexpr uint32_t kMaxConnections = 0x10000;
// Set in the generation of a free record: references carry 16 bits of it, so no reference, stale
// or made up, names a record that is not in use.
constexpr uint32_t kFreeConnectionMark = 0x10000;

// A connection's own cost, or -1 for its area's: a negative or NaN cost would let a search lower
// its costs around a loop without end.
float NormalisedCostOverride(float cost)
{
    // The comparison is false for NaN as well as for negative values, so both become -1, while 0
    // remains a valid override.
    return cost >= 0.0f ? cost : -1.0f;
}

Vector3f NormalisedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kDirectionEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f LerpPoint(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// The polygons a wide connection's end segment crosses, with the covered parameter range.
class SegmentCollector : public PolyBatchVisitor
{
public:
    SegmentCollector(const Vector3f& a, const Vector3f& b) : m_A(a), m_B(b) {}

    void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const* polygons, int count) override
    {
        // Polygon vertices are stored in the tile's own space, so the segment is brought there
        // once per batch. The parameters along it can still be used for the world-space segment.
        const Vector3f a = NavTileLocalPoint(tile, m_A);
        const Vector3f b = NavTileLocalPoint(tile, m_B);
        for (int i = 0; i < count && m_Count < kMaxSegmentPolygons; ++i)
        {
            const TilePolygon& polygon = *polygons[i];
            Vector3f outline[kNavMaxPolyVertices];
            for (int v = 0; v < polygon.vertexCount; ++v)
            {
                const float* p = tile.vertices + size_t(polygon.vertexIndices[v]) * 3;
                outline[v] = Vector3f(p[0], p[1], p[2]);
            }
            float tmin = 0.0f, tmax = 1.0f;
            int entry = -1, exit = -1;
            if (!SegmentOutlineOverlapXZ(a, b, outline, polygon.vertexCount, tmin, tmax, entry, exit))
                continue;
            // The limits are later scaled by 255 into a byte, so they have to stay within 0 to 1.
            tmin = std::clamp(tmin, 0.0f, 1.0f);
            tmax = std::clamp(tmax, 0.0f, 1.0f);
            // Drops polygons the segment touches at only one point. Written as a negation, it also
            // drops NaN.
            if (!(tmin < tmax))
                continue;
            m_Refs[m_Count] = refs[i];
            m_Entry[m_Count] = tmin;
            m_Exit[m_Count] = tmax;
            ++m_Count;
        }
    }

    Vector3f m_A, m_B;
    NavRef m_Refs[kMaxSegmentPolygons];
    float m_Entry[kMaxSegmentPolygons];
    float m_Exit[kMaxSegmentPolygons];
    int m_Count = 0;
};
} // namespace

// Resolves a reference only if its kind, index and generation all match. The pointer leads into an
// array that CreateNavLink may reallocate, so it must not be kept across that call.
NavLinkRecord* NavMeshTileStore::ConnectionOfRef(NavRef ref) const
{
    if (NavRefKind(ref) != kNavRefKindConnection)
        return nullptr;
    const uint32_t index = NavRefIndex(ref);
    if (index >= m_ConnectionCapacity || m_Connections[index].generation != NavRefGeneration(ref))
        return nullptr;
    return &m_Connections[index];
}

NavRef NavMeshTileStore::RefOfConnection(int32_t index) const
{
    return MakeNavRef(m_Connections[index].generation, kNavRefConnectionSlot, kNavRefKindConnection, uint32_t(index));
}

const NavLinkRecord* NavMeshTileStore::NavLinkRecordOf(NavRef ref) const
{
    return ConnectionOfRef(ref);
}

// Pushes a new link at the front of the list that `head` starts. When no link can be taken the
// list stays as it was and the caller is not told.
void NavMeshTileStore::AddLink(int32_t* head, NavRef target, uint8_t edgeIndex, uint8_t spanStart, uint8_t spanEnd)
{
    const int32_t link = TakeLink();
    if (link < 0)
        return;
    m_Links[link] = PolyLink{target, *head, edgeIndex, 0xFF, spanStart, spanEnd};
    *head = link;
}

// Every link of the connection and its reverse link on the ground.
void NavMeshTileStore::UnlinkConnection(int32_t index)
{
    // Ground links store this exact reference, so it must be formed while the record still has the
    // generation they were made with.
    const NavRef ref = RefOfConnection(index);
    int32_t link = m_Connections[index].linkHead;
    m_Connections[index].linkHead = -1;
    while (link >= 0)
    {
        // The next index is read first because a returned link may be reused. UnlinkTarget is also
        // called for end 1 of a one-way connection, where no reverse link was added.
        const int32_t next = m_Links[link].nextLink;
        UnlinkTarget(m_Links[link].target, ref);
        ReturnLink(link);
        link = next;
    }
    m_Connections[index].ends[0].attachedRef = 0;
    m_Connections[index].ends[1].attachedRef = 0;
}

// Takes a record from the free list, fills it and attaches it to the polygons present now. Returns
// 0 if the area is out of range or no record can be had; a connection that finds no ground is
// still created, and its ends can attach when tiles arrive.
NavRef NavMeshTileStore::CreateNavLink(const NavLinkParams& params, float radius, float verticalRange)
{
    // Flags are 1 << area: an area of 32 or more names no bit.
    if (params.area >= 32)
        return 0;
    if (m_ConnectionFreeHead < 0)
    {
        // Capacity goes 4, 8, 16 and so on up to 65536, the number of indices a reference can
        // hold; the next doubling is refused.
        const uint32_t capacity = m_ConnectionCapacity == 0 ? 4u : m_ConnectionCapacity * 2u;
        if (capacity <= m_ConnectionCapacity || capacity > kMaxConnections)
            return 0;
        // The result is kept apart from m_Connections until it is checked, so running out of
        // memory does not lose the existing pointer. Growth may move the records, which makes
        // earlier record pointers invalid.
        void* grown = ReallocateMemory(m_Connections, sizeof(NavLinkRecord) * capacity, 16, kMemAI,
            kAllocateOptionReturnNullIfOutOfMemory);
        if (grown == nullptr)
            return 0;
        m_Connections = static_cast<NavLinkRecord*>(grown);
        for (uint32_t i = m_ConnectionCapacity; i < capacity; ++i)
        {
            new (&m_Connections[i]) NavLinkRecord{};
            m_Connections[i].generation = 1 | kFreeConnectionMark;
            // Inverted infinite bounds overlap nothing, so an unused record cannot pass a bounds
            // test.
            m_Connections[i].boundsMin = Vector3f(std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
            m_Connections[i].boundsMax = -m_Connections[i].boundsMin;
            m_Connections[i].linkHead = -1;
            // The new records are chained in index order. Growing from 4 to 8 gives 4, 5, 6, 7,
            // then -1, and the free list starts at 4.
            m_Connections[i].nextRecord = i + 1 < capacity ? int32_t(i + 1) : -1;
        }
        m_ConnectionFreeHead = int32_t(m_ConnectionCapacity);
        m_ConnectionCapacity = capacity;
    }
    const int32_t index = m_ConnectionFreeHead;
    NavLinkRecord& record = m_Connections[index];
    // The free list and the active list share nextRecord, so the free successor must be saved
    // before the record is reset. The generation is carried over the reset without its free mark,
    // so references from earlier uses of this slot keep failing.
    m_ConnectionFreeHead = record.nextRecord;
    const uint32_t generation = record.generation & ~kFreeConnectionMark;
    record = NavLinkRecord{};
    record.generation = generation;
    record.nextRecord = m_ActiveConnectionHead;
    m_ActiveConnectionHead = index;

    record.agentTypeID = params.agentTypeID;
    record.ends[0].position = params.start;
    record.ends[1].position = params.end;
    record.ends[0].segmentA = record.ends[0].segmentB = params.start;
    record.ends[1].segmentA = record.ends[1].segmentB = params.end;
    record.upAxis = params.up;
    record.width = params.width;
    record.costOverride = NormalisedCostOverride(params.costOverride);
    record.linkDirection = params.linkDirection;
    record.flags = params.flags;
    record.area = params.area;
    record.linkType = params.linkType;
    record.owner = params.owner;

    Vector3f direction = NormalisedOrZero(params.end - params.start);
    // Ends that coincide, or lie nearly straight on top of each other's position, give no
    // direction; +z stands in so that the axes remain defined.
    if (Magnitude(direction) < kDirectionEpsilon)
        direction = Vector3f(0.0f, 0.0f, 1.0f);
    // With up (0, 1, 0) and direction (0, 0, 1), side is (1, 0, 0) and forward is (0, 0, 1). On a
    // slope the side vector is shorter than 1, which is why it is normalised wherever the width is
    // applied. If the direction is parallel to up, side is zero and a wide connection shrinks to
    // its end points.
    record.sideAxis = Cross(params.up, direction);
    record.forwardAxis = Cross(record.sideAxis, params.up);

    MinMaxAABB bounds;
    if (params.width > 0.0f)
    {
        const Vector3f h = NormalisedOrZero(record.sideAxis) * (params.width * 0.5f);
        bounds.Encapsulate(params.start - h);
        bounds.Encapsulate(params.start + h);
        bounds.Encapsulate(params.end - h);
        bounds.Encapsulate(params.end + h);
    }
    else
    {
        bounds.Encapsulate(params.start);
        bounds.Encapsulate(params.end);
    }
    record.boundsMin = bounds.m_Min;
    record.boundsMax = bounds.m_Max;
    // The list must be empty before attaching, because the wide branch of AttachNavLink first
    // walks it to remove old links.
    record.linkHead = -1;
    AttachNavLink(index, radius, verticalRange);
    AdvanceChangeStamp();
    return RefOfConnection(index);
}

// Can be called repeatedly as tiles arrive. Point ends that are already attached are kept and only
// missing ones are searched for, while a wide connection is rebuilt from nothing. The change stamp
// is left to the caller.
void NavMeshTileStore::AttachNavLink(int32_t index, float radius, float verticalRange)
{
    const NavRef ref = RefOfConnection(index);
    const bool bothWays = (m_Connections[index].linkDirection & 1) != 0;
    if (!(m_Connections[index].width > 0.0f))
    {
        for (uint8_t e = 0; e < 2; ++e)
        {
            NavLinkEnd& end = m_Connections[index].ends[e];
            if (end.attachedRef != 0)
                continue;
            Vector3f point;
            const NavRef nearest = NearestPolyForAgentType(m_Connections[index].agentTypeID, end.position,
                Vector3f(radius, verticalRange, radius), &point);
            if (nearest == 0)
                continue;
            const float dx = point.x - end.position.x;
            const float dz = point.z - end.position.z;
            // The search used a box, whose corners reach beyond the agent's radius. With radius
            // 0.5, a point off by 0.4 in both x and z lies inside the box, but 0.32 exceeds 0.25
            // and it is rejected.
            if (dx * dx + dz * dz > radius * radius || std::fabs(point.y - end.position.y) > verticalRange)
                continue;
            const TileSlot* tile = nullptr;
            if (NavFailed(ResolveRef(nearest, &tile, nullptr)))
                continue;
            end.segmentA = end.segmentB = point;
            end.attachedRef = nearest;
            AddLink(&m_Connections[index].linkHead, nearest, e, 0, 0);
            // Both links carry the end number, so a search arriving from either side can tell
            // which end it is at. Without the ground link, a one-way connection cannot be entered
            // from its end 1.
            if (e == 0 || bothWays)
                AddLink(&tile->polyLinkHeads[NavRefIndex(nearest)], ref, e, 0, 0);
        }
        return;
    }

    // A new tile can add polygons to an end that already has some. Removing all links first
    // prevents duplicates when the segment is collected again.
    UnlinkConnection(index);
    for (uint8_t e = 0; e < 2; ++e)
    {
        NavLinkRecord& record = m_Connections[index];
        NavLinkEnd& end = record.ends[e];
        Vector3f side = NormalisedOrZero(record.sideAxis);
        // The second end runs the opposite way, so A of one end faces B of the other. With width 2
        // along x, end 0 runs from -1 to +1 and end 1 from +1 to -1. NavLinkCrossingPointsAt
        // relies on this when it turns t into 1 - t.
        if (e == 1)
            side = -side;
        const Vector3f h = side * (record.width * 0.5f);
        end.segmentA = end.position - h;
        end.segmentB = end.position + h;
        const Vector3f center = (end.segmentA + end.segmentB) * 0.5f;
        // The box encloses the segment and is widened only vertically. For a diagonal segment it
        // also covers ground beside it, which the collector's overlap test removes.
        const Vector3f half(std::fabs(h.x), std::fabs(h.y) + verticalRange, std::fabs(h.z));
        SegmentCollector collector(end.segmentA, end.segmentB);
        CollectPolysInBox(record.agentTypeID, center, half, collector);
        for (int i = 0; i < collector.m_Count; ++i)
        {
            const TileSlot* tile = nullptr;
            if (NavFailed(ResolveRef(collector.m_Refs[i], &tile, nullptr)))
                continue;
            // Several polygons may attach to one end, and this field keeps just the last of them;
            // the link list holds the spans.
            m_Connections[index].ends[e].attachedRef = collector.m_Refs[i];
            // The covered part is stored in steps of 1/255, rounded down: 0.25 to 0.5 becomes 63
            // to 127. A sliver from 0.501 to 0.5015 gives 127 for both and gets no link.
            const uint8_t b0 = uint8_t(255.0f * collector.m_Entry[i]);
            const uint8_t b1 = uint8_t(255.0f * collector.m_Exit[i]);
            if (!(b0 < b1))
                continue;
            AddLink(&m_Connections[index].linkHead, collector.m_Refs[i], e, b0, b1);
            if (e == 0 || bothWays)
                AddLink(&tile->polyLinkHeads[NavRefIndex(collector.m_Refs[i])], ref, e, b0, b1);
        }
    }
}

void NavMeshTileStore::AttachNavLinksNearTile(const TileSlot& tile)
{
    const TileHeader& header = *tile.tileHeader;
    MinMaxAABB box(Vector3f(header.boundsMin[0], header.boundsMin[1], header.boundsMin[2]),
        Vector3f(header.boundsMax[0], header.boundsMax[1], header.boundsMax[2]));
    // A placed tile has its bounds in local space. Turning only the minimum and maximum corners
    // would not bound a rotated box, so all eight are transformed and enclosed anew.
    if (tile.hasTransform != 0)
    {
        Matrix4x4f placement;
        placement.SetTR(tile.position, tile.rotation);
        MinMaxAABB corners;
        for (int c = 0; c < 8; ++c)
        {
            // The bits of c choose the maximum for x, y and z in turn: c = 5 takes maximum x,
            // minimum y and maximum z.
            corners.Encapsulate(placement.MultiplyPoint3(Vector3f((c & 1) ? box.m_Max.x : box.m_Min.x,
                (c & 2) ? box.m_Max.y : box.m_Min.y, (c & 4) ? box.m_Max.z : box.m_Min.z)));
        }
        box = corners;
    }
    const NavMeshBuildSettings settings = FindOrCreateSurface(tile.surfaceId).settings;
    for (int32_t index = m_ActiveConnectionHead; index >= 0; index = m_Connections[index].nextRecord)
    {
        const NavLinkRecord& record = m_Connections[index];
        if (record.agentTypeID != header.agentTypeID)
            continue;
        // Touching boxes count as overlapping, so a connection lying exactly on a tile's edge is
        // tried as well.
        if (record.boundsMin.x <= box.m_Max.x && box.m_Min.x <= record.boundsMax.x && record.boundsMin.y <= box.m_Max.y &&
            box.m_Min.y <= record.boundsMax.y && record.boundsMin.z <= box.m_Max.z && box.m_Min.z <= record.boundsMax.z)
            AttachNavLink(index, settings.agentRadius, settings.agentClimb);
    }
}

void NavMeshTileStore::DetachNavLinksFromTile(NavRef tileRef)
{
    const uint32_t slot = NavRefSlot(tileRef);
    for (int32_t index = m_ActiveConnectionHead; index >= 0; index = m_Connections[index].nextRecord)
    {
        const NavRef ref = RefOfConnection(index);
        // `at` points to the index that leads to the current link, either the list head or the
        // previous link's nextLink. Removing the first link therefore needs no special case.
        int32_t* at = &m_Connections[index].linkHead;
        while (*at >= 0)
        {
            const int32_t link = *at;
            // A copy is taken because the fields are still needed after the link is cut from the
            // list.
            const PolyLink entry = m_Links[link];
            if (NavRefKind(entry.target) != kNavRefKindPolygon || NavRefSlot(entry.target) != slot)
            {
                at = &m_Links[link].nextLink;
                continue;
            }
            *at = entry.nextLink;
            // Marking the end as unattached lets AttachNavLink search for ground again when a tile
            // returns; a point end with a reference would be skipped.
            if (entry.edgeIndex < 2)
                m_Connections[index].ends[entry.edgeIndex].attachedRef = 0;
            UnlinkTarget(entry.target, ref);
            ReturnLink(link);
        }
    }
}

NavStatus NavMeshTileStore::DeleteNavLink(NavRef ref)
{
    NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    const int32_t index = int32_t(NavRefIndex(ref));
    // Has to run before the generation changes, since the ground links are found by the old
    // reference.
    UnlinkConnection(index);
    // The active list is singly linked, so finding the predecessor takes a walk from its head.
    for (int32_t* at = &m_ActiveConnectionHead; *at >= 0; at = &m_Connections[*at].nextRecord)
    {
        if (*at == index)
        {
            *at = record->nextRecord;
            break;
        }
    }
    // Raising the generation makes existing references to this slot fail. It wraps within 16 bits
    // and skips 0: 0xFFFF becomes 1.
    const uint32_t generation = (record->generation + 1) & 0xFFFFu;
    record->generation = (generation == 0 ? 1 : generation) | kFreeConnectionMark;
    // nextRecord may be reused for the free list only now that the active list no longer passes
    // through this record.
    record->nextRecord = m_ConnectionFreeHead;
    m_ConnectionFreeHead = index;
    AdvanceChangeStamp();
    return kNavSucceeded;
}

NavStatus NavMeshTileStore::SetNavLinkCostOverride(NavRef ref, float cost)
{
    NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    record->costOverride = NormalisedCostOverride(cost);
    AdvanceChangeStamp();
    return kNavSucceeded;
}

NavStatus NavMeshTileStore::SetNavLinkFlags(NavRef ref, uint32_t flags)
{
    NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    record->flags = flags;
    AdvanceChangeStamp();
    return kNavSucceeded;
}

NavStatus NavMeshTileStore::NavLinkOwnerOf(NavRef ref, int32_t& outOwner) const
{
    const NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    outOwner = record->owner;
    return kNavSucceeded;
}

NavStatus NavMeshTileStore::SetNavLinkOwner(NavRef ref, int32_t owner)
{
    NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    // Unlike the cost and flag setters, this does not advance the change stamp.
    record->owner = owner;
    return kNavSucceeded;
}

// Begins a walk over the active connections, newest first; null and index -1 mark the end. Fetch
// the next record before deleting the current one, because deletion redirects its nextRecord into
// the free list.
const NavLinkRecord* NavMeshTileStore::FirstActiveNavLink(int32_t& outIndex) const
{
    outIndex = m_ActiveConnectionHead;
    return outIndex >= 0 ? &m_Connections[outIndex] : nullptr;
}

const NavLinkRecord* NavMeshTileStore::NextActiveNavLink(const NavLinkRecord* record, int32_t& outIndex) const
{
    outIndex = record != nullptr ? record->nextRecord : -1;
    return outIndex >= 0 ? &m_Connections[outIndex] : nullptr;
}

// Finds which end touches prevRef and returns the two end positions in the order of travel. A
// reference that does not resolve adds kNavBadArgument, while a polygon not attached to this
// connection gives plain kNavFailed.
NavStatus NavMeshTileStore::NavLinkCrossingPoints(NavRef prevRef, NavRef ref, Vector3f& outStart, Vector3f& outEnd) const
{
    const NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    for (int32_t link = record->linkHead; link >= 0; link = m_Links[link].nextLink)
    {
        if (m_Links[link].target != prevRef)
            continue;
        const int entry = m_Links[link].edgeIndex == 0 ? 0 : 1;
        outStart = record->ends[entry].position;
        outEnd = record->ends[1 - entry].position;
        return kNavSucceeded;
    }
    return kNavFailed;
}

NavStatus NavMeshTileStore::NavLinkCrossingPointsAt(NavRef prevRef, NavRef ref, NavRef nextRef,
    const Vector3f& position, Vector3f& outStart, Vector3f& outEnd) const
{
    const NavLinkRecord* record = ConnectionOfRef(ref);
    if (record == nullptr)
        return kNavFailed | kNavBadArgument;
    const PolyLink* entryLink = nullptr;
    const PolyLink* exitLink = nullptr;
    for (int32_t link = record->linkHead; link >= 0; link = m_Links[link].nextLink)
    {
        // A polygon can have a link at each end, and the first match in list order is the one
        // used.
        if (entryLink == nullptr && m_Links[link].target == prevRef)
            entryLink = &m_Links[link];
        if (exitLink == nullptr && m_Links[link].target == nextRef)
            exitLink = &m_Links[link];
    }
    if (entryLink == nullptr || exitLink == nullptr)
        return kNavFailed;
    // Point connections have no segment to slide along, so the end positions are used directly.
    if (!(record->width > 0.0f))
        return NavLinkCrossingPoints(prevRef, ref, outStart, outEnd);
    const int entry = entryLink->edgeIndex == 0 ? 0 : 1;
    const NavLinkEnd& in = record->ends[entry];
    const NavLinkEnd& out = record->ends[1 - entry];
    float t = 0.0f;
    SegmentDistanceSqr2D(position, in.segmentA, in.segmentB, t);
    // The crossing is held within the part of the segment that the entry polygon covers, so the
    // start does not lie over a neighbour.
    const float w = std::min(entryLink->spanEnd / 255.0f, std::max(entryLink->spanStart / 255.0f, t));
    // The mirrored parameter keeps the agent on the same side of the connection. For t = 0.25 the
    // exit parameter is 0.75; if the exit polygon covers only 0 to 127, it is held at 127/255,
    // about 0.498.
    const float u = std::min(exitLink->spanEnd / 255.0f, std::max(exitLink->spanStart / 255.0f, 1.0f - t));
    outStart = LerpPoint(in.segmentA, in.segmentB, w);
    outEnd = LerpPoint(out.segmentA, out.segmentB, u);
    return kNavSucceeded;
}
