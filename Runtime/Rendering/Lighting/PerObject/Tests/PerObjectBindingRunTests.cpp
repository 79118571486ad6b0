// The point of the binding states: objects that draw alike send each per-object value once and
// stay one run; one object that differs in one value breaks the run once and sends that value only.
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"

namespace
{
using PerObjectBindingRunTest = PerObjectBindingTest;

// The device operation that applies the batcher's pending properties to the program.
constexpr int32_t kApplyPropertiesSlot = 59;

TEST_F(PerObjectBindingRunTest, IdenticalObjectsSendEachValueOnceAndDrawAsOneRun)
{
    LodFadeState lodFade;
    LightProbeSHState sh;
    ProbeVolumeState probeVolume;
    ReflectionProbeState reflection;
    LightmapScaleOffsetSetter lightmaps;
    lodFade.Init(Batcher());
    sh.Init(Batcher());
    probeVolume.Init(Batcher(), GetDefaultLightProbeProxyVolumeRenderData());
    reflection.Init(Batcher());
    lightmaps.Init(Batcher());

    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.m_Coefficients[i] = 0.01f * float(i);
    LightProbeProxyVolumeRenderData volume = GetDefaultLightProbeProxyVolumeRenderData();
    volume.gridExtent[0] = volume.gridExtent[1] = volume.gridExtent[2] = 2.0f;
    ReflectionProbeBlendData blend;
    ClearReflectionProbeBlendData(blend);
    blend.slots[0].textureID = 5;
    blend.blendFactor = 1.0f;

    constexpr uint32_t kObjects = 200;
    constexpr uint32_t kDifferent = 120;
    int sentValues = 0;
    m_Device->GetTrace().Clear();
    for (uint32_t object = 0; object < kObjects; ++object)
    {
        SphericalHarmonicsL2 objectProbe = probe;
        if (object == kDifferent)
            objectProbe.m_Coefficients[3] += 1.0f;
        const RenderNode& node = m_Nodes[object % m_Nodes.size()];
        lightmaps.Apply(node);
        const float before = lodFade.GetLast();
        lodFade.Set(0.4f);
        sentValues += lodFade.GetLast() != before ? 1 : 0;
        sentValues += sh.Update(objectProbe) ? 1 : 0;
        sentValues += probeVolume.Update(2, volume) ? 1 : 0;
        sentValues += reflection.Update(blend) ? 1 : 0;
        Batcher().Add(object % uint32_t(m_Nodes.size()), 0);
    }
    Batcher().Flush();

    // The first object sends the four values that differ from the start; the odd one its SH, the
    // one after it the SH back.
    EXPECT_EQ(sentValues, 4 + 2);
    ASSERT_EQ(PerObjectBindingDraws().size(), 3u);
    EXPECT_EQ(PerObjectBindingDraws()[0].itemCount, kDifferent);
    EXPECT_EQ(PerObjectBindingDraws()[1].itemCount, 1u);
    EXPECT_EQ(PerObjectBindingDraws()[2].itemCount, kObjects - kDifferent - 1);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kApplyPropertiesSlot), 3) << "one application per run";
}

// Once the pending sheet has grown to a frame's values, a frame in which every object sends every
// value allocates nothing (what the draws then apply is the device's business).
TEST_F(PerObjectBindingRunTest, AFrameOfChangingValuesAllocatesNothingAfterTheFirst)
{
    LodFadeState lodFade;
    LightProbeSHState sh;
    ProbeVolumeState probeVolume;
    ReflectionProbeState reflection;
    LightmapScaleOffsetSetter lightmaps;
    RenderNode lightmapped;
    lightmapped.m_RendererData.m_LightmapIndex[0] = 0;
    LightProbeProxyVolumeRenderData volume = GetDefaultLightProbeProxyVolumeRenderData();
    volume.gridExtent[0] = volume.gridExtent[1] = volume.gridExtent[2] = 2.0f;
    uint64_t allocations[2] = {};
    for (int frame = 0; frame < 2; ++frame)
    {
        const uint64_t before = GetThreadAllocationCount();
        lodFade.Init(Batcher());
        sh.Init(Batcher());
        probeVolume.Init(Batcher(), GetDefaultLightProbeProxyVolumeRenderData());
        reflection.Init(Batcher());
        lightmaps.Init(Batcher());
        for (int object = 0; object < 256; ++object)
        {
            const float value = float(object + 1);
            lightmapped.m_RendererData.m_LightmapST[0] = Vector4f(value, 1, 0, 0);
            lightmaps.Apply(lightmapped);
            lodFade.Set(object % 2 == 0 ? 0.25f : -0.5f);
            SphericalHarmonicsL2& probe = sh.GetScratch();
            probe.SetZero();
            probe.m_Coefficients[0] = value;
            EXPECT_TRUE(sh.Update(probe));
            volume.gridCenter[0] = value;
            EXPECT_TRUE(probeVolume.Update(int16_t(object % 2), volume));
            ReflectionProbeBlendData blend;
            ClearReflectionProbeBlendData(blend);
            blend.blendFactor = value;
            EXPECT_TRUE(reflection.Update(blend));
            // The draw that would apply them.
            DropPendingProperties();
        }
        allocations[frame] = GetThreadAllocationCount() - before;
    }
    EXPECT_EQ(allocations[1], 0u) << "the first frame made " << allocations[0];
}
} // namespace
