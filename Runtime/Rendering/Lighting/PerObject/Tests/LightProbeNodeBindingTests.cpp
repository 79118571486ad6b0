// A node's probe lighting: the ambient probe without probes, its fixed probe's coefficients and
// mask, or its sample's blend; the same SH again is not re-sent.
#include <cstring>

#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"

namespace
{
// The four probes sit at the corners of one tetrahedron, so a fixed probe's values and a blend of
// two corners can both be worked out by hand. The context points at the fixture's own cell, so the
// fixture's members must outlive every call that uses the context.
class LightProbeNodeBindingTest : public PerObjectBindingTest
{
protected:
    void SetUp() override
    {
        PerObjectBindingTest::SetUp();
        for (int p = 0; p < 4; ++p)
        {
            // Probe p holds (p + 1) * 10 + i at coefficient i: probe 2 runs from 30 to 56, probe 0
            // from 10 to 36 and probe 3 from 40 to 66. The expected numbers in the tests come from
            // these.
            for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
                m_Coefficients[p].m_Coefficients[i] = float(p + 1) * 10.0f + float(i);
            // The 1 names the mask channel, and the occlusion shows up in y of the vectors
            // expected below. The values are 0.1, 0.2, 0.3 and 0.4 for probes 0 to 3.
            m_Occlusion[p].m_OcclusionMaskChannel[0] = 1;
            m_Occlusion[p].m_Occlusion[0] = 0.1f * float(p + 1);
        }
        // Corner k is probe k, so a sample's weight k applies directly to probe k.
        m_Cell.indices[0] = 0;
        m_Cell.indices[1] = 1;
        m_Cell.indices[2] = 2;
        m_Cell.indices[3] = 3;
        m_Context.m_TetrahedronCount = 1;
        m_Context.m_Tetrahedra = &m_Cell;
        m_Context.m_ProbeCount = 4;
        m_Context.m_Coefficients = m_Coefficients;
        m_Context.m_Occlusion = m_Occlusion;
        // The ambient values are zero or negative while the probes' are positive, so a result
        // taken from the wrong source is seen at once. Coefficient 0 is -0.0, which the float
        // comparisons treat as equal to 0.
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            m_Context.m_AmbientProbe.m_Coefficients[i] = -float(i);
    }
    RenderNode MakeNode(bool fixedProbe)
    {
        RenderNode node;
        if (fixedProbe)
        {
            node.m_RendererData.m_FlagsA |= kRendererFixedLightProbeIndex;
            node.m_RendererData.m_LightProbeHint = 2;
        }
        // The sample is filled in for fixed-probe nodes too. Were the flag ignored, such a node
        // would get the blend's 25 for coefficient 0 instead of probe 2's 30.
        node.m_LightProbeSample.m_TetrahedronIndex = 0;
        node.m_LightProbeSample.m_Weights[0] = 0.5f;
        node.m_LightProbeSample.m_Weights[3] = 0.5f;
        return node;
    }

