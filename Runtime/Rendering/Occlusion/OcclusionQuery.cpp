// The back end's queries. The camera query starts in the cell that holds the camera and walks the
// adjacency through open portals; each portal narrows the screen rectangle by its projection, and
// a cell keeps the union of the rectangles it was reached through. An object is visible when it
// meets the culling planes and, in a reached cell that can show it, that cell's rectangle. A
// corner at or behind the eye widens a rectangle to the whole screen, so every test errs towards
// visible.
#include "Runtime/Rendering/Occlusion/OcclusionQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/IndexList.h"
#include "Runtime/Rendering/Occlusion/OcclusionBlobView.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"
#include "Runtime/Rendering/Occlusion/OcclusionVisibility.h"

namespace
{
// Scratch arrays for one query. They start uninitialised, so each user must clear the part it
// reads: the walk clears queued for the blob's cells, and both users of clusterSeen clear it for
// the blob's clusters.
struct OcclusionQueryWorkspace
{
    // A circular queue of cells to expand. It cannot overrun, because queued admits a cell once at
    // a time and a blob holds at most as many cells as there are slots.
    int32_t queue[kOcclusionBlobMaxCells];
    // 1 while the cell waits in the queue. It drops back to 0 when the cell is taken out, so a
    // later growth of its rectangle can queue it again.
    uint8_t queued[kOcclusionBlobMaxCells];
    // Indexed by cluster, not by cell.
    uint8_t clusterSeen[kOcclusionBlobMaxCells];
    int32_t reached[kOcclusionBlobMaxCells];
};
// The allocation uses the constant, not sizeof, so the type must fit inside it.
static_assert(sizeof(OcclusionQueryWorkspace) <= kOcclusionQueryWorkspaceBytes);

// What the caster tests read: the light direction and the cells the camera reached. While prepared
// is 0 the other fields carry no meaning and every caster passes.
struct OcclusionShadowBufferRecord
{
    int32_t prepared;
    float lightVector[3];
    // Borrowed from the visibility record: the blob must stay loaded for as long as casters are
    // tested against this buffer.
    const void* data;
    int32_t reachedCount;
    int32_t reached[kOcclusionBlobMaxCells];
};
static_assert(sizeof(OcclusionShadowBufferRecord) <= kOcclusionShadowBufferBytes);

// The query setup: one workspace per call, so that concurrent jobs never share one.
struct OcclusionQueryScope
{
    OcclusionQueryWorkspace* workspace;
    OcclusionQueryScope()
        : workspace(new (AllocateMemory(kOcclusionQueryWorkspaceBytes, 16, kMemTempJobAlloc)) OcclusionQueryWorkspace)
    {
    }
    ~OcclusionQueryScope() { FreeMemory(workspace, kMemTempJobAlloc); }
    OcclusionQueryScope(const OcclusionQueryScope&) = delete;
    OcclusionQueryScope& operator=(const OcclusionQueryScope&) = delete;
};

// A negative portal means an ungated edge, and null state leaves every portal open. Otherwise
// portal 37 is bit 5 of word 1.
bool OcclusionQueryPortalOpen(const void* portalState, int32_t portal)
{
    if (portal < 0 || portalState == nullptr)
        return true;
    const uint32_t word = static_cast<const uint32_t*>(portalState)[portal / 32];
    return (word >> (portal % 32) & 1u) != 0;
}

// Faces count as inside, so a point on a face shared by two cells is in both; the camera search
// then takes the cell with the lower index.
bool OcclusionQueryContains(const OcclusionBlobBox& box, const Vector3f& point)
{
    return point.x >= box.min[0] && point.x <= box.max[0] && point.y >= box.min[1] && point.y <= box.max[1] &&
           point.z >= box.min[2] && point.z <= box.max[2];
}

// Converts corners to centre and half size: 2 to 6 on an axis becomes centre 4, extent 2.
// OcclusionQueryBox goes the other way.
AABB OcclusionQueryAABB(const OcclusionBlobBox& box)
{
    const Vector3f minimum(box.min[0], box.min[1], box.min[2]);
    const Vector3f maximum(box.max[0], box.max[1], box.max[2]);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

OcclusionBlobBox OcclusionQueryBox(const AABB& box)
{
    return OcclusionBoxFromCenter(box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y,
        box.m_Extent.z);
}

// Whether the caster box, moved along the light vector by any t >= 0, meets the receiver box:
// a ray from the origin against the receiver grown by the caster (slab test).
bool OcclusionQueryShadowReaches(const OcclusionBlobBox& caster, const OcclusionBlobBox& receiver, const float light[3])
{
    // Starting at 0 rather than minus infinity rejects receivers that lie behind the caster,
    // against the light's direction.
    float tMin = 0.0f;
    float tMax = INFINITY;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The span of shifts that make the boxes overlap on this axis. A caster at [0, 1] and a
        // receiver at [4, 6] give 3 to 6, so a light component of 2 needs t between 1.5 and 3.
        const float low = receiver.min[axis] - caster.max[axis];
        const float high = receiver.max[axis] - caster.min[axis];
        const float d = light[axis];
        // With practically no movement on this axis the boxes must overlap on it already. Dividing
        // here could give infinities, or NaN from 0 / 0.
        if (std::fabs(d) < 1e-12f)
        {
            if (low > 0.0f || high < 0.0f)
                return false;
            continue;
        }
        float t0 = low / d;
        float t1 = high / d;
        // A negative light component turns the interval round.
        if (t0 > t1)
            std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        // No single t satisfies all axes tested so far. Equality passes, so boxes that just touch
        // count as reached.
        if (tMin > tMax)
            return false;
    }
    return true;
}

// One reached cell in the shadow's path is enough. An unprepared buffer passes all casters, so a
// failed preparation costs culling, not shadows.
bool OcclusionQueryCasterPasses(const OcclusionShadowBufferRecord& buffer, const OcclusionBlobBox& caster)
{
    if (buffer.prepared == 0)
        return true;
    const OcclusionBlobView view = ViewOcclusionBlob(buffer.data);
    for (int32_t i = 0; i < buffer.reachedCount; ++i)
    {
        if (OcclusionQueryShadowReaches(caster, view.cells[buffer.reached[i]].box, buffer.lightVector))
            return true;
    }
    return false;
}
} // namespace

