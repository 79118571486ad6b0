/*
 * Adds height detail to the polygons of a poly mesh, using the floors of the compact heightfield.
 * For each polygon it fills a grid of heights over the polygon's bounds, mainly from spans of its
 * region, and hands that to buildPolyDetail, which yields points and triangles. These are appended
 * to shared arrays, with one sub mesh per polygon in polygon order. A polygon is worked on
 * relative to the mesh's minimum corner, and the origin is added just before the results are
 * stored. Finished details can be concatenated into one by shifting each sub mesh's bases.
 */
#include "Runtime/Navigation/Building/DetailMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/DetailMeshSteps.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"

namespace NavBuild
{
PolyMeshDetail* AllocPolyMeshDetail()
{
    PolyMeshDetail* detail = static_cast<PolyMeshDetail*>(BuildAlloc(sizeof(PolyMeshDetail), kBuildAllocPersistent));
    // With null arrays and zero counts, the record can be freed without ever having been filled.
    if (detail != nullptr)
        std::memset(detail, 0, sizeof(PolyMeshDetail));
    return detail;
}

void FreePolyMeshDetail(PolyMeshDetail* detail)
{
    if (detail == nullptr)
        return;
    BuildFree(detail->meshes);
    BuildFree(detail->verts);
    BuildFree(detail->tris);
    BuildFree(detail);
}

namespace
{
// The entries the flood takes from the front of its queue before it drops them.
constexpr int32_t kQueueRetract = 256;

void PushSeed(IntArray& queue, int32_t x, int32_t z, int32_t i)
{
    queue.Push(x);
    queue.Push(z);
    queue.Push(i);
}

// Finds one seed for the flood when no span under the patch has the polygon's region. It picks the
// span nearest in height around each corner, walks from those over links towards the centre and
// leaves the span found there as the only queue entry. patch.data serves as the visited map
// meanwhile and ends as kUnsetHeight apart from the seed's cell. If the centre is not reached, the
// queue ends empty.
void SeedFromCorners(const uint16_t* polygon, int32_t cornerCount, const uint16_t* meshVerts, int32_t border,
    const CompactHeightfield& compact, HeightPatch& patch, IntArray& queue)
{
    static const int32_t kOffsets[9 * 2] = {0, 0, -1, -1, 0, -1, 1, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0};
    const size_t cells = size_t(patch.width) * size_t(patch.height);
    std::memset(patch.data, 0, cells * sizeof(uint16_t));
    queue.Resize(0);
    for (int32_t j = 0; j < cornerCount; ++j)
    {
        const uint16_t* corner = meshVerts + polygon[j] * 3;
        int32_t cx = -1, cz = -1, ci = -1;
        int32_t nearest = kUnsetHeight;
        for (int32_t k = 0; k < 9; ++k)
        {
            const int32_t ax = corner[0] + kOffsets[k * 2];
            const int32_t az = corner[2] + kOffsets[k * 2 + 1];
            if (ax < patch.minX || ax >= patch.minX + patch.width || az < patch.minZ || az >= patch.minZ + patch.height)
                continue;
            const CompactCell& cell = compact.cells[(ax + border) + (az + border) * compact.width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                const int32_t d = std::abs(int32_t(corner[1]) - int32_t(compact.spans[i].floor));
                // The comparison is strict and the corner's own cell comes first in kOffsets, so
                // that cell wins a tie in height.
                if (d < nearest)
                {
                    cx = ax;
                    cz = az;
                    ci = i;
                    nearest = d;
                }
            }
        }
        if (ci != -1)
            PushSeed(queue, cx, cz, ci);
    }
    int32_t sumX = 0, sumZ = 0;
    for (int32_t j = 0; j < cornerCount; ++j)
    {
        sumX += meshVerts[polygon[j] * 3];
        sumZ += meshVerts[polygon[j] * 3 + 2];
    }
    const int32_t pcx = sumX / cornerCount;
    const int32_t pcz = sumZ / cornerCount;
    for (int32_t q = 0; q + 2 < queue.Size(); q += 3)
        patch.data[(queue[q] - patch.minX) + (queue[q + 1] - patch.minZ) * patch.width] = 1;

    // Walk from the corner seeds towards the centre; the span reached there seeds the flood.
    while (queue.Size() >= 3)
    {
        // Values come off in the reverse of the order PushSeed wrote them. Taking from the end
        // makes this a depth-first walk, and within one cell of the centre on both axes is near
        // enough to stop.
        const int32_t ci = queue.Pop();
        const int32_t cz = queue.Pop();
        const int32_t cx = queue.Pop();
        if (std::abs(cx - pcx) <= 1 && std::abs(cz - pcz) <= 1)
        {
            queue.Resize(0);
            PushSeed(queue, cx, cz, ci);
            break;
        }
        for (int32_t d = 0; d < 4; ++d)
        {
            if (GetLink(compact.spans[ci], d) == kNotConnected)
                continue;
            const int32_t ax = cx + DirectionOffsetX(d);
            const int32_t az = cz + DirectionOffsetZ(d);
            if (ax < patch.minX || ax >= patch.minX + patch.width || az < patch.minZ || az >= patch.minZ + patch.height)
                continue;
            uint16_t& visited = patch.data[(ax - patch.minX) + (az - patch.minZ) * patch.width];
            if (visited != 0)
                continue;
            visited = 1;
            const int32_t ai = int32_t(compact.cells[(ax + border) + (az + border) * compact.width].firstSpan) + GetLink(compact.spans[ci], d);
            PushSeed(queue, ax, az, ai);
        }
    }
    std::fill(patch.data, patch.data + cells, kUnsetHeight);
    if (queue.Size() >= 3)
    {
        // The walk used coordinates without the border, while the flood in GatherHeightPatch
        // expects heightfield cells, so the border is added to the seed here.
        patch.data[(queue[0] - patch.minX) + (queue[1] - patch.minZ) * patch.width] = compact.spans[queue[2]].floor;
        queue[0] += border;
        queue[1] += border;
    }
}
} // namespace

// Fills the patch with one floor height per cell. Cells holding a span of the polygon's region
// take its floor directly, and spans at the region's edge are queued; a breadth-first flood over
// links then fills the cells around them. A cell that no link path reaches keeps kUnsetHeight,
// which SampleHeight handles. The patch's bounds exclude the border, but x and z in the queue
// include it.
void GatherHeightPatch(const uint16_t* polygon, int32_t cornerCount, const uint16_t* meshVerts, int32_t border,
    const CompactHeightfield& compact, HeightPatch& patch, IntArray& queue, uint16_t region)
{
    const size_t cells = size_t(patch.width) * size_t(patch.height);
    std::fill(patch.data, patch.data + cells, kUnsetHeight);
    queue.Resize(0);
    bool empty = true;
    for (int32_t hz = 0; hz < patch.height; ++hz)
    {
        const int32_t z = patch.minZ + hz + border;
        for (int32_t hx = 0; hx < patch.width; ++hx)
        {
            const int32_t x = patch.minX + hx + border;
            const CompactCell& cell = compact.cells[x + z * compact.width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                const CompactSpan& span = compact.spans[i];
                if (span.region != region)
                    continue;
                // The first span of the region in the cell decides its height. Only spans with a
                // linked neighbour in another region become seeds, because this pass itself fills
                // the cells beside the others.
                patch.data[hx + hz * patch.width] = span.floor;
                empty = false;
                for (int32_t d = 0; d < 4; ++d)
                {
                    if (GetLink(span, d) == kNotConnected)
                        continue;
                    const int32_t ax = x + DirectionOffsetX(d), az = z + DirectionOffsetZ(d);
                    const int32_t ai = int32_t(compact.cells[ax + az * compact.width].firstSpan) + GetLink(span, d);
                    if (compact.spans[ai].region != region)
                    {
                        PushSeed(queue, x, z, i);
                        break;
                    }
                }
                break;
            }
        }
    }
    if (empty)
        SeedFromCorners(polygon, cornerCount, meshVerts, border, compact, patch, queue);

    int32_t head = 0;
    while (head * 3 < queue.Size())
    {
        const int32_t cx = queue[head * 3], cz = queue[head * 3 + 1], ci = queue[head * 3 + 2];
        ++head;
        // Reading moves head instead of shifting the queue, and after 256 entries the used front
        // is dropped in one go. With 900 ints queued, 768 go and keep is 132. cx, cz and ci were
        // copied out first, because the move overwrites queue slots.
        if (head >= kQueueRetract)
        {
            head = 0;
            const int32_t keep = queue.Size() - kQueueRetract * 3;
            std::memmove(queue.Data(), queue.Data() + kQueueRetract * 3, size_t(keep) * sizeof(int32_t));
            queue.Resize(keep);
        }
        const CompactSpan& span = compact.spans[ci];
        for (int32_t d = 0; d < 4; ++d)
        {
            if (GetLink(span, d) == kNotConnected)
                continue;
            const int32_t ax = cx + DirectionOffsetX(d), az = cz + DirectionOffsetZ(d);
            const int32_t hx = ax - patch.minX - border, hz = az - patch.minZ - border;
            if (hx < 0 || hz < 0 || hx >= patch.width || hz >= patch.height)
                continue;
            uint16_t& height = patch.data[hx + hz * patch.width];
            if (height != kUnsetHeight)
                continue;
            const int32_t ai = int32_t(compact.cells[ax + az * compact.width].firstSpan) + GetLink(span, d);
            // The height is written before the push, so the flood queues a cell at most once.
            height = compact.spans[ai].floor;
            PushSeed(queue, ax, az, ai);
        }
    }
}

// Returns the patch height, in heightfield units, at a point given relative to the mesh origin. An
// unset cell falls back on its eight neighbours, taking the height nearest to fy, and then on fy
// itself. A point outside the patch uses the closest edge cell.
uint16_t SampleHeight(float fx, float fy, float fz, float inverseCellSize, float cellHeight, const HeightPatch& patch)
{
    // The 0.01 puts a coordinate that rounding left just under a cell line into the cell above it:
    // 2.995 becomes 3.005 and lands in cell 3. The clamp keeps the value within int32_t, as
    // converting a float outside that range is undefined.
    int32_t ix = int32_t(std::floor(std::clamp(fx * inverseCellSize + 0.01f, -1.0e9f, 1.0e9f)));
    int32_t iz = int32_t(std::floor(std::clamp(fz * inverseCellSize + 0.01f, -1.0e9f, 1.0e9f)));
    ix = std::clamp(ix - patch.minX, 0, patch.width - 1);
    iz = std::clamp(iz - patch.minZ, 0, patch.height - 1);
    uint16_t h = patch.data[ix + iz * patch.width];
    if (h != kUnsetHeight)
        return h;
    static const int32_t kOffsets[8 * 2] = {-1, 0, -1, -1, 0, -1, 1, -1, 1, 0, 1, 1, 0, 1, -1, 1};
    float nearest = FLT_MAX;
    for (int32_t i = 0; i < 8; ++i)
    {
        const int32_t nx = ix + kOffsets[i * 2];
        const int32_t nz = iz + kOffsets[i * 2 + 1];
        if (nx < 0 || nz < 0 || nx >= patch.width || nz >= patch.height)
            continue;
        const uint16_t neighbour = patch.data[nx + nz * patch.width];
        if (neighbour == kUnsetHeight)
            continue;
        const float d = std::fabs(float(neighbour) * cellHeight - fy);
        if (d < nearest)
        {
            h = neighbour;
            nearest = d;
        }
    }
    // No neighbour had a height either. The clamp keeps the converted value within uint16_t, with
    // negative heights at 0.
    if (h == kUnsetHeight)
        h = uint16_t(std::clamp(fy / cellHeight, 0.0f, 65534.0f));
    return h;
}

namespace
{
// The working blocks of one detail build, freed however it ends.
struct DetailWork
{
    int32_t* bounds = nullptr;
    float* poly = nullptr;
    uint16_t* patch = nullptr;
    ~DetailWork()
    {
        BuildFree(bounds);
        BuildFree(poly);
        BuildFree(patch);
    }
};

// Grows an output array to hold `needed` elements in steps of 256, keeping its contents.
template <typename T>
bool GrowDetailArray(T*& array, int32_t& capacity, int32_t used, int32_t needed, int32_t stride)
{
    if (needed <= capacity)
        return true;
    // With a capacity of 300 and 900 needed, three steps give 1068. stride is the number of values
    // in one element.
    int32_t grown = capacity;
    while (grown < needed)
        grown += 256;
    T* larger = static_cast<T*>(BuildAlloc(size_t(grown) * stride * sizeof(T), kBuildAllocPersistent));
    if (larger == nullptr)
    {
        // capacity is raised on failure as well, so the caller's message reports the size that was
        // asked for. The old array stays in place with its contents.
        capacity = grown;
        return false;
    }
    if (used > 0)
        std::memcpy(larger, array, size_t(used) * stride * sizeof(T));
    BuildFree(array);
    array = larger;
    capacity = grown;
    return true;
}
} // namespace

bool rcBuildPolyMeshDetail(BuildContext* context, const PolyMesh& mesh, const CompactHeightfield& compact, float sampleDist,
    float sampleMaxError, PolyMeshDetail& detail)
{
    StartBuildTimer(context, kBuildTimerBuildPolyMeshDetail);
    // An empty mesh succeeds without touching detail, whose arrays and counts stay as they were
    // passed in.
    if (mesh.vertCount == 0 || mesh.polyCount == 0)
    {
        StopBuildTimer(context, kBuildTimerBuildPolyMeshDetail);
        return true;
    }
    const int32_t nvp = mesh.vertsPerPoly;
    const float cs = mesh.cellSize;
    const float ch = mesh.cellHeight;
    const float* origin = mesh.boundsMin;
    const int32_t border = mesh.borderWidth;
    const float heightOffset = compact.cellHeight;

    DetailWork work;
    work.bounds = static_cast<int32_t*>(BuildAlloc(size_t(mesh.polyCount) * 4 * sizeof(int32_t), kBuildAllocTemporary));
    if (work.bounds == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'bounds' (%d).", mesh.polyCount * 4);
        return false;
    }
    work.poly = static_cast<float*>(BuildAlloc(size_t(nvp) * 3 * sizeof(float), kBuildAllocTemporary));
    if (work.poly == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'poly' (%d).", nvp * 3);
        return false;
    }

    int32_t cornerTotal = 0;
    int32_t patchWidth = 0, patchHeight = 0;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        const uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        int32_t* b = work.bounds + i * 4;
        // The box starts inside out, so the first corner sets its sides. It is then widened by one
        // cell and clipped to the field, with the maxima exclusive: corners from x 4 to 9 give 3
        // to 10, a patch 7 cells wide.
        b[0] = compact.width;
        b[1] = 0;
        b[2] = compact.height;
        b[3] = 0;
        for (int32_t j = 0; j < nvp && p[j] != kMeshNullIndex; ++j)
        {
            const uint16_t* v = mesh.verts + p[j] * 3;
            b[0] = std::min<int32_t>(b[0], v[0]);
            b[1] = std::max<int32_t>(b[1], v[0]);
            b[2] = std::min<int32_t>(b[2], v[2]);
            b[3] = std::max<int32_t>(b[3], v[2]);
            ++cornerTotal;
        }
        b[0] = std::max(0, b[0] - 1);
        b[1] = std::min(compact.width, b[1] + 1);
        b[2] = std::max(0, b[2] - 1);
        b[3] = std::min(compact.height, b[3] + 1);
        if (b[0] >= b[1] || b[2] >= b[3])
            continue;
        // Width and height are maximised separately, so one buffer fits each polygon's patch:
        // boxes of 10 by 3 and 4 by 8 reserve 10 by 8, or 80 cells.
        patchWidth = std::max(patchWidth, b[1] - b[0]);
        patchHeight = std::max(patchHeight, b[3] - b[2]);
    }

