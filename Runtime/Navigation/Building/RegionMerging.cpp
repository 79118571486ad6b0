/*
 * Paints border strips and tidies a region partition held as one id per span.
 * mergeAndFilterRegions fills a table with one RegionInfo per id by scanning the spans and walking
 * a boundary loop of each region, then drops small islands, merges regions until a pass changes
 * nothing, and renumbers the rest. A table index stays the original id while the entry's id field
 * follows merges and removals, which is how the last loop maps old ids to new ones. Pushes are not
 * checked one by one; the code relies on a list remembering that it failed to grow and tests that
 * after each stage.
 */
#include <new>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/Regions.h"

namespace NavBuild
{
uint16_t PaintBorderRegions(CompactHeightfield& compact, int32_t borderSize, uint16_t* regions)
{
    if (borderSize <= 0)
        return 1;
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    // Clamped so that a border wider than the grid still gives valid cells: with width 3 and
    // borderSize 5, the high strip starts at 0 instead of -2.
    const int32_t bw = width < borderSize ? width : borderSize;
    const int32_t bh = height < borderSize ? height : borderSize;
    auto paint = [&](int32_t minX, int32_t maxX, int32_t minZ, int32_t maxZ, uint16_t id) {
        for (int32_t z = minZ; z < maxZ; ++z)
            for (int32_t x = minX; x < maxX; ++x)
            {
                const CompactCell& cell = compact.cells[x + z * width];
                for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
                    if (compact.areas[i] != 0)
                        regions[i] = id;
            }
    };
    // Strips overlap at the corners and later calls overwrite earlier ones. In a grid larger than
    // the border, cell (0, 0) is painted with strip 1 and ends as strip 3.
    paint(0, bw, 0, height, kRegionBorderFlag | 1);
    paint(width - bw, width, 0, height, kRegionBorderFlag | 2);
    paint(0, width, 0, bh, kRegionBorderFlag | 3);
    paint(0, width, height - bh, height, kRegionBorderFlag | 4);
    // The requested size is recorded, not the one clamped to the grid.
    compact.borderWidth = borderSize;
    return 5;
}

namespace
{
// The largest number of steps of one boundary walk.
constexpr int32_t kMaxRegionWalkSteps = 40000;

// What the merge knows about one region id. Entries are never removed from the table: a region
// that was merged away or dropped is recognised by a spanCount of 0.
struct RegionInfo
{
    int32_t spanCount = 0;
    // Starts as the table index, becomes the id of the absorbing region after a merge, and 0 once
    // the region is dropped.
    uint16_t id = 0;
    uint8_t area = 0;
    // Already reached by the island search.
    bool visited = false;
    // Two spans of one column carry this id. Such a region neither merges into another nor takes
    // one in.
    bool overlap = false;
    IntArray neighbours; // around the boundary in walking order; 0 for unwalkable or outside
    IntArray floors; // regions above or below in the same columns
};

bool IsOrdinaryRegion(int32_t id)
{
    return id != 0 && (id & kRegionBorderFlag) == 0;
}

// A link is an offset from the first span of the neighbouring cell. The caller must have ruled out
// kNotConnected, as nothing is checked here.
int32_t RegionNeighbourSpan(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// The id across edge d of the span (0 when unlinked).
int32_t RegionAcross(const CompactHeightfield& compact, const uint16_t* regions, int32_t x, int32_t z, int32_t i, int32_t d)
{
    if (GetLink(compact.spans[i], d) == kNotConnected)
        return 0;
    return regions[RegionNeighbourSpan(compact, x, z, i, d)];
}

bool IsRegionEdge(const CompactHeightfield& compact, const uint16_t* regions, int32_t x, int32_t z, int32_t i, int32_t d)
{
    return RegionAcross(compact, regions, x, z, i, d) != regions[i];
}

// Treats the list as a ring, so equal first and last entries also collapse: 0, 5, 0 becomes 0, 5.
// After a removal i stays put, which reduces a run of three or more to one entry.
void RemoveAdjacentDuplicateNeighbours(IntArray& list)
{
    int32_t i = 0;
    while (list.Size() > 1 && i < list.Size())
    {
        const int32_t next = (i + 1) % list.Size();
        if (list[i] == list[next])
        {
            for (int32_t j = i; j < list.Size() - 1; ++j)
                list[j] = list[j + 1];
            list.Resize(list.Size() - 1);
        }
        else
        {
            ++i;
        }
    }
}

void AddUniqueFloor(RegionInfo& region, int32_t id)
{
    for (int32_t i = 0; i < region.floors.Size(); ++i)
        if (region.floors[i] == id)
            return;
    region.floors.Push(id);
}

bool ListHolds(const IntArray& list, int32_t id)
{
    for (int32_t i = 0; i < list.Size(); ++i)
        if (list[i] == id)
            return true;
    return false;
}

// Follows the region's edge by turning: at an edge it rotates to the next direction, otherwise it
// steps into the neighbour and rotates back one. A new entry is pushed only when the id across
// changes. A one-span region with 0, 0, 5, 5 across directions 0 to 3, started at direction 0,
// lists 0, 5. The caller must pass a direction that is an edge of the start span.
void WalkRegionBoundary(const CompactHeightfield& compact, const uint16_t* regions, int32_t x, int32_t z, int32_t i,
    int32_t direction, IntArray& neighbours)
{
    const int32_t startIndex = i;
    const int32_t startDirection = direction;
    int32_t current = RegionAcross(compact, regions, x, z, i, direction);
    neighbours.Push(current);
    for (int32_t step = 1; step < kMaxRegionWalkSteps; ++step)
    {
        if (IsRegionEdge(compact, regions, x, z, i, direction))
        {
            const int32_t across = RegionAcross(compact, regions, x, z, i, direction);
            if (across != current)
            {
                current = across;
                neighbours.Push(current);
            }
            direction = (direction + 1) & 3;
        }
        else
        {
            // For a span with a nonzero id, a missing link reads as 0 and was treated as an edge
            // above. This test keeps a span whose own id is 0 from looking up a neighbour it does
            // not have.
            if (GetLink(compact.spans[i], direction) == kNotConnected)
                return;
            const int32_t next = RegionNeighbourSpan(compact, x, z, i, direction);
            x += DirectionOffsetX(direction);
            z += DirectionOffsetZ(direction);
            i = next;
            direction = (direction + 3) & 3;
        }
        // Both span and direction must match, since a walk can pass through its start span again
        // while facing another way.
        if (i == startIndex && direction == startDirection)
            break;
    }
}

// Tests one side only, so the caller asks in both directions. Two or more occurrences mean the
// regions meet along separate stretches of boundary, and joining them could enclose whatever lies
// between. Sharing a column also rules a merge out, because the result would overlap itself.
bool CanMergeRegions(const RegionInfo& a, const RegionInfo& b)
{
    if (a.area != b.area)
        return false;
    int32_t occurrences = 0;
    for (int32_t i = 0; i < a.neighbours.Size(); ++i)
        if (a.neighbours[i] == b.id)
            ++occurrences;
    return occurrences <= 1 && !ListHolds(a.floors, b.id);
}

// Merges b into a; false (nothing changed) when they do not list each other.
bool MergeRegionInto(RegionInfo& a, RegionInfo& b, IntArray& scratch)
{
    int32_t ia = -1, ib = -1;
    for (int32_t i = 0; i < a.neighbours.Size() && ia < 0; ++i)
        if (a.neighbours[i] == b.id)
            ia = i;
    for (int32_t i = 0; i < b.neighbours.Size() && ib < 0; ++i)
        if (b.neighbours[i] == a.id)
            ib = i;
    if (ia < 0 || ib < 0)
        return false;
    const int32_t na = a.neighbours.Size();
    const int32_t nb = b.neighbours.Size();
    // The joined ring is built in scratch because the source entries are still being read. Each
    // list is opened just after its mention of the other region, and that mention is left out.
    // With a = 1 listing 0, 2, 5 and b = 2 listing 1, 0, 6, the pushes give 5, 0, 0, 6, which then
    // shrinks to 5, 0, 6.
    scratch.Resize(0);
    for (int32_t i = 0; i < na - 1; ++i)
        scratch.Push(a.neighbours[(ia + 1 + i) % na]);
    for (int32_t i = 0; i < nb - 1; ++i)
        scratch.Push(b.neighbours[(ib + 1 + i) % nb]);
    // Running out of memory returns false as well; the caller tells it from a missing mention by
    // asking the lists whether they failed.
    if (scratch.Failed() || !a.neighbours.Resize(scratch.Size()))
        return false;
    for (int32_t i = 0; i < scratch.Size(); ++i)
        a.neighbours[i] = scratch[i];
    RemoveAdjacentDuplicateNeighbours(a.neighbours);
    for (int32_t i = 0; i < b.floors.Size(); ++i)
        AddUniqueFloor(a, b.floors[i]);
    a.spanCount += b.spanCount;
    // Marks b as absorbed, so later passes skip it.
    b.spanCount = 0;
    b.neighbours.Resize(0);
    return true;
}

// Renaming can put two equal ids side by side in the ring, so it is compacted again. Floors are
// renamed too, which keeps the shared-column test valid after merges.
void ReplaceRegionId(RegionInfo& region, int32_t oldId, int32_t newId)
{
    bool changed = false;
    for (int32_t i = 0; i < region.neighbours.Size(); ++i)
        if (region.neighbours[i] == oldId)
        {
            region.neighbours[i] = newId;
            changed = true;
        }
    for (int32_t i = 0; i < region.floors.Size(); ++i)
        if (region.floors[i] == oldId)
            region.floors[i] = newId;
    if (changed)
        RemoveAdjacentDuplicateNeighbours(region.neighbours);
}

// The region table with its lists; destroys them however the merge ends.
class RegionTable
{
public:
    explicit RegionTable(int32_t count)
        : m_Count(count)
    {
        m_Regions = static_cast<RegionInfo*>(BuildAlloc(size_t(count) * sizeof(RegionInfo), kBuildAllocTemporary));
        if (m_Regions == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            // BuildAlloc is used as raw storage, so the entries are constructed in place here and
            // destroyed by hand before BuildFree.
            new (&m_Regions[i]) RegionInfo();
            m_Regions[i].id = uint16_t(i);
        }
    }
    ~RegionTable()
    {
        if (m_Regions == nullptr)
            return;
        for (int32_t i = 0; i < m_Count; ++i)
            m_Regions[i].~RegionInfo();
        BuildFree(m_Regions);
    }
    // A copy would destroy the same entries and free the same block a second time.
    RegionTable(const RegionTable&) = delete;
    RegionTable& operator=(const RegionTable&) = delete;

    bool Allocated() const { return m_Regions != nullptr; }
    RegionInfo& operator[](int32_t i) { return m_Regions[i]; }
    // Whether any list failed to grow.
    bool AnyFailed() const
    {
        for (int32_t i = 0; i < m_Count; ++i)
            if (m_Regions[i].neighbours.Failed() || m_Regions[i].floors.Failed())
                return true;
        return false;
    }

private:
    RegionInfo* m_Regions = nullptr;
    int32_t m_Count = 0;
};

bool ReportRegionListsOutOfMemory(BuildContext* context, int32_t count)
{
    logMessage(context, kBuildLogError, "mergeAndFilterRegions: Out of memory 'region lists' (%d).", count);
    return false;
}
} // namespace

bool mergeAndFilterRegions(BuildContext* context, int32_t minRegionArea, int32_t mergeRegionArea, uint16_t& maxRegionId,
    CompactHeightfield& compact, uint16_t* regions, IntArray& overlaps)
{
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    // Computed in 32 bits, so a maxRegionId of 65535 gives 65536 instead of wrapping to 0.
    const int32_t count = int32_t(maxRegionId) + 1;
    RegionTable table(count);
    if (!table.Allocated())
    {
        logMessage(context, kBuildLogError, "mergeAndFilterRegions: Out of memory 'regions' (%d).", count);
        return false;
    }

    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            const int32_t first = int32_t(cell.firstSpan), end = first + int32_t(cell.count);
            for (int32_t i = first; i < end; ++i)
            {
                const int32_t id = regions[i];
                // Border ids are not table entries, so their spans are left out of the counts and
                // floors.
                if (id == 0 || id >= count)
                    continue;
                RegionInfo& region = table[id];
                ++region.spanCount;
                // Every ordered pair of spans in the column is visited, so floors are recorded on
                // both sides. A column with ids 5, 7, 5 marks region 5 as overlapping and lists 7
                // as its floor, while region 7 lists 5.
                for (int32_t j = first; j < end; ++j)
                {
                    if (j == i)
                        continue;
                    const int32_t floorId = regions[j];
                    if (floorId == 0 || floorId >= count)
                        continue;
                    if (floorId == id)
                        region.overlap = true;
                    AddUniqueFloor(region, floorId);
                }
                // A filled list means the region has been walked. Only one loop is recorded per
                // region, starting at the first span in scan order that has an edge.
                if (region.neighbours.Size() > 0)
                    continue;
                region.area = compact.areas[i];
                int32_t direction = -1;
                for (int32_t d = 0; d < 4 && direction < 0; ++d)
                    if (IsRegionEdge(compact, regions, x, z, i, d))
                        direction = d;
                if (direction < 0)
                    continue;
                WalkRegionBoundary(compact, regions, x, z, i, direction, region.neighbours);
                if (region.neighbours.Size() > 1)
                    RemoveAdjacentDuplicateNeighbours(region.neighbours);
            }
        }
    if (table.AnyFailed())
        return ReportRegionListsOutOfMemory(context, count);