// Resets the results, finds the camera's cell, walks the cells, lists the reached clusters and
// then tests objects. Each call does the whole walk and lists all reached clusters; just the
// object loop is divided by jobIndex and jobCount.
OcclusionQueryStatus RunOcclusionCameraQuery(void* visibility, const CullingParameters& parameters, int32_t flags,
    int32_t jobIndex, int32_t jobCount, float tuning, float reserved)
{
    (void)flags;
    (void)tuning;
    (void)reserved;
    auto* record = static_cast<OcclusionVisibilityRecord*>(visibility);
    const OcclusionBlobView view = ViewOcclusionBlob(parameters.m_OcclusionData);
    // The record must belong to the same blob, because its rectangles and indices are numbered by
    // that blob's cells and objects.
    if (record == nullptr || view.header == nullptr || record->data != parameters.m_OcclusionData)
        return kOcclusionQueryInvalidInput;
    OcclusionQueryScope scope;
    OcclusionQueryWorkspace& work = *scope.workspace;
    OcclusionBufferRecord& buffer = *record->buffer;
    const int32_t cellCount = view.header->cellCount;
    record->objects->count = 0;
    record->clusters->count = 0;
    // Lowered before any rectangle changes and raised at the very end, so an early return leaves
    // the buffer marked as not queried and PrepareOcclusionShadowBuffer refuses it.
    buffer.queried = 0;
    std::memcpy(buffer.worldToClip, parameters.m_CullingMatrix.m_Data, sizeof(buffer.worldToClip));
    // A minimum above the maximum marks a cell as not reached; the later loops test for exactly
    // that.
    for (int32_t c = 0; c < cellCount; ++c)
        buffer.cellRects[c] = {1.0f, 1.0f, -1.0f, -1.0f};

    int32_t start = -1;
    for (int32_t c = 0; c < cellCount && start < 0; ++c)
    {
        if (OcclusionQueryContains(view.cells[c].box, parameters.m_Position))
            start = c;
    }
    // A camera outside all cells has no place to start the walk. The object and cluster lists are
    // already empty at this point.
    if (start < 0)
        return kOcclusionQueryNotCompleted;

    std::memset(work.queued, 0, static_cast<size_t>(cellCount));
    // The camera's own cell is seen through the whole screen, -1 to 1 on both axes.
    buffer.cellRects[start] = {-1.0f, -1.0f, 1.0f, 1.0f};
    int32_t head = 0;
    int32_t queueCount = 1;
    work.queue[0] = start;
    work.queued[start] = 1;
    // A rectangle only grows, to bounds drawn from the portals' projections and the screen, so
    // the walk settles; the limit only guards against a mistake in that reasoning.
    int64_t budget = static_cast<int64_t>(cellCount) * (8 * static_cast<int64_t>(view.header->portalCount) + 16);
    while (queueCount > 0)
    {
        // With 10 cells and 3 portals the budget is 10 * (8 * 3 + 16) = 400 expansions. Running
        // out leaves the rectangles incomplete, so the result is not offered as a finished query.
        if (--budget < 0)
            return kOcclusionQueryNotCompleted;
        const int32_t cell = work.queue[head];
        head = (head + 1) % kOcclusionBlobMaxCells;
        --queueCount;
        work.queued[cell] = 0;
        // A copy, so that the edges of this cell are all narrowed from the same rectangle whatever
        // the loop writes to cellRects.
        const OcclusionScreenRect from = buffer.cellRects[cell];
        for (int32_t e = view.adjacency[cell]; e < view.adjacency[cell + 1]; ++e)
        {
            const OcclusionBlobEdge& edge = view.edges[e];
            if (!OcclusionQueryPortalOpen(parameters.m_PortalState, edge.portal))
                continue;
            OcclusionScreenRect through = from;
            if (edge.portal >= 0)
            {
                const OcclusionScreenRect portal = ProjectOcclusionBox(buffer.worldToClip, view.portals[edge.portal].box);
                // Narrowing adds up along a path: the full screen through a portal spanning 0.2 to
                // 0.5 leaves 0.2 to 0.5, and a next portal spanning 0.4 to 0.9 leaves 0.4 to 0.5.
                through = {std::max(from.minX, portal.minX), std::max(from.minY, portal.minY),
                    std::min(from.maxX, portal.maxX), std::min(from.maxY, portal.maxY)};
                // The strict comparison lets a rectangle of zero width or height through, so a
                // portal seen edge-on still leads on.
                if (through.minX > through.maxX || through.minY > through.maxY)
                    continue;
            }
            OcclusionScreenRect& target = buffer.cellRects[edge.neighbour];
            OcclusionScreenRect grown = through;
            // The union is one bounding rectangle: -0.5 to -0.2 joined with 0.3 to 0.6 gives -0.5
            // to 0.6. The gap counts as seen, which can add visible objects but not lose any.
            if (target.minX <= target.maxX)
                grown = {std::min(target.minX, through.minX), std::min(target.minY, through.minY),
                    std::max(target.maxX, through.maxX), std::max(target.maxY, through.maxY)};
            // Without this stop, cells joined in a loop would keep queueing each other with
            // unchanged rectangles.
            if (grown.minX == target.minX && grown.minY == target.minY && grown.maxX == target.maxX &&
                grown.maxY == target.maxY)
                continue;
            target = grown;
            // A cell that is already waiting needs no second entry: it reads the grown rectangle
            // when its turn comes.
            if (work.queued[edge.neighbour] == 0)
            {
                work.queued[edge.neighbour] = 1;
                work.queue[(head + queueCount) % kOcclusionBlobMaxCells] = edge.neighbour;
                ++queueCount;
            }
        }
    }

    int32_t reachedCount = 0;
    std::memset(work.clusterSeen, 0, static_cast<size_t>(view.header->clusterCount));
    for (int32_t c = 0; c < cellCount; ++c)
    {
        // Testing one axis is enough, because a cell's rectangle is either empty on both axes or
        // valid on both.
        if (buffer.cellRects[c].minX > buffer.cellRects[c].maxX)
            continue;
        work.reached[reachedCount++] = c;
        const int32_t cluster = view.cells[c].cluster;
        // Lists a cluster once, however many of its cells were reached.
        if (work.clusterSeen[cluster] == 0 && record->clusters->count < record->clusters->capacity)
        {
            work.clusterSeen[cluster] = 1;
            record->clusters->entries[record->clusters->count++] = cluster;
        }
    }

    const int64_t objectCount = view.header->objectCount;
    const int64_t jobs = std::max(jobCount, 1);
    // The shares cover every object exactly once: 10 objects over 3 jobs give [0, 3), [3, 6) and
    // [6, 10). A job index out of range gets an empty share.
    const int64_t first = jobIndex >= 0 && jobIndex < jobs ? objectCount * jobIndex / jobs : 0;
    const int64_t end = jobIndex >= 0 && jobIndex < jobs ? objectCount * (jobIndex + 1) / jobs : 0;
    const int32_t planeCount = GetClampedCullingPlaneCount(parameters);
    for (int64_t o = first; o < end; ++o)
    {
        const OcclusionBlobBox& box = view.objects[o].box;
        if (!IntersectAABBPlanes(OcclusionQueryAABB(box), parameters.m_CullingPlanes, planeCount))
            continue;
        const OcclusionScreenRect rect = ProjectOcclusionBox(buffer.worldToClip, box);
        bool visible = false;
        for (int32_t i = 0; i < reachedCount && !visible; ++i)
        {
            const int32_t cell = work.reached[i];
            // Both conditions must hold for the same cell. An object that one cell can show, but
            // whose rectangle meets only another cell's, stays hidden.
            visible = view.CellShowsObject(cell, static_cast<int32_t>(o)) && OcclusionRectsMeet(rect, buffer.cellRects[cell]);
        }
        if (visible && record->objects->count < record->objects->capacity)
            record->objects->entries[record->objects->count++] = static_cast<int32_t>(o);
    }
    buffer.queried = 1;
    return kOcclusionQueryOK;
}

