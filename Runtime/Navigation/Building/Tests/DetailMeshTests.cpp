/*
 * Checks the step that gives each polygon of a polygon mesh a small triangle mesh following the
 * surface heights. Whole-step cases go through BuildFloor, which chains regions, contours and
 * polygon mesh over a drawn floor and keeps the results alive for rcBuildPolyMeshDetail. Cases
 * about sampling call buildPolyDetail directly on one polygon, with heights from a TestPatch
 * computed by a formula, so the expected points can be worked out by hand. Joining and allocation
 * failures are covered at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/DetailMesh.h"
#include "Runtime/Navigation/Building/DetailMeshSteps.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"
#include "Runtime/Navigation/Building/Regions.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// Lets unique_ptr give a detail mesh back through FreePolyMeshDetail, the counterpart of
// AllocPolyMeshDetail, and not through delete. The allocation test depends on this, since it
// counts live blocks once the pointers are gone.
struct PolyMeshDetailRelease
{
    void operator()(PolyMeshDetail* detail) const { FreePolyMeshDetail(detail); }
};
using PolyMeshDetailPtr = std::unique_ptr<PolyMeshDetail, PolyMeshDetailRelease>;

// A floor of unit cells at floor height 10 traced into its polygon mesh.
struct FloorChain
{
    // The detail step reads both the compact field and the polygon mesh, so the chain owns them
    // together.
    CompactHeightfieldPtr compact;
    ContourSetPtr contours;
    PolyMeshPtr mesh;
};

// Every step takes the output of the one before, so the order is fixed. Failures are reported with
// EXPECT because the function returns a value. Polygons get at most 6 vertices, and the tests that
// read polys rely on that number.
FloorChain BuildFloor(RecordingBuildContext& context, std::initializer_list<const char*> rows)
{
    FloorChain chain;
    chain.compact = CompactFromRows(rows);
    EXPECT_TRUE(BuildMonotoneRegionsNoMerge(&context, *chain.compact, 0, 0));
    chain.contours.reset(AllocContourSet());
    EXPECT_TRUE(rcBuildContours(&context, *chain.compact, 1.3f, 0, *chain.contours, 1));
    chain.mesh.reset(AllocPolyMesh());
    EXPECT_TRUE(rcBuildPolyMesh(&context, *chain.contours, 6, *chain.mesh));
    return chain;
}

// A patch over a w × h grid of cells with the given heights (row by row).
struct TestPatch
{
    std::vector<uint16_t> data;
    HeightPatch patch;
    // The patch starts at cell (0, 0) and points into data without owning it, so it is usable only
    // while this object lives. The height function is a plain function pointer, which a lambda
    // converts to only if it captures nothing.
    TestPatch(int32_t w, int32_t h, uint16_t (*height)(int32_t x, int32_t z))
        : data(size_t(w * h))
    {
        for (int32_t z = 0; z < h; ++z)
            for (int32_t x = 0; x < w; ++x)
                data[size_t(x + z * w)] = height(x, z);
        patch = HeightPatch{data.data(), 0, 0, w, h};
    }
};

TEST(NavBuildDetailMesh, AMeshWithoutPolygonsLeavesTheDetailMeshUntouched)
{
    RecordingBuildContext context;
    // Value initialisation zeroes the counts and pointers, so this is a mesh with no polygons. The
    // step reports success, allocates no sub-meshes and still ends its timer.
    PolyMesh empty = {};
    CompactHeightfieldPtr compact = CompactFromRows({"##"});
    PolyMeshDetailPtr detail(AllocPolyMeshDetail());
    EXPECT_TRUE(rcBuildPolyMeshDetail(&context, empty, *compact, 6.0f, 1.0f, *detail));
    EXPECT_EQ(detail->meshes, nullptr);
    EXPECT_EQ(detail->meshCount, 0);
    EXPECT_EQ(context.timersEnded[kBuildTimerBuildPolyMeshDetail], 1);
}

TEST(NavBuildDetailMesh, AFloorsSubMeshesStartWithTheirCornersOneVoxelAboveTheSurface)
{
    RecordingBuildContext context;
    FloorChain chain = BuildFloor(context, {"##########", "##########", "##########", "##########", "##########", "##########",
        "##########", "##########", "##########", "##########"});
    ASSERT_GE(chain.mesh->polyCount, 1);
    PolyMeshDetailPtr detail(AllocPolyMeshDetail());
    ASSERT_TRUE(rcBuildPolyMeshDetail(&context, *chain.mesh, *chain.compact, 3.0f, 1.0f, *detail));
    // There is one sub-mesh per polygon, in the same order, so index i addresses both arrays
    // below.
    ASSERT_EQ(detail->meshCount, chain.mesh->polyCount);
    for (int32_t i = 0; i < detail->meshCount; ++i)
    {
        const DetailSubMesh& sub = detail->meshes[i];
        // A polygon takes 12 entries, twice the limit of 6 vertices, and its vertex indices come
        // first. Unused places are why the corners have to be counted.
        const uint16_t* p = chain.mesh->polys + i * 12;
        const int32_t corners = CountPolygonVertices(p, 6);
        ASSERT_GE(int32_t(sub.vertCount), corners);
        // A polygon with n corners needs n - 2 triangles; points added by sampling can only raise
        // that number.
        EXPECT_GE(sub.triCount, uint32_t(corners - 2));
        for (int32_t j = 0; j < corners; ++j)
        {
            // Sub-mesh vertices are found through baseVert. Comparing them directly with the
            // mesh's integer vertices works because the cells are 1 wide and the grid starts at 0.
            const float* v = detail->verts + (sub.baseVert + j) * 3;
            EXPECT_EQ(v[0], float(chain.mesh->verts[p[j] * 3]));
            EXPECT_EQ(v[2], float(chain.mesh->verts[p[j] * 3 + 2]));
        }
        for (uint32_t j = 0; j < sub.vertCount; ++j)
            EXPECT_EQ(detail->verts[(sub.baseVert + j) * 3 + 1], 11.0f) << "vertex " << j;
    }
    EXPECT_EQ(context.errors, 0) << context.lastText;
}

TEST(NavBuildDetailMesh, ThinPolygonsGetOnlyTheirOutlineAndEdgesAlongThePolygonAreFlagged)
{
    RecordingBuildContext context;
    TestPatch flat(12, 12, [](int32_t, int32_t) { return uint16_t(4); });
    // The polygons reach far beyond this single cell; the surface they are compared with is in the
    // patch.
    CompactHeightfieldPtr compact = CompactFromRows({"#"});
    IntArray tris, edges, samples;
    float points[256 * 3];
    int32_t count = 0;
    // 1 wide and 10 long: its extent 1 is below twice the sample distance 1.
    const float strip[12] = {0, 4, 0, 0, 4, 10, 1, 4, 10, 1, 4, 0};
    // The extent test ends the work early, so the strip gets its 4 corners and 2 triangles
    // whatever the surface looks like.
    buildPolyDetail(&context, strip, 4, 1.0f, 0.5f, *compact, flat.patch, points, count, tris, edges, samples);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(tris.Size() / 4, 2);

    // A 10 × 10 square on the flat patch: the outline and no inner points.
    const float square[12] = {0, 4, 0, 0, 4, 10, 10, 4, 10, 10, 4, 0};
    // With an extent of 10 against 2 × 3 this square is wide enough for sampling, but the flat
    // surface never departs by more than 0.5. The buffers are reused, and count and tris describe
    // this call alone.
    buildPolyDetail(&context, square, 4, 3.0f, 0.5f, *compact, flat.patch, points, count, tris, edges, samples);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(tris.Size() / 4, 2);
    int32_t boundary = 0, inner = 0;
    // Two triangles have 6 edges. The 4 sides of the square are on the boundary, and the diagonal
    // is seen once from each triangle, which gives the 2 inner ones.
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t e = 0; e < 3; ++e)
        {
            const float* a = points + tris[t * 4 + e] * 3;
            const float* b = points + tris[t * 4 + (e + 1) % 3] * 3;
            (EdgeOnPolygonBoundary(a, b, square, 4) ? boundary : inner) += 1;
        }
    EXPECT_EQ(boundary, 4);
    EXPECT_EQ(inner, 2);
}

TEST(NavBuildDetailMesh, ASharedEdgeIsSampledAlikeFromBothSides)
{
    RecordingBuildContext context;
    // Heights rising with the square of x: every edge point departs from the straight line.
    TestPatch curved(12, 12, [](int32_t x, int32_t) { return uint16_t(x * x / 4); });
    CompactHeightfieldPtr compact = CompactFromRows({"#"});
    IntArray tris, edges, samples;
    // The edge from (0, 0) to (10, 0) is listed in opposite directions by the two triangles. At x
    // = 5 the surface is 25 / 4 = 6 while the straight line is at 12.5, far beyond the error of
    // 0.1, so points must be added.
    const float below[9] = {0, 0, 0, 10, 25, 0, 5, 6, 3};
    const float above[9] = {10, 25, 0, 0, 0, 0, 5, 6, -3};
    std::vector<std::vector<float>> shared;
    for (const float* triangle : {below, above})
    {
        float points[256 * 3];
        int32_t count = 0;
        buildPolyDetail(&context, triangle, 3, 1.0f, 0.1f, *compact, curved.patch, points, count, tris, edges, samples);
        std::vector<float> onEdge;
        // The first 3 points are the corners, so the search starts after them. The shared edge has
        // z = 0 at both ends, which makes the exact comparison reliable.
        for (int32_t i = 3; i < count; ++i)
            if (points[i * 3 + 2] == 0.0f)
                onEdge.insert(onEdge.end(), {points[i * 3], points[i * 3 + 1]});
        // Without this, two empty lists would compare equal and the test would prove nothing.
        ASSERT_GT(onEdge.size(), 0u);
        // Sorted by x so that the walking direction does not matter.
        std::vector<std::pair<float, float>> pairs;
        for (size_t i = 0; i < onEdge.size(); i += 2)
            pairs.emplace_back(onEdge[i], onEdge[i + 1]);
        std::sort(pairs.begin(), pairs.end());
        std::vector<float> flat;
        for (const auto& [x, y] : pairs)
            flat.insert(flat.end(), {x, y});
        shared.push_back(flat);
    }
    // The floats must match exactly, since neighbouring polygons meet without a gap only if both
    // place the same points on the edge.
    EXPECT_EQ(shared[0], shared[1]);
}

TEST(NavBuildDetailMesh, InnerSamplesStopAt127PointsOrWithinTheError)
{
    RecordingBuildContext context;
    // A bumpy surface: every sample departs from the triangles.
    TestPatch bumpy(64, 64, [](int32_t x, int32_t z) { return uint16_t(((x * 7 + z * 13) % 11) * 3); });
    CompactHeightfieldPtr compact = CompactFromRows({"#"});
    IntArray tris, edges, samples;
    float points[256 * 3];
    int32_t count = 0;
    const float square[12] = {0, 0, 0, 0, 0, 60, 60, 0, 60, 60, 0, 0};
    // An error of 0 accepts any departure as a reason to add a point. Samples 2 apart in a 60 × 60
    // square offer hundreds of candidates, so the vertex limit is what ends the search.
    buildPolyDetail(&context, square, 4, 2.0f, 0.0f, *compact, bumpy.patch, points, count, tris, edges, samples);
    EXPECT_EQ(count, kMaxDetailVerts);
    EXPECT_LE(tris.Size() / 4, kMaxDetailTris);

    // A flat surface within the error: no inner point at all.
    TestPatch flat(64, 64, [](int32_t, int32_t) { return uint16_t(5); });
    const float level[12] = {0, 5, 0, 0, 5, 60, 60, 5, 60, 60, 5, 0};
    buildPolyDetail(&context, level, 4, 2.0f, 0.5f, *compact, flat.patch, points, count, tris, edges, samples);
    EXPECT_EQ(count, 4);
    // Samples lie inside, at least sampleDist / 2 (squared) from the edges.
    for (int32_t i = 0; i < samples.Size() / 4; ++i)
    {
        // Samples are stored in steps of the sample distance, four integers each, so multiplying
        // by 2 gives positions. Half the distance is 1 and its square is 1, the bound checked
        // below.
        const float x = float(samples[i * 4]) * 2.0f, z = float(samples[i * 4 + 2]) * 2.0f;
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 60.0f);
        const float edge = std::min(std::min(x, 60.0f - x), std::min(z, 60.0f - z));
        EXPECT_GE(edge * edge, 1.0f) << x << ", " << z;
    }
}

TEST(NavBuildDetailMesh, APolygonWithoutItsRegionBelowSeedsFromItsCorners)
{
    RecordingBuildContext context;
    FloorChain chain = BuildFloor(context, {"######", "######", "######", "######", "######", "######"});
    ASSERT_EQ(chain.mesh->polyCount, 1);
    // No span of the field has region 9, so the search by region finds nothing under the polygon.
    // The heights must still come out at 10 + 1.
    chain.mesh->regs[0] = 9;
    PolyMeshDetailPtr detail(AllocPolyMeshDetail());
    ASSERT_TRUE(rcBuildPolyMeshDetail(&context, *chain.mesh, *chain.compact, 1.0f, 0.5f, *detail));
    for (int32_t j = 0; j < detail->vertCount; ++j)
        EXPECT_EQ(detail->verts[j * 3 + 1], 11.0f) << "vertex " << j;
}

TEST(NavBuildDetailMesh, JoiningConcatenatesWithRaisedBases)
{
    RecordingBuildContext context;
    FloorChain chain = BuildFloor(context, {"######", "######", "######"});
    PolyMeshDetailPtr first(AllocPolyMeshDetail()), second(AllocPolyMeshDetail());
    ASSERT_TRUE(rcBuildPolyMeshDetail(&context, *chain.mesh, *chain.compact, 2.0f, 1.0f, *first));
    ASSERT_TRUE(rcBuildPolyMeshDetail(&context, *chain.mesh, *chain.compact, 2.0f, 1.0f, *second));
    // The null entry in the middle must be skipped. The inputs are only lent: their own pointers
    // free them, so the joined mesh has to hold copies.
    PolyMeshDetail* inputs[3] = {first.get(), nullptr, second.get()};
    PolyMeshDetailPtr joined(AllocPolyMeshDetail());
    ASSERT_TRUE(JoinDetailMeshes(&context, inputs, 3, *joined));
    EXPECT_EQ(joined->meshCount, first->meshCount * 2);
    EXPECT_EQ(joined->vertCount, first->vertCount * 2);
    EXPECT_EQ(joined->triCount, first->triCount * 2);
    // The second input's first sub-mesh follows directly after those of the first. If the first
    // has 4 vertices, a baseVert of 0 becomes 4 here, and baseTri is raised in the same way by the
    // triangle count.
    const DetailSubMesh& copied = joined->meshes[first->meshCount];
    EXPECT_EQ(copied.baseVert, second->meshes[0].baseVert + uint32_t(first->vertCount));
    EXPECT_EQ(copied.baseTri, second->meshes[0].baseTri + uint32_t(first->triCount));
    EXPECT_EQ(context.timersEnded[kBuildTimerMergePolyMeshDetail], 1);
}

TEST(NavBuildDetailMesh, EachAllocationFailsOnceWithAnErrorAndNoLeak)
{
    // Listed in the order of the requests, so skip is the index. The floor is one polygon over 6 ×
    // 6 cells: 'bounds' has 4 values for it, 'poly' 6 vertices of 3 coordinates, and 'hp.data' one
    // height per cell.
    const char* const messages[] = {
        "rcBuildPolyMeshDetail: Out of memory 'bounds' (4).",
        "rcBuildPolyMeshDetail: Out of memory 'poly' (18).",
        "rcBuildPolyMeshDetail: Out of memory 'hp.data' (36).",
        "rcBuildPolyMeshDetail: Out of memory 'dmesh.meshes' (4).",
        "rcBuildPolyMeshDetail: Out of memory 'dmesh.verts' (18).",
        "rcBuildPolyMeshDetail: Out of memory 'dmesh.tris' (48).",
    };
    for (int32_t skip = 0;; ++skip)
    {
        SCOPED_TRACE(skip);
        FailingBuildAllocator allocator;
        RecordingBuildContext context;
        bool built = false;
        {
            FloorChain chain = BuildFloor(context, {"######", "######", "######", "######", "######", "######"});
            PolyMeshDetailPtr detail(AllocPolyMeshDetail());
            // The floor and the empty detail mesh are built first, so only requests made by the
            // detail step are counted.
            allocator.RefuseNext(skip);
            built = rcBuildPolyMeshDetail(&context, *chain.mesh, *chain.compact, 1.0f, 0.5f, *detail);
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0);
        if (!allocator.Refused())
        {
            EXPECT_TRUE(built);
            // At least 7 requests were refused in turn, so one beyond the listed messages was
            // covered too.
            EXPECT_GT(skip, 6);
            break;
        }
        // Unlike hole joining in the contour step, no refusal here is survivable: each must end
        // the build with exactly one error.
        EXPECT_FALSE(built);
        EXPECT_EQ(context.errors, 1) << context.lastText;
        if (skip < 6)
        {
            EXPECT_EQ(context.lastText, messages[skip]);
        }
    }
}
} // namespace
