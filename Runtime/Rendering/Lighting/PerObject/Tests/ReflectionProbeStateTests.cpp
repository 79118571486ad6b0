// The reflection probes a loop binds: the state starts from zero data (zero vectors, texture 0 in
// both cube slots), sends a node's blend data only when it differs from the last in some byte (the
// last bit of the blend factor counts, 0.0 against -0.0 too), and writes the eight vectors in the
// layout the shaders read: HDR, box max, box min with the blend factor, position with the box
// projection.
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
using ReflectionProbeStateTest = PerObjectBindingTest;

// Exercises the probe binding on two levels. ApplyReflectionProbeBlendData writes a two-slot
// record to the device and queues it with the batcher, without comparing anything.
// ReflectionProbeState keeps the last record and calls for a new binding only when the bytes
// differ, after the pending items have been drawn. Its Init writes zero data to the device without
// queuing it, and UpdateCleared shares the same memory of the last record as Update.
ReflectionProbeBlendData MakeReflectionTestData()
{
    ReflectionProbeBlendData data;
    // The state compares records as bytes, so two calls of this function have to agree in every
    // byte. Clearing first settles those that the assignments below do not reach.
    ClearReflectionProbeBlendData(data);
    // The box is given as centre and half size. Slot 0 therefore spans from (0.5, 1, 1) to (1.5,
    // 3, 5), the corners expected in the vector test.
    data.slots[0].box = AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    data.slots[0].textureID = 41;
    data.slots[0].decode = Vector4f(2, 1, 0, 0);
    data.slots[0].position = Vector3f(1, 2, 4);
    data.slots[0].boxProjection = 1.0f;
    data.slots[1].box = AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1));
    data.slots[1].textureID = 42;
    data.slots[1].decode = Vector4f(5, 1, 0, 1);
    data.slots[1].position = Vector3f(-1, 0.5f, 0);
    data.slots[1].boxProjection = 0.0f;
    data.blendFactor = 0.75f;
    return data;
}

TEST_F(ReflectionProbeStateTest, TheEightVectorsAndBothCubesAreWrittenAsTheShadersReadThem)
{
    const ReflectionProbeBlendData data = MakeReflectionTestData();
    ApplyReflectionProbeBlendData(Batcher(), data);
    struct Row
    {
        int32_t index;
        Vector4f expected;
    };
    // The fourth components carry extra data. Box max has 1 in both slots. Box min has the blend
    // factor 0.75 in slot 0 but a plain 1 in slot 1, as the record holds only one factor. The
    // position has the box projection flag, 1 for the first probe and 0 for the second.
    const Row rows[] = {
        {kBuiltinVecSpecCube0HDR + kSpecCubeHDROffset, Vector4f(2, 1, 0, 0)},
        {kBuiltinVecSpecCube0HDR + kSpecCubeBoxMaxOffset, Vector4f(1.5f, 3, 5, 1)},
        {kBuiltinVecSpecCube0HDR + kSpecCubeBoxMinOffset, Vector4f(0.5f, 1, 1, 0.75f)},
        {kBuiltinVecSpecCube0HDR + kSpecCubeProbePositionOffset, Vector4f(1, 2, 4, 1)},
        {kBuiltinVecSpecCube1HDR + kSpecCubeHDROffset, Vector4f(5, 1, 0, 1)},
        {kBuiltinVecSpecCube1HDR + kSpecCubeBoxMaxOffset, Vector4f(0, 1, 1, 1)},
        {kBuiltinVecSpecCube1HDR + kSpecCubeBoxMinOffset, Vector4f(-2, -1, -1, 1)},
        {kBuiltinVecSpecCube1HDR + kSpecCubeProbePositionOffset, Vector4f(-1, 0.5f, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(GetBuiltinVectorParamName(row.index));
        ExpectPerObjectVector(Builtins().GetVectorParam(row.index), row.expected);
        Vector4f queued;
        // The device value and the queued one are checked separately, since the binding has to
        // write both.
        ASSERT_TRUE(FindPendingVector(row.index, queued));
        ExpectPerObjectVector(queued, row.expected);
    }
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube0).m_TextureID, 41u);
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube1).m_TextureID, 42u);
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube0).m_Dimension, kTexDimCube);
    const ShaderParameterSheet& sheet = Batcher().GetPendingSheet();
    EXPECT_GE(sheet.Find(kShaderParamTexture, MakeBuiltinPropertyId(kBuiltinPropertyTexture, kBuiltinTexSpecCube1)), 0);
}