    // Islands too small to keep, unless they touch a border strip (a neighbouring tile's area).
    IntArray stack;
    IntArray trace;
    // Flood fill over the neighbour lists: each pass gathers one island of connected regions, sums
    // its spans and keeps its members in trace. The limit applies to the island, so regions of 4,
    // 5 and 6 spans count as 15.
    for (int32_t i = 0; i < count; ++i)
    {
        RegionInfo& region = table[i];
        if (!IsOrdinaryRegion(region.id) || region.spanCount == 0 || region.visited)
            continue;
        bool touchesBorder = false;
        int32_t spanCount = 0;
        stack.Resize(0);
        trace.Resize(0);
        region.visited = true;
        stack.Push(i);
        while (stack.Size() > 0)
        {
            const int32_t ri = stack.Pop();
            RegionInfo& current = table[ri];
            spanCount += current.spanCount;
            trace.Push(ri);
            for (int32_t j = 0; j < current.neighbours.Size(); ++j)
            {
                const int32_t neighbour = current.neighbours[j];
                if ((neighbour & kRegionBorderFlag) != 0)
                {
                    touchesBorder = true;
                    continue;
                }
                RegionInfo& other = table[neighbour];
                // Neighbour 0 needs no test of its own: it leads to entry 0, whose id is 0.
                if (other.visited || !IsOrdinaryRegion(other.id))
                    continue;
                // Marked when pushed rather than when popped, so a region reached from two
                // neighbours enters the stack once.
                other.visited = true;
                stack.Push(neighbour);
            }
        }
        if (stack.Failed() || trace.Failed())
            return ReportRegionListsOutOfMemory(context, count);
        if (spanCount < minRegionArea && !touchesBorder)
            for (int32_t j = 0; j < trace.Size(); ++j)
            {
                table[trace[j]].spanCount = 0;
                table[trace[j]].id = 0;
            }
    }