// Compacts the range in place: hidden spheres and invalid indices drop out, flagged spheres move
// to the front and unflagged ones follow. m_Start stays, and m_Count becomes the number kept.
// Without usable occlusion results the range is left as it was.
void RunOcclusionSphereRangeTest(const SphereCullingContext& context, JobRange& range)
{
    const CullingOutput* output = context.parameters != nullptr ? context.parameters->m_Output : nullptr;
    if (output == nullptr || output->m_UseOcclusion == 0 || output->m_OcclusionVisibility == nullptr || range.m_Count <= 0)
        return;
    const auto* visibility = static_cast<const OcclusionVisibilityRecord*>(output->m_OcclusionVisibility);
    const void* buffer = visibility->buffer;
    IndexList putAside;
    // Unflagged indices wait in a list of their own, since their final place depends on how many
    // flagged ones survive the second pass.
    AllocateIndexList(putAside, static_cast<int32_t>(range.m_Count));
    int32_t* candidates = context.indices + range.m_Start;
    int32_t written = 0;
    for (int64_t i = 0; i < range.m_Count; ++i)
    {
        const int32_t index = candidates[i];
        if (index < 0 || index >= context.sphereCount)
            continue;
        const Vector4f& sphere = context.spheres[index];
        const OcclusionBlobBox box = OcclusionBoxFromCenter(sphere.x, sphere.y, sphere.z, sphere.w, sphere.w, sphere.w);
        if (IsOcclusionBoxHidden(buffer, box))
            continue;
        // The write position never passes the read position, so compacting in place loses no
        // unread index. With null flags all spheres are put aside and skip the cluster test.
        if (context.flags != nullptr && context.flags[index] != 0)
            candidates[written++] = index;
        else if (putAside.m_Size < putAside.m_Capacity)
            putAside.m_Indices[putAside.m_Size++] = index;
    }

    // The flagged spheres keep only those that meet a cell of a visible cluster, or that reach
    // past the baked cells.
    OcclusionQueryScope scope;
    OcclusionQueryWorkspace& work = *scope.workspace;
    const OcclusionBlobView view = ViewOcclusionBlob(visibility->data);
    // Rebuilds the per-cluster flags from the list the camera query left, so that each cell's
    // cluster can be looked up directly below.
    std::memset(work.clusterSeen, 0, static_cast<size_t>(view.header->clusterCount));
    for (int32_t i = 0; i < visibility->clusters->count; ++i)
        work.clusterSeen[visibility->clusters->entries[i]] = 1;
    int32_t kept = 0;
    for (int32_t i = 0; i < written; ++i)
    {
        const Vector4f& sphere = context.spheres[candidates[i]];
        const OcclusionBlobBox box = OcclusionBoxFromCenter(sphere.x, sphere.y, sphere.z, sphere.w, sphere.w, sphere.w);
        bool keep = false;
        bool inside = false;
        for (int32_t c = 0; c < view.header->cellCount && !keep; ++c)
        {
            const OcclusionBlobBox& cell = view.cells[c].box;
            if (!OcclusionBoxesMeet(box, cell))
                continue;
            keep = work.clusterSeen[view.cells[c].cluster] != 0;
            bool contained = true;
            // One cell must hold the whole box. A sphere that straddles two cells of unseen
            // clusters is contained in neither and is therefore kept.
            for (int axis = 0; axis < 3 && contained; ++axis)
                contained = box.min[axis] >= cell.min[axis] && box.max[axis] <= cell.max[axis];
            inside = inside || contained;
        }
        // Drops a sphere only when some cell contains it completely and no cell it meets belongs
        // to a visible cluster.
        if (keep || !inside)
            candidates[kept++] = candidates[i];
    }
    for (int32_t i = 0; i < putAside.m_Size; ++i)
        candidates[kept + i] = putAside.m_Indices[i];
    range.m_Count = kept + putAside.m_Size;
    FreeIndexList(putAside);
}

