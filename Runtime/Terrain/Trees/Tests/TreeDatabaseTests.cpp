/*
 * Checks how a terrain's tree database keeps its instances consistent with its prototypes and
 * heightmap. Each test works on a fresh TerrainData with two prototypes, so 0 and 1 are the valid
 * indices. Positions are fractions of the terrain, including y, which is a fraction of its height.
 * Some tests push instances straight into the array, bypassing the checks AddTree makes, and then
 * run validation or removal over them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
class TreeDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        // The object is noted in m_Objects, through which TearDown destroys it before the object
        // model goes.
        m_Data = static_cast<TerrainData*>(MakeNotedTestObject(TerrainData::GetClassTypeRecord(), m_Objects));
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(100.0f, 50.0f, 100.0f));
        m_Data->GetTreeDatabase().GetTreePrototypes().resize_initialized(2);
    }
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
    }
    static TreeInstance Tree(float x, float y, float z, int32_t index)
    {
        TreeInstance instance;
        instance.position = Vector3f(x, y, z);
        instance.widthScale = instance.heightScale = 1.0f;
        instance.index = index;
        return instance;
    }
    TreeDatabase& Trees() { return m_Data->GetTreeDatabase(); }

    TerrainData* m_Data = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndRemovesBadIndicesReportingEachOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    dynamic_array<TreeInstance>& instances = Trees().GetInstances();
    // The bad index 3 appears twice and ahead of −1, so the log checks below can tell one report
    // per distinct index, in ascending order, from one report per tree in array order.
    for (const TreeInstance& tree : {Tree(1.5f, -0.2f, 0.5f, 0), Tree(0.1f, 0.1f, 0.1f, 3), Tree(0.2f, 0.2f, 0.2f, 3),
             Tree(0.3f, 0.3f, 0.3f, -1), Tree(nan, 0.5f, nan, 1)})
        instances.push_back(tree);
    LogCapture log;
    Trees().ValidateTrees();
    ASSERT_EQ(instances.size(), 2u);
    // Each coordinate is clamped to 0..1 on its own: 1.5 becomes 1, −0.2 becomes 0, and 0.5 stays.
    EXPECT_EQ(instances[0].position, Vector3f(1.0f, 0.0f, 0.5f));
    EXPECT_EQ(instances[1].index, 1);
    EXPECT_EQ(instances[1].position, Vector3f(0.0f, 0.5f, 0.0f)) << "NaN becomes 0";
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Tree removed: invalid prototype -1");
    EXPECT_EQ(entries[1].message, "Tree removed: invalid prototype 3");
    // The entry carries the TerrainData's instance ID, tying the message to the asset that owns
    // the trees.
    EXPECT_EQ(entries[0].instanceID, m_Data->GetInstanceID());
}

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheGroundAndBadIndicesAreRefused)
{
    std::vector<float> slope(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            slope[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    m_Data->GetHeightmap().SetHeights(0, 0, 33, 33, slope.data(), false);

    LogCapture log;
    // With two prototypes, 2 is the first index out of range.
    EXPECT_FALSE(Trees().AddTree(Tree(0.5f, 0.0f, 0.5f, 2)));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Cannot add tree instance: invalid prototype index 2");
    EXPECT_TRUE(Trees().GetInstances().empty());

    ASSERT_TRUE(Trees().AddTree(Tree(0.25f, 0.9f, 0.5f, 1)));
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    // The y of 0.9 passed in is replaced by the ground's: x 0.25 falls on sample 8, whose height
    // is 8/32 = 0.25.
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.25f, 1e-4f);

    // Sinking the tree by hand ensures that the check below passes only if the recalculation
    // samples the heightmap again.
    Trees().GetInstances()[0].position.y = 0.0f;
    Trees().RecalculateTreePositions();
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.25f, 1e-4f);
}

TEST_F(TreeDatabaseTest, RemovalTakesTheTreesOfThePrototypeWithinTheRadius)
{
    for (const TreeInstance& tree : {Tree(0.5f, 0.0f, 0.5f, 0), Tree(0.6f, 0.0f, 0.5f, 1), Tree(0.9f, 0.0f, 0.9f, 0),
             Tree(0.5f, 0.0f, 0.7f, 0)})
        Trees().GetInstances().push_back(tree);
    // (0.5, 0.7) lies exactly at the radius: removed.
    EXPECT_EQ(Trees().RemoveTrees(Vector2f(0.5f, 0.5f), 0, 0.2f), 2);
    ASSERT_EQ(Trees().GetInstances().size(), 2u);
    // The tree at (0.6, 0.5) is inside the radius but survives because its prototype is 1, not 0.
    EXPECT_EQ(Trees().GetInstances()[0].index, 1);
    // A prototype of −1 matches trees of every prototype; here none stands within 0.1 of the
    // corner, so the count is 0.
    EXPECT_EQ(Trees().RemoveTrees(Vector2f(0.0f, 0.0f), -1, 0.1f), 0);
    // The farther survivor, at (0.9, 0.9), is about 0.57 from the centre, so a radius of 1 takes
    // both.
    EXPECT_EQ(Trees().RemoveTrees(Vector2f(0.5f, 0.5f), -1, 1.0f), 2);
    EXPECT_TRUE(Trees().GetInstances().empty());
}