    IntArray scratch;
    int32_t merged;
    do
    {
        // Passes repeat because a merge changes sizes and neighbour lists and can open up new
        // pairs. Each merge leaves one more region without spans, so the loop ends.
        merged = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            RegionInfo& region = table[i];
            if (!IsOrdinaryRegion(region.id) || region.overlap || region.spanCount == 0)
                continue;
            // A 0 in the list means the region borders unwalkable or unassigned space. A large
            // region merges only when it has no such edge.
            if (region.spanCount > mergeRegionArea && ListHolds(region.neighbours, 0))
                continue;
            int32_t smallest = 0xFFFFFFF;
            // Still holding the region's own id after the search means that no neighbour
            // qualified.
            int32_t mergeId = region.id;
            for (int32_t j = 0; j < region.neighbours.Size(); ++j)
            {
                const int32_t neighbour = region.neighbours[j];
                if ((neighbour & kRegionBorderFlag) != 0)
                    continue;
                RegionInfo& other = table[neighbour];
                if (!IsOrdinaryRegion(other.id) || other.overlap)
                    continue;
                // The strict comparison keeps the first of equally small neighbours in boundary
                // order.
                if (other.spanCount < smallest && CanMergeRegions(region, other) && CanMergeRegions(other, region))
                {
                    smallest = other.spanCount;
                    mergeId = other.id;
                }
            }
            if (mergeId == region.id)
                continue;
            const int32_t oldId = region.id;
            if (!MergeRegionInto(table[mergeId], region, scratch))
            {
                if (scratch.Failed() || table.AnyFailed())
                    return ReportRegionListsOutOfMemory(context, count);
                continue;
            }
            // Regions absorbed earlier still carry oldId, so they are moved along with this one:
            // if 6 went into 5 and 5 now goes into 7, both end as 7. Renaming the lists keeps
            // neighbour ids pointing at entries that still hold spans.
            for (int32_t j = 0; j < count; ++j)
            {
                RegionInfo& other = table[j];
                if (!IsOrdinaryRegion(other.id))
                    continue;
                if (other.id == oldId)
                    other.id = uint16_t(mergeId);
                ReplaceRegionId(other, oldId, mergeId);
            }
            ++merged;
        }
    } while (merged > 0);
    if (table.AnyFailed())
        return ReportRegionListsOutOfMemory(context, count);