// Writes the passing casters from range.m_Start on and returns their number, so each job fills its
// own stretch of the shared output. For the static list the values are baked object indices; for
// the other lists they are node indices.
int32_t RunOcclusionShadowCasterRange(const ShadowCasterCullingContext& context, const JobRange& range, int32_t jobIndex)
{
    if (context.parameters == nullptr || context.outputIndices == nullptr || *context.outputIndices == nullptr ||
        context.nodeListKind < 0 || context.nodeListKind >= kSceneNodeListCount || range.m_Count <= 0)
        return 0;
    int32_t* output = *context.outputIndices + range.m_Start;
    const int64_t capacity = range.m_Count;
    int32_t count = 0;
    const auto* buffer = static_cast<const OcclusionShadowBufferRecord*>(context.shadowCullingBuffer);
    const OcclusionShadowBufferRecord unprepared{};
    // A missing buffer is treated as an unprepared one, which passes every caster.
    const OcclusionShadowBufferRecord& shadow = buffer != nullptr ? *buffer : unprepared;
    if (context.nodeListKind != kSceneNodeListStatic)
    {
        const AABB* bounds = context.parameters->m_SceneNodeLists[context.nodeListKind].m_Bounds;
        if (bounds == nullptr)
            return 0;
        for (int64_t j = 0; j < range.m_Count; ++j)
        {
            if (OcclusionQueryCasterPasses(shadow, OcclusionQueryBox(bounds[range.m_Start + j])))
                output[count++] = static_cast<int32_t>(range.m_Start + j);
        }
        return count;
    }
    // Static casters are the baked objects, shared out among the jobs by their index. A share is
    // cut as the job ranges over the static nodes are (equal shares rounded up, the last one
    // shorter), so that it fits the room the job's range leaves in the output.
    const OcclusionBlobView view = ViewOcclusionBlob(context.parameters->m_OcclusionData);
    if (view.header == nullptr)
        return 0;
    const int64_t objects = view.header->objectCount;
    const int64_t jobs = std::max<int64_t>(range.m_RangeCount, 1);
    if (jobIndex < 0 || jobIndex >= jobs)
        return 0;
    // 10 objects over 4 jobs give shares of 3, 3, 3 and 1. With 5 objects the share is 2, and the
    // last job's start of 6 is clamped to 5, leaving it nothing.
    const int64_t share = (objects + jobs - 1) / jobs;
    const int64_t first = std::min(share * jobIndex, objects);
    const int64_t end = std::min(first + share, objects);
    for (int64_t o = first; o < end && count < capacity; ++o)
    {
        if (OcclusionQueryCasterPasses(shadow, view.objects[o].box))
            output[count++] = static_cast<int32_t>(o);
    }
    return count;
}

