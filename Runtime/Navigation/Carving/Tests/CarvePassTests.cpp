/*
 * Runs CarveHulls on a mesh of two adjoining unit quads and checks what survives, in which order
 * and with how much area. A test fills the mesh, builds hulls from planes and a list of candidate
 * polygons, carves, then reads the mesh back. The polygons and sourcePolygons arrays run in
 * parallel, so a piece is traced to its quad by index. Area measures the cut, while vertex and
 * polygon counts show whether pieces were welded and merged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "Runtime/Navigation/Carving/CarveMesh.h"
#include "Runtime/Navigation/Carving/CarvePass.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

namespace
{
constexpr float kPassTolerance = 1e-3f;

// Two unit quads side by side, polygon 0 over x in [0, 1], polygon 1 over [1, 2], as a tile holds them.
void FillPassTestMesh(CarveMesh& mesh)
{
    // Init has to empty the mesh as well, since one test refills a mesh that was already carved.
    mesh.Init(kPassTolerance);
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0),
             Vector3f(2, 0, 1), Vector3f(2, 0, 0)})
        mesh.AddVertex(p);
    // Both quads run clockwise seen from above and share the edge between vertices 2 and 3, which
    // they pass in opposite directions. The numbers depend on the order in which the vertices were
    // added.
    const uint16_t slots[2][4] = {{0, 1, 2, 3}, {3, 2, 4, 5}};
    for (int p = 0; p < 2; ++p)
    {
        TilePolygon tile = {};
        tile.vertexCount = 4;
        for (int k = 0; k < 4; ++k)
            tile.vertexIndices[k] = slots[p][k];
        mesh.AddTilePolygon(tile, p);
    }
}

CarveHull PassTestHull(float x0, float x1, float z0, float z1, std::initializer_list<int32_t> candidates)
{
    CarveHull hull;
    // The normals point outwards, so a point is inside where all four distances are negative: with
    // x0 = 0.2, x = 0.3 gives -0.3 + 0.2 = -0.1. No plane has a y part, so the footprint has no
    // upper or lower end.
    hull.planes.push_back(ClipPlane{-1, 0, 0, x0});
    hull.planes.push_back(ClipPlane{0, 0, 1, -z1});
    hull.planes.push_back(ClipPlane{1, 0, 0, -x1});
    hull.planes.push_back(ClipPlane{0, 0, -1, z0});
    for (const int32_t c : candidates)
        hull.polygons.push_back(c);
    return hull;
}

float PassTestArea(const CarveMesh& mesh, int32_t source)
{
    float area = 0.0f;
    for (size_t i = 0; i < mesh.polygons.size(); ++i)
    {
        if (mesh.sourcePolygons[i] != source)
            continue;
        const CarvePolygon& polygon = mesh.polygons[i];
        const Vector3f& o = mesh.vertices[polygon.vertices[0]];
        for (int k = 2; k < polygon.vertexCount; ++k)
        {
            const Vector3f a = mesh.vertices[polygon.vertices[k - 1]] - o;
            const Vector3f b = mesh.vertices[polygon.vertices[k]] - o;
            // Positive for clockwise triangles seen from above: quad 0 gives 0.5 + 0.5 = 1. A
            // flipped piece would subtract and an overlap would count twice, so either shifts the
            // sum.
            area += 0.5f * (a.z * b.x - a.x * b.z);
        }
    }
    return area;
}
} // namespace

TEST(CarvePass, NothingIsCarvedWithoutCandidatesOrWhereTheFootprintMisses)
{
    struct Case
    {
        const char* name;
        bool withHull;
        CarveHull hull;
    };
    // The mesh holds polygons 0 and 1, so 7 and -1 miss on both ends. The last footprint stops at
    // x = -0.01, ten tolerances short of quad 0.
    Case cases[3] = {
        {"no hulls", false, CarveHull()},
        {"candidates that name no polygon", true, PassTestHull(0.2f, 0.5f, 0.2f, 0.5f, {7, -1})},
        {"a footprint beside the polygon beyond the tolerance", true, PassTestHull(-1, -0.01f, 0, 1, {0})},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        CarveMesh mesh;
        FillPassTestMesh(mesh);
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        if (row.withHull)
            hulls.push_back(row.hull);
        EXPECT_FALSE(CarveHulls(mesh, hulls));
        ASSERT_EQ(mesh.polygons.size(), 2u);
        EXPECT_EQ(mesh.vertices.size(), 6u);
        EXPECT_EQ(mesh.polygons[1].vertices[2], 4);
    }
}

TEST(CarvePass, ACoveredPolygonDisappearsAndCutPiecesFollowTheSurvivors)
{
    CarveMesh mesh;
    FillPassTestMesh(mesh);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    hulls.push_back(PassTestHull(-1, 1, -1, 2, {0}));
    EXPECT_TRUE(CarveHulls(mesh, hulls));
    ASSERT_EQ(mesh.polygons.size(), 1u) << "no piece takes the covered polygon's place";
    EXPECT_EQ(mesh.sourcePolygons[0], 1);

    FillPassTestMesh(mesh);
    // Quad 1 is listed as a candidate yet lies beyond x = 0.75, so being listed alone must not
    // mark it as carved.
    hulls[0] = PassTestHull(0.25f, 0.75f, 0.25f, 0.75f, {1, 0});
    EXPECT_TRUE(CarveHulls(mesh, hulls));
    ASSERT_GT(mesh.polygons.size(), 2u);
    EXPECT_EQ(mesh.sourcePolygons[0], 1) << "the untouched polygon moves to the front";
    EXPECT_EQ(mesh.polygons[0].carved, 0);
    for (size_t i = 1; i < mesh.polygons.size(); ++i)
    {
        EXPECT_EQ(mesh.sourcePolygons[i], 0);
        EXPECT_EQ(mesh.polygons[i].carved, 1);
        EXPECT_LE(mesh.polygons[i].vertexCount, 6);
    }
    EXPECT_NEAR(PassTestArea(mesh, 0), 0.75f, 1e-5f);
    EXPECT_NEAR(PassTestArea(mesh, 1), 1.0f, 1e-6f);
}

TEST(CarvePass, AFootprintTouchingOneCornerWithinTheToleranceRebuildsThePolygonWhole)
{
    CarveMesh mesh;
    FillPassTestMesh(mesh);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // The footprint reaches 0.0005 into the corner at the origin. A cut there would take 2.5e-7 of
    // area, less than the area check resolves, so the vertex counts decide.
    hulls.push_back(PassTestHull(-1, 0.5f * kPassTolerance, -1, 0.5f * kPassTolerance, {0}));
    EXPECT_TRUE(CarveHulls(mesh, hulls));
    ASSERT_EQ(mesh.polygons.size(), 2u);
    EXPECT_EQ(mesh.polygons[1].carved, 1);
    EXPECT_EQ(mesh.polygons[1].vertexCount, 4) << "the fan from the touching point merges back into the quad";
    EXPECT_EQ(mesh.vertices.size(), 6u) << "its corners weld onto the tile's vertices";
    EXPECT_NEAR(PassTestArea(mesh, 0), 1.0f, 1e-6f);
}

TEST(CarvePass, ASecondFootprintCutsThePiecesOfTheFirst)
{
    CarveMesh mesh;
    FillPassTestMesh(mesh);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    hulls.push_back(PassTestHull(0.2f, 0.5f, 0.2f, 0.5f, {0}));
    hulls.push_back(PassTestHull(0.4f, 0.7f, 0.4f, 0.7f, {0}));
    EXPECT_TRUE(CarveHulls(mesh, hulls));
    // The footprints overlap in a square of side 0.1, whose 0.01 must be taken off once: 0.83
    // remains.
    EXPECT_NEAR(PassTestArea(mesh, 0), 1.0f - (0.09f + 0.09f - 0.01f), 1e-5f);
    for (const CarvePolygon& polygon : mesh.polygons)
        EXPECT_LE(polygon.vertexCount, 6);
}

TEST(CarvePass, ACandidateListedTwiceCountsOnce)
{
    CarveMesh once, twice;
    FillPassTestMesh(once);
    FillPassTestMesh(twice);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    hulls.push_back(PassTestHull(0.25f, 0.75f, 0.25f, 0.75f, {0}));
    EXPECT_TRUE(CarveHulls(once, hulls));
    hulls[0].polygons.push_back(0);
    EXPECT_TRUE(CarveHulls(twice, hulls));
    ASSERT_EQ(once.polygons.size(), twice.polygons.size());
    ASSERT_EQ(once.vertices.size(), twice.vertices.size());
    // A bytewise comparison also pins the order of the pieces and of their vertex slots.
    EXPECT_EQ(std::memcmp(once.polygons.data(), twice.polygons.data(), once.polygons.size() * sizeof(CarvePolygon)), 0);
    EXPECT_EQ(std::memcmp(once.vertices.data(), twice.vertices.data(), once.vertices.size() * sizeof(Vector3f)), 0);
}

TEST(CarvePass, AFootprintPastTheClippersCapacityFlagsTheMesh)
{
    CarveMesh mesh;
    FillPassTestMesh(mesh);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    CarveHull hull;
    // All planes are the same and hold x up to 5, so both quads lie inside and the number of
    // planes alone makes the carve fail. The flag tells this false result from one where nothing
    // was hit.
    for (int i = 0; i < 128; ++i)
        hull.planes.push_back(ClipPlane{1, 0, 0, -5});
    hull.polygons.push_back(0);
    hulls.push_back(hull);
    EXPECT_FALSE(CarveHulls(mesh, hulls));
    EXPECT_TRUE(mesh.limitExceeded);
}