    // Numbered in order of the first region index holding each id. Only ids that still hold
    // spans are numbered: those below the border's first free id and those of removed regions
    // would otherwise take numbers no span carries.
    IntArray numbers;
    if (!numbers.Resize(count))
        return ReportRegionListsOutOfMemory(context, count);
    for (int32_t i = 0; i < count; ++i)
        numbers[i] = 0;
    uint16_t nextId = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        RegionInfo& region = table[i];
        // The span count is read from the entry the id points to, because an absorbed region has
        // none itself but its target does.
        if (!IsOrdinaryRegion(region.id) || table[region.id].spanCount == 0)
        {
            if (IsOrdinaryRegion(region.id))
                region.id = 0;
            continue;
        }
        // If 6 was merged into 5 and 7 stands alone, entries 5 and 6 share number 1 and entry 7
        // gets 2.
        if (numbers[region.id] == 0)
            numbers[region.id] = ++nextId;
    }
    for (int32_t i = 0; i < count; ++i)
        if (IsOrdinaryRegion(table[i].id))
            table[i].id = uint16_t(numbers[table[i].id]);
    maxRegionId = nextId;

    // Runs after renumbering so that the caller receives final ids.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].overlap)
            overlaps.Push(table[i].id);
    if (overlaps.Failed())
        return ReportRegionListsOutOfMemory(context, count);

    // The only write to regions, placed after the last failure exit. Border ids are passed over,
    // and 0 maps to itself through entry 0.
    for (int32_t i = 0; i < compact.spanTotal; ++i)
        if ((regions[i] & kRegionBorderFlag) == 0 && regions[i] < count)
            regions[i] = table[regions[i]].id;
    return true;
}
} // namespace NavBuild
