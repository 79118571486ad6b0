/*
 * Tests the ground-height lookup over height meshes and terrain, and the building of a height
 * mesh's box tree. A helper makes small meshes of level triangles, with or without a tree, and the
 * fixture registers them as one surface while keeping the arrays itself. Most tests then place a
 * point, ask for its height and check both the result and the y the point is left with. The tree
 * tests compare the nodes and the reordered indices, or spoil a tree on purpose and expect a
 * warning.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Tests/PlaneHeightTerrain.h"

namespace
{
// A height mesh of flat triangles, each a right triangle of legs 2 at (x, z) and height y.
struct FlatTriangle
{
    // The order is x, z, y: {3, 0, 1.0f} is a triangle at x 3 and z 0 with height 1.
    float x, z, y;
};

HeightMeshData FlatTriangles(const std::vector<FlatTriangle>& triangles, bool withTree, int leafSize = 2)
{
    HeightMeshData mesh;
    // The box starts inside out, so the first corner sets both ends. An empty triangle list would
    // leave it that way.
    Vector3f low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (const FlatTriangle& t : triangles)
    {
        // Triangles share no vertices, so before a tree is built triangle t uses the indices 3t to
        // 3t + 2.
        const int32_t base = int32_t(mesh.m_Vertices.size());
        const Vector3f corners[3] = {Vector3f(t.x, t.y, t.z), Vector3f(t.x, t.y, t.z + 2), Vector3f(t.x + 2, t.y, t.z)};
        for (const Vector3f& c : corners)
        {
            mesh.m_Vertices.push_back(c);
            low = Vector3f(std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z));
            high = Vector3f(std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z));
        }
        for (int k = 0; k < 3; ++k)
            mesh.m_Indices.push_back(base + k);
    }
    // The box is given as centre and half size: a single triangle at x 0 spans 0 to 2, which makes
    // both 1 along x.
    mesh.m_Bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    if (withTree)
        BuildHeightMeshTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, leafSize);
    return mesh;
}

class HeightMeshQueryTest : public testing::Test
{
protected:
    // One surface of the given meshes and heightmaps with cell size 0.25 and climb 0.5.
    void Register(std::vector<HeightMeshData> meshes, std::vector<HeightmapData> heightmaps = {}, float climb = 0.5f)
    {
        // Register appends to the arrays, so a test that calls it in a loop clears them first to
        // drop the previous case's meshes.
        for (HeightMeshData& mesh : meshes)
            m_Meshes.push_back(std::move(mesh));
        for (const HeightmapData& heightmap : heightmaps)
            m_Heightmaps.push_back(heightmap);
        m_Query.AddSurface(7, &m_Meshes, &m_Heightmaps, 0.25f, climb);
    }

    // The arrays are declared before m_Query and therefore destroyed after it, because the query
    // is given their addresses.
    dynamic_array<HeightMeshData> m_Meshes{kMemDynamicArray};
    dynamic_array<HeightmapData> m_Heightmaps{kMemDynamicArray};
    HeightMeshQuery m_Query;
};
} // namespace

TEST_F(HeightMeshQueryTest, WithoutASurfaceThereIsNoHeight)
{
    Vector3f p(1, 2, 3);
    EXPECT_FALSE(m_Query.GetHeight(p));
    // A failed lookup must leave the point as it was. The tables below check the same by listing
    // the query's own y as the height of a miss.
    EXPECT_EQ(p, Vector3f(1, 2, 3));
    // A surface with neither kind of height data is not stored.
    m_Query.AddSurface(3, &m_Meshes, &m_Heightmaps, 0.25f, 0.5f);
    EXPECT_EQ(m_Query.SurfaceCount(), 0);
}

TEST_F(HeightMeshQueryTest, TheHighestPointInTheSquareBelowTheClimbIsTaken)
{
    // Two stacked floors over (0.5, 0.5): y 1 and y 0.2.
    Register({FlatTriangles({{0, 0, 1.0f}, {0, 0, 0.2f}}, false)});
    struct Case
    {
        const char* name;
        Vector3f p;
        bool found;
        float height;
    };
    // A floor counts only when it lies below y plus the climb of 0.5. At y 0.5 the limit is 1.0,
    // so the floor at 1 drops out and 0.2 is taken; at 0.5001 the upper floor qualifies. At -0.4
    // the limit is 0.1, which is under both floors.
    const Case cases[] = {
        {"top y + climb exactly on the upper floor is left out", Vector3f(0.5f, 0.5f, 0.5f), true, 0.2f},
        {"just below the top it is taken", Vector3f(0.5f, 0.5001f, 0.5f), true, 1.0f},
        {"below both floors by more than the climb", Vector3f(0.5f, -0.4f, 0.5f), false, -0.4f},
        {"beside the triangles", Vector3f(9, 0.5f, 9), false, 0.5f},
        // The square of half-size 0.25 around x -0.25 touches the triangles' edge x = 0 only.
        {"an edge contact", Vector3f(-0.25f, 0.5f, 1.0f), false, 0.5f},
        {"a corner contact", Vector3f(-0.25f, 0.5f, -0.25f), false, 0.5f},
        {"a square reaching 0.05 over the edge", Vector3f(-0.2f, 0.5f, 1.0f), true, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3f p = c.p;
        EXPECT_EQ(m_Query.GetHeight(p), c.found);
        EXPECT_FLOAT_EQ(p.y, c.height);
        EXPECT_EQ(p.x, c.p.x);
        EXPECT_EQ(p.z, c.p.z);
    }
}

// The mesh without nodes is the reference, and the same triangles in a tree with up to three per
// leaf must give identical answers.
TEST_F(HeightMeshQueryTest, TheTreeWalkFindsWhatTheFlatSearchFinds)
{
    std::vector<FlatTriangle> triangles;
    // 7 and 40 share no factor, so x takes each value from 0 to 39 once, in scattered order. The
    // heights run from 0 to 0.9, all under the limit of 1.5 for a query at y 1, so overlapping
    // triangles compete.
    for (int i = 0; i < 40; ++i)
        triangles.push_back({float((i * 7) % 40), float((i * 3) % 5) * 3.0f, float(i % 4) * 0.3f});
    HeightMeshQuery flat;
    dynamic_array<HeightMeshData> flatMeshes(kMemDynamicArray);
    flatMeshes.push_back(FlatTriangles(triangles, false));
    flat.AddSurface(1, &flatMeshes, nullptr, 0.25f, 0.5f);
    Register({FlatTriangles(triangles, true, 3)});
    ASSERT_FALSE(m_Meshes[0].m_Nodes.empty());
    // The triangles cover x 0 to 41 and z 0 to 14, so the grid also samples points beyond every
    // side.
    for (float x = -1.0f; x < 42.0f; x += 0.37f)
    {
        for (float z = -1.0f; z < 15.0f; z += 0.53f)
        {
            Vector3f a(x, 1.0f, z), b(x, 1.0f, z);
            const bool foundFlat = flat.GetHeight(a);
            ASSERT_EQ(m_Query.GetHeight(b), foundFlat) << x << ", " << z;
            // This is compared on misses too, where both points must still hold 1.
            EXPECT_EQ(a.y, b.y);
        }
    }
}

TEST_F(HeightMeshQueryTest, TheTerrainWinsTiesAndMustLieBelowTheQuery)
{
    PlaneHeightTerrain terrain;
    HeightmapData heightmap;
    // The terrain square is 100 wide, so a corner at -50 puts the world origin at its middle.
    heightmap.position = Vector3f(-50, 0, -50);
    struct Case
    {
        const char* name;
        float meshY;     // the height-mesh floor
        float terrainY;  // the plane's height
        float queryY;
        bool unloaded;
        bool found;
        float height;
    };
    // The climb is 1 here, so mesh floors below 2.5 qualify for a query at 1.5. In the first row
    // the mesh is 0.5 above and the terrain 0.5 below, and the tie goes to the terrain. In the
    // second the mesh is only 0.1 away and wins.
    const Case cases[] = {
        {"equal distances above and below: the terrain", 2.0f, 1.0f, 1.5f, false, true, 1.0f},
        {"the mesh nearer", 1.4f, 1.0f, 1.5f, false, true, 1.4f},
        {"the terrain nearer", 0.2f, 1.0f, 1.5f, false, true, 1.0f},
        {"a terrain at the query's own height is not taken", 0.2f, 1.5f, 1.5f, false, true, 0.2f},
        {"a terrain above y but within the climb is not taken; the mesh there is", 1.8f, 1.8f, 1.5f, false, true, 1.8f},
        {"unloaded terrain data gives no terrain height", 0.2f, 1.0f, 1.5f, true, true, 0.2f},
        {"unloaded and the mesh out of reach", 5.0f, 1.0f, 1.5f, true, false, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Meshes.clear();
        m_Heightmaps.clear();
        Register({FlatTriangles({{0, 0, c.meshY}}, true)}, {heightmap}, 1.0f);
        // The plane is set after the surface is registered, so these cases depend on heights being
        // sampled at query time.
        terrain.c = c.terrainY;
        terrain.unloaded = c.unloaded;
        Vector3f p(0.5f, c.queryY, 0.5f);
        EXPECT_EQ(m_Query.GetHeight(p), c.found);
        EXPECT_FLOAT_EQ(p.y, c.height);
    }
    // A sloped plane: a * u + b * v over the 100 m square.
    terrain.unloaded = false;
    terrain.a = 10.0f;
    terrain.c = 0.0f;
    float height = 0.0f;
    // At the middle of the square u is 0.5, so the slope gives 10 * 0.5 = 5. The query's y of 20
    // keeps the terrain below it, as a terrain height requires.
    ASSERT_TRUE(m_Query.GetTerrainHeight(Vector3f(0, 20, 0), height));
    EXPECT_FLOAT_EQ(height, 5.0f);
}

TEST_F(HeightMeshQueryTest, WithoutTheTerrainModuleOnlyHeightMeshesAnswer)
{
    HeightmapData heightmap;
    heightmap.position = Vector3f(-50, 0, -50);
    Register({}, {heightmap});
    EXPECT_EQ(m_Query.SurfaceCount(), 1) << "heightmaps alone register the surface";
    // The start value differs from the query's y of 2, so the check below shows that the output
    // was written.
    float height = 3.0f;
    EXPECT_FALSE(m_Query.GetTerrainHeight(Vector3f(0, 2, 0), height));
    EXPECT_EQ(height, 2.0f) << "on false the out height is the query's y";
    m_Query.RemoveSurface(7);
    EXPECT_EQ(m_Query.SurfaceCount(), 0);
}

TEST_F(HeightMeshQueryTest, FiveTrianglesMakeARootALeafAnInnerNodeAndTwoLeaves)
{
    // Built in shuffled x order; the splits sort along x.
    HeightMeshData mesh = FlatTriangles({{12, 0, 0}, {0, 0, 0}, {9, 0, 0}, {3, 0, 0}, {6, 0, 0}}, false);
    // Building the tree reorders m_Indices in place, so the source order is saved for the
    // comparison.
    const std::vector<int32_t> before(mesh.m_Indices.begin(), mesh.m_Indices.end());
    ASSERT_TRUE(BuildHeightMeshTree(mesh.m_Vertices, mesh.m_Indices, mesh.m_Nodes, 2));
    // With at most two triangles per leaf, five split into 2 and 3, and the 3 into 1 and 2. Depth
    // first this gives the root, the leaf of triangles 0 and 1, the inner node, the leaf of
    // triangle 2 and the leaf of triangles 3 and 4. The root's -5 stands for itself and four
    // descendants.
    struct Node
    {
        int32_t i, n;
    };
    // A missed inner node skips itself and all its descendants: k - i is the node after its subtree.
    const Node expected[] = {{-5, 0}, {0, 2}, {-3, 0}, {2, 1}, {3, 2}};
    ASSERT_EQ(mesh.m_Nodes.size(), 5u);
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(mesh.m_Nodes[size_t(k)].i, expected[k].i);
        // The count is compared for leaves only; the zeros listed for inner nodes are not checked.
        if (expected[k].i >= 0)
        {
            EXPECT_EQ(mesh.m_Nodes[size_t(k)].n, expected[k].n);
        }
    }
    // Leaf order is x order: the source triangles 1, 3, 4, 2, 0.
    const int order[] = {1, 3, 4, 2, 0};
    ASSERT_EQ(mesh.m_Indices.size(), 15u);
    for (int t = 0; t < 5; ++t)
    {
        // A triangle's three indices must move together and keep their order.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.m_Indices[size_t(t * 3 + k)], before[size_t(order[t] * 3 + k)]);
    }
    EXPECT_FLOAT_EQ(mesh.m_Nodes[0].min.x, 0.0f);
    // The rightmost triangle starts at 12 and has legs of 2, so the root box ends at 14.
    EXPECT_FLOAT_EQ(mesh.m_Nodes[0].max.x, 14.0f);

    HeightMeshData small = FlatTriangles({{0, 0, 0}, {3, 0, 0}}, false);
    BuildHeightMeshTree(small.m_Vertices, small.m_Indices, small.m_Nodes, 2);
    ASSERT_EQ(small.m_Nodes.size(), 1u) << "at most a leaf's worth: one leaf";
    EXPECT_EQ(small.m_Nodes[0].i, 0);
    EXPECT_EQ(small.m_Nodes[0].n, 2);
}

TEST_F(HeightMeshQueryTest, AHeightMeshWithABrokenTreeIsIgnoredWithAWarning)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(HeightMeshData&);
    };
    // Each row spoils one value of a mesh with three triangles, one per leaf, where node 0 is the
    // root and node 1 a leaf. There are nine vertices, so index 99 is out of range. INT_MIN has a
    // row of its own because negating it overflows an int.
    const Case cases[] = {
        {"a leaf past the triangles", [](HeightMeshData& m) { m.m_Nodes[1].n = 50; }},
        {"a negative leaf count", [](HeightMeshData& m) { m.m_Nodes[1].n = -1; }},
        {"a skip past the node array", [](HeightMeshData& m) { m.m_Nodes[0].i = -100; }},
        {"the most negative skip", [](HeightMeshData& m) { m.m_Nodes[0].i = INT_MIN; }},
        {"an index past the vertices", [](HeightMeshData& m) { m.m_Indices[4] = 99; }},
        {"a negative index", [](HeightMeshData& m) { m.m_Indices[0] = -1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Meshes.clear();
        HeightMeshData broken = FlatTriangles({{0, 0, 1.0f}, {3, 0, 1.0f}, {6, 0, 1.0f}}, true, 1);
        c.breakIt(broken);
        // The capture must exist before Register, since the warning is expected during
        // registration.
        LogCapture capture;
        Register({std::move(broken), FlatTriangles({{0, 0, 0.2f}}, true)});
        // The exact list also shows that the second, intact mesh raises no warning.
        EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"Height mesh of NavMesh data ignored: invalid tree"}));
        // From y 1.2 the spoiled mesh's floor at 1.0 is within reach and nearer than 0.2, so an
        // answer of 0.2 proves that mesh was left out.
        Vector3f p(0.5f, 1.2f, 0.5f);
        ASSERT_TRUE(m_Query.GetHeight(p));
        EXPECT_FLOAT_EQ(p.y, 0.2f) << "the sound mesh still answers";
    }
}