    const int32_t patchCells = patchWidth * patchHeight;
    work.patch = static_cast<uint16_t*>(BuildAlloc(size_t(std::max(patchCells, 1)) * sizeof(uint16_t), kBuildAllocTemporary));
    if (work.patch == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'hp.data' (%d).", patchCells);
        return false;
    }
    detail.meshCount = mesh.polyCount;
    detail.vertCount = 0;
    detail.triCount = 0;
    detail.meshes = static_cast<DetailSubMesh*>(BuildAlloc(size_t(detail.meshCount) * sizeof(DetailSubMesh), kBuildAllocPersistent));
    if (detail.meshes == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'dmesh.meshes' (%d).", detail.meshCount * 4);
        return false;
    }
    // A first estimate of half as many points again as there are corners, and two triangles for
    // each point; GrowDetailArray extends either array when it falls short.
    int32_t vertexCapacity = cornerTotal + cornerTotal / 2;
    int32_t triangleCapacity = vertexCapacity * 2;
    detail.verts = static_cast<float*>(BuildAlloc(size_t(std::max(vertexCapacity, 1)) * 3 * sizeof(float), kBuildAllocPersistent));
    if (detail.verts == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'dmesh.verts' (%d).", vertexCapacity * 3);
        return false;
    }
    detail.tris = static_cast<uint16_t*>(BuildAlloc(size_t(std::max(triangleCapacity, 1)) * 4 * sizeof(uint16_t), kBuildAllocPersistent));
    if (detail.tris == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'dmesh.tris' (%d).", triangleCapacity * 4);
        return false;
    }

