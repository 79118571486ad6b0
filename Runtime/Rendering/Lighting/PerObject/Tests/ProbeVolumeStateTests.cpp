// The proxy-volume record a loop binds: the default record (no volume) written straight to the
// device at the start, a node's record sent only when its volume index changes, the size inverse
// 0.5 / extent in mode 1 (1 for no volume, a flat box or a flat axis) and the coefficient texture
// bound as 3D even when the shader declares another dimension (reported).
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
using ProbeVolumeStateTest = PerObjectBindingTest;

// Follows a proxy-volume record to three places: the device's built-in values, the batcher's
// pending sheet and the draws recorded by the fixture. Init changes only the device.
// ApplyProbeVolumeRecord writes the device and also queues the values, and it sends whatever it is
// given. Update sits on top: it compares the volume index with the last one and, on a change, has
// the pending items drawn before the new record is applied.
constexpr float kProbeVolumeInfinity = std::numeric_limits<float>::infinity();

// Only the extent varies. The centre (1, 2, 3) differs on each axis, so swapped components show up
// in the box minimum. The translation of 5 keeps the matrix distinct from the default record's
// identity, and texture 77 and texel width 0.125 are just as easy to recognise.
LightProbeProxyVolumeRenderData MakeProbeVolumeTestRecord(float ex, float ey, float ez)
{
    LightProbeProxyVolumeRenderData record;
    record.textureID = 77;
    record.texelWidth = 0.125f;
    record.gridCenter[0] = 1.0f;
    record.gridCenter[1] = 2.0f;
    record.gridCenter[2] = 3.0f;
    record.gridExtent[0] = ex;
    record.gridExtent[1] = ey;
    record.gridExtent[2] = ez;
    record.worldToVolume = Matrix4x4f::identity;
    record.worldToVolume.Get(0, 3) = 5.0f;
    record.localSpace = 0;
    return record;
}

// Compares exactly, bit for bit, so even 0.0 against -0.0 counts as different. That suits a matrix
// that should be passed on without arithmetic.
bool SameProbeVolumeMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

TEST_F(ProbeVolumeStateTest, InitWritesTheDefaultRecordInModeZeroToTheDeviceOnly)
{
    ProbeVolumeState state;
    LightProbeProxyVolumeRenderData record = GetDefaultLightProbeProxyVolumeRenderData();
    // A recognisable ID on the otherwise default record proves that the texture is taken from the
    // argument.
    record.textureID = 31;
    state.Init(Batcher(), record);
    // -1 is the index for no volume, so a first node without one finds nothing to send.
    EXPECT_EQ(state.GetLastIndex(), -1);
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeMin), Vector4f(-kProbeVolumeInfinity, -kProbeVolumeInfinity, -kProbeVolumeInfinity, 0));
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeSizeInv), Vector4f(1, 1, 1, 0));
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeParams), Vector4f(0, 1, 1, 0));
    EXPECT_TRUE(SameProbeVolumeMatrix(Builtins().GetMatrixParam(kBuiltinMatProbeVolumeWorldToObject), Matrix4x4f::identity));
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexProbeVolumeSH).m_TextureID, 31u);
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexProbeVolumeSH).m_Dimension, kTexDim3D);
    // Nothing may be queued: the start values are already on the device.
    EXPECT_FALSE(Batcher().HasPendingProperties());
}

