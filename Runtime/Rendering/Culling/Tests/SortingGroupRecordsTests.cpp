// The culling's copy of the sorting groups' records: empty without an installed copy (a list
// left from an earlier culling included), the installed copy's records with one, and each scene
// culling keeping the records as they were when it culled.
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
uint32_t s_SortingGroupRecordsKey = 0;

// One root group whose key the test changes between cullings.
void CopyOneSortingGroupRecord(dynamic_array<RenderSortingGroup>& destination)
{
    destination.resize_initialized(1);
    destination[0].sortingKey = s_SortingGroupRecordsKey;
}

class SortingGroupRecordsCulling : public RendererTest
{
protected:
    void TearDown() override
    {
        SetSortingGroupRecordsCopy(nullptr);
        RendererTest::TearDown();
    }
    /// Culls an empty scene for a camera at the origin looking along +Z.
    static void CullEmptyScene(CullResults& results)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Plane planes[6];
        ExtractProjectionPlanes(projection, planes);
        CullingParameters& parameters = results.m_Parameters;
        LODParameters lod{};
        InitCullingParameters(parameters, lod, 0xFFFFFFFFu, planes, 6);
        for (int list = 0; list < kSceneNodeListCount; ++list)
            parameters.m_SceneNodeLists[list] = SceneNodeList();
        parameters.m_Output = &results.m_Output;
        parameters.m_CullLights = 0;
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
        ScriptableCullingParameters camera{};
        camera.m_WorldToCamera.SetIdentity();
        CullScene(camera, results);
    }
};
} // namespace

TEST(SortingGroupRecordsCopy, AnswersTheInstalledRecordsOrNone)
{
    static const auto copyTwo = [](dynamic_array<RenderSortingGroup>& destination) {
        destination.resize_initialized(2);
        destination[1].sortingKey = 0x80018002u;
    };
    dynamic_array<RenderSortingGroup> records(kMemTempAlloc);
    records.resize_initialized(3);
    SetSortingGroupRecordsCopy(nullptr);
    CopySortingGroupRecords(records);
    EXPECT_TRUE(records.empty()) << "a stale list must not survive a culling without groups";
    SetSortingGroupRecordsCopy(+copyTwo);
    CopySortingGroupRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].sortingKey, 0x80018002u);
    SetSortingGroupRecordsCopy(nullptr);
    CopySortingGroupRecords(records);
    EXPECT_TRUE(records.empty());
}

// A view's render lists sort by the groups as its culling found them: a later change to the
// groups reaches the next culling, not the records of one already made.
TEST_F(SortingGroupRecordsCulling, EachSceneCullingKeepsTheRecordsOfItsOwnTime)
{
    SetSortingGroupRecordsCopy(&CopyOneSortingGroupRecord);
    s_SortingGroupRecordsKey = 0x80008000u;
    CullResults first;
    CullEmptyScene(first);
    s_SortingGroupRecordsKey = 0x80008005u;
    CullResults second;
    CullEmptyScene(second);

    ASSERT_EQ(first.m_SortingGroups.size(), 1u);
    EXPECT_EQ(first.m_SortingGroups[0].sortingKey, 0x80008000u);
    ASSERT_EQ(second.m_SortingGroups.size(), 1u);
    EXPECT_EQ(second.m_SortingGroups[0].sortingKey, 0x80008005u);
}