    IntArray edges(64), tris(512), queue(512), samples(512);
    // Room for 256 points per polygon, so that a point index fits the 0xFF mask used when
    // triangles are stored.
    float points[256 * 3];
    HeightPatch patch = {work.patch, 0, 0, 0, 0};
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        const uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t corners = CountPolygonVertices(p, nvp);
        for (int32_t j = 0; j < corners; ++j)
        {
            const uint16_t* v = mesh.verts + p[j] * 3;
            work.poly[j * 3] = float(v[0]) * cs;
            work.poly[j * 3 + 1] = float(v[1]) * ch;
            work.poly[j * 3 + 2] = float(v[2]) * cs;
        }
        const int32_t* b = work.bounds + i * 4;
        patch.minX = b[0];
        patch.minZ = b[2];
        patch.width = b[1] - b[0];
        patch.height = b[3] - b[2];
        int32_t pointCount = 0;
        tris.Resize(0);
        // A polygon with no patch or under three corners adds no points or triangles, yet still
        // gets its sub mesh below, so meshes[i] keeps matching polygon i.
        if (patch.width > 0 && patch.height > 0 && corners >= 3)
        {
            GatherHeightPatch(p, corners, mesh.verts, border, compact, patch, queue, mesh.regs[i]);
            buildPolyDetail(context, work.poly, corners, sampleDist, sampleMaxError, compact, patch, points, pointCount, tris,
                edges, samples);
        }
        if (edges.Failed() || tris.Failed() || queue.Failed() || samples.Failed())
        {
            logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'work' (%d).", i);
            return false;
        }
        // The shift waits until buildPolyDetail is done, because the patch is indexed relative to
        // the mesh origin. Points are also raised by one cell height of the compact heightfield,
        // the polygon's corners are not. Both are shifted before EdgeOnPolygonBoundary compares
        // them.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            points[j * 3] += origin[0];
            points[j * 3 + 1] += origin[1] + heightOffset;
            points[j * 3 + 2] += origin[2];
        }
        for (int32_t j = 0; j < corners; ++j)
        {
            work.poly[j * 3] += origin[0];
            work.poly[j * 3 + 1] += origin[1];
            work.poly[j * 3 + 2] += origin[2];
        }
        const int32_t triangleCount = tris.Size() / 4;
        // The totals are read before they advance, so they are the bases of this polygon's slices.
        // Its triangles index from 0 within the slice: after 40 stored points, index 3 means
        // vertex 43.
        detail.meshes[i] = DetailSubMesh{uint32_t(detail.vertCount), uint32_t(pointCount), uint32_t(detail.triCount), uint32_t(triangleCount)};

        // Growing may replace detail.verts, so the target of the copy is computed after this call.
        if (!GrowDetailArray(detail.verts, vertexCapacity, detail.vertCount, detail.vertCount + pointCount, 3))
        {
            logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'newv' (%d).", vertexCapacity * 3);
            return false;
        }
        if (pointCount > 0)
            std::memcpy(detail.verts + size_t(detail.vertCount) * 3, points, size_t(pointCount) * 3 * sizeof(float));
        detail.vertCount += pointCount;

        if (!GrowDetailArray(detail.tris, triangleCapacity, detail.triCount, detail.triCount + triangleCount, 4))
        {
            logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'newt' (%d).", triangleCapacity * 4);
            return false;
        }
        for (int32_t j = 0; j < triangleCount; ++j)
        {
            const int32_t* t = tris.Data() + j * 4;
            uint16_t* out = detail.tris + size_t(detail.triCount) * 4;
            out[0] = uint16_t(t[0] & 0xFF);
            out[1] = uint16_t(t[1] & 0xFF);
            out[2] = uint16_t(t[2] & 0xFF);
            const float* va = points + t[0] * 3;
            const float* vb = points + t[1] * 3;
            const float* vc = points + t[2] * 3;
            // Each edge gets two bits, in the order a-b, b-c, c-a at shifts 0, 2 and 4. With a
            // flag value of 1, a triangle whose first and last edges lie on the boundary would
            // store 17.
            uint16_t flags = 0;
            flags |= uint16_t(EdgeOnPolygonBoundary(va, vb, work.poly, corners) ? kDetailEdgeOnPolygonBoundary << 0 : 0);
            flags |= uint16_t(EdgeOnPolygonBoundary(vb, vc, work.poly, corners) ? kDetailEdgeOnPolygonBoundary << 2 : 0);
            flags |= uint16_t(EdgeOnPolygonBoundary(vc, va, work.poly, corners) ? kDetailEdgeOnPolygonBoundary << 4 : 0);
            out[3] = flags;
            ++detail.triCount;
        }
    }
    StopBuildTimer(context, kBuildTimerBuildPolyMeshDetail);
    return true;
}