void* CreateOcclusionShadowBuffer()
{
    // A per-frame record, held by a light's shadow culling until the view's results go.
    void* memory = AllocateMemory(kOcclusionShadowBufferBytes, 16, kMemTempJobAlloc);
    // The braces zero the record, so a new buffer is unprepared and passes all casters until
    // PrepareOcclusionShadowBuffer succeeds.
    return new (memory) OcclusionShadowBufferRecord{};
}

void FreeOcclusionShadowBuffer(void* buffer)
{
    if (buffer != nullptr)
        FreeMemory(buffer, kMemTempJobAlloc);
}

// Copies the light vector and the reached cells out of a finished camera query, so
// RunOcclusionCameraQuery must have completed on this visibility first. Null occlusion data in the
// parameters is accepted, and the record's own is used.
OcclusionQueryStatus PrepareOcclusionShadowBuffer(void* shadowBuffer, const void* visibility,
    const CullingParameters& parameters, const float lightVector[3], const Vector3f* receiverBoxes, int32_t boxCount)
{
    // The reached cells bound every receiver the camera can see, so the receiver boxes add nothing.
    (void)receiverBoxes;
    (void)boxCount;
    auto* shadow = static_cast<OcclusionShadowBufferRecord*>(shadowBuffer);
    if (shadow == nullptr)
        return kOcclusionQueryInvalidInput;
    // Cleared before any check, so a refusal leaves a reused buffer passing all casters instead of
    // testing against old cells.
    shadow->prepared = 0;
    shadow->reachedCount = 0;
    const auto* record = static_cast<const OcclusionVisibilityRecord*>(visibility);
    if (record == nullptr || record->buffer->queried == 0 || lightVector == nullptr ||
        (parameters.m_OcclusionData != nullptr && parameters.m_OcclusionData != record->data))
        return kOcclusionQueryInvalidInput;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A NaN component would make every comparison in the slab test unreliable. A zero vector
        // is allowed, and then just the casters that meet a reached cell pass.
        if (!std::isfinite(lightVector[axis]))
            return kOcclusionQueryInvalidInput;
        shadow->lightVector[axis] = lightVector[axis];
    }
    shadow->data = record->data;
    const OcclusionBufferRecord& buffer = *record->buffer;
    for (int32_t c = 0; c < buffer.cellCount; ++c)
    {
        if (buffer.cellRects[c].minX <= buffer.cellRects[c].maxX)
            shadow->reached[shadow->reachedCount++] = c;
    }
    // Set last, once the vector, the data and the cell list are all in place.
    shadow->prepared = 1;
    return kOcclusionQueryOK;
}

