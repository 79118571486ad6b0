// What a loop asks of a node before lighting it: light probes or a proxy volume instead of a
// lightmap, and the reflection blend it takes.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

// The answer combines the node's lightmap indices, its probe usage and the two permissions. Most
// rows fail on a single condition, so a broken check can be traced to the row that names it.
TEST(NodeLightingQueries, ANodeUsesProbesOnlyWithoutABakedLightmapAndWhereTheLoopAllowsThem)
{
    // Indices 0xFFFF and 0xFFFE stand for no lightmap, while 0 is a real one. Each permission
    // covers its own usage: blended probes are refused without allowProbes even if volumes are
    // allowed, and a proxy volume is accepted with allowProbes off. A volume index of -1 means
    // that none was found, and the node then does not fall back to blended probes.
    const struct
    {
        const char* what;
        uint16_t lightmaps[2];
        uint8_t usage;
        int16_t volume;
        bool allowProbes;
        bool allowVolume;
        bool uses;
    } rows[] = {
        {"blended probes", {0xFFFF, 0xFFFF}, kLightProbeUsageBlendProbes, -1, true, false, true},
        {"real-time lightmap only still counts as none", {0xFFFE, 0xFFFE}, kLightProbeUsageBlendProbes, -1, true, false, true},
        {"probes not allowed", {0xFFFF, 0xFFFF}, kLightProbeUsageBlendProbes, -1, false, true, false},
        {"a baked lightmap", {0, 0xFFFF}, kLightProbeUsageBlendProbes, -1, true, true, false},
        {"a real-time lightmap", {0xFFFF, 3}, kLightProbeUsageBlendProbes, -1, true, true, false},
        {"probes off", {0xFFFF, 0xFFFF}, kLightProbeUsageOff, -1, true, true, false},
        {"a proxy volume found for it", {0xFFFF, 0xFFFF}, kLightProbeUsageProxyVolume, 2, false, true, true},
        {"a proxy volume usage without a volume", {0xFFFF, 0xFFFF}, kLightProbeUsageProxyVolume, -1, false, true, false},
        {"a volume not allowed", {0xFFFF, 0xFFFF}, kLightProbeUsageProxyVolume, 2, false, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        RenderNode node;
        node.m_RendererData.m_LightmapIndex[0] = row.lightmaps[0];
        node.m_RendererData.m_LightmapIndex[1] = row.lightmaps[1];
        // The usage is stored unshifted and replaces the whole field, so no other flag bit is set
        // in these rows.
        node.m_RendererData.m_FlagsB = row.usage;
        node.m_LightProbeProxyVolumeIndex = row.volume;
        EXPECT_EQ(RenderNodeUsesLightProbes(node, row.allowProbes, row.allowVolume), row.uses);
    }
}

TEST(NodeLightingQueries, ANodeWithoutReflectionProbesTakesTheGivenDefaultBlend)
{
    ReflectionProbeSnapshot snapshot;
    // The two defaults differ in their blend factor, 0.25 against 0.75, so the output shows which
    // one was used.
    snapshot.defaultBlendData.blendFactor = 0.25f;
    ReflectionProbeBlendData given;
    given.blendFactor = 0.75f;

    RenderNode node;
    // With all flags clear the node's reflection probe usage is 0, which selects the caller's
    // default.
    node.m_RendererData.m_FlagsA = 0;
    ReflectionProbeBlendData out;
    ResolveReflectionProbeBlend(node, snapshot, given, out);
    EXPECT_EQ(std::memcmp(&out, &given, sizeof(out)), 0);

    // With probes and none reaching it, the snapshot's own default reflection.
    node.m_RendererData.m_FlagsA = uint8_t(1u << kRendererReflectionProbeUsageShift);
    // The same default is passed again, but once the usage is not 0 it must be ignored.
    ResolveReflectionProbeBlend(node, snapshot, given, out);
    // The expected blend is computed by the snapshot itself, with -1 for both probe indices
    // because no probe reaches the node.
    const ReflectionProbeBlendData computed = snapshot.ComputeBlendData(node.m_ProbeSamplingBounds, -1, -1, 1);
    EXPECT_EQ(std::memcmp(&out, &computed, sizeof(out)), 0);
    // This rules out a match that came from the caller's blend, whose factor is 0.75.
    EXPECT_NE(out.blendFactor, 0.75f);
}