TEST_F(ReflectionProbeStateTest, IdenticalDataBindsOnceAndADifferenceInTheLastBitBindsAgain)
{
    ReflectionProbeState state;
    state.Init(Batcher());
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube0).m_TextureID, 0u);
    // Even zero data gives this w of 1, because slot 1's box minimum does not take it from the
    // record.
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecSpecCube1HDR + kSpecCubeBoxMinOffset), Vector4f(0, 0, 0, 1));
    EXPECT_FALSE(Batcher().HasPendingProperties());

    ReflectionProbeBlendData zero;
    ClearReflectionProbeBlendData(zero);
    EXPECT_FALSE(state.Update(zero)) << "the state starts from zero data";

    const ReflectionProbeBlendData first = MakeReflectionTestData();
    AddPendingItems(2);
    EXPECT_TRUE(state.Update(first));
    ASSERT_EQ(PerObjectBindingDraws().size(), 1u) << "the pending items drew with the old probes";
    EXPECT_EQ(PerObjectBindingDraws()[0].builtins.GetTexParam(kBuiltinTexSpecCube0).m_TextureID, 0u);

    AddPendingItems(2);
    // A second object with the same contents shows that the record's bytes are compared, not its
    // address.
    const ReflectionProbeBlendData same = MakeReflectionTestData();
    EXPECT_FALSE(state.Update(same));
    EXPECT_EQ(Batcher().GetPendingItemCount(), 2u);

    ReflectionProbeBlendData lastBit = same;
    // The smallest possible step: 0.75 moves up by 2^-24, about 6e-8. A comparison with a
    // tolerance would miss it, and the waiting items would not be drawn.
    lastBit.blendFactor = std::nextafter(lastBit.blendFactor, 1.0f);
    EXPECT_TRUE(state.Update(lastBit));
    EXPECT_EQ(PerObjectBindingDraws().size(), 2u);
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecSpecCube0HDR + kSpecCubeBoxMinOffset),
        Vector4f(0.5f, 1, 1, lastBit.blendFactor));

    ReflectionProbeBlendData negativeZero = lastBit;
    // This field held 0.0 before. The two zeros are equal under ==, so only the sign bit tells the
    // records apart.
    negativeZero.slots[1].boxProjection = -0.0f;
    EXPECT_TRUE(state.Update(negativeZero)) << "the records are compared as bytes";
}

// A loop without probes sends cleared data for every node: nothing after Init or after cleared
// data, and the zero vectors and texture 0 again after a node's probes.
TEST_F(ReflectionProbeStateTest, ClearedDataBindsOnlyAfterOtherData)
{
    ReflectionProbeState state;
    state.Init(Batcher());
    EXPECT_FALSE(state.UpdateCleared()) << "the state starts from zero data";
    EXPECT_TRUE(state.Update(MakeReflectionTestData()));
    // These items are added after the probes were bound, so they must be drawn with them before
    // the cleared data takes over.
    AddPendingItems(2);
    // Counting from here keeps the check independent of draws made earlier in the test.
    const size_t draws = PerObjectBindingDraws().size();
    EXPECT_TRUE(state.UpdateCleared());
    EXPECT_EQ(PerObjectBindingDraws().size(), draws + 1) << "the pending items drew with the node's probes";
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube0).m_TextureID, 0u);
    // Slot 0's w is the blend factor, so it returns to 0 along with the rest.
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecSpecCube0HDR + kSpecCubeBoxMinOffset), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(state.UpdateCleared());
    // Cleared data passed in explicitly must match what UpdateCleared left as the last record, or
    // switching between the two calls would bind again for nothing.
    ReflectionProbeBlendData zero;
    ClearReflectionProbeBlendData(zero);
    EXPECT_FALSE(state.Update(zero));
}

TEST_F(ReflectionProbeStateTest, ACubemapGivenToASlotDeclared2DIsReportedWithThePropertyName)
{
    // Only the second slot gets the wrong declaration; the first one serves as the control that
    // must stay silent.
    Builtins().m_Textures[kBuiltinTexSpecCube1].SetDeclaredDimension(kTexDim2D);
    LogCapture capture;
    ApplyReflectionProbeBlendData(Batcher(), MakeReflectionTestData());
    EXPECT_EQ(capture.CountContaining(
                  "Error assigning cubemap texture to 2D texture property 'quelt_SpecCube1': Dimensions must match"),
        1u);
    // The closing quote ties the search to the end of the property name as the message prints it.
    EXPECT_FALSE(capture.Contains("quelt_SpecCube0'"));
    // The cubemap is bound despite the report.
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexSpecCube1).m_TextureID, 42u);
}
} // namespace
