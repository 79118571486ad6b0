// The billboard cells of single-mesh trees: leaves of at most 500 trees after a build, trees at
// one place kept in one leaf, a tree on a split plane in the second child, a full leaf refusing
// the next tree, and the culling's three outcomes (a far leaf whole with its direction and
// back-to-front order, near trees as meshes, the rest as near billboards, nothing past the tree
// distance).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
class TreeBillboardCellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Prototypes.resize_initialized(2);
        m_Prototypes[0].kind = kTreePrototypeMeshTree;
        m_Prototypes[0].bounds = AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1));
        m_Prototypes[1].kind = kTreePrototypeLODTree;
        m_Source.instances = &m_Instances;
        m_Source.prototypes = &m_Prototypes;
        m_Source.terrainPosition = Vector3f(10, 0, 20);
        m_Source.terrainSize = Vector3f(1000, 50, 1000);
    }
    void TearDown() override { delete m_Root; }

    /// A tree at world (x, z) of prototype `prototype`.
    void AddTree(float x, float z, int32_t prototype = 0)
    {
        TreeInstance instance;
        instance.position = Vector3f((x - 10.0f) / 1000.0f, 0.0f, (z - 20.0f) / 1000.0f);
        instance.widthScale = instance.heightScale = 1.0f;
        instance.index = prototype;
        m_Instances.push_back(instance);
    }
    void Build()
    {
        delete m_Root;
        m_Root = TreeBillboardCell::Build(m_Source);
    }
    static void ForEachLeaf(const TreeBillboardCell& cell, const std::function<void(const TreeBillboardCell&)>& visit)
    {
        if (cell.IsLeaf())
        {
            visit(cell);
            return;
        }
        ForEachLeaf(*cell.GetChild(0), visit);
        ForEachLeaf(*cell.GetChild(1), visit);
    }

    dynamic_array<TreeInstance> m_Instances{kMemTempAlloc};
    dynamic_array<TreePrototypeData> m_Prototypes{kMemTempAlloc};
    TreeCellSource m_Source;
    TreeBillboardCell* m_Root = nullptr;
};
} // namespace

TEST_F(TreeBillboardCellTest, ABuildKeepsEveryMeshTreeInOneLeafOfAtMost500)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(20.0f, 990.0f);
    for (int i = 0; i < 3000; ++i)
        AddTree(place(random), place(random), i % 10 == 0 ? 1 : 0);
    Build();
    ASSERT_NE(m_Root, nullptr);
    std::multiset<int64_t> seen;
    int leaves = 0;
    ForEachLeaf(*m_Root, [&](const TreeBillboardCell& leaf) {
        ++leaves;
        EXPECT_LE(leaf.GetInstances().size(), TreeBillboardCell::kMaxBuiltLeafTrees);
        for (int64_t index : leaf.GetInstances())
        {
            seen.insert(index);
            // The leaf's box holds the tree's box.
            const Vector3f p = m_Source.WorldPosition(m_Instances[size_t(index)]);
            EXPECT_LE(leaf.GetMin().x, p.x - 1.0f + 1e-3f);
            EXPECT_GE(leaf.GetMax().y, p.y + 4.0f - 1e-3f);
        }
    });
    EXPECT_GT(leaves, 6);
    EXPECT_EQ(seen.size(), 2700u) << "every single-mesh tree once, no LOD tree";
    EXPECT_EQ(std::set<int64_t>(seen.begin(), seen.end()).size(), seen.size());
    for (int64_t index : seen)
        EXPECT_EQ(m_Instances[size_t(index)].index, 0);
}

TEST_F(TreeBillboardCellTest, NoMeshTreeGivesNoCellsAndTreesAtOnePlaceStayOneLeaf)
{
    AddTree(100, 100, 1);
    Build();
    EXPECT_EQ(m_Root, nullptr);
    for (int i = 0; i < 2000; ++i)
        AddTree(300, 400);
    Build();
    ASSERT_NE(m_Root, nullptr);
    EXPECT_TRUE(m_Root->IsLeaf());
    EXPECT_EQ(m_Root->GetInstances().size(), 2000u);
}

TEST_F(TreeBillboardCellTest, ATreeOnTheSplitPlaneGoesToTheSecondChild)
{
    // 300 trees at x 100 and 300 at x 300 (z 500): the plane is x = 200.
    for (int i = 0; i < 300; ++i)
    {
        AddTree(100, 500);
        AddTree(300, 500);
    }
    AddTree(200, 500);
    Build();
    ASSERT_NE(m_Root, nullptr);
    ASSERT_FALSE(m_Root->IsLeaf());
    EXPECT_EQ(m_Root->GetSplitNormal().x, 1.0f);
    EXPECT_FLOAT_EQ(m_Root->GetSplitDistance(), -200.0f);
    const auto& first = m_Root->GetChild(0)->GetInstances();
    const auto& second = m_Root->GetChild(1)->GetInstances();
    EXPECT_EQ(first.size(), 300u);
    EXPECT_EQ(second.size(), 301u);
    EXPECT_NE(std::find(second.begin(), second.end(), int64_t(600)), second.end());
    for (int64_t index : first)
        EXPECT_GT(m_Source.WorldPosition(m_Instances[size_t(index)]).x, 200.0f);
}