// Removes the hidden entries in place and keeps the order of the rest; count goes in as the list's
// length and comes out as the number kept.
void TestOcclusionBounds(const AABB* bounds, const void* occlusionBuffer, int32_t* indices, int32_t& count)
{
    if (bounds == nullptr || indices == nullptr)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!IsOcclusionBoxHidden(occlusionBuffer, OcclusionQueryBox(bounds[indices[i]])))
            indices[kept++] = indices[i];
    }
    count = kept;
}

// Tests each sphere in [first, end) as the cube around it and sets the mask bits of those not
// hidden: flags 0x01 with mask 0x02 become 0x03. Bits outside the mask are never touched. Without
// clearHidden a hidden sphere keeps mask bits set earlier, so results of several buffers can be
// combined.
void TestOcclusionSphereFlags(const Vector4f* spheres, const void* occlusionBuffer, int32_t first, int32_t end,
    uint8_t* flags, uint8_t mask, bool clearHidden)
{
    if (spheres == nullptr || flags == nullptr)
        return;
    for (int32_t i = first; i < end; ++i)
    {
        const Vector4f& s = spheres[i];
        if (!IsOcclusionBoxHidden(occlusionBuffer, OcclusionBoxFromCenter(s.x, s.y, s.z, s.w, s.w, s.w)))
            flags[i] = static_cast<uint8_t>(flags[i] | mask);
        else if (clearHidden)
            flags[i] = static_cast<uint8_t>(flags[i] & ~mask);
    }
}
