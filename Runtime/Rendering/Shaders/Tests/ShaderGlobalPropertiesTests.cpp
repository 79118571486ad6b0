// The global property values scripts set and read: ordinary ids live in the global sheet, the ids
// of the device's built-in values in the calling thread's device table, and absent values read as
// 0, zeros, the identity matrix or no texture. And the global maximum LOD set to its own value,
// which makes no shader choose its sub-shader again.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Sets global shader values through the static functions of Shader, reads them back the same way,
// and looks into the store behind them to see where they went. An id made from a property name
// leads to the global sheet; an id made from a built-in kind and index leads to the table of the
// device current on the thread. The last test covers the global maximum LOD and the selection of
// sub-shaders. The stores and the pipeline name outlive a single call, so tests use names of their
// own and put back the device, name and LOD they change.
class ShaderGlobalProperties : public TextureTestBase
{
protected:
    // Only looks up the id. The name is fresh only as long as no other test sets a value under it,
    // hence the long prefix in the names used below.
    static int32_t FreshGlobalName(const char* name) { return PropertyNameToId(name); }
    // Find gives a negative index when the sheet has no such value. The type is part of the
    // lookup, so a vector is not found as a matrix.
    static bool GlobalSheetHas(ShaderParamType type, int32_t nameID)
    {
        return GetGlobalShaderState().GetGlobalSheet().Find(type, nameID) >= 0;
    }
    // Goes straight to the fixture's device, so it also works while the thread has no current
    // device.
    BuiltinShaderParamValues& DeviceValues() { return m_Device.GetBuiltinParamValues(); }
};

// Exact comparison is right here, because the values are stored and read back without arithmetic.
void ExpectGlobalVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, z);
    EXPECT_EQ(actual.w, w);
}

// Element i is `first` + i, so the 16 elements differ and a shifted or transposed copy would show.
// Starting at 10, element 15 is 25; starting at 1, element 3 is 4.
Matrix4x4f GlobalTestMatrix(float first)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = first + float(i);
    return matrix;
}

bool IsIdentity(const Matrix4x4f& matrix)
{
    // In a flat 4x4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5, whichever way
    // rows and columns are stored.
    for (int i = 0; i < 16; ++i)
        if (matrix.GetPtr()[i] != ((i % 5) == 0 ? 1.0f : 0.0f))
            return false;
    return true;
}
} // namespace

TEST_F(ShaderGlobalProperties, OrdinaryIdsRoundTripThroughTheGlobalSheetAndAbsentValuesReadAsDefaults)
{
    const int32_t floatName = FreshGlobalName("_GlobalPropertiesTestFloat");
    const int32_t vectorName = FreshGlobalName("_GlobalPropertiesTestVector");
    const int32_t matrixName = FreshGlobalName("_GlobalPropertiesTestMatrix");
    const int32_t absentName = FreshGlobalName("_GlobalPropertiesTestNeverSet");

    // These names already have ids but no values: registering a name stores nothing.
    EXPECT_EQ(Shader::GetGlobalFloat(absentName), 0.0f);
    ExpectGlobalVector(Shader::GetGlobalVector(absentName), 0, 0, 0, 0);
    EXPECT_TRUE(IsIdentity(Shader::GetGlobalMatrix(absentName)));
    EXPECT_EQ(Shader::GetGlobalTexture(absentName), nullptr);

    // Negative and fractional, so a conversion to an integer on the way would show.
    Shader::SetGlobalFloat(floatName, -7.9f);
    EXPECT_EQ(Shader::GetGlobalFloat(floatName), -7.9f);
    Shader::SetGlobalVector(vectorName, Vector4f(1, 2, 3, 4));
    ExpectGlobalVector(Shader::GetGlobalVector(vectorName), 1, 2, 3, 4);
    EXPECT_TRUE(GlobalSheetHas(kShaderParamVector, vectorName));
    Shader::SetGlobalMatrix(matrixName, GlobalTestMatrix(10.0f));
    EXPECT_EQ(Shader::GetGlobalMatrix(matrixName).GetPtr()[15], 25.0f);
    EXPECT_TRUE(GlobalSheetHas(kShaderParamMatrix, matrixName));
}

