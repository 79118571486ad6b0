/*
 * Feeds hand-written contour outlines through the polygon mesh builder and checks the counts,
 * neighbour entries, messages and live blocks that result. MakeContours turns outlines into a
 * contour set, and BuildMesh runs the build and hands back the mesh. Cells are 1 unit wide and
 * high, so outline numbers reappear as mesh vertex coordinates. With 6 vertices per polygon a
 * polygon record has 12 entries, 6 vertex indices and then 6 edge entries, which explains offsets
 * such as p * 12 + 6 + j.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// Outline vertices (x, y, z, w) in the traced outlines' turning order: +z, then +x, then -z.
using Outline = std::vector<int32_t>;

// A contour set of the given outlines over a width × height tile, region i + 1 for outline i.
ContourSetPtr MakeContours(const std::vector<Outline>& outlines, int32_t width, int32_t height, int32_t borderWidth = 0)
{
    ContourSetPtr set(AllocContourSet());
    // The extra element keeps the request above zero bytes when there are no outlines.
    set->contours = static_cast<Contour*>(BuildAlloc(sizeof(Contour) * (outlines.size() + 1), kBuildAllocPersistent));
    set->width = width;
    set->height = height;
    set->borderWidth = borderWidth;
    set->cellSize = 1.0f;
    set->cellHeight = 1.0f;
    set->boundsMax[0] = float(width);
    set->boundsMax[2] = float(height);
    for (const Outline& outline : outlines)
    {
        // The count goes up here, before the region is assigned below, so the first outline gets
        // region 1.
        Contour& contour = set->contours[set->contourCount++];
        std::memset(&contour, 0, sizeof(Contour));
        contour.vertCount = int32_t(outline.size() / 4);
        contour.verts = static_cast<int32_t*>(BuildAlloc(sizeof(int32_t) * (outline.size() + 1), kBuildAllocPersistent));
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!outline.empty())
            std::memcpy(contour.verts, outline.data(), outline.size() * sizeof(int32_t));
        contour.region = uint16_t(set->contourCount);
        contour.area = 63;
    }
    return set;
}

// The expectation is non-fatal, so the mesh comes back after a failed build too and the caller can
// still examine it.
PolyMeshPtr BuildMesh(RecordingBuildContext& context, const ContourSet& set, int32_t vertsPerPoly, bool expectBuilt = true)
{
    PolyMeshPtr mesh(AllocPolyMesh());
    EXPECT_EQ(rcBuildPolyMesh(&context, set, vertsPerPoly, *mesh), expectBuilt) << context.lastText;
    return mesh;
}

const Outline kSquare = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 4, 0, 0, 0};

TEST(NavBuildPolyMesh, ShortContoursAddNothingAndSquaresMergeUpToTheVertexLimit)
{
    struct Row
    {
        const char* name;
        std::vector<Outline> outlines;
        int32_t vertsPerPoly;
        int32_t vertices;
        int32_t polygons;
    };
    // An outline of n corners is cut into n - 2 triangles, which merge over shared edges while the
    // result fits the limit. The square's two triangles have 3 + 3 - 2 = 4 corners together, too
    // many for 3 but not for 6. Five corners give 3 triangles, of which only one pair merges here.
    const Row rows[] = {
        {"two vertices", {{0, 0, 0, 0, 0, 0, 4, 0}}, 6, 0, 0},
        {"a square with 3 per polygon", {kSquare}, 3, 4, 2},
        {"a square with 6 per polygon", {kSquare}, 6, 4, 1},
        {"a collinear corner refuses the merge across it", {{0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 4, 0, 0, 0, 2, 0, 0, 0}}, 6, 5, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ContourSetPtr set = MakeContours(row.outlines, 8, 8);
        RecordingBuildContext context;
        PolyMeshPtr mesh = BuildMesh(context, *set, row.vertsPerPoly);
        EXPECT_EQ(mesh->vertCount, row.vertices);
        EXPECT_EQ(mesh->polyCount, row.polygons);
        EXPECT_EQ(mesh->vertsPerPoly, row.vertsPerPoly);
        for (int32_t i = 0; i < mesh->polyCount; ++i)
        {
            EXPECT_EQ(mesh->regs[i], 1);
            EXPECT_EQ(mesh->areas[i], 63);
            EXPECT_EQ(mesh->flags[i], 0u);
        }
        EXPECT_EQ(context.errors + context.warnings, 0) << context.lastText;
        EXPECT_EQ(context.timersEnded[kBuildTimerBuildPolyMesh], 1);
    }
}

TEST(NavBuildPolyMesh, SharedCornersWeldWithin2InHeightAndLinkTheirPolygons)
{
    for (int32_t dy : {2, 3})
    {
        SCOPED_TRACE(dy);
        // Two squares sharing the edge x = 4; the right one's shared corners dy voxels higher.
        const Outline left = kSquare;
        const Outline right = {4, dy, 0, 0, 4, dy, 4, 0, 8, 0, 4, 0, 8, 0, 0, 0};
        ContourSetPtr set = MakeContours({left, right}, 8, 8);
        RecordingBuildContext context;
        PolyMeshPtr mesh = BuildMesh(context, *set, 6);
        ASSERT_EQ(mesh->polyCount, 2);
        // Welding the two shared corners leaves 4 + 4 - 2 = 6 vertices; at a height gap of 3 all 8
        // stay separate.
        EXPECT_EQ(mesh->vertCount, dy == 2 ? 6 : 8);
        int32_t linked = 0;
        for (int32_t p = 0; p < 2; ++p)
            for (int32_t j = 0; j < 6; ++j)
                linked += mesh->polys[p * 12 + 6 + j] == (1 - p) ? 1 : 0;
        // Neighbours are found through common vertex indices, so without the weld there is no
        // link. With it each polygon names the other once, which makes 2.
        EXPECT_EQ(linked, dy == 2 ? 2 : 0);
    }
}

TEST(NavBuildPolyMesh, PortalsMarkTheTileSidesOnlyWithABorder)
{
    for (int32_t border : {0, 2})
    {
        SCOPED_TRACE(border);
        ContourSetPtr set = MakeContours({kSquare}, 4, 4, border);
        RecordingBuildContext context;
        PolyMeshPtr mesh = BuildMesh(context, *set, 6);
        ASSERT_EQ(mesh->polyCount, 1);
        const uint16_t* p = mesh->polys;
        std::vector<uint16_t> entries;
        for (int32_t j = 0; j < CountPolygonVertices(p, 6); ++j)
        {
            const uint16_t* a = mesh->verts + p[j] * 3;
            // The modulo pairs the last vertex with the first.
            const uint16_t* b = mesh->verts + p[(j + 1) % CountPolygonVertices(p, 6)] * 3;
            uint16_t expected = kMeshNullIndex;
            // An edge lies on a side only if both its ends do. Edge (0, 0) to (0, 4) has x = 0
            // twice and yields 0x8000; the sides z = 4, x = 4 and z = 0 follow. Without a border
            // the same edges keep the null index.
            if (border > 0)
            {
                if (a[0] == 0 && b[0] == 0)
                    expected = 0x8000;
                else if (a[2] == 4 && b[2] == 4)
                    expected = 0x8001;
                else if (a[0] == 4 && b[0] == 4)
                    expected = 0x8002;
                else
                    expected = 0x8003;
            }
            EXPECT_EQ(p[6 + j], expected) << "edge " << j;
            entries.push_back(p[6 + j]);
        }
        EXPECT_EQ(entries.size(), 4u);
    }
}

TEST(NavBuildPolyMesh, BorderVerticesGoUnlessTheirRemovalWouldLeaveTooFewEdges)
{
    // A square whose bottom edge has a border vertex in its middle: the vertex is removed and the
    // square closes into one polygon.
    const Outline marked = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 4, 0, 0, 0, 2, 0, 0, kBorderVertexFlag};
    ContourSetPtr set = MakeContours({marked}, 8, 8);
    RecordingBuildContext context;
    PolyMeshPtr mesh = BuildMesh(context, *set, 6);
    EXPECT_EQ(mesh->vertCount, 4);
    EXPECT_EQ(mesh->polyCount, 1);
    // A lone triangle's corner cannot go: two edges would be left.
    const Outline triangle = {0, 0, 0, kBorderVertexFlag, 0, 0, 4, 0, 4, 0, 0, 0};
    ContourSetPtr lone = MakeContours({triangle}, 8, 8);
    PolyMeshPtr kept = BuildMesh(context, *lone, 6);
    EXPECT_EQ(kept->vertCount, 3);
    EXPECT_EQ(kept->polyCount, 1);
    // Two triangles meeting only at a corner: four open edges there, so it stays.
    const Outline first = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, kBorderVertexFlag};
    // Touches the first triangle at (4, 4) alone. The corner is flagged in both outlines, so the
    // flag is there whichever copy the weld keeps.
    const Outline second = {4, 0, 4, kBorderVertexFlag, 4, 0, 8, 0, 8, 0, 8, 0};
    ContourSetPtr bowTie = MakeContours({first, second}, 8, 8);
    PolyMeshPtr both = BuildMesh(context, *bowTie, 6);
    EXPECT_EQ(both->vertCount, 5);
    EXPECT_EQ(both->polyCount, 2);
    EXPECT_FALSE(canRemoveVertex(&context, *both, 2));
    // The context is shared by all three builds, so this covers them together: keeping a vertex
    // that cannot go is no error.
    EXPECT_EQ(context.errors, 0) << context.lastText;
}

TEST(NavBuildPolyMesh, ContourVertexCountsAbove65533AreRefused)
{
    for (int32_t total : {65533, 65534})
    {
        SCOPED_TRACE(total);
        // Quads and triangles of distinct corners: as many quads as make the rest divisible by 3.
        std::vector<Outline> outlines;
        int32_t quads = 0;
        // 65533 leaves remainder 1 when divided by 3, so one quad is needed (65529 = 3 × 21843);
        // 65534 leaves 2 and needs two (65526 = 3 × 21842).
        while ((total - 4 * quads) % 3 != 0)
            ++quads;
        int32_t placed = 0;
        for (int32_t cell = 0; placed < total; ++cell)
        {
            // Shapes are 2 wide on a pitch of 3, so no corners coincide and nothing welds. The
            // last column ends at x = 199 × 3 + 2 = 599, inside the 600-wide tile.
            const int32_t x = (cell % 200) * 3, z = (cell / 200) * 3;
            if (cell < quads)
            {
                outlines.push_back({x, 0, z, 0, x, 0, z + 2, 0, x + 2, 0, z + 2, 0, x + 2, 0, z, 0});
                placed += 4;
                continue;
            }
            outlines.push_back({x, 0, z, 0, x, 0, z + 2, 0, x + 2, 0, z, 0});
            placed += 3;
        }
        ASSERT_EQ(placed, total);
        ContourSetPtr set = MakeContours(outlines, 600, 600);
        RecordingBuildContext context;
        PolyMeshPtr mesh = BuildMesh(context, *set, 6, total == 65533);
        if (total == 65533)
        {
            EXPECT_EQ(mesh->vertCount, 65533);
        }
        else
        {
            EXPECT_EQ(context.lastText, "rcBuildPolyMesh: Too many vertices 65534.");
        }
    }
}

TEST(NavBuildPolyMesh, MergingTilesWeldsTheirSharedSideAndKeepsOnlyOuterPortals)
{
    RecordingBuildContext context;
    PolyMesh empty = {};
    // Merging no inputs is a success that leaves the output without a vertex array.
    EXPECT_TRUE(rcMergePolyMeshes(&context, nullptr, 0, empty));
    EXPECT_EQ(empty.verts, nullptr);

    ContourSetPtr leftSet = MakeContours({kSquare}, 4, 4, 1);
    ContourSetPtr rightSet = MakeContours({kSquare}, 4, 4, 1);
    // The outline stays local to its tile; only the bounds move the right tile 4 units along x, so
    // its x = 0 side meets the left tile's x = 4 side.
    rightSet->boundsMin[0] = 4.0f;
    rightSet->boundsMax[0] = 8.0f;
    PolyMeshPtr left = BuildMesh(context, *leftSet, 6);
    PolyMeshPtr right = BuildMesh(context, *rightSet, 6);
    PolyMesh* inputs[2] = {left.get(), right.get()};
    PolyMeshPtr merged(AllocPolyMesh());
    ASSERT_TRUE(rcMergePolyMeshes(&context, inputs, 2, *merged));
    EXPECT_EQ(merged->vertCount, 6);
    EXPECT_EQ(merged->polyCount, 2);
    EXPECT_EQ(merged->boundsMax[0], 8.0f);
    int32_t portals = 0, links = 0;
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t j = 0; j < 4; ++j)
        {
            const uint16_t entry = merged->polys[p * 12 + 6 + j];
            // An edge with nothing behind it holds the null index, which is excluded by name so
            // that it cannot be counted as a portal.
            portals += (entry & kPortalEdgeFlag) != 0 && entry != kMeshNullIndex ? 1 : 0;
            links += entry == (1 - p) ? 1 : 0;
        }
    // Left: x = 0, z = 0 and z = 4 kept, x = 4 dropped; right: the same with x = 8 kept.
    EXPECT_EQ(portals, 6);
    EXPECT_EQ(links, 2);
    EXPECT_EQ(context.timersEnded[kBuildTimerMergePolyMesh], 1);

    PolyMeshPtr copy(AllocPolyMesh());
    ASSERT_TRUE(rcCopyPolyMesh(&context, *merged, *copy));
    EXPECT_EQ(copy->polyCapacity, 2);
    EXPECT_EQ(std::memcmp(copy->polys, merged->polys, 2 * 12 * sizeof(uint16_t)), 0);
    EXPECT_EQ(std::memcmp(copy->verts, merged->verts, 6 * 3 * sizeof(uint16_t)), 0);
}

TEST(NavBuildPolyMesh, EachAllocationFailsOnceWithItsMessageAndNoLeak)
{
    // Listed in the order the build requests them, so an entry's position is the number of
    // requests let through before it. The outline's 5 corners give 5 - 2 = 3 triangles, hence 3
    // regions, 3 areas and 3 × 12 = 36 polygon entries.
    const char* const messages[] = {
        "rcBuildPolyMesh: Out of memory 'vflags' (5).",
        "rcBuildPolyMesh: Out of memory 'mesh.verts' (5).",
        "rcBuildPolyMesh: Out of memory 'mesh.polys' (36).",
        "rcBuildPolyMesh: Out of memory 'mesh.regs' (3).",
        "rcBuildPolyMesh: Out of memory 'mesh.areas' (3).",
        "rcBuildPolyMesh: Out of memory 'nextVert' (5).",
        "rcBuildPolyMesh: Out of memory 'firstVert' (4096).",
        "rcBuildPolyMesh: Out of memory 'indices' (5).",
        "rcBuildPolyMesh: Out of memory 'tris' (15).",
        "rcBuildPolyMesh: Out of memory 'polys' (30).",
    };
    const Outline marked = {0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 4, 0, 4, 0, 0, 0, 2, 0, 0, kBorderVertexFlag};
    // The loop has no bound of its own: it ends at the first skip for which the build finishes
    // without meeting a refusal.
    for (int32_t skip = 0;; ++skip)
    {
        SCOPED_TRACE(skip);
        FailingBuildAllocator allocator;
        RecordingBuildContext context;
        bool built = false;
        {
            // The inner scope destroys the set and the mesh before the live blocks are counted.
            ContourSetPtr set = MakeContours({marked}, 8, 8);
            PolyMeshPtr mesh(AllocPolyMesh());
            // Armed only after the set and the mesh record exist, so skip counts the build's own
            // requests.
            allocator.RefuseNext(skip);
            built = rcBuildPolyMesh(&context, *set, 6, *mesh);
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0);
        if (!allocator.Refused())
        {
            EXPECT_TRUE(built);
            // A build that makes n requests is first untouched at skip = n, so this demands at
            // least one request past the ten listed ones.
            EXPECT_GT(skip, 10);
            break;
        }
        if (built)
        {
            // The border vertex's check could not allocate: the vertex stays, with a warning.
            EXPECT_GE(context.warnings, 1);
            continue;
        }
        EXPECT_GE(context.errors, 1);
        if (skip < 10)
        {
            EXPECT_EQ(context.lastText, messages[skip]);
        }
    }
}
} // namespace