TEST_F(TreeBillboardCellTest, AnInsertionGrowsItsLeafUntilItHoldsAThousand)
{
    for (int i = 0; i < 999; ++i)
        AddTree(500, 500);
    Build();
    ASSERT_NE(m_Root, nullptr);
    AddTree(520, 510);
    EXPECT_TRUE(m_Root->Insert(m_Source, int64_t(m_Instances.size() - 1))) << "the 1000th joins the leaf";
    EXPECT_EQ(m_Root->GetInstances().size(), 1000u);
    EXPECT_GE(m_Root->GetMax().x, 521.0f - 1e-3f) << "the leaf's box grew to the new tree";
    AddTree(530, 520);
    EXPECT_FALSE(m_Root->Insert(m_Source, int64_t(m_Instances.size() - 1))) << "the 1001st asks for a rebuild";
    EXPECT_EQ(m_Root->GetInstances().size(), 1000u);
    Build();
    ASSERT_NE(m_Root, nullptr);
    EXPECT_FALSE(m_Root->IsLeaf()) << "the rebuild splits the spread trees";
}

TEST_F(TreeBillboardCellTest, CullingDrawsFarLeavesWholeAndSortsNearTreesByDistance)
{
    // Two clumps far apart, 600 trees each so that each is split off as its own leaves.
    for (int i = 0; i < 600; ++i)
    {
        AddTree(100.0f + float(i % 20), 100.0f + float(i / 20));
        AddTree(800.0f + float(i % 20), 800.0f + float(i / 20));
    }
    Build();
    ASSERT_NE(m_Root, nullptr);
    TreeCellCullParameters parameters;
    parameters.cameraPosition = Vector3f(110, 30, 105);
    // Every leaf of the near clump comes within 15 of the camera.
    parameters.meshDistanceSquared = 15.0f * 15.0f;
    parameters.treeDistanceSquared = 2000.0f * 2000.0f;
    TreeCellCullResult result;
    m_Root->Cull(m_Source, parameters, result);
    // The far clump is drawn as whole cells seen from their -x, -z side (column 0, row 6).
    ASSERT_FALSE(result.cells.empty());
    size_t wholeTrees = 0;
    for (TreeBillboardCell* cell : result.cells)
    {
        wholeTrees += cell->GetInstances().size();
        EXPECT_GE(cell->GetMin().x, 700.0f);
        EXPECT_EQ(cell->GetWantedDirection(), 6);
        EXPECT_EQ(cell->GetCurrentDirection(), 6);
        ASSERT_EQ(cell->GetIndices().size(), cell->GetInstances().size() * 6);
        // Farthest from the camera's side first: the keys (normalised position · (-1, 0, -1)) rise.
        float previous = -1e9f;
        for (size_t k = 0; k < cell->GetInstances().size(); ++k)
        {
            const uint16_t j = uint16_t(cell->GetIndices()[k * 6] / 4);
            const Vector3f p = m_Source.WorldPosition(m_Instances[size_t(cell->GetInstances()[j])]);
            const float key = Dot(p / Magnitude(p), Vector3f(-1, 0, -1));
            EXPECT_GE(key, previous);
            previous = key;
        }
    }
    EXPECT_EQ(wholeTrees, 600u);
    // The near clump, one tree at a time: the mesh trees within 15, the others near billboards.
    EXPECT_EQ(result.meshTrees.size() + result.nearBillboards.size(), 600u);
    for (int64_t index : result.meshTrees)
        EXPECT_LT(m_Instances[size_t(index)].distanceToCameraSq, 225.0f);
    for (int64_t index : result.nearBillboards)
        EXPECT_GE(m_Instances[size_t(index)].distanceToCameraSq, 225.0f);
    EXPECT_FALSE(result.meshTrees.empty());
    EXPECT_FALSE(result.nearBillboards.empty());

    // A tree distance short of the far clump drops it.
    parameters.treeDistanceSquared = 300.0f * 300.0f;
    TreeCellCullResult near;
    m_Root->Cull(m_Source, parameters, near);
    EXPECT_TRUE(near.cells.empty());
    EXPECT_EQ(near.meshTrees.size() + near.nearBillboards.size(), 600u);
}

TEST_F(TreeBillboardCellTest, ACameraInsideALeafsRangesKeepsItsOrder)
{
    for (int i = 0; i < 50; ++i)
        AddTree(500.0f + float(i), 500.0f + float(i % 7));
    Build();
    ASSERT_NE(m_Root, nullptr);
    EXPECT_EQ(TreeBillboardCell::ComputeDirection(Vector3f(520, 0, 503), m_Root->GetMin(), m_Root->GetMax()),
        TreeBillboardCell::kUnsortedDirection);
    struct Case
    {
        Vector3f camera;
        int32_t direction;
    } const cases[] = {{Vector3f(0, 0, 0), 6}, {Vector3f(2000, 0, 0), 8}, {Vector3f(0, 0, 2000), 0},
        {Vector3f(2000, 0, 2000), 2}, {Vector3f(520, 0, 0), 7}, {Vector3f(0, 0, 503), 3}};
    for (const Case& c : cases)
        EXPECT_EQ(TreeBillboardCell::ComputeDirection(c.camera, m_Root->GetMin(), m_Root->GetMax()), c.direction);
    m_Root->SortBillboards(m_Source, TreeBillboardCell::kUnsortedDirection);
    const dynamic_array<uint16_t>& indices = m_Root->GetIndices();
    ASSERT_EQ(indices.size(), 300u);
    for (size_t j = 0; j < 50; ++j)
    {
        const uint16_t expected[6] = {uint16_t(4 * j), uint16_t(4 * j + 1), uint16_t(4 * j + 2), uint16_t(4 * j + 2),
            uint16_t(4 * j + 1), uint16_t(4 * j + 3)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(indices[j * 6 + size_t(k)], expected[k]);
    }
}