TEST_F(ShaderGlobalProperties, BuiltinIdsAddressTheDeviceTableAndNotTheSheet)
{
    const int32_t vectorID = MakeBuiltinPropertyId(kBuiltinPropertyVector, kShaderVecProjectionParams);
    Shader::SetGlobalVector(vectorID, Vector4f(5, 6, 7, 8));
    ExpectGlobalVector(DeviceValues().GetVectorParam(kShaderVecProjectionParams), 5, 6, 7, 8);
    ExpectGlobalVector(Shader::GetGlobalVector(vectorID), 5, 6, 7, 8);
    // The value must have one home. A second copy in the sheet could go stale when the device
    // table is written directly.
    EXPECT_FALSE(GlobalSheetHas(kShaderParamVector, vectorID));

    const int32_t matrixID = MakeBuiltinPropertyId(kBuiltinPropertyMatrix, kShaderMatView);
    Shader::SetGlobalMatrix(matrixID, GlobalTestMatrix(1.0f));
    EXPECT_EQ(DeviceValues().GetMatrixParam(kShaderMatView).GetPtr()[3], 4.0f);
    EXPECT_EQ(Shader::GetGlobalMatrix(matrixID).GetPtr()[3], 4.0f);
    EXPECT_FALSE(GlobalSheetHas(kShaderParamMatrix, matrixID));

    // Indices past the tables come from scripts: writes are dropped, reads give the defaults.
    const int32_t pastVectors = MakeBuiltinPropertyId(kBuiltinPropertyVector, kBuiltinVectorParamCount + 40);
    // A matrix is 64 bytes, so the byte offset for this index no longer fits in 32 bits; the range
    // has to be judged on the index itself.
    const int32_t pastMatrices = MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 0x3FFFFFF0);
    Shader::SetGlobalVector(pastVectors, Vector4f(9, 9, 9, 9));
    Shader::SetGlobalMatrix(pastMatrices, GlobalTestMatrix(9.0f));
    ExpectGlobalVector(Shader::GetGlobalVector(pastVectors), 0, 0, 0, 0);
    EXPECT_TRUE(IsIdentity(Shader::GetGlobalMatrix(pastMatrices)));
}

TEST_F(ShaderGlobalProperties, BuiltinIdsOnAThreadWithoutADeviceStoreNothingAndReadDefaults)
{
    const int32_t vectorID = MakeBuiltinPropertyId(kBuiltinPropertyVector, kShaderVecProjectionParams);
    // Seeds the table directly with ones, which differ from the threes written below and from the
    // default zeros, so the checks can tell a stored write, an untouched table and a default
    // apart.
    DeviceValues().GetWritableVectorParam(kShaderVecProjectionParams) = Vector4f(1, 1, 1, 1);
    SetGfxDevice(nullptr);
    Shader::SetGlobalVector(vectorID, Vector4f(3, 3, 3, 3));
    ExpectGlobalVector(Shader::GetGlobalVector(vectorID), 0, 0, 0, 0);
    EXPECT_TRUE(IsIdentity(Shader::GetGlobalMatrix(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, kShaderMatView))));
    // Puts the device back for whatever runs next on this thread. The checks before it use EXPECT,
    // since a failing ASSERT would return early and skip this line.
    SetGfxDevice(&m_Device);
    ExpectGlobalVector(DeviceValues().GetVectorParam(kShaderVecProjectionParams), 1, 1, 1, 1);
}

TEST_F(ShaderGlobalProperties, ATextureIsFoundByItsIdUntilItIsDestroyedAndNullStoresNone)
{
    const int32_t textureName = FreshGlobalName("_GlobalPropertiesTestTexture");
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    texture->Apply(false, false);
    Shader::SetGlobalTexture(textureName, texture);
    EXPECT_EQ(Shader::GetGlobalTexture(textureName), texture);

    Shader::SetGlobalTexture(textureName, nullptr);
    EXPECT_EQ(Shader::GetGlobalTexture(textureName), nullptr);

    // Set again so that a live entry exists when the texture is destroyed; otherwise the null
    // stored above would already explain the last result.
    Shader::SetGlobalTexture(textureName, texture);
    Forget(texture);
    DestroyObjectInstance(texture);
    // The global still holds the texture's id, but the id no longer leads to an object, so the
    // result is null and not a dangling pointer.
    EXPECT_EQ(Shader::GetGlobalTexture(textureName), nullptr);
}

namespace
{
// Adds nothing to its base; the name gives the test a suite of its own.
class ShaderGlobalMaximumLOD : public ShaderObjectTestBase
{
};
} // namespace

TEST_F(ShaderGlobalMaximumLOD, TheCurrentValueAgainSelectsNothingAndAnotherValueSelectsAgain)
{
    // The first sub-shader asks for the pipeline "Custom" and the second for none, so with no
    // pipeline name set the second one, index 1, is chosen.
    Shader* shader = MakeParsedShader("Test/GlobalLodSameValue",
        {RunnableShaderTestSubShader({{"RenderPipeline", "Custom"}}), RunnableShaderTestSubShader()});
    ASSERT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // The pipeline name changes under the shader without a new selection, so a selection that
    // did run would show as sub-shader 0.
    SetGlobalRenderPipelineName(core::string("Custom"));
    const int32_t lod = Shader::GetGlobalMaximumLOD();
    Shader::SetGlobalMaximumLOD(lod);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // Any value other than the current one would do. This selection sees the new pipeline name and
    // picks sub-shader 0, which also proves that the unchanged result above was not a stale name.
    Shader::SetGlobalMaximumLOD(lod - 1);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);

    // The name must be cleared before the LOD is restored: the LOD change triggers the selection,
    // and with "Custom" still set it would stay at sub-shader 0.
    SetGlobalRenderPipelineName(core::string());
    Shader::SetGlobalMaximumLOD(lod);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
}