    SphericalHarmonicsL2 m_Coefficients[4];
    LightProbeOcclusion m_Occlusion[4];
    Tetrahedron m_Cell;
    LightProbeContext m_Context;
};

TEST_F(LightProbeNodeBindingTest, TheSHComesFromTheAmbientProbeTheFixedProbeOrTheSample)
{
    struct Row
    {
        const char* name;
        bool fixedProbe;
        bool useProbes;
        float first, last; // coefficients 0 and 26 sent
    };
    // The blend gives 5 + 20 = 25 for coefficient 0 and 18 + 33 = 51 for coefficient 26, values
    // that neither probe has by itself.
    const Row rows[] = {
        {"without probes: the ambient probe", false, false, -0.0f, -26.0f},
        {"a fixed probe", true, true, 30.0f, 56.0f},
        {"the sample: half of probes 0 and 3", false, true, 0.5f * 10.0f + 0.5f * 40.0f, 0.5f * 36.0f + 0.5f * 66.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new state for each row keeps the rows independent: what one row sent cannot make the
        // next one skip.
        LightProbeSHState state;
        state.Init(Batcher());
        const RenderNode node = MakeNode(row.fixedProbe);
        ApplyLightProbeSH(state, m_Context, node, row.useProbes);
        EXPECT_FLOAT_EQ(state.GetLast().m_Coefficients[0], row.first);
        EXPECT_FLOAT_EQ(state.GetLast().m_Coefficients[26], row.last);
        // The first call's queued values have to go, or the check below would see them and not
        // what the second call did.
        DropPendingProperties();
        ApplyLightProbeSH(state, m_Context, node, row.useProbes);
        EXPECT_FALSE(Batcher().HasPendingProperties()) << "the same SH is not sent again";
    }
}

// All steps share one state, so their order matters: whether a step sends depends on what the step
// before it left as the last SH.
TEST_F(LightProbeNodeBindingTest, TheAmbientProbeIsSentAgainAfterAnObjectLitOtherwise)
{
    LightProbeSHState state;
    state.Init(Batcher());
    const RenderNode ambient = MakeNode(false);
    const RenderNode fixed = MakeNode(true);
    SphericalHarmonicsL2 lights;
    lights.SetZero();
    // Only coefficient 0 is set. Folded into the ambient probe it gives -0 + 100 = 100, while
    // coefficient 26 stays at -26.
    lights.m_Coefficients[0] = 100.0f;
    struct Step
    {
        const char* name;
        const RenderNode* node;
        bool useProbes;
        const SphericalHarmonicsL2* lights;
        bool sent;
        float first; // coefficient 0 last sent
    };
    const Step steps[] = {
        {"the ambient probe", &ambient, false, nullptr, true, -0.0f},
        {"the ambient probe again", &ambient, false, nullptr, false, -0.0f},
        {"a fixed probe", &fixed, true, nullptr, true, 30.0f},
        {"the ambient probe after the fixed probe", &ambient, false, nullptr, true, -0.0f},
        {"the ambient probe with lights folded in", &ambient, false, &lights, true, 100.0f},
        {"the ambient probe without them", &ambient, false, nullptr, true, -0.0f},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        DropPendingProperties();
        ApplyLightProbeSH(state, m_Context, *step.node, step.useProbes, step.lights);
        EXPECT_EQ(Batcher().HasPendingProperties(), step.sent);
        EXPECT_FLOAT_EQ(state.GetLast().m_Coefficients[0], step.first);
        // Coefficient 26 tells the two sources apart even in the step with lights, because the
        // lights add nothing there.
        EXPECT_FLOAT_EQ(state.GetLast().m_Coefficients[26], step.node == &fixed ? 56.0f : -26.0f);
    }
}

TEST_F(LightProbeNodeBindingTest, TheOcclusionComesFromTheFixedProbeOrTheSampleOrIsNone)
{
    ProbeOcclusionSetter setter(Batcher());
    ApplyLightProbeOcclusion(setter, m_Context, MakeNode(true), true);
    // Probe 2's occlusion of 0.3 lands in y, and the unused components are 0 for a fixed probe.
    ExpectPerObjectVector(setter.GetLast(), Vector4f(0, 0.3f, 0, 0));
    ApplyLightProbeOcclusion(setter, m_Context, MakeNode(false), true);
    // The blend of probes 0 and 3 is 0.05 + 0.2 = 0.25 in y. Here the other components are 1,
    // unlike the fixed probe's zeros.
    ExpectPerObjectVector(setter.GetLast(), Vector4f(1, 0.5f * 0.1f + 0.5f * 0.4f, 1, 1));
    // The node still has its fixed probe, but with probes turned off the result is all ones, which
    // is no occlusion.
    ApplyLightProbeOcclusion(setter, m_Context, MakeNode(true), false);
    ExpectPerObjectVector(setter.GetLast(), Vector4f(1, 1, 1, 1));
}
} // namespace