TEST_F(ProbeVolumeStateTest, TheSizeInverseMapsTheBoxToTheUnitCubeOnlyInModeOne)
{
    struct Row
    {
        const char* name;
        float extent[3];
        uint8_t mode;
        Vector4f sizeInverse;
    };
    // In mode 1 each axis gets 0.5 / extent: 0.5 / 2 = 0.25, 0.5 / 4 = 0.125, 0.5 / 8 = 0.0625. An
    // extent of 5e-6 would give 100000, so flat axes keep 1 instead. The last row decides per
    // axis: x is flat and keeps 1, y gives 0.25, and z also ends at 1, but by division, as 0.5 /
    // 0.5.
    const Row rows[] = {
        {"extent (2, 4, 8)", {2, 4, 8}, 1, Vector4f(0.25f, 0.125f, 0.0625f, 0)},
        {"extent 0", {0, 0, 0}, 1, Vector4f(1, 1, 1, 0)},
        {"flatter than 1e-5", {5e-6f, 5e-6f, 0}, 1, Vector4f(1, 1, 1, 0)},
        {"mode 0", {2, 4, 8}, 0, Vector4f(1, 1, 1, 0)},
        {"a flat axis keeps 1", {0, 2, 0.5f}, 1, Vector4f(1, 0.25f, 1, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Without this, values queued by the previous row could satisfy the pending-sheet lookups
        // below.
        DropPendingProperties();
        const LightProbeProxyVolumeRenderData record = MakeProbeVolumeTestRecord(row.extent[0], row.extent[1], row.extent[2]);
        ApplyProbeVolumeRecord(Batcher(), record, row.mode);
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeSizeInv), row.sizeInverse);
        // The minimum is centre minus extent in both modes. Extent (2, 4, 8) gives (-1, -2, -5),
        // even in the row where mode 0 leaves the size inverse at 1.
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeMin),
            Vector4f(1 - row.extent[0], 2 - row.extent[1], 3 - row.extent[2], 0));
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeParams), Vector4f(row.mode, 0, 0.125f, 0));
        Vector4f queued;
        ASSERT_TRUE(FindPendingVector(kBuiltinVecProbeVolumeSizeInv, queued));
        ExpectPerObjectVector(queued, row.sizeInverse);
        ASSERT_TRUE(FindPendingVector(kBuiltinVecProbeVolumeParams, queued));
        ExpectPerObjectVector(queued, Vector4f(row.mode, 0, 0.125f, 0));
        EXPECT_TRUE(SameProbeVolumeMatrix(Builtins().GetMatrixParam(kBuiltinMatProbeVolumeWorldToObject), record.worldToVolume));
        // Looking directly into the sheet works because FindPendingVector above has already folded
        // the queued properties into it.
        const ShaderParameterSheet& sheet = Batcher().GetPendingSheet();
        EXPECT_GE(sheet.Find(kShaderParamMatrix, MakeBuiltinPropertyId(kBuiltinPropertyMatrix, kBuiltinMatProbeVolumeWorldToObject)), 0);
        EXPECT_GE(sheet.Find(kShaderParamTexture, MakeBuiltinPropertyId(kBuiltinPropertyTexture, kBuiltinTexProbeVolumeSH)), 0);
        EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexProbeVolumeSH).m_TextureID, 77u);
    }
}

TEST_F(ProbeVolumeStateTest, ARecordIsSentWhenTheVolumeIndexChangesAfterThePendingItemsDraw)
{
    ProbeVolumeState state;
    state.Init(Batcher(), GetDefaultLightProbeProxyVolumeRenderData());
    const LightProbeProxyVolumeRenderData volume = MakeProbeVolumeTestRecord(2, 4, 8);

    EXPECT_FALSE(state.Update(-1, GetDefaultLightProbeProxyVolumeRenderData())) << "still no volume";
    // These three items belong to the state without a volume. They must come out as one draw of
    // three with params (0, 1, 1, 0), although Update is called before anything else flushes them.
    AddPendingItems(3);
    EXPECT_TRUE(state.Update(4, volume));
    ASSERT_EQ(PerObjectBindingDraws().size(), 1u);
    EXPECT_EQ(PerObjectBindingDraws()[0].itemCount, 3u);
    ExpectPerObjectVector(PerObjectBindingDraws()[0].builtins.GetVectorParam(kBuiltinVecProbeVolumeParams), Vector4f(0, 1, 1, 0));
    // The first component is the mode: index 4 sends 1, and index -1 sends 0.
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeParams), Vector4f(1, 0, 0.125f, 0));
    EXPECT_EQ(state.GetLastIndex(), 4);

    AddPendingItems(2);
    EXPECT_FALSE(state.Update(4, volume));
    EXPECT_EQ(Batcher().GetPendingItemCount(), 2u) << "nodes of one volume keep batching";

    // Losing the volume is a change as well. The two waiting items are drawn first, then the
    // default values replace the volume's.
    EXPECT_TRUE(state.Update(-1, GetDefaultLightProbeProxyVolumeRenderData()));
    EXPECT_EQ(PerObjectBindingDraws().size(), 2u);
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeParams), Vector4f(0, 1, 1, 0));
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecProbeVolumeSizeInv), Vector4f(1, 1, 1, 0));
}

TEST_F(ProbeVolumeStateTest, ATextureOfAnotherDimensionThanDeclaredIsReportedAndBoundAnyway)
{
    // The declaration has to be in place before the record is applied, because the mismatch is
    // reported while binding.
    Builtins().m_Textures[kBuiltinTexProbeVolumeSH].SetDeclaredDimension(kTexDim2D);
    LogCapture capture;
    ApplyProbeVolumeRecord(Batcher(), MakeProbeVolumeTestRecord(1, 1, 1), 1);
    EXPECT_TRUE(capture.Contains(
        "Error assigning 3D texture to 2D texture property 'quelt_ProbeVolumeSH': Dimensions must match"));
    // The report does not stop the binding: the slot takes the volume's texture and becomes 3D.
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexProbeVolumeSH).m_TextureID, 77u);
    EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexProbeVolumeSH).m_Dimension, kTexDim3D);
}
} // namespace
