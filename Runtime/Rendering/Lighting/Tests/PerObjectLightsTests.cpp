/*
 * Checks which lights each render node is given, in what order and with what importance, along
 * with the spot cone test and the culling input's box test. Most tests fill a small scene with
 * visible lights and nodes, build it in one lighting mode, then read the flat output through its
 * offsets table. That table has one more entry than there are nodes, and a build must have waited
 * on its fence before the table is read. The larger tests compare a many-node build with a
 * brute-force answer, and account for the memory that the jobs take and give back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingInput.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"

namespace
{
// The visible list's kinds, as indices of its counts.
enum PerObjectLightsTestKind : int32_t
{
    // These values serve both as the sort key of the visible list and as the index into its kind
    // counts, so their order decides a light's index. The two late kinds come last, which lets a
    // test tell late lights by index alone.
    kPerObjectLightsTestDirectional = 0,
    kPerObjectLightsTestSpot = 1,
    kPerObjectLightsTestPoint = 2,
    kPerObjectLightsTestLateSpot = 3,
    kPerObjectLightsTestLatePoint = 4,
};

// Written as brace lists, so the field order matters; render mode, mask and shadows may be left
// off the end.
struct PerObjectLightsTestLight
{
    // The kind places the light in the list and the type goes into its shared data. They are
    // separate because a late point light still has the type kLightPoint.
    int32_t kind;
    int32_t type;
    Vector3f position;
    float range;
    float intensity;
    int32_t renderMode = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    int32_t shadows = 0;
};

// Visible lights as light culling leaves them, sorted by kind, each with one reference of the list.
class PerObjectLightsTestScene
{
public:
    // Gives back the reference that came with Create in AddLights, so a scene can be dropped at
    // the end of a test without further clean-up.
    ~PerObjectLightsTestScene() { SharedLightDataArray::Release(m_Lights.m_Lights); }

    // Takes the lights by value because it sorts them. Only this batch is sorted before it is
    // appended, so call it once per scene: a second batch with a lower kind would break the list's
    // order.
    void AddLights(std::vector<PerObjectLightsTestLight> lights)
    {
        // The sort is stable so that lights of one kind keep the order the test wrote them in. The
        // expected light indices in the tests depend on that.
        std::stable_sort(lights.begin(), lights.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
        for (const PerObjectLightsTestLight& light : lights)
        {
            SharedLightData* data = SharedLightData::Create(kMemDefault);
            data->Reset();
            data->m_Type = light.type;
            data->m_Range = light.range;
            data->m_Intensity = light.intensity;
            data->m_RenderMode = light.renderMode;
            data->m_CullingMask = light.cullingMask;
            data->m_Shadows.m_Type = light.shadows;
            // Set for every type; with 30 degrees the cone reaches 15 degrees to either side of
            // the axis.
            data->m_SpotAngle = 30.0f;
            data->localToWorld.SetTR(light.position, Quaternionf());
            data->worldToLocal.SetTRInverse(light.position, Quaternionf());
            VisibleLight visible;
            visible.m_LightData = data;
            visible.m_Position = light.position;
            visible.m_Range = light.range;
            // A cube with the range as its half size, whatever the kind; a spot light gets the
            // same box as a point light.
            visible.m_WorldBounds = AABB(light.position, Vector3f(light.range, light.range, light.range));
            m_Lights.m_Lights.push_back(visible);
            // The counts must add up to the length of the list, as they are what marks where one
            // kind ends and the next begins.
            ++m_Lights.m_KindCounts[light.kind];
        }
    }

    // A node with its box centred at `center`, half size `extent`, drawn with an identity matrix.
    RenderNode& AddNode(const Vector3f& center, float extent = 0.5f, int32_t layer = 0)
    {
        RenderNode& node = m_Queue.GetNode(static_cast<uint32_t>(m_Queue.AddNode()));
        node.m_RendererData.m_WorldBounds = AABB(center, Vector3f(extent, extent, extent));
        // Local and world boxes may be equal only because the node has no transform of its own; a
        // moved node would need a separate local box.
        node.m_RendererData.m_LocalBounds = node.m_RendererData.m_WorldBounds;
        node.m_Layer = layer;
        return node;
    }

    // Schedules, waits and answers node n's entries.
    void Build(int32_t lightingMode)
    {
        // Emptied first so that a scene can be built again and the results of an earlier build
        // cannot be mistaken for new ones.
        m_Output.entries.clear();
        m_Output.offsets.clear();
        SchedulePerObjectLights(lightingMode, m_Queue, m_Lights, m_Output, m_Fence);
        // The jobs write to m_Output until the fence is reached, so nothing may read the entries
        // or offsets before this returns.
        SyncFence(m_Fence);
    }
    std::vector<LightEntry> EntriesOf(uint32_t node) const
    {
        // Node n owns the entries from its own offset up to the next node's. The late-kind bit
        // shares the word with the offset and must be masked off: a late node starting at entry 5
        // stores 0x80000005. Calling this after a build that scheduled nothing would index an
        // empty table.
        const uint32_t begin = m_Output.offsets[node] & kPerObjectLightsOffsetMask;
        const uint32_t end = m_Output.offsets[node + 1] & kPerObjectLightsOffsetMask;
        return std::vector<LightEntry>(m_Output.entries.begin() + begin, m_Output.entries.begin() + end);
    }
    // Keeps the output's order, most important light first, so a test that only cares about
    // membership has to sort the result.
    std::vector<int32_t> LightsOf(uint32_t node) const
    {
        std::vector<int32_t> indices;
        for (const LightEntry& entry : EntriesOf(node))
            indices.push_back(entry.lightIndex);
        return indices;
    }
    bool HasLateKind(uint32_t node) const { return (m_Output.offsets[node] & kPerObjectLightsLateKindBit) != 0; }

    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    VisibleLightList m_Lights;
    PerObjectLightsOutput m_Output;
    JobFence m_Fence;
};

// Atomic because the counting hook can be called from worker threads while jobs run.
std::atomic<uint32_t> g_PerObjectLightsForeignAllocations{0};

void CountPerObjectLightsAllocation(size_t, MemLabelIdentifier label)
{
    // Temporary job memory and thread memory are expected during a build; only other labels are
    // counted. Relaxed order is enough, since just the total matters and it is read after the
    // build has been waited for.
    if (label != kMemTempJobAlloc && label != kMemThread)
        g_PerObjectLightsForeignAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// With either side empty the offsets table stays empty as well, without even the closing entry.
// Code that reads the table has to allow for that.
TEST(PerObjectLights, AViewWithoutLightsOrNodesSchedulesNothing)
{
    PerObjectLightsTestScene withoutLights;
    withoutLights.AddNode(Vector3f(0, 0, 0));
    withoutLights.Build(1);
    EXPECT_TRUE(withoutLights.m_Fence.IsEmpty());
    EXPECT_TRUE(withoutLights.m_Output.offsets.empty());

    PerObjectLightsTestScene withoutNodes;
    withoutNodes.AddLights({{kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f}});
    withoutNodes.Build(1);
    EXPECT_TRUE(withoutNodes.m_Output.offsets.empty());
}

// Render mode 1 adds 1000 to the importance and mode 2 takes 1000 away, so intensity 5 becomes
// 1005 or -995. The shadowed directional light of intensity 1 weighs 16 and passes the plain one
// of intensity 5. The point light comes to 2 / 7.25, about 0.276.
TEST(PerObjectLights, ListsAreOrderedByImportanceWithTheRenderModeBiasAndShadowedDirectionalWeight)
{
    PerObjectLightsTestScene scene;
    scene.AddLights({
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 5.0f, 0},
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 5.0f, 1},
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 5.0f, 2},
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f, 0, 0xFFFFFFFFu, 1},
        // A point light 3 from the node's centre with range 6: 2 / (25 * 9 / 36 + 1).
        {kPerObjectLightsTestPoint, kLightPoint, Vector3f(3, 0, 0), 6.0f, 2.0f},
    });
    scene.AddNode(Vector3f(0, 0, 0));
    scene.Build(1);
    const std::vector<LightEntry> entries = scene.EntriesOf(0);
    ASSERT_EQ(entries.size(), 5u);
    // Indices into the visible list, from the highest importance to the lowest; light 2 is still
    // listed although its importance is negative.
    const int32_t order[] = {1, 3, 0, 4, 2};
    const float importance[] = {1005.0f, 16.0f, 5.0f, 2.0f / (25.0f * 9.0f / 36.0f + 1.0f), -995.0f};
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].lightIndex, order[i]) << i;
        EXPECT_FLOAT_EQ(entries[i].importance, importance[i]) << i;
    }
    EXPECT_EQ(scene.m_Output.offsets.size(), 2u);
    // Compared without the mask, so this also shows that the closing offset has no late-kind bit.
    EXPECT_EQ(scene.m_Output.offsets[1], 5u);
    EXPECT_FALSE(scene.HasLateKind(0));
}

TEST(PerObjectLights, ALightReachesOnlyNodesOnItsLayersWithinItsVolume)
{
    PerObjectLightsTestScene scene;
    // In list order (by kind): directional 0, spot 1, point 2, late point 3.
    scene.AddLights({
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f, 0, 1u << 3},
        {kPerObjectLightsTestPoint, kLightPoint, Vector3f(0, 0, 0), 2.0f, 1.0f},
        // Shines along +Z from (0, 0, -6) with a 30 degree cone and range 10.
        {kPerObjectLightsTestSpot, kLightSpot, Vector3f(0, 0, -6), 10.0f, 1.0f},
        {kPerObjectLightsTestLatePoint, kLightPoint, Vector3f(20, 0, 0), 3.0f, 1.0f},
    });
    struct Case
    {
        Vector3f center;
        int32_t layer;
        std::vector<int32_t> lights;
        bool late;
    };
    // The third box spans y 1.9 to 2.9. That is within the point light's range of 2, but 6.5 along
    // the spot's axis the cone is only about 1.74 wide, so the spot misses it. The sixth box
    // starts at z 2.5, past the point light, yet lies 8.5 to 9.5 from the spot, inside its range
    // of 10.
    const Case cases[] = {
        {Vector3f(0, 0, 0), 3, {0, 1, 2}, false},   // on the directional light's layer, in the point and the spot
        {Vector3f(0, 0, 0), 4, {1, 2}, false},      // the culling mask leaves layer 4 out
        {Vector3f(0, 2.4f, 0), 0, {2}, false},      // inside the point light, outside the 15 degree half cone
        {Vector3f(0, 0, -8), 0, {}, false},         // behind the spot light, outside the point light
        {Vector3f(19, 0, 0), 0, {3}, true},         // the late point light sets bit 31
        {Vector3f(0, 0, 3), 0, {1}, false},         // along the spot's axis only
        {Vector3f(0, 0, 40), 40, {}, false},        // a layer outside the mask's 32 bits matches no light
    };
    // Nodes are added in table order, so node n belongs to case n, and one build covers all the
    // cases.
    for (const Case& c : cases)
        scene.AddNode(c.center, 0.5f, c.layer);
    scene.Build(1);
    for (uint32_t n = 0; n < std::size(cases); ++n)
    {
        std::vector<int32_t> lights = scene.LightsOf(n);
        // The output is ordered by importance while the table lists ascending indices, so both
        // must be brought to the same order before comparing.
        std::sort(lights.begin(), lights.end());
        EXPECT_EQ(lights, cases[n].lights) << n;
        EXPECT_EQ(scene.HasLateKind(n), cases[n].late) << n;
    }
}

TEST(PerObjectLights, LightmappedNodesSkipBakedLights)
{
    PerObjectLightsTestScene scene;
    scene.AddLights({
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f},
        {kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f},
    });
    // Only the second light is marked as baked, so light 0 shows that realtime lights still reach
    // a lightmapped node.
    scene.m_Lights.m_Lights[1].m_LightData->m_BakingOutput.lightmappingMask = kLightmappingBaked;
    // An ordinary lightmap index such as 2 makes the node skip the baked light. The next node's
    // 0xFFFE does not count as a baked lightmap here, so that node keeps both lights.
    scene.AddNode(Vector3f(0, 0, 0)).m_RendererData.m_LightmapIndex[0] = 2;
    scene.AddNode(Vector3f(0, 0, 0)).m_RendererData.m_LightmapIndex[0] = 0xFFFE;
    scene.Build(1);
    EXPECT_EQ(scene.LightsOf(0), std::vector<int32_t>{0});
    EXPECT_EQ(scene.LightsOf(1).size(), 2u);
}

TEST(PerObjectLights, DeferredModesListOnlyNodesTheDeferredPathCannotLight)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // The capabilities are shared by the whole process. The loop changes this value per case, and
    // it is put back before the material slot cases run.
    const int32_t savedCapability = caps.deviceValue0;
    struct Case
    {
        const char* what;
        int32_t lightingMode;
        int32_t capability;
        bool firstDirectional;
        uint16_t lightmap;
        uint8_t probeUsage;
        // The scene holds a single light that reaches the node, so 1 means the node was given its
        // light list and 0 means it was left to the deferred path.
        size_t lights;
    };
    // Modes 0 and 1 list the node unconditionally; modes 2 and 3 list it only for a reason. Rows
    // differ from a neighbour in as few inputs as possible: index 0xFFFE is listed at capability 4
    // and dropped at 5, and under the directional flag index 3 is listed while 0xFFFE is not.
    const Case cases[] = {
        {"forward lists every node", 1, 5, false, 0xFFFF, 0, 1},
        {"vertex lit lists every node", 0, 5, false, 0xFFFF, 0, 1},
        {"deferred: a plain opaque node", 3, 5, false, 0xFFFF, 0, 0},
        {"legacy deferred: a plain opaque node", 2, 5, false, 0xFFFF, 0, 0},
        {"deferred: probe usage", 3, 5, false, 0xFFFF, kLightProbeUsageBlendProbes, 1},
        {"deferred: lightmapped below capability 5", 3, 4, false, 0xFFFE, 0, 1},
        {"deferred: lightmapped at capability 5", 3, 5, false, 0xFFFE, 0, 0},
        {"deferred: lightmapped under a directional first light", 3, 5, true, 3, 0, 1},
        {"deferred: realtime-only under a directional first light", 3, 5, true, 0xFFFE, 0, 0},
    };
    for (const Case& c : cases)
    {
        caps.deviceValue0 = c.capability;
        PerObjectLightsTestScene scene;
        scene.AddLights({{kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f}});
        // The scene's light is directional in each case, so it is this flag, not the light's type,
        // that separates the last two rows from the others.
        scene.m_Lights.m_Flag = c.firstDirectional ? 1 : 0;
        RenderNode& node = scene.AddNode(Vector3f(0, 0, 0));
        node.m_RendererData.m_LightmapIndex[0] = c.lightmap;
        // Replaces the probe usage bits alone and keeps the node's other flags; the cast is needed
        // because the bit operations widen to int.
        node.m_RendererData.m_FlagsB = static_cast<uint8_t>((node.m_RendererData.m_FlagsB & ~kRendererLightProbeUsageMask) | c.probeUsage);
        scene.Build(c.lightingMode);
        // A node without lights still has its offset and the closing one, so the size is 2 whether
        // the list is empty or not.
        ASSERT_EQ(scene.m_Output.offsets.size(), 2u) << c.what;
        EXPECT_EQ(scene.EntriesOf(0).size(), c.lights) << c.what;
    }
    caps.deviceValue0 = savedCapability;

    // A material slot whose shader cannot be drawn by the deferred path (here: none at all) needs
    // lights whatever its queue; an empty slot is skipped.
    MaterialSharedState state(kMemDefault);
    struct SlotCase
    {
        MaterialSharedState* state;
        int32_t queue;
        size_t lights;
    };
    // Queues 2000 and 3000 give the same answer for the shaderless state, and the empty slot gives
    // none even at 3000, so the queue number does not decide here.
    const SlotCase slots[] = {{&state, 2000, 1}, {&state, 3000, 1}, {nullptr, 3000, 0}};
    for (const SlotCase& c : slots)
    {
        PerObjectLightsTestScene scene;
        scene.AddLights({{kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f}});
        RenderNode& node = scene.AddNode(Vector3f(0, 0, 0));
        RenderNodeMaterial slot;
        slot.m_SharedState = c.state;
        slot.m_CustomRenderQueue = c.queue;
        node.m_Materials = &slot;
        node.m_MaterialCount = 1;
        scene.Build(3);
        EXPECT_EQ(scene.EntriesOf(0).size(), c.lights) << c.queue;
        // The slot is the test's: the queue's clean-up must not release it.
        node.m_Materials = nullptr;
        node.m_MaterialCount = 0;
    }
}

TEST(PerObjectLights, ASpotLightMissesBoxesOutsideItsCone)
{
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->Reset();
    light->m_Type = kLightSpot;
    light->m_SpotAngle = 30.0f;
    light->m_Range = 10.0f;
    // At the origin, turned so that it shines along +X.
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);
    // A quarter turn about Y takes the light's own +Z to world +X. The inverse is stored because
    // the test brings boxes into the light's space.
    light->worldToLocal.SetTRInverse(Vector3f(0, 0, 0), rotation);
    struct Case
    {
        Vector3f center;
        bool missed;
    };
    // The cone is about 0.87 wide at x 3.25, so the last box, whose lower edge is at y 0.65, is
    // hit although its centre at 0.9 lies outside. The box at 9.8 begins at 9.55, within the range
    // of 10, while the one at 12 begins at 11.75.
    const Case cases[] = {
        {Vector3f(5, 0, 0), false}, {Vector3f(-5, 0, 0), true}, {Vector3f(5, 4, 0), true}, {Vector3f(5, 0, -4), true},
        {Vector3f(9.8f, 0, 0), false}, {Vector3f(12, 0, 0), true}, {Vector3f(3, 0.9f, 0), false},
    };
    for (const Case& c : cases)
    {
        // The node's own matrix carries the position: the box is local.
        Matrix4x4f nodeToWorld;
        nodeToWorld.SetTR(c.center, Quaternionf());
        const AABB local(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f));
        EXPECT_EQ(SpotLightMissesNode(*light, local, nodeToWorld), c.missed) << c.center.x << " " << c.center.y << " " << c.center.z;
    }
    // No scene owns this light, so the reference from Create is given back by hand.
    light->Release();
}

// Many nodes across up to 16 jobs give the same flat lists as one node at a time, on the calling
// thread and on seven workers.
TEST(PerObjectLightsConcurrency, ManyJobsJoinIntoOneFlatTableWithShiftedOffsets)
{
    // Zero workers means no job queue is created, and the jobs then run on the calling thread.
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Per Object Lights Jobs", "Per Object Lights Worker", workers);
        PerObjectLightsTestScene scene;
        std::vector<PerObjectLightsTestLight> lights;
        // Kinds alternate, so sorting moves the lights made for i = 0, 2, 4 to indices 0 to 2 and
        // those for 1, 3, 5 to indices 3 to 5. Range and intensity grow with i so that the lights
        // can be told apart by importance.
        for (int32_t i = 0; i < 6; ++i)
            lights.push_back({i % 2 == 0 ? kPerObjectLightsTestPoint : kPerObjectLightsTestLatePoint, kLightPoint,
                Vector3f(float(i) * 50.0f, 0, 0), 30.0f + float(i), 1.0f + float(i)});
        scene.AddLights(lights);
        const uint32_t nodeCount = 3000;
        for (uint32_t n = 0; n < nodeCount; ++n)
            scene.AddNode(Vector3f(float(n) * 0.1f, float(n % 7), 0.0f), 0.5f);

        scene.Build(1);
        ASSERT_EQ(scene.m_Output.offsets.size(), nodeCount + 1);
        uint32_t expectedOffset = 0;
        for (uint32_t n = 0; n < nodeCount; ++n)
        {
            const RenderNode& node = scene.m_Queue.GetNode(n);
            std::vector<std::pair<float, int32_t>> expected;
            bool late = false;
            for (size_t l = 0; l < scene.m_Lights.m_Lights.size(); ++l)
            {
                const VisibleLight& light = scene.m_Lights.m_Lights[l];
                const AABB& box = node.m_RendererData.m_WorldBounds;
                float squared = 0.0f;
                for (int32_t axis = 0; axis < 3; ++axis)
                {
                    // The gap on one axis between the light and the box's nearest side, or zero
                    // when the light lies within the box's span. A light at x 50 and a box at x 10
                    // with half size 0.5 leave a gap of 39.5.
                    const float gap = std::max(0.0f, std::fabs(light.m_Position[axis] - box.m_Center[axis]) - box.m_Extent[axis]);
                    squared += gap * gap;
                }
                // A box that only touches the range is left out, hence the equality.
                if (squared >= light.m_Range * light.m_Range)
                    continue;
                // Reach is judged from the nearest point of the box but importance from its
                // centre. At a centre distance equal to the range the importance is the intensity
                // divided by 26.
                const Vector3f offset = box.m_Center - light.m_Position;
                const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
                expected.push_back({light.m_LightData->m_Intensity / (25.0f * d2 / (light.m_Range * light.m_Range) + 1.0f),
                    int32_t(l)});
                // After sorting, indices from 3 up are the late point lights.
                late = late || l >= 3;
            }
            std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            // The expected offset is the summed length of the lists before this node. Offsets must
            // count from the start of the joined table, so one still relative to its own job's
            // list would fail here.
            ASSERT_EQ(scene.m_Output.offsets[n] & kPerObjectLightsOffsetMask, expectedOffset) << n;
            EXPECT_EQ(scene.HasLateKind(n), late) << n;
            const std::vector<LightEntry> entries = scene.EntriesOf(n);
            ASSERT_EQ(entries.size(), expected.size()) << n;
            for (size_t i = 0; i < entries.size(); ++i)
                EXPECT_FLOAT_EQ(entries[i].importance, expected[i].first) << n;
            expectedOffset += static_cast<uint32_t>(expected.size());
        }
        EXPECT_EQ(scene.m_Output.offsets[nodeCount], expectedOffset);
        // Keeps the comparison from passing on nearly empty lists: more than 1500 entries are
        // required.
        EXPECT_GT(expectedOffset, nodeCount / 2);

        // The job block and the jobs' lists are gone once the combine step ran; a warm build takes
        // nothing outside "TempJobAlloc".
        scene.m_Output.entries.clear();
        scene.m_Output.offsets.clear();
        g_PerObjectLightsForeignAllocations = 0;
        // Installed around the second build alone, so the allocations made while setting up the
        // scene are not counted.
        SetAllocationCountHook(&CountPerObjectLightsAllocation);
        scene.Build(1);
        SetAllocationCountHook(nullptr);
        EXPECT_EQ(g_PerObjectLightsForeignAllocations.load(), 0u);
        EXPECT_EQ(scene.m_Output.offsets[nodeCount], expectedOffset);
        // Destroyed within the iteration; Build has already waited for the jobs, so none is still
        // running.
        if (workers > 0)
            DestroyJobQueue();
    }
}

TEST(PerObjectLights, TheJobsFreeEverythingButTheOutput)
{
    // Measured before the inner scope, because the scene must be destroyed before the final check
    // can expect the same figure.
    const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    {
        PerObjectLightsTestScene scene;
        scene.AddLights({{kPerObjectLightsTestDirectional, kLightDirectional, Vector3f(0, 0, 0), 1.0f, 1.0f}});
        for (int32_t n = 0; n < 100; ++n)
            scene.AddNode(Vector3f(float(n), 0, 0));
        // The node queue allocates under this same label, so its share is taken after the nodes
        // are added and subtracted below.
        const int64_t withScene = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        scene.Build(1);
        // Uses capacity, not size, because live bytes reflect what was allocated. The equality is
        // exact, so a job block or list left behind would show up.
        const int64_t outputBytes = int64_t(scene.m_Output.entries.capacity() * sizeof(LightEntry) +
            scene.m_Output.offsets.capacity() * sizeof(uint32_t));
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc) - withScene, outputBytes);
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before);
}

TEST(CullingInput, ABoxMeetsTheShadowRegionBySphereOrByPlane)
{
    CullingInput sphere;
    sphere.m_UseSphere = 1;
    sphere.m_SphereCenter = Vector3f(0, 0, 0);
    sphere.m_SphereRadius = 10.0f;
    // The radius and its square are separate fields and must agree: 10 and 100.
    sphere.m_SphereRadiusSquared = 100.0f;
    CullingInput plane;
    plane.m_Plane = Plane(Vector3f(0, 0, 1), 0.0f); // keeps z >= 0
    struct Case
    {
        const CullingInput* input;
        Vector3f center;
        float extent;
        bool intersects;
    };
    // The box at 11 with half size 2 comes within 9 of the centre and meets the sphere. The box at
    // (8, 8, 8) comes no nearer than 7.5 on each axis, a squared distance of 168.75 against 100,
    // so it misses. For the plane, the straddling box reaches up to z 0.5 and the last one only to
    // -4.
    const Case cases[] = {
        {&sphere, Vector3f(0, 0, 5), 1.0f, true},   // centre inside
        {&sphere, Vector3f(11, 0, 0), 2.0f, true},  // centre outside, box reaching in
        {&sphere, Vector3f(20, 0, 0), 2.0f, false}, // wholly outside
        {&sphere, Vector3f(8, 8, 8), 0.5f, false},  // in the sphere's box but not the sphere
        {&plane, Vector3f(0, 0, 5), 1.0f, true},
        {&plane, Vector3f(0, 0, -0.5f), 1.0f, true}, // straddling
        {&plane, Vector3f(0, 0, -5), 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.input->IntersectsBounds(AABB(c.center, Vector3f(c.extent, c.extent, c.extent))), c.intersects)
            << c.center.x << " " << c.center.y << " " << c.center.z;
}
