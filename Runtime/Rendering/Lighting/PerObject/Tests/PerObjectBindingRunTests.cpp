// The point of the binding states: objects that draw alike send each per-object value once and
// stay one run; one object that differs in one value breaks the run once and sends that value only.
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
} // namespace