// Concatenates the inputs in array order, skipping null ones. Totals are summed first, so each
// output array is allocated once at its full size. The inputs are only read, and on failure the
// arrays already allocated stay in detail.
bool JoinDetailMeshes(BuildContext* context, PolyMeshDetail** meshes, int32_t count, PolyMeshDetail& detail)
{
    StartBuildTimer(context, kBuildTimerMergePolyMeshDetail);
    // The sums are 64-bit so that adding up many large 32-bit counts does not overflow.
    int64_t meshTotal = 0, triangleTotal = 0, vertexTotal = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (meshes[i] == nullptr)
            continue;
        meshTotal += meshes[i]->meshCount;
        triangleTotal += meshes[i]->triCount;
        vertexTotal += meshes[i]->vertCount;
    }
    detail.meshCount = 0;
    // Room for at least one element, so that null means failure even when there is nothing to
    // join.
    detail.meshes = static_cast<DetailSubMesh*>(BuildAlloc(size_t(std::max<int64_t>(meshTotal, 1)) * sizeof(DetailSubMesh), kBuildAllocPersistent));
    if (detail.meshes == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'pmdtl.meshes' (%d).", int32_t(meshTotal * 4));
        return false;
    }
    detail.triCount = 0;
    detail.tris = static_cast<uint16_t*>(BuildAlloc(size_t(std::max<int64_t>(triangleTotal, 1)) * 4 * sizeof(uint16_t), kBuildAllocPersistent));
    if (detail.tris == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'dmesh.tris' (%d).", int32_t(triangleTotal * 4));
        return false;
    }
    detail.vertCount = 0;
    detail.verts = static_cast<float*>(BuildAlloc(size_t(std::max<int64_t>(vertexTotal, 1)) * 3 * sizeof(float), kBuildAllocPersistent));
    if (detail.verts == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Out of memory 'dmesh.verts' (%d).", int32_t(vertexTotal * 3));
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const PolyMeshDetail* input = meshes[i];
        if (input == nullptr)
            continue;
        for (int32_t j = 0; j < input->meshCount; ++j)
        {
            DetailSubMesh sub = input->meshes[j];
            // Only the bases move; triangle indices are relative to baseVert and are copied
            // unchanged. With 10 vertices and 6 triangles already joined, bases 4 and 2 become 14
            // and 8. The totals advance only after all of this input's sub meshes have been
            // shifted.
            sub.baseVert += uint32_t(detail.vertCount);
            sub.baseTri += uint32_t(detail.triCount);
            detail.meshes[detail.meshCount++] = sub;
        }
        if (input->vertCount > 0)
            std::memcpy(detail.verts + size_t(detail.vertCount) * 3, input->verts, size_t(input->vertCount) * 3 * sizeof(float));
        detail.vertCount += input->vertCount;
        if (input->triCount > 0)
            std::memcpy(detail.tris + size_t(detail.triCount) * 4, input->tris, size_t(input->triCount) * 4 * sizeof(uint16_t));
        detail.triCount += input->triCount;
    }
    StopBuildTimer(context, kBuildTimerMergePolyMeshDetail);
    return true;
}
} // namespace NavBuild
