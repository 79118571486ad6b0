// The visible reflection probes a script's culling results list: the scene's enabled cube probes
// whose boxes the culling planes see, with the values the probe manager keeps for them, in the
// order the culling record's sort mode asks.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Lighting/Probes/Tests/ReflectionProbeSceneTest.h"

using ScriptableReflectionProbesTest = ReflectionProbeSceneTest;

TEST_F(ScriptableReflectionProbesTest, TheProbesInsideThePlanesAreListedWithTheirValuesInTheSortModesOrder)
{
    // The arguments are centre, full size, importance and box projection, as the checks at the end
    // read them back.
    ReflectionProbe& important = AddProbe(Vector3f(0, 0, 10), Vector3f(2, 2, 2), 2, false);
    ReflectionProbe& large = AddProbe(Vector3f(0, 0, 12), Vector3f(8, 8, 8), 1, true);
    ReflectionProbe& small = AddProbe(Vector3f(1, 0, 11), Vector3f(1, 1, 1), 1, false);
    AddProbe(Vector3f(0, 0, -30), Vector3f(2, 2, 2), 1, false);  // behind the near plane
    // Comes after the last AddProbe, so the manager's entries cover all four probes before
    // anything is collected.
    GetReflectionProbes()->RebuildEntries();

    CullResults results;
    // One plane is enough to part the probes: the fourth box spans z -31 to -29 and is wholly
    // behind it, while the large one spans 8 to 16 and the other two also lie in front.
    results.m_Parameters.m_CullingPlanes[0] = Plane(0.0f, 0.0f, 1.0f, 0.0f);  // z >= 0
    results.m_Parameters.m_CullingPlaneCount = 1;
    struct Case
    {
        int32_t mode;
        std::vector<int32_t> order;
    };
    // Mode 0 keeps the order in which the probes were added. Mode 3 puts importance 1 before 2
    // and, within importance 1, the larger box first.
    const Case cases[] = {
        {0, {important.GetInstanceID(), large.GetInstanceID(), small.GetInstanceID()}},
        {3, {large.GetInstanceID(), small.GetInstanceID(), important.GetInstanceID()}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<ScriptableVisibleReflectionProbe> probes(kMemTempAlloc);
        CollectScriptableVisibleReflectionProbes(results, c.mode, probes);
        std::vector<int32_t> order;
        for (const ScriptableVisibleReflectionProbe& probe : probes)
            order.push_back(probe.probeInstanceID);
        EXPECT_EQ(order, c.order) << "mode " << c.mode;
    }
    // Collected again in mode 0, where index 1 is the large probe and index 0 the important one.
    dynamic_array<ScriptableVisibleReflectionProbe> probes(kMemTempAlloc);
    CollectScriptableVisibleReflectionProbes(results, 0, probes);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[1].importance, 1);
    EXPECT_EQ(probes[1].boxProjection, 1);
    EXPECT_EQ(probes[0].boxProjection, 0);
    EXPECT_EQ(probes[1].bounds.m_Center, Vector3f(0, 0, 12));
    // Extents are half sizes: the box was added with size 8.
    EXPECT_EQ(probes[1].bounds.m_Extent, Vector3f(4, 4, 4));
    EXPECT_EQ(probes[1].localToWorld.GetPosition(), Vector3f(0, 0, 12));
}
