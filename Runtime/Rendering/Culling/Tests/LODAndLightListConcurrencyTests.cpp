// Three cameras per frame on seven workers: each camera's LOD evaluation on the main thread feeds
// its node culling jobs, while per-object light jobs of the three views run beside them; between
// frames the main thread adds, removes and moves groups. The culled lists must match what the
// tables select, and the race detector must find nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/Tests/LODManagerTestClock.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr int kLODListCameraCount = 3;
// The 60 starting groups claim 24 nodes each, 1440 of 3000, so grouped and ungrouped nodes are
// culled side by side and later groups still find free nodes to claim.
constexpr int kLODListNodeCount = 3000;
constexpr int kLODListFrames = 12;

class LODListCullTarget : public RendererInterface
{
public:
    LODListCullTarget() : RendererInterface(1) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// One view's light list input: render nodes and visible lights as light culling leaves them.
struct LODListLightView
{
    LODListLightView() = default;
    // The destructor releases the lights held in the list, so a copy would release the same lights
    // a second time.
    LODListLightView(const LODListLightView&) = delete;
    ~LODListLightView() { SharedLightDataArray::Release(lights.m_Lights); }

    RenderNodeQueue queue{kMemTempJobAlloc};
    VisibleLightList lights;
    PerObjectLightsOutput output;
    JobFence fence;
};

LODGroupRecordSource LODListSource(bool animate)
{
    // Switch distances are size divided by height: the size of 2 used by the fixture gives 2 / 0.5
    // = 4, 2 / 0.2 = 10 and 2 / 0.05 = 40. Groups are scattered over 120 units, so some fall
    // beyond the last level for a given camera.
    LODGroupRecordSource source;
    source.lodCount = 3;
    const float heights[] = {0.5f, 0.2f, 0.05f};
    for (int level = 0; level < 3; ++level)
    {
        source.screenRelativeHeight[level] = heights[level];
        source.fadeTransitionWidth[level] = 0.4f;
        source.hasRenderers[level] = true;
    }
    source.fadeMode = 1;
    source.animateCrossFading = animate;
    return source;
}

class LODAndLightListConcurrency : public testing::Test
{
protected:
    // Workers must exist before a test body schedules culling or light jobs, and the queue is
    // destroyed only after the body has synced its fences.
    void SetUp() override { CreateJobQueue("LOD List Test Jobs", "LOD List Worker", 7); }
    void TearDown() override { DestroyJobQueue(); }

    void AddGroup()
    {
        // Adds a group at a random place on the ground plane and hands it up to 24 free nodes. The
        // manager, m_Positions and the group indices in the nodes must agree afterwards, since the
        // expected lists are built from the nodes.
        std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
        const Vector3f position(coordinate(m_Random), 0.0f, coordinate(m_Random));
        // The count before the call is the index the new group receives, so even indices animate
        // their cross-fades and odd ones fade by width. MoveGroup applies the same parity rule
        // when it rebuilds a record.
        const uint32_t index = m_Manager.AddLODGroupRecord(LODListSource(m_Manager.GetGroupCount() % 2 == 0), position,
            2.0f);
        ASSERT_NE(index, 0u);
        // m_Positions is indexed by group index, with slot 0 standing for the dummy group, so it
        // grows to index + 1 entries.
        m_Positions.resize(index + 1);
        m_Positions[index] = position;
        // A handful of ungrouped nodes join the new group, one level each.
        int joined = 0;
        for (int i = 0; i < kLODListNodeCount && joined < 24; ++i)
        {
            CullingNode& node = m_Nodes[static_cast<size_t>(i)];
            // Taking each fifth node, shifted by the group index, scatters a group's nodes across
            // the array instead of packing them into one run. Group 1 takes nodes 4, 9, 14 and so
            // on, as far as they are free.
            if (node.GetLodGroupIndex() != 0 || (i + static_cast<int>(index)) % 5 != 0)
                continue;
            node.SetLodGroupIndex(index);
            // Cycling through three levels gives 8 of the 24 nodes to each, so a group showing a
            // single level has both shown and hidden nodes.
            node.m_LodMask = static_cast<uint8_t>(1u << (joined % 3));
            m_Bounds[static_cast<size_t>(i)] = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
            ++joined;
        }
    }

    // What a component's removal does to its renderers' nodes: the removed group's leave the
    // group, the moved last group's carry its new index.
    void RemoveGroup(uint32_t index)
    {
        // The last index has to be read before the removal, which lowers the count. When the
        // removed group is itself the last one, the first branch below clears its nodes and
        // nothing is renumbered.
        const uint32_t last = m_Manager.GetGroupCount() - 1;
        m_Manager.RemoveLODGroupRecord(index);
        for (CullingNode& node : m_Nodes)
        {
            if (node.GetLodGroupIndex() == index)
            {
                node.SetLodGroupIndex(0);
                // A node without a group is expected to be visible whatever its mask, so these
                // nodes return to the ungrouped set and a later AddGroup can claim them.
                node.m_LodMask = 0;
            }
            else if (node.GetLodGroupIndex() == last)
                node.SetLodGroupIndex(index);
        }
        m_Positions[index] = m_Positions[last];
        m_Positions.pop_back();
    }

    void MoveGroup(uint32_t index, const Vector3f& offset)
    {
        // The update call takes a complete position and not an offset, so the running position is
        // kept here and passed on whole.
        m_Positions[index] = m_Positions[index] + offset;
        m_Manager.UpdateLODGroupRecord(index, LODListSource(index % 2 == 0), m_Positions[index], 2.0f);
    }

    void FillLightView(LODListLightView& view, int camera)
    {
        // Lays 400 nodes on a 20 by 20 grid with a spacing of 3, x from -30 to 27 and z from 0 to
        // 57, then runs 12 point lights diagonally across it.
        for (int n = 0; n < 400; ++n)
        {
            RenderNode& node = view.queue.GetNode(static_cast<uint32_t>(view.queue.AddNode()));
            const Vector3f center(static_cast<float>(n % 20) * 3.0f - 30.0f, 0.0f, static_cast<float>(n / 20) * 3.0f);
            node.m_RendererData.m_WorldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            node.m_RendererData.m_LocalBounds = node.m_RendererData.m_WorldBounds;
        }
        for (int l = 0; l < 12; ++l)
        {
            // The view owns each light created here through its list, and its destructor releases
            // them.
            SharedLightData* data = SharedLightData::Create(kMemDefault);
            data->Reset();
            data->m_Type = kLightPoint;
            // The range depends on the camera (6, 7 or 8), so the three views give their
            // concurrent light jobs different input.
            data->m_Range = 6.0f + static_cast<float>(camera);
            data->m_Intensity = 1.0f + static_cast<float>(l);
            const Vector3f position(static_cast<float>(l) * 5.0f - 30.0f, 1.0f, static_cast<float>(l) * 4.0f);
            // Both matrices come from the same position, so each stays the inverse of the other.
            data->localToWorld.SetTR(position, Quaternionf());
            data->worldToLocal.SetTRInverse(position, Quaternionf());
            VisibleLight visible;
            visible.m_LightData = data;
            visible.m_Position = position;
            visible.m_Range = data->m_Range;
            visible.m_WorldBounds = AABB(position, Vector3f(data->m_Range, data->m_Range, data->m_Range));
            view.lights.m_Lights.push_back(visible);
            // The count by kind has to grow with the list, so that it accounts for all 12 lights
            // pushed.
            ++view.lights.m_KindCounts[2];
        }
    }

    void PrepareCulling(CullResults& results, const LODParameters& lod, const LODDataArray& table)
    {
        // Fills one view's parameters with a single node list and a single LOD table. The
        // parameters keep pointers to m_Nodes, m_Bounds and the table, so none of these may move
        // or go away until the culling fence has been synced.
        CullingParameters& parameters = results.m_Parameters;
        InitCullingParameters(parameters, lod, 0xFFFFFFFFu, nullptr, 0);
        for (int list = 0; list < kSceneNodeListCount; ++list)
            parameters.m_SceneNodeLists[list] = SceneNodeList();
        parameters.m_SceneNodeLists[1].m_Nodes = m_Nodes.data();
        parameters.m_SceneNodeLists[1].m_Bounds = m_Bounds.data();
        parameters.m_SceneNodeLists[1].m_Count = m_Nodes.size();
        parameters.m_Output = &results.m_Output;
        parameters.m_LODDataArrays = &table;
        parameters.m_LODDataArrayCount = 1;
        parameters.m_CullLights = 0;
        parameters.m_NodeFilter = nullptr;
        // The output is allocated from the node lists, so their counts must be set first.
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    }

    // Declared before the manager, so the test clock exists when the manager is constructed and is
    // still there when it is destroyed.
    LODManagerTestClock m_Clock{5.0};
    LODGroupManager m_Manager{kMemRenderer};
    LODListCullTarget m_Target;
    std::vector<CullingNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<Vector3f> m_Positions{Vector3f(0.0f, 0.0f, 0.0f)};
    // The fixed seed repeats the same sequence of groups and moves from run to run, so a failing
    // frame can be reproduced.
    std::mt19937 m_Random{93};
};

TEST_F(LODAndLightListConcurrency, ThreeCamerasCullWithTheirTablesWhileLightListsBuildAndGroupsChangeBetweenFrames)
{
    // Both arrays get their full size once and are not resized later, which keeps the raw pointers
    // given to the culling jobs valid.
    m_Nodes.assign(kLODListNodeCount, CullingNode(&m_Target, 0));
    m_Bounds.assign(kLODListNodeCount, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    for (int g = 0; g < 60; ++g)
        AddGroup();
    std::unique_ptr<LODListLightView> lightViews[kLODListCameraCount];
    for (int c = 0; c < kLODListCameraCount; ++c)
    {
        lightViews[c] = std::make_unique<LODListLightView>();
        FillLightView(*lightViews[c], c);
    }

    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    // Both outcomes must occur, or the tables would not be tested at all.
    size_t groupedShown = 0;
    size_t groupedHidden = 0;
    for (int frame = 0; frame < kLODListFrames; ++frame)
    {
        SCOPED_TRACE(frame);
        // One frame is about 16.7 ms, well past the millisecond within which the manager hands a
        // camera its earlier result unevaluated.
        LODManagerTestClock::Now() += 1.0 / 60.0;
        LODParameters cameras[kLODListCameraCount] = {};
        LODDataArray tables[kLODListCameraCount];
        for (int c = 0; c < kLODListCameraCount; ++c)
        {
            cameras[c].m_CameraPosition = Vector3f(static_cast<float>(c) * 40.0f - 40.0f, 2.0f, static_cast<float>(frame) * 5.0f);
            cameras[c].m_FieldOfView = 60.0f;
            // The tables point into the manager's camera records. Creating the next camera's
            // record and the stale pass after each camera must both leave the tables already
            // handed out intact.
            tables[c] = m_Manager.GetCameraLODData(10 + c, cameras[c], 1.0f / 60.0f);
            m_Manager.RemoveStaleCameraLODData();
        }

        // Every view's node culling and light lists at once.
        std::unique_ptr<CullResults> results[kLODListCameraCount];
        for (int c = 0; c < kLODListCameraCount; ++c)
        {
            results[c] = std::make_unique<CullResults>();
            PrepareCulling(*results[c], cameras[c], tables[c]);
            ScheduleSceneNodeCulling(*results[c], results[c]->m_Parameters, results[c]->m_Output);
            LODListLightView& lights = *lightViews[c];
            // The light views live through all frames, so the previous frame's lists are emptied
            // before the jobs write new ones.
            lights.output.entries.clear();
            lights.output.offsets.clear();
            SchedulePerObjectLights(1, lights.queue, lights.lights, lights.output, lights.fence);
        }
        // All six fences are synced before anything is checked. The group changes at the end of
        // the frame write to nodes that the culling jobs read, so no job may still be running
        // then.
        for (int c = 0; c < kLODListCameraCount; ++c)
        {
            SyncFence(results[c]->m_SceneCullingFence);
            SyncFence(lightViews[c]->fence);
        }

        for (int c = 0; c < kLODListCameraCount; ++c)
        {
            SCOPED_TRACE(c);
            std::vector<int32_t> expected;
            for (int i = 0; i < kLODListNodeCount; ++i)
            {
                const CullingNode& node = m_Nodes[static_cast<size_t>(i)];
                const uint32_t group = node.GetLodGroupIndex();
                // The reference result is a plain serial scan: ungrouped nodes pass, grouped ones
                // need a level in common with the active mask. It yields ascending indices, so the
                // comparison also demands that the jobs' output is merged in order.
                if (group == 0 || (tables[c].m_ActiveLODMasks[group] & node.m_LodMask) != 0)
                    expected.push_back(i);
                if (group != 0)
                    ++((tables[c].m_ActiveLODMasks[group] & node.m_LodMask) != 0 ? groupedShown : groupedHidden);
            }
            const IndexList& visible = results[c]->m_Output.m_Visible[1];
            // The size is asserted first because std::equal reads as many entries from the index
            // list as the expected list has.
            ASSERT_EQ(visible.m_Size, static_cast<int32_t>(expected.size()));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), visible.m_Indices));
            // The offsets hold one entry per node and a closing one, 401 for 400 nodes.
            EXPECT_EQ(lightViews[c]->output.offsets.size(), lightViews[c]->queue.GetNodeCount() + 1);
        }

        // Between frames: one group more, one fewer, one moved.
        AddGroup();
        // After the add there are 62 groups with the dummy, so pick yields 1 to 61. The removal
        // leaves 1 to 60 valid, hence the remapping of the second pick: 61 % 60 + 1 = 2 and 60 %
        // 60 + 1 = 1.
        std::uniform_int_distribution<uint32_t> pick(1, m_Manager.GetGroupCount() - 1);
        RemoveGroup(pick(m_Random));
        MoveGroup(pick(m_Random) % (m_Manager.GetGroupCount() - 1) + 1, Vector3f(step(m_Random), 0.0f, step(m_Random)));
    }
    // Each camera returns once a frame, far sooner than the cross-fade duration, so no record may
    // age out and no extra one may appear.
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), static_cast<size_t>(kLODListCameraCount));
    EXPECT_GT(groupedShown, 0u);
    EXPECT_GT(groupedHidden, 0u);
}
} // namespace
